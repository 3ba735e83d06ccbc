// The decode benchmark on the real development library: every placement of
// decoders is measured on its own threads and the fastest is kept.
#include "DeviceTestSupport.h"
#include "TextCount.h"
#include "rawdev/RawCtlCalibration.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <string>

using device_test::FakeOpenCl;
using device_test::FakeSysfs;
using device_test::List;
using device_test::LoggerFolder;

namespace {

// One package holding every processor this process may use, so that the
// decoders' threads can be pinned to it.
std::unique_ptr<FakeSysfs> OnePackage() {
  const std::uint64_t mask = rawdev_cpu::ProcessCpuMask();
  int highest = 0;
  for (int cpu = 0; cpu < 64; ++cpu)
    if ((mask >> cpu) & 1u) highest = cpu;
  return std::make_unique<FakeSysfs>(std::vector<int>(static_cast<std::size_t>(highest + 1), 0), false);
}

}  // namespace

TEST(CalibrationThreaded, ProcessorOnlyMachineBenchmarksOnceAndTheResultPersists) {
  LoggerFolder folder;
  const auto sysfs = OnePackage();
  const std::uint64_t mask = rawdev_cpu::ProcessCpuMask();
  CRawDevelopment::Options o;
  o.openClLibrary = "libquillmar-no-such-opencl.so.1";
  o.sysfsRoot = sysfs->root();
  {
    CRawDevelopment d(o);
    std::vector<DeviceSetting> player;
    ASSERT_TRUE(d.GetDeviceEx("player", &player, 8));  // leaves the snapshot
    const std::uint64_t automatic = corvel::IRawDevelopment::AUTO_DEVICE;
    ASSERT_EQ(d.SetDevice(&automatic), 0);
    const auto roles = d.CachedRoles();
    ASSERT_EQ(roles.count("multi"), 1u);
    ASSERT_EQ(roles.at("multi").size(), 1u);
    const DeviceSetting& s = roles.at("multi")[0];
    EXPECT_EQ(s.device, 0u);
    EXPECT_EQ(s.kind, DEVICE_KIND_CPU);
    EXPECT_EQ(s.affinity, mask);
    EXPECT_EQ(s.node, 0);
    EXPECT_EQ(s.threads, rawdev_cpu::CountMaskBits(mask));
    std::uint64_t current = 1;
    d.GetDevice(&current);
    EXPECT_EQ(current, 0u);
  }
  const auto ini = device_test::ParseIni(folder.ini());
  EXPECT_EQ(ini.at("multi0.name"), "CPU");
  EXPECT_EQ(ini.at("multi0.map"), device_test::Hex16(mask));

  // The next run validates the file instead of measuring again.
  o.calibrate = [](CRawDevelopment&, std::vector<DeviceSetting>&, std::uint64_t&) { ADD_FAILURE() << "measured again"; };
  CRawDevelopment next(o);
  const std::uint64_t automatic = corvel::IRawDevelopment::AUTO_DEVICE;
  ASSERT_EQ(next.SetDevice(&automatic), 0);

  const std::string log = folder.LogText();
  EXPECT_EQ(Count(log, "Bench pattern = 1 mask = 0>"), 1u) << log;
  EXPECT_NE(log.find("Physical list 1"), std::string::npos);
  EXPECT_NE(log.find("Bench number 0 error flag = 0"), std::string::npos);
  EXPECT_NE(log.find("Change fastest fps 0.000000->"), std::string::npos);
  EXPECT_NE(log.find("Change single fps 0.000000->"), std::string::npos);
  EXPECT_NE(log.find("<CRawCtlCalibration::BenchResult><total average "), std::string::npos);
}

