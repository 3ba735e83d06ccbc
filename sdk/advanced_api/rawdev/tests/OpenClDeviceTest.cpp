// Device lists, names, selection and OpenCL contexts of the RAW development
// object, over a stand-in OpenCL runtime and over the machine's real one.
#include <fendrel/RawDevelopment.h>  // the exported interface stands alone

#include "DeviceTestSupport.h"
#include "rawdev/LutCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using device_test::FakeOpenCl;
using device_test::List;
using device_test::LoggerFolder;

namespace {

// The automatic choice follows the GPUs in a list and is the only entry left when the runtime
// offers no device.
constexpr std::uint64_t kAuto = corvel::IRawDevelopment::AUTO_DEVICE;

CRawDevelopment::Options WithLibrary(const std::string& library) {
  CRawDevelopment::Options o;
  o.openClLibrary = library;
  return o;
}

// The marker text tells a name that was written from one left alone: on a refused processor id the
// call returns an error and the marker comes back unchanged. The result code is handed on only
// when the caller asks for it.
std::wstring NameOf(CRawDevelopment& d, std::uint64_t id, corvel::RESULT* rc = nullptr) {
  std::wstring name = L"untouched";
  const corvel::RESULT r = d.GetDeviceName(&id, &name);
  if (rc != nullptr) *rc = r;
  return name;
}

}  // namespace

TEST(OpenClDevices, IdenticalGpusCarrySuffixesInListsNamesAndSettingsFiles) {
  FakeOpenCl cl;
  cl.AddGpu("  Fake Vega 56 ");  // blanks around the driver's name are dropped
  cl.AddCpu("Fake Host Processor");
  cl.AddGpu("Fake Vega 56");
  cl.AddGpu("Fake Radeon VII");
  LoggerFolder folder;
  // The fake devices are registered before this line because the constructor already picks the
  // current device from them.
  CRawDevelopment d(WithLibrary(cl.path()));

  // The second argument is a selector, not a bit mask: 0 gives the GPUs and then the automatic
  // choice, 1 the processors, 3 the GPUs, the automatic choice and the processors in that order. 2
  // and 7 give nothing, although 7 contains the bits of 3.
  const auto gpus = List(d, 0);
  // Three GPUs and the automatic choice make four. The test stops here on any other count, since
  // gpus[0] to gpus[2] are indexed below.
  ASSERT_EQ(gpus.size(), 4u);
  EXPECT_EQ(gpus.back(), kAuto);
  const auto cpus = List(d, 1);
  ASSERT_EQ(cpus.size(), 1u);
  EXPECT_TRUE(List(d, 2).empty());
  const std::vector<std::uint64_t> all = {gpus[0], gpus[1], gpus[2], kAuto, cpus[0]};
  EXPECT_EQ(List(d, 3), all);
  EXPECT_TRUE(List(d, 7).empty());

  // The first GPU is the device chosen at construction.
  std::uint64_t current = 0;
  ASSERT_EQ(d.GetDevice(&current), 0);
  EXPECT_EQ(current, gpus[0]);

  const std::array<const char*, 3> full = {"Fake Vega 56(0/2)", "Fake Vega 56(1/2)", "Fake Radeon VII"};
  // Round trip for each GPU: id to entry, entry to full name, full name back to the same id. It
  // works for the twins only because the suffix makes their names unique.
  for (std::size_t i = 0; i < 3; ++i) {
    DeviceEntry e;
    ASSERT_TRUE(d.FindDeviceEntry(gpus[i], e));
    EXPECT_EQ(e.FullName(), full[i]);
    EXPECT_EQ(e.kind, DEVICE_KIND_GPU);
    DeviceEntry back;
    ASSERT_TRUE(d.FindDeviceEntryByName(full[i], back, true)) << full[i];
    EXPECT_EQ(back.device, gpus[i]);
  }
  // Without the suffix the shared name cannot tell the two apart.
  DeviceEntry e;
  // The suffix counts from zero, so two equal names give 0/2 and 1/2, and 2/2 matches nothing. A
  // failed lookup still fills the entry, with the name CPU and device 0, so the return value has
  // to be checked.
  EXPECT_FALSE(d.FindDeviceEntryByName("Fake Vega 56(2/2)", e, true));
  EXPECT_EQ(e.name, "CPU");
  EXPECT_EQ(e.device, 0u);

  corvel::RESULT rc = 0;
  EXPECT_EQ(NameOf(d, gpus[0], &rc), L"  Fake Vega 56 ");  // the name as the driver reports it
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(NameOf(d, gpus[2], &rc), L"Fake Radeon VII");
  EXPECT_EQ(NameOf(d, kAuto, &rc), L"Auto(Experimental)");
  EXPECT_EQ(rc, 0);
  // A processor id is listed but has no name here: the call answers an error and does not touch
  // the caller's string.
  EXPECT_EQ(NameOf(d, cpus[0], &rc), L"untouched");
  EXPECT_EQ(rc, corvel::rc::OPENCL_DEVICE);
  EXPECT_EQ(d.GetDeviceName(&gpus[0], nullptr), corvel::rc::INVALID_ARG);
  EXPECT_EQ(d.GetDeviceList(nullptr, nullptr), corvel::rc::INVALID_ARG);

  // A role resolved writes the snapshot; an independent reader sees both
  // GPUs apart.
  std::vector<DeviceSetting> player;
  ASSERT_TRUE(d.GetDeviceEx("player", &player, 8));
  const auto now = device_test::ParseIni(folder.now());
  // The snapshot counts real devices, so it says 3 where List(d, 0) returned four ids including
  // the automatic choice.
  EXPECT_EQ(now.at("devices.gpu"), "3");
  EXPECT_EQ(now.at("devices.cpu"), "1");
  EXPECT_EQ(now.at("gpu0.name"), "Fake Vega 56(0/2)");
  EXPECT_EQ(now.at("gpu1.name"), "Fake Vega 56(1/2)");
  EXPECT_EQ(now.at("gpu2.name"), "Fake Radeon VII");
  EXPECT_EQ(now.at("cpu0.name"), "Fake Host Processor");
  EXPECT_EQ(now.at("player0.name"), "Fake Vega 56(0/2)");
}

