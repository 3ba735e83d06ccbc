// Helpers of the device tests: the stand-in OpenCL runtime, an engine logger
// whose folder receives RawDev.ini and RawDev.now, a fake sysfs CPU tree and
// an independent INI reader (python3's configparser).
#pragma once

#include <fendrel/Log.h>
#include "LogCapture.h"
#include "TestSupport.h"
#include "rawdev/RawDevObject.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace device_test {

inline std::string Run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe.get()) != nullptr) out += buf;
  return out;
}

// The stand-in OpenCL runtime: the test describes the platform through the
// library's control functions before an object loads it. The handle held
// here keeps the library (and what it was told) loaded.
class FakeOpenCl {
 public:
  enum Failure : int { kPlatforms = 1, kContext = 2, kQueue = 4, kBuffer = 8 };

  explicit FakeOpenCl(const char* path = RAWDEV_FAKE_OPENCL) : path_(path) {
    handle_ = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(std::string("cannot load ") + path);
    reset_ = Symbol<void (*)()>("FakeCl_Reset");
    add_ = Symbol<void (*)(cl_device_type, const char*)>("FakeCl_AddDevice");
    failures_ = Symbol<void (*)(int)>("FakeCl_SetFailures");
    live_ = Symbol<int (*)(int)>("FakeCl_Live");
    made_ = Symbol<int (*)(int)>("FakeCl_Made");
    failCall_ = Symbol<void (*)(const char*, int)>("FakeCl_FailCall");
    calls_ = Symbol<int (*)(const char*)>("FakeCl_Calls");
    reset_();
  }
  ~FakeOpenCl() {
    reset_();
    ::dlclose(handle_);
  }
  FakeOpenCl(const FakeOpenCl&) = delete;
  FakeOpenCl& operator=(const FakeOpenCl&) = delete;

  void AddGpu(const char* name) { add_(CL_DEVICE_TYPE_GPU, name); }
  void AddCpu(const char* name) { add_(CL_DEVICE_TYPE_CPU, name); }
  void SetFailures(int flags) { failures_(flags); }
  int LiveContexts() const { return live_(1); }
  int LiveQueues() const { return live_(2); }
  int LiveBuffers() const { return live_(3); }
  int MadeContexts() const { return made_(1); }
  // The nth call (1: the next) of the named OpenCL function fails.
  void FailCall(const char* function, int nth) { failCall_(function, nth); }
  // Calls of the named OpenCL function since the library was last reset.
  int Calls(const char* function) const { return calls_(function); }
  const std::string& path() const { return path_; }

 private:
  template <class Fn>
  Fn Symbol(const char* name) {
    void* p = ::dlsym(handle_, name);
    if (p == nullptr) throw std::runtime_error(std::string("missing ") + name);
    return reinterpret_cast<Fn>(p);
  }

  std::string path_;
  void* handle_ = nullptr;
  void (*reset_)() = nullptr;
  void (*add_)(cl_device_type, const char*) = nullptr;
  void (*failures_)(int) = nullptr;
  int (*live_)(int) = nullptr;
  int (*made_)(int) = nullptr;
  void (*failCall_)(const char*, int) = nullptr;
  int (*calls_)(const char*) = nullptr;
};

// An engine logger writing into a fresh folder: the settings files go there.
class LoggerFolder : public testsupport::LogCapture {
 public:
  std::filesystem::path ini() const { return Folder() / "RawDev.ini"; }
  std::filesystem::path now() const { return Folder() / "RawDev.now"; }
  const std::filesystem::path& folder() const { return Folder(); }
  // Stops the logger and answers what it wrote.
  std::string LogText() { return Text(); }
};

// A sysfs CPU tree: cpu i belongs to package packageOf[i]; cores pair the
// logical processors 2k and 2k+1 of a package when hyperThreads is set.
class FakeSysfs {
 public:
  FakeSysfs(const std::vector<int>& packageOf, bool hyperThreads) {
    for (std::size_t i = 0; i < packageOf.size(); ++i) {
      const auto topo = dir_.path() / "devices/system/cpu" / ("cpu" + std::to_string(i)) / "topology";
      std::filesystem::create_directories(topo);
      testsupport::WriteFile(topo / "physical_package_id", std::to_string(packageOf[i]) + "\n");
      testsupport::WriteFile(topo / "core_id", std::to_string(hyperThreads ? i / 2 : i) + "\n");
    }
  }
  const std::filesystem::path& root() const { return dir_.path(); }

 private:
  testsupport::TempDir dir_;
};

// Every "section.key" = value of an INI file as python3's configparser reads
// it (keys keep their case), plus "#sections" with the section names in file
// order. Empty when the file does not parse.
inline std::map<std::string, std::string> ParseIni(const std::filesystem::path& file) {
  const std::string script =
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None,strict=True)\n"
      "c.optionxform=str\n"
      "c.read_file(open(sys.argv[1]))\n"
      "print('#sections=' + ','.join(c.sections()))\n"
      "for s in c.sections():\n"
      "  for k,v in c.items(s): print(s+'.'+k+'='+v)\n";
  const auto scriptFile =
      std::filesystem::temp_directory_path() / ("rawdev_ini_reader_" + std::to_string(::getpid()) + ".py");
  testsupport::WriteFile(scriptFile, script);
  std::istringstream lines(Run("python3 '" + scriptFile.string() + "' '" + file.string() + "' 2>/dev/null"));
  std::map<std::string, std::string> out;
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

inline std::string Hex16(std::uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// The ids of one list kind.
inline std::vector<std::uint64_t> List(CRawDevelopment& d, std::int32_t kind) {
  std::vector<std::uint64_t> out;
  EXPECT_EQ(d.GetDeviceList(&kind, &out), 0);
  return out;
}

inline std::uint64_t GpuAt(CRawDevelopment& d, std::size_t i) {
  const auto gpus = List(d, 0);
  return i + 1 < gpus.size() ? gpus[i] : 0;
}

}  // namespace device_test
