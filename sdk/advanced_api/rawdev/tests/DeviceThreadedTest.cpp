// Consumers on many threads asking for their device settings at once.
#include "DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using device_test::FakeOpenCl;
using device_test::List;
using device_test::LoggerFolder;

TEST(RawDevDevicesThreaded, EightThreadsResolvingRolesLeaveWholeFilesAndOneContextPerGpu) {
  FakeOpenCl cl;
  // Two GPUs with the same name, so the engine cannot tell them apart by name alone.
  cl.AddGpu("Fake GPU");
  cl.AddGpu("Fake GPU");
  cl.AddCpu("Fake Host Processor");
  LoggerFolder folder;
  // Contexts are compared with this starting count, so the check covers just those made during the
  // test.
  const int madeBefore = cl.MadeContexts();
  CRawDevelopment::Options o;
  o.openClLibrary = cl.path();
  CRawDevelopment d(o);
  const std::uint64_t second = List(d, 0)[1];

  const std::vector<std::string> roles = {"player", "single", "transcoder", "converter"};
  // Holds the threads back until all eight exist, so that their first requests meet while nothing
  // is cached yet.
  std::atomic<bool> go{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 200; ++i) {
        std::vector<DeviceSetting> s;
        // Four names with five suffixes give 20 roles, and 200 rounds take each thread through all
        // of them. Thread 1 in round 7 asks for player2: 8 % 4 is 0 and 7 % 5 is 2.
        const std::string role = roles[static_cast<std::size_t>((t + i) % 4)] + std::to_string(i % 5);
        // Failures are counted and checked after the join. The requested count is 0, 1 or 2,
        // depending on the thread.
        if (!d.GetDeviceEx(role, &s, t % 3) || s.empty() || s[0].context == nullptr) ++failures;
        if (t == 7 && i % 50 == 0) {
          // The user picks the other GPU while consumers are being set up.
          d.SetDevice(&second);
        }
        cl_context c = nullptr;
        cl_command_queue q = nullptr;
        if (d.ReadyOpenCl(second, &c, &q) != 0 || c == nullptr) ++failures;
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // Contexts are made once per GPU however many threads ask.
  EXPECT_EQ(cl.MadeContexts() - madeBefore, 2);
  EXPECT_EQ(d.CachedRoles().size(), 20u);

  const auto now = device_test::ParseIni(folder.now());
  ASSERT_FALSE(now.empty()) << testsupport::ReadFile(folder.now());
  EXPECT_EQ(now.at("devices.gpu"), "2");
  for (const auto& role : roles)
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(now.count("settings." + role + std::to_string(i))) << role << i;

  // The engine owns the contexts and queues it hands out, so the threads release nothing and this
  // call must bring both live counts to 0.
  d.ClearSettings();
  EXPECT_EQ(cl.LiveContexts(), 0);
  EXPECT_EQ(cl.LiveQueues(), 0);
}

TEST(RawDevDevicesThreaded, ClearSettingsWhileConsumersAskRebuildsEntries) {
  FakeOpenCl cl;
  cl.AddGpu("Fake GPU");
  CRawDevelopment::Options o;
  o.openClLibrary = cl.path();
  CRawDevelopment d(o);
  const std::uint64_t gpu = List(d, 0)[0];
  std::atomic<int> missing{0};
  std::vector<std::thread> askers;
  for (int t = 0; t < 4; ++t) {
    askers.emplace_back([&] {
      std::vector<float> planes(4 * 65536);
      for (int i = 0; i < 300; ++i) {
        std::vector<DeviceSetting> s;
        d.GetDeviceEx("player", &s, 1);
        // A clear may fall between any two requests, yet each answer must hold the GPU, not an
        // empty list or the processor default.
        if (s.empty() || s[0].device != gpu) ++missing;
        if (i % 30 == 0) d.GetLutCurve(L"_THROUGH_", nullptr, planes.data(), nullptr, nullptr);
      }
    });
  }
  for (int i = 0; i < 20; ++i) {
    d.ClearSettings();
    std::this_thread::yield();
  }
  for (auto& t : askers) t.join();
  EXPECT_EQ(missing.load(), 0);
  cl_context c = nullptr;
  cl_command_queue q = nullptr;
  // After the last clear the GPU must still be usable, with a context made again on request.
  EXPECT_EQ(d.ReadyOpenCl(gpu, &c, &q), 0);
  EXPECT_NE(c, nullptr);
}