TEST(OpenClDevices, WithoutARuntimeOnlyTheAutomaticChoiceIsListed) {
  struct Case {
    const char* what;
    std::string library;
  };
  const std::vector<Case> cases = {
      {"library missing", "libquillmar-no-such-opencl.so.1"},
      {"clEnqueueMapBuffer missing", RAWDEV_FAKE_OPENCL_NOMAP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In the second case this fake, which has a GPU and a processor to offer, is the library being
    // loaded. The lists still stay bare, so one missing entry point rules out the whole runtime,
    // not just the calls that need it.
    FakeOpenCl cl(RAWDEV_FAKE_OPENCL_NOMAP);
    cl.AddGpu("Fake GPU");
    cl.AddCpu("Fake Host Processor");
    CRawDevelopment d(WithLibrary(c.library));
    EXPECT_EQ(d.OpenCl().allResolved(), false);
    EXPECT_EQ(List(d, 0), std::vector<std::uint64_t>{kAuto});
    EXPECT_EQ(List(d, 3), std::vector<std::uint64_t>{kAuto});
    EXPECT_TRUE(List(d, 1).empty());
    // Starts at 99 so that the zero read back must have been written by GetDevice.
    std::uint64_t current = 99;
    d.GetDevice(&current);
    EXPECT_EQ(current, 0u);
    EXPECT_EQ(NameOf(d, kAuto), L"Auto(Experimental)");
    // Processor development is the default setting of every role.
    std::vector<DeviceSetting> s;
    ASSERT_TRUE(d.GetDeviceEx("transcoder", &s, 1));
    ASSERT_EQ(s.size(), 1u);
    // Device 0, processor kind and a null context together form the setting for development
    // without OpenCL.
    EXPECT_EQ(s[0].device, 0u);
    EXPECT_EQ(s[0].kind, DEVICE_KIND_CPU);
    EXPECT_EQ(s[0].context, nullptr);
  }
}

TEST(OpenClDevices, FailingPlatformQueryListsNothing) {
  FakeOpenCl cl;
  cl.AddGpu("Fake GPU");
  // The failure is set before the object exists, so its queries run into it. The entry points
  // still resolve, which separates this case from a missing runtime even though the resulting list
  // is the same.
  cl.SetFailures(FakeOpenCl::kPlatforms);
  CRawDevelopment d(WithLibrary(cl.path()));
  EXPECT_TRUE(d.OpenCl().allResolved());
  EXPECT_EQ(List(d, 3), std::vector<std::uint64_t>{kAuto});
}

TEST(OpenClDevices, UnreadableNameAnswersTheErrorName) {
  FakeOpenCl cl;
  cl.AddGpu(nullptr);
  LoggerFolder folder;
  CRawDevelopment d(WithLibrary(cl.path()));
  const auto gpus = List(d, 0);
  // The device with the unreadable name stays in the list, next to the automatic choice.
  ASSERT_EQ(gpus.size(), 2u);
  corvel::RESULT rc = 0;
  // Unlike a refused processor id, which leaves the string alone, an unreadable name replaces it
  // with a fixed text while the code still reports the error.
  EXPECT_EQ(NameOf(d, gpus[0], &rc), L"CL error device");
  EXPECT_EQ(rc, corvel::rc::OPENCL_DEVICE);
  const std::string log = folder.LogText();
  // Only the fixed start of each message is searched for, so neither the handle's digits nor the
  // wording of the error is tied down.
  EXPECT_NE(log.find(" - GPU (0x"), std::string::npos) << log;
  EXPECT_NE(log.find("OpenCL error "), std::string::npos);
}

TEST(OpenClDevices, SetDeviceAcceptsListedDevicesAndZeroOnly) {
  FakeOpenCl cl;
  cl.AddGpu("Fake GPU");
  cl.AddCpu("Fake Host Processor");
  CRawDevelopment d(WithLibrary(cl.path()));
  const std::uint64_t gpu = List(d, 0)[0];
  const std::uint64_t cpu = List(d, 1)[0];
  struct Case {
    std::uint64_t id;
    corvel::RESULT rc;
    std::uint64_t current;
    DEVICE_KIND kind;
  };
  // The rows run in order on one object, and each starts from the device the row before it left.
  // The last row expects the GPU because the third row selected it; placed after the zero row it
  // would have to expect 0.
  const std::vector<Case> cases = {
      {cpu, 0, cpu, DEVICE_KIND_CPU},
      {0, 0, 0, DEVICE_KIND_CPU},
      {gpu, 0, gpu, DEVICE_KIND_GPU},
      {0x12345678, corvel::rc::NOT_FOUND, gpu, DEVICE_KIND_GPU},  // unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(d.SetDevice(&c.id), c.rc);
    std::uint64_t current = 0;
    d.GetDevice(&current);
    EXPECT_EQ(current, c.current);
    EXPECT_EQ(d.CurrentKind(), c.kind);
  }
  EXPECT_EQ(d.SetDevice(nullptr), corvel::rc::INVALID_ARG);
  EXPECT_EQ(d.GetDevice(nullptr), corvel::rc::INVALID_ARG);
}

TEST(OpenClDevices, ContextsAreMadeOncePerGpuAndReleasedByClearSettings) {
  FakeOpenCl cl;
  cl.AddGpu("Fake GPU A");
  cl.AddGpu("Fake GPU B");
  cl.AddCpu("Fake Host Processor");
  LoggerFolder folder;
  const int madeBefore = cl.MadeContexts();  // the runtime stays loaded between tests
  {
    CRawDevelopment d(WithLibrary(cl.path()));
    const std::uint64_t gpu = List(d, 0)[0];
    const std::uint64_t cpu = List(d, 1)[0];

    cl_context c1 = nullptr;
    cl_command_queue q1 = nullptr;
    ASSERT_EQ(d.ReadyOpenCl(gpu, &c1, &q1), 0);
    ASSERT_NE(c1, nullptr);
    ASSERT_NE(q1, nullptr);
    cl_context c2 = nullptr;
    cl_command_queue q2 = nullptr;
    ASSERT_EQ(d.ReadyOpenCl(gpu, &c2, &q2), 0);
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(q1, q2);
    // Equal handles alone would not rule out a second context that was made and dropped again; the
    // count of made contexts does.
    EXPECT_EQ(cl.MadeContexts() - madeBefore, 1);

    // A processor device has no context; an unknown one no entry.
    cl_context c = reinterpret_cast<cl_context>(1);
    cl_command_queue q = reinterpret_cast<cl_command_queue>(1);
    // Success with null handles is a valid answer for a processor, so a caller has to look at the
    // context as well as the result code.
    EXPECT_EQ(d.ReadyOpenCl(cpu, &c, &q), 0);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(d.ReadyOpenCl(0xdead0, &c, &q), -1);

    // The GPU settings of a role share the context.
    std::vector<DeviceSetting> s;
    ASSERT_TRUE(d.GetDeviceEx("player", &s, 8));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].context, c1);

    // Shutdown of the local host, then a new engine session in the same
    // process: everything is built again.
    d.ClearSettings();
    EXPECT_EQ(cl.LiveContexts(), 0);
    EXPECT_EQ(cl.LiveQueues(), 0);
    EXPECT_TRUE(d.CachedRoles().empty());

    ASSERT_EQ(d.ReadyOpenCl(gpu, &c1, &q1), 0);
    EXPECT_NE(c1, nullptr);
    // One live context with two GPUs present: a context is made when its device is first asked
    // for, not for the whole list.
    EXPECT_EQ(cl.LiveContexts(), 1);
    DeviceEntry e;
    EXPECT_TRUE(d.FindDeviceEntry(gpu, e));
    ASSERT_TRUE(d.GetDeviceEx("player", &s, 8));
    EXPECT_EQ(s[0].context, c1);

    // The edit holds four runs of 0 to 255, a curve that changes nothing, so entry 32768 of 65536
    // has to read one half. The -1 fill would show an entry that was never written. This checks
    // that curves still work after the settings were cleared.
    std::array<float, 1024> edit{};
    for (int i = 0; i < 1024; ++i) edit[static_cast<std::size_t>(i)] = static_cast<float>(i % 256);
    std::vector<float> planes(4 * 65536, -1.0f);
    d.GetLutCurve(L"_THROUGH_", edit.data(), planes.data(), nullptr, nullptr);
    EXPECT_FLOAT_EQ(planes[32768], 0.5f);
  }
  // The destructor releases what the second session made.
  EXPECT_EQ(cl.LiveContexts(), 0);
  EXPECT_EQ(cl.LiveQueues(), 0);
  const std::string log = folder.LogText();
  EXPECT_NE(log.find("<CRawDevelopment::ReadyOpenCl><Cannot find Device 0xdead0>"), std::string::npos);
}