TEST(CalibrationThreaded, GpuPlacementsAreMeasuredAndTheirBuffersReleased) {
  FakeOpenCl cl;
  cl.AddGpu("Fake GPU");
  LoggerFolder folder;
  const auto sysfs = OnePackage();
  CRawDevelopment::Options o;
  o.openClLibrary = cl.path();
  o.sysfsRoot = sysfs->root();
  CRawDevelopment d(o);
  const std::uint64_t gpu = List(d, 0)[0];
  std::vector<DeviceSetting> fastest;
  std::uint64_t single = 12345;
  RunDecodeBenchmark(d, fastest, single);
  // Both patterns are single entries: the processor, or the GPU alone.
  ASSERT_EQ(fastest.size(), 1u);
  EXPECT_TRUE(single == gpu || single == 0u);
  EXPECT_EQ(fastest[0].device, single);
  if (single == gpu) {
    EXPECT_EQ(fastest[0].kind, DEVICE_KIND_GPU);
    EXPECT_NE(fastest[0].context, nullptr);
  }
  EXPECT_EQ(cl.LiveBuffers(), 0);
  const std::string log = folder.LogText();
  EXPECT_NE(log.find("Device 0) Fake GPU 0"), std::string::npos) << log;
  EXPECT_NE(log.find("Bench pattern = 2 mask = 1>"), std::string::npos);
  EXPECT_NE(log.find("Bench number 0 error flag = 0"), std::string::npos);
  EXPECT_NE(log.find("Bench number 1 error flag = 0"), std::string::npos);
  EXPECT_NE(log.find("GPU(Fake GPU)"), std::string::npos);
}

TEST(CalibrationThreaded, DecoderWithoutOutputMemoryMeasuresNothing) {
  FakeOpenCl cl;
  cl.AddGpu("Fake GPU");
  cl.SetFailures(FakeOpenCl::kBuffer);
  LoggerFolder folder;
  const auto sysfs = OnePackage();
  CRawDevelopment::Options o;
  o.openClLibrary = cl.path();
  o.sysfsRoot = sysfs->root();
  CRawDevelopment d(o);
  std::vector<DeviceSetting> fastest;
  std::uint64_t single = 12345;
  RunDecodeBenchmark(d, fastest, single);
  ASSERT_EQ(fastest.size(), 1u);
  EXPECT_EQ(fastest[0].kind, DEVICE_KIND_CPU);
  EXPECT_EQ(single, 0u);
  const std::string log = folder.LogText();
  EXPECT_NE(log.find("<CRawCtlCalibrateDec::Allocate><clCreateBuffer failed: "), std::string::npos) << log;
  EXPECT_NE(log.find("Bench number 1 error flag = -1"), std::string::npos);
}

TEST(CalibrationThreaded, NoPackagesNoMeasurement) {
  CRawDevelopment::Options o;
  o.openClLibrary = "libquillmar-no-such-opencl.so.1";
  o.sysfsRoot = "/nonexistent-sysfs";
  CRawDevelopment d(o);
  std::vector<DeviceSetting> fastest(3);
  std::uint64_t single = 7;
  RunDecodeBenchmark(d, fastest, single);
  EXPECT_TRUE(fastest.empty());
  EXPECT_EQ(single, 0u);
}

namespace {

bool MapsLibrary(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

}  // namespace

// The colour set-up of a development object's calibration goes through that
// object. It once went through the process-wide development object, which the
// first decoder thread then created with the system's OpenCL runtime: that
// runtime's compiler library swaps its own heap-allocated alternate signal
// stack in on the thread, and AddressSanitizer aborts when such a thread ends
// on processors with a small signal frame. In a fresh process (the death
// test's child), a calibration on an object that names no OpenCL library
// loads none.
TEST(CalibrationDeathTest, CalibratingAnObjectLoadsNoOtherOpenClRuntime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LoggerFolder folder;
        const auto sysfs = OnePackage();
        CRawDevelopment::Options o;
        o.openClLibrary = "libquillmar-no-such-opencl.so.1";
        o.sysfsRoot = sysfs->root();
        CRawDevelopment d(o);
        std::vector<DeviceSetting> fastest;
        std::uint64_t single = 12345;
        RunDecodeBenchmark(d, fastest, single);
        const bool measured = fastest.size() == 1 && fastest[0].kind == DEVICE_KIND_CPU;
        std::exit(!measured ? 2 : MapsLibrary("libpocl") || MapsLibrary("libLLVM") ? 3 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}