TEST(OpenClDevices, FailedContextOrQueueLeavesTheSettingWithout) {
  // Both steps of the set-up fail in turn. In either case the caller sees a negative result and
  // two null handles, never a context without its queue.
  for (int failure : {FakeOpenCl::kContext, FakeOpenCl::kQueue}) {
    SCOPED_TRACE(failure);
    FakeOpenCl cl;
    cl.AddGpu("Fake GPU");
    cl.SetFailures(failure);
    LoggerFolder folder;
    CRawDevelopment d(WithLibrary(cl.path()));
    const std::uint64_t gpu = List(d, 0)[0];
    cl_context c = reinterpret_cast<cl_context>(1);
    cl_command_queue q = reinterpret_cast<cl_command_queue>(1);
    EXPECT_LT(d.ReadyOpenCl(gpu, &c, &q), 0);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(cl.LiveContexts(), 0);  // a context without its queue is released
    std::vector<DeviceSetting> s;
    // The role still resolves to the GPU when its context could not be made, so the GPU kind does
    // not promise a usable context.
    ASSERT_TRUE(d.GetDeviceEx("single", &s, 1));
    EXPECT_EQ(s[0].kind, DEVICE_KIND_GPU);
    EXPECT_EQ(s[0].context, nullptr);
    const std::string log = folder.LogText();
    EXPECT_NE(log.find(failure == FakeOpenCl::kContext ? "Failed to clCreateContext(): "
                                                       : "Failed to clCreateCommandQueue(): "),
              std::string::npos);
  }
}

TEST(OpenClDevices, QueryInterfaceNeverSucceedsWithoutWritingItsOut) {
  CRawDevelopment d(WithLibrary("libquillmar-no-such-opencl.so.1"));
  // The object's own address serves as a marker: a refused id must leave the pointer as it was.
  void* out = &d;
  for (std::int32_t id : {0, 1, 20, 21, 99}) {
    EXPECT_EQ(d.QueryInterface(id, &out), corvel::rc::NO_INTERFACE);
    EXPECT_EQ(out, &d);
  }
  // With a valid pointer id 0 answers NO_INTERFACE, so this code shows that the pointer is checked
  // before the id.
  EXPECT_EQ(d.QueryInterface(0, nullptr), corvel::rc::INVALID_ARG);
}

TEST(OpenClDevices, ProcessWideObjectIsHandedOutOnce) {
  corvel::IRawDevelopment* a = nullptr;
  corvel::IRawDevelopment* b = nullptr;
  ASSERT_EQ(GetRawDevelopment(&a), 0);
  ASSERT_EQ(GetRawDevelopment(&b), 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, CRawDevelopment::GetInstance());
  EXPECT_EQ(GetRawDevelopment(nullptr), corvel::rc::INVALID_ARG);
  // The markers 1 and 7 prove that null and zero are written, not merely left over.
  const std::uint8_t* extra = reinterpret_cast<const std::uint8_t*>(1);
  std::uint32_t size = 7;
  CRawDevelopment::GetInstance()->GetExtraParam(&extra, &size);
  EXPECT_EQ(extra, nullptr);
  EXPECT_EQ(size, 0u);
}

// The machine's own runtime: the ICD loader with PoCL's processor device.
// clinfo, an independent OpenCL client, names the device; RawDev.now must
// carry the same name.
TEST(OpenClDevices, PoclProcessorDeviceIsNamedAsClinfoNamesIt) {
  if (!testsupport::HaveTool("clinfo")) GTEST_SKIP() << "clinfo is not installed";
  std::string clinfoName;
  {
    std::istringstream raw(device_test::Run("clinfo --raw 2>/dev/null"));
    std::string line;
    while (std::getline(raw, line)) {
      // The value is whatever follows the property name on the line, less the blanks around it,
      // because the device list trims its names too. A value of blanks alone ends up empty and
      // leads to the skip below.
      const auto at = line.find("CL_DEVICE_NAME");
      if (at == std::string::npos) continue;
      std::string name = line.substr(at + std::string("CL_DEVICE_NAME").size());
      name.erase(0, name.find_first_not_of(" \t"));
      name.erase(name.find_last_not_of(" \t\r") + 1);
      clinfoName = name;
      break;
    }
  }
  if (clinfoName.empty()) GTEST_SKIP() << "clinfo lists no OpenCL device";

  LoggerFolder folder;
  CRawDevelopment d;  // libOpenCL.so.1, as the engine loads it
  ASSERT_TRUE(d.OpenCl().allResolved());
  const auto cpus = List(d, 1);
  ASSERT_FALSE(cpus.empty());
  std::vector<DeviceSetting> s;
  // Called for its side effect: resolving a role writes the snapshot that is read next. The
  // settings themselves are not looked at.
  ASSERT_TRUE(d.GetDeviceEx("player", &s, 8));
  const auto now = device_test::ParseIni(folder.now());
  ASSERT_TRUE(now.count("cpu0.name")) << testsupport::ReadFile(folder.now());
  EXPECT_EQ(now.at("cpu0.name"), clinfoName);
  EXPECT_EQ(now.at("devices.cpu"), std::to_string(cpus.size()));
}
