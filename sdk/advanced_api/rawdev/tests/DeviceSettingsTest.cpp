// Roles and the device settings files RawDev.ini and RawDev.now: automatic
// selection, validation against the machine snapshot, the role parser's
// handling of bad files, and how roles fall back.
#include "DeviceTestSupport.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>

using device_test::FakeOpenCl;
using device_test::FakeSysfs;
using device_test::List;
using device_test::LoggerFolder;
using device_test::ParseIni;

namespace pt = boost::property_tree;

namespace {

// A machine of two packages of four processors (0x0f and 0xf0), one GPU and
// one OpenCL processor device.
class DeviceSettings : public ::testing::Test {
 protected:
  // Each processor gets a core_id of its own, 0 to 7, instead of sharing one in pairs. The default
  // setting is expected to give package 0 four threads on this layout.
  DeviceSettings() : sysfs_({0, 0, 0, 0, 1, 1, 1, 1}, false) {
    cl_.AddGpu("Fake GPU");
    cl_.AddCpu("Fake Host Processor");
  }

  // One run of the engine on this machine. The benchmark stand-in places the
  // GPU on package 0 and processors on package 1, and the GPU is the fastest
  // single device, unless a test says otherwise.
  std::unique_ptr<CRawDevelopment> Run() {
    CRawDevelopment::Options o;
    o.openClLibrary = cl_.path();
    o.sysfsRoot = sysfs_.root();
    // The mask covers all eight processors of the fake tree. The role parser's limits are tested
    // against it, so a mask such as ff00 names no processor of this machine.
    o.cpuMask = 0xff;
    // The callback keeps a pointer to the fixture, so an engine from Run must not outlive the
    // test. The tests hold theirs in locals, which are gone before the fixture is.
    o.calibrate = [this](CRawDevelopment& d, std::vector<DeviceSetting>& fastest, std::uint64_t& single) {
      ++benchmarks_;
      // Noted when the benchmark starts, because a successful run writes a new ini afterwards and
      // the end state could not show whether a stale one was removed first.
      iniPresentDuringBenchmark_ = std::filesystem::exists(folder_.ini());
      // The hook is looked up when the benchmark runs, so a test may set it before or after Run.
      // Both records above are made first and hold for a replaced benchmark too.
      if (benchmark_) {
        benchmark_(d, fastest, single);
        return;
      }
      const std::uint64_t gpu = List(d, 0)[0];
      DeviceSetting g;
      g.device = gpu;
      g.affinity = 0x0f;
      g.node = 0;
      g.threads = 4;
      g.kind = DEVICE_KIND_GPU;
      // Fills in the context and queue of the GPU setting. This calls back into the engine while
      // it is still inside its own automatic selection, as List does above.
      d.ReadyOpenCl(gpu, &g.context, &g.queue);
      // The device and kind keep their defaults here. The entry comes out in the ini under the
      // name CPU, and the role parser reads that name back as device 0.
      DeviceSetting c;
      c.affinity = 0xf0;
      c.node = 1;
      c.threads = 4;
      // The order counts: the GPU becomes multi0 and the processors multi1, and a request for one
      // setting out of this role gets the first.
      fastest = {g, c};
      single = gpu;
    };
    // Every call makes a separate engine on the same folder, so calling Run again stands for a
    // later start of the program that finds the files of the earlier one.
    return std::make_unique<CRawDevelopment>(o);
  }

  // A first run that benchmarks and resolves a role, leaving both files.
  void MakeValidFiles() {
    // Both steps are needed: the automatic request writes RawDev.ini, while RawDev.now appears
    // when a role is resolved. A failed ASSERT ends this helper but not the calling test.
    auto d = Run();
    const std::uint64_t automatic = corvel::IRawDevelopment::AUTO_DEVICE;
    ASSERT_EQ(d->SetDevice(&automatic), 0);
    std::vector<DeviceSetting> s;
    ASSERT_TRUE(d->GetDeviceEx("player", &s, 8));
    ASSERT_TRUE(std::filesystem::exists(folder_.ini()));
    ASSERT_TRUE(std::filesystem::exists(folder_.now()));
    // Clears the count of this preparing run, so a test that expects 0 or 1 counts just the run it
    // examines.
    benchmarks_ = 0;
  }

  // Changes the first match in the file and fails if there is none, so a case cannot pass because
  // its edit hit nothing. Where a key occurs in several sections, the pattern includes the section
  // header to pick the right one.
  static void Replace(const std::filesystem::path& file, const std::string& from, const std::string& to) {
    std::string text = testsupport::ReadFile(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in\n" << text;
    text.replace(at, from.size(), to);
    testsupport::WriteFile(file, text);
  }

  // Hands text to the engine's parser without going through a file. read_ini throws on malformed
  // text, so the callers pass well-formed INI and vary just the values.
  static pt::ptree Tree(const std::string& ini) {
    pt::ptree tree;
    std::istringstream in(ini);
    pt::read_ini(in, tree);
    return tree;
  }

  FakeOpenCl cl_;
  FakeSysfs sysfs_;
  LoggerFolder folder_;
  int benchmarks_ = 0;
  bool iniPresentDuringBenchmark_ = false;
  std::function<void(CRawDevelopment&, std::vector<DeviceSetting>&, std::uint64_t&)> benchmark_;
  const std::uint64_t automatic_ = corvel::IRawDevelopment::AUTO_DEVICE;
};

}  // namespace

// The ini is read back with Python's parser instead of the engine's own, so a mistake shared by
// the engine's writer and reader would still show.
TEST_F(DeviceSettings, AutomaticSelectionWithoutIniBenchmarksAndWritesAReadableIni) {
  auto d = Run();
  ASSERT_EQ(d->SetDevice(&automatic_), 0);
  EXPECT_EQ(benchmarks_, 1);
  EXPECT_TRUE(d->UsesSettingsFile());
  const std::uint64_t gpu = List(*d, 0)[0];
  std::uint64_t current = 0;
  d->GetDevice(&current);
  EXPECT_EQ(current, gpu);

  const auto roles = d->CachedRoles();
  ASSERT_EQ(roles.size(), 2u);
  EXPECT_EQ(roles.at("multi").size(), 2u);
  ASSERT_EQ(roles.at("single").size(), 1u);
  EXPECT_EQ(roles.at("single")[0].device, gpu);
  // The benchmark named its single device by id alone. The mask and the four threads here are
  // those of its GPU entry in the list of fastest settings.
  EXPECT_EQ(roles.at("single")[0].affinity, 0x0fu);
  EXPECT_EQ(roles.at("single")[0].threads, 4);
  EXPECT_FALSE(std::filesystem::exists(folder_.now()));  // no role was resolved yet

  const auto ini = ParseIni(folder_.ini());
  // ParseIni answers an empty map for a file that does not parse. Stopping here prints the text,
  // where the at() calls below would just throw.
  ASSERT_FALSE(ini.empty()) << testsupport::ReadFile(folder_.ini());
  // Pins the order of the sections: the machine first, then the role counts, then one section for
  // each record, named by role and index.
  EXPECT_EQ(ini.at("#sections"), "devices,gpu0,cpu0,node0,node1,settings,multi0,multi1,single0");
  EXPECT_EQ(ini.at("devices.gpu"), "1");
  EXPECT_EQ(ini.at("devices.cpu"), "1");
  EXPECT_EQ(ini.at("devices.node"), "2");
  EXPECT_EQ(ini.at("gpu0.name"), "Fake GPU");
  EXPECT_EQ(ini.at("cpu0.name"), "Fake Host Processor");
  EXPECT_EQ(ini.at("node0.map"), "000000000000000f");
  EXPECT_EQ(ini.at("node1.map"), "00000000000000f0");
  // The value is the number of records of the role: multi=2 goes with the sections multi0 and
  // multi1.
  EXPECT_EQ(ini.at("settings.multi"), "2");
  EXPECT_EQ(ini.at("settings.single"), "1");
  EXPECT_EQ(ini.at("multi0.name"), "Fake GPU");
  EXPECT_EQ(ini.at("multi0.map"), "000000000000000f");
  EXPECT_EQ(ini.at("multi0.threads"), "4");
  // A processor record carries the fixed name CPU, not the OpenCL name "Fake Host Processor" that
  // stands in cpu0.
  EXPECT_EQ(ini.at("multi1.name"), "CPU");
  EXPECT_EQ(ini.at("multi1.node"), "1");
  EXPECT_EQ(ini.at("multi1.map"), "00000000000000f0");
  EXPECT_EQ(ini.at("single0.name"), "Fake GPU");
  // Plain "key=value" lines, "\n" line ends, no blank lines.
  const std::string text = testsupport::ReadFile(folder_.ini());
  // Searching backwards from position 0 can match just at the start of the text, so this is a
  // prefix test.
  EXPECT_EQ(text.rfind("[devices]\ngpu=1\ncpu=1\nnode=2\n[gpu0]\nname=Fake GPU\n", 0), 0u) << text;
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(DeviceSettings, ValidFilesSkipTheBenchmarkAndServeTheRoles) {
  MakeValidFiles();
  auto d = Run();
  const std::uint64_t gpu = List(*d, 0)[0];
  ASSERT_EQ(d->SetDevice(&automatic_), 0);
  EXPECT_EQ(benchmarks_, 0);
  std::uint64_t current = 0;
  d->GetDevice(&current);
  EXPECT_EQ(current, gpu);  // taken from the "single" role

  struct Case {
    const char* role;
    std::int32_t count;
    std::size_t size;
    std::uint64_t firstDevice;
    const char* logLine;
  };
  // The order of the rows matters: the last one asks again for player, which the second row has
  // already resolved to two settings. It has no log line of its own, as it is answered from the
  // cache.
  const std::vector<Case> cases = {
      {"single", 8, 1, gpu, "<CRawDevelopment::GetDeviceEx><Use ini file for single>"},
      // Roles the file does not hold: "single" for one setting, else "multi".
      {"player", 8, 2, gpu, "<CRawDevelopment::GetDeviceEx><Use ini file (multi) for player>"},
      {"transcoder", 1, 1, gpu, "<CRawDevelopment::GetDeviceEx><Use ini file (single) for transcoder>"},
      // Count 0 takes one setting but asks for the multi role.
      {"converter", 0, 1, gpu, "<CRawDevelopment::GetDeviceEx><Use ini file (multi) for converter>"},
      {"player", 1, 1, gpu, nullptr},  // cached: the first of two
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    std::vector<DeviceSetting> s;
    ASSERT_TRUE(d->GetDeviceEx(c.role, &s, c.count));
    ASSERT_EQ(s.size(), c.size);
    EXPECT_EQ(s[0].device, c.firstDevice);
    // A text file cannot carry a context, so the engine has to attach one to the GPU record it
    // read.
    EXPECT_NE(s[0].context, nullptr);
  }
  // Asking for one player setting above must not have cut the cached role: a request for up to
  // eight still gets both.
  std::vector<DeviceSetting> player;
  d->GetDeviceEx("player", &player, 8);
  ASSERT_EQ(player.size(), 2u);
  EXPECT_EQ(player[1].kind, DEVICE_KIND_CPU);
  EXPECT_EQ(player[1].affinity, 0xf0u);
  EXPECT_EQ(player[1].node, 1);
  EXPECT_FALSE(d->GetDeviceEx("player", nullptr, 1));

  // The snapshot holds every role resolved in this run.
  const auto now = ParseIni(folder_.now());
  // The counts are those of the resolved roles. Converter has 1 although it was asked for with
  // count 0, and player keeps 2 after the later request for one.
  EXPECT_EQ(now.at("settings.converter"), "1");
  EXPECT_EQ(now.at("settings.player"), "2");
  EXPECT_EQ(now.at("settings.transcoder"), "1");
  EXPECT_EQ(now.at("transcoder0.name"), "Fake GPU");

  // Reading the log stops the logger, so this has to come after the last engine call that needs
  // the settings folder.
  const std::string log = folder_.LogText();
  for (const Case& c : cases) {
    if (c.logLine != nullptr) {
      EXPECT_NE(log.find(c.logLine), std::string::npos) << c.logLine;
    }
  }
  EXPECT_NE(log.find("<CRawDevelopment::ValidateIni><validate multi 1>"), std::string::npos);
}

TEST_F(DeviceSettings, StaleSnapshotOrIncompleteIniMakesTheIniGoAndTheBenchmarkRun) {
  struct Case {
    const char* what;
    bool inIni;  // which file to change
    const char* from;
    const char* to;
  };
  // Rows with false edit the snapshot so that it no longer describes this machine; rows with true
  // damage a role in the ini. Packages count from 0, so node=2 is the first number out of range on
  // a machine of two.
  const std::vector<Case> cases = {
      {"a GPU was added", false, "gpu=1", "gpu=2"},
      {"the processor count changed", false, "node=2", "node=1"},
      {"a package mask of zero", false, "map=000000000000000f", "map=0000000000000000"},
      {"another package mask", false, "map=00000000000000f0", "map=0000000000000ff0"},
      {"a GPU that is gone", false, "[gpu0]\nname=Fake GPU", "[gpu0]\nname=Other GPU"},
      {"the multi role only", true, "single=1\n", ""},
      {"a role count of zero", true, "single=1", "single=0"},
      {"a role naming a device that is gone", true, "[multi0]\nname=Fake GPU", "[multi0]\nname=Other GPU"},
      {"a node equal to the package count", true, "[multi1]\nname=CPU\nnode=1", "[multi1]\nname=CPU\nnode=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Also repairs what the previous row left behind: its run benchmarks again if needed, and its
    // role request writes a fresh snapshot.
    MakeValidFiles();
    Replace(c.inIni ? folder_.ini() : folder_.now(), c.from, c.to);
    // Taken after the edit. The run below selects a device but resolves no role, so the snapshot
    // must stay as edited, even when it is the stale file.
    const std::string nowBefore = testsupport::ReadFile(folder_.now());

    auto d = Run();
    ASSERT_EQ(d->SetDevice(&automatic_), 0);
    EXPECT_EQ(benchmarks_, 1);
    EXPECT_FALSE(iniPresentDuringBenchmark_);  // removed before the benchmark ran
    EXPECT_EQ(testsupport::ReadFile(folder_.now()), nowBefore);
    // The benchmark's result has replaced the damaged ini with a complete one: the single role is
    // back and multi1 has its valid node again.
    const auto ini = ParseIni(folder_.ini());
    EXPECT_EQ(ini.at("settings.single"), "1");
    EXPECT_EQ(ini.at("multi1.node"), "1");
    // A second automatic request in the same run keeps the result.
    ASSERT_EQ(d->SetDevice(&automatic_), 0);
    EXPECT_EQ(benchmarks_, 1);
  }
}

TEST_F(DeviceSettings, BenchmarkFindingNothingLeavesNoIniAndDefaultsServe) {
  // Leaves the list empty and the single device untouched, which the engine has to take as no
  // result, not as a role without settings.
  benchmark_ = [](CRawDevelopment&, std::vector<DeviceSetting>&, std::uint64_t&) {};
  auto d = Run();
  ASSERT_EQ(d->SetDevice(&automatic_), 0);
  EXPECT_EQ(benchmarks_, 1);
  EXPECT_TRUE(d->CachedRoles().empty());
  EXPECT_FALSE(std::filesystem::exists(folder_.ini()));
  // Starts at a value other than 0, so that the 0 expected below must have been written by
  // GetDevice.
  std::uint64_t current = 1;
  d->GetDevice(&current);
  EXPECT_EQ(current, 0u);  // processor development

  std::vector<DeviceSetting> s;
  // Up to eight settings are asked for, but the default is a single processor setting on the first
  // package.
  ASSERT_TRUE(d->GetDeviceEx("single", &s, 8));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].device, 0u);
  EXPECT_EQ(s[0].affinity, 0x0fu);  // the first package
  EXPECT_EQ(s[0].threads, 4);
  // Nothing was measured, so the next request measures again.
  ASSERT_EQ(d->SetDevice(&automatic_), 0);
  EXPECT_EQ(benchmarks_, 2);
}

TEST_F(DeviceSettings, RoleParserRefusesBadRecordsAndClampsToThisMachine) {
  auto d = Run();
  const std::uint64_t gpu = List(*d, 0)[0];
  struct Case {
    const char* what;
    std::string ini;
    bool ok;
    std::uint64_t device;
    std::int32_t node;
    std::uint64_t mask;
    std::int32_t threads;
  };
  // Declares a role r with one record and opens that record, so a row adds just the keys of r0.
  const std::string head = "[settings]\nr=1\n[r0]\n";
  // A bad count, name or node, or a missing key, refuses the whole role; a bad mask or thread
  // count is corrected. Mask ff00 shares no bit with 0xff, so node 1 falls back to its package
  // mask f0. Mask 03 has two processors, so 1000 threads become 2, while 0 and -7 become 1. The
  // count 4000000000 does not fit a signed 32-bit number and is refused.
  const std::vector<Case> cases = {
      {"a GPU record", head + "name=Fake GPU\nnode=0\nmap=000000000000000f\nthreads=4\n", true, gpu, 0, 0x0f, 4},
      {"processor, any letter case", head + "name=cpu\nnode=1\nmap=f0\nthreads=2\n", true, 0, 1, 0xf0, 2},
      {"node equal to the package count", head + "name=CPU\nnode=2\nmap=0f\nthreads=4\n", false, 0, 0, 0, 0},
      {"negative node", head + "name=CPU\nnode=-1\nmap=0f\nthreads=4\n", false, 0, 0, 0, 0},
      {"node is text", head + "name=CPU\nnode=zero\nmap=0f\nthreads=4\n", false, 0, 0, 0, 0},
      {"no name", head + "node=0\nmap=0f\nthreads=4\n", false, 0, 0, 0, 0},
      {"no node", head + "name=CPU\nmap=0f\nthreads=4\n", false, 0, 0, 0, 0},
      {"no map", head + "name=CPU\nnode=0\nthreads=4\n", false, 0, 0, 0, 0},
      {"no threads", head + "name=CPU\nnode=0\nmap=0f\n", false, 0, 0, 0, 0},
      {"unknown device", head + "name=Fake GPU(1/2)\nnode=0\nmap=0f\nthreads=4\n", false, 0, 0, 0, 0},
      {"count of zero", "[settings]\nr=0\n", false, 0, 0, 0, 0},
      {"count is text", "[settings]\nr=many\n", false, 0, 0, 0, 0},
      {"huge count", "[settings]\nr=4000000000\n[r0]\nname=CPU\nnode=0\nmap=0f\nthreads=4\n", false, 0, 0, 0, 0},
      {"count larger than the records", "[settings]\nr=2\n[r0]\nname=CPU\nnode=0\nmap=0f\nthreads=4\n", false, 0, 0,
       0, 0},
      {"no settings section", "[r0]\nname=CPU\nnode=0\nmap=0f\nthreads=4\n", false, 0, 0, 0, 0},
      // Masks and thread counts are held to the processors present here.
      {"mask beyond the processors", head + "name=CPU\nnode=1\nmap=fffffffffffffff0\nthreads=4\n", true, 0, 1, 0xf0, 4},
      {"mask of absent processors only", head + "name=CPU\nnode=1\nmap=ff00\nthreads=4\n", true, 0, 1, 0xf0, 4},
      {"mask that is not a number", head + "name=CPU\nnode=0\nmap=xyz\nthreads=4\n", true, 0, 0, 0x0f, 4},
      {"mask with too many digits", head + "name=CPU\nnode=0\nmap=11111111111111111\nthreads=4\n", true, 0, 0, 0x0f, 4},
      {"more threads than processors", head + "name=CPU\nnode=0\nmap=03\nthreads=1000\n", true, 0, 0, 0x03, 2},
      {"zero threads", head + "name=CPU\nnode=0\nmap=0f\nthreads=0\n", true, 0, 0, 0x0f, 1},
      {"negative threads", head + "name=CPU\nnode=0\nmap=0f\nthreads=-7\n", true, 0, 0, 0x0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts with one entry, so a refusal must empty the list, and a success must replace the old
    // entry instead of adding to it.
    std::vector<DeviceSetting> out = {DeviceSetting{}};
    EXPECT_EQ(d->ParseRoleSettings("r", out, Tree(c.ini)), c.ok);
    if (!c.ok) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].device, c.device);
    EXPECT_EQ(out[0].kind, c.device != 0 ? DEVICE_KIND_GPU : DEVICE_KIND_CPU);
    EXPECT_EQ(out[0].node, c.node);
    EXPECT_EQ(out[0].affinity, c.mask);
    EXPECT_EQ(out[0].threads, c.threads);
    EXPECT_EQ(out[0].context != nullptr, c.device != 0);
  }
}

TEST_F(DeviceSettings, SnapshotComparison) {
  auto d = Run();
  std::vector<DeviceSetting> s;
  // Resolving a role is enough to get a snapshot; no device has to be selected first. The rows
  // then edit its text in memory and leave the file alone.
  ASSERT_TRUE(d->GetDeviceEx("player", &s, 1));
  const std::string now = testsupport::ReadFile(folder_.now());
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    bool changed;
  };
  // A processor device may change its name as long as the new one contains CPU in any letter case,
  // so "Some cpu 2" counts as unchanged. The mask f8 differs from f0 by one processor, and that is
  // enough.
  const std::vector<Case> cases = {
      {"unchanged", "", "", false},
      {"processor device renamed with CPU in its name", "name=Fake Host Processor", "name=Some cpu 2", false},
      {"processor device renamed", "name=Fake Host Processor", "name=Another Processor", true},
      {"GPU count", "gpu=1", "gpu=0", true},
      {"CPU count missing", "cpu=1\n", "", true},
      {"package mask zero", "map=000000000000000f", "map=0000000000000000", true},
      {"package mask differs", "map=00000000000000f0", "map=00000000000000f8", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = now;
    if (*c.from != '\0') {
      const auto at = text.find(c.from);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, std::string(c.from).size(), c.to);
    }
    EXPECT_EQ(d->IsChanged(Tree(text)), c.changed);
  }
}

TEST_F(DeviceSettings, UnreadableFilesAreNotUsedAndDoNotStopTheRun) {
  MakeValidFiles();
  // The binary row gives its length, 9, because its first byte is zero and would otherwise end the
  // string at once.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"truncated section header", "[devices\ngpu=1\n"},
      {"duplicate section", "[devices]\ngpu=1\n[devices]\ngpu=1\n"},
      {"duplicate key", "[devices]\ngpu=1\ngpu=1\n"},
      {"binary bytes", std::string("\x00\x01\x02[\xff]\n=\n", 9)},
      {"empty file", ""},
      {"a very long line", "[devices]\ngpu=" + std::string(1 << 20, '9') + "\n"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    // The previous row lost its ini and damaged the snapshot, so both are made anew. The ini is
    // valid in each row; just the snapshot is bad.
    MakeValidFiles();
    testsupport::WriteFile(folder_.now(), text);
    auto d = Run();
    pt::ptree tree;
    const bool read = d->ReadSettingsFile("RawDev.now", tree);
    // Either outcome is allowed: the reader may refuse the text or accept it, as it may an empty
    // file. Accepted content must then compare as changed.
    if (read) {
      EXPECT_TRUE(d->IsChanged(tree));
    }
    // An ini that cannot be checked against a usable snapshot is refused and removed, although its
    // own content is good.
    EXPECT_FALSE(d->ValidateIni());
    EXPECT_FALSE(std::filesystem::exists(folder_.ini()));
    std::vector<DeviceSetting> s;
    EXPECT_TRUE(d->GetDeviceEx("player", &s, 2));  // the run goes on with defaults
  }
}

TEST_F(DeviceSettings, FilesAreReplacedWholeNotRewrittenInPlace) {
  auto d = Run();
  std::vector<DeviceSetting> s;
  ASSERT_TRUE(d->GetDeviceEx("player", &s, 1));
  // A second name for the old file: a write in place would change it too.
  const auto keep = folder_.folder() / "snapshot.keep";
  // A hard link names the file's data, not its path. When a new file takes over the name
  // RawDev.now, this link still leads to the old content.
  std::filesystem::create_hard_link(folder_.now(), keep);
  const std::string before = testsupport::ReadFile(keep);
  // A role not resolved before forces the snapshot to be written again.
  ASSERT_TRUE(d->GetDeviceEx("transcoder", &s, 1));
  EXPECT_EQ(testsupport::ReadFile(keep), before);
  EXPECT_NE(testsupport::ReadFile(folder_.now()), before);
  EXPECT_EQ(ParseIni(folder_.now()).at("settings.transcoder"), "1");
  // No temporary file is left behind.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.folder())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 3u);  // engine.log, RawDev.now, snapshot.keep
}

TEST(DeviceSettingsNoLogger, NothingIsReadOrWrittenWithoutALogger) {
  // The settings files live in the logger's folder, so with the logger stopped there is no place
  // to read them from or write them to.
  StopLogger();
  int benchmarks = 0;
  CRawDevelopment::Options o;
  // Neither the library nor the CPU tree can be found, so the engine has to manage with no OpenCL
  // device and no processor information.
  o.openClLibrary = "libquillmar-no-such-opencl.so.1";
  o.sysfsRoot = "/nonexistent-sysfs";
  o.calibrate = [&benchmarks](CRawDevelopment&, std::vector<DeviceSetting>& fastest, std::uint64_t&) {
    ++benchmarks;
    DeviceSetting c;
    c.affinity = 1;
    c.threads = 1;
    fastest = {c};
  };
  CRawDevelopment d(o);
  // Without processor information the machine is one package of mask 1.
  EXPECT_EQ(d.Packages(), std::vector<std::uint64_t>{1});
  const std::uint64_t automatic = corvel::IRawDevelopment::AUTO_DEVICE;
  // Asked for twice on purpose: no ini can carry the result over, so the second request has to use
  // the one kept in memory.
  ASSERT_EQ(d.SetDevice(&automatic), 0);
  ASSERT_EQ(d.SetDevice(&automatic), 0);
  EXPECT_EQ(benchmarks, 1);  // the result is kept for the process
  std::vector<DeviceSetting> s;
  ASSERT_TRUE(d.GetDeviceEx("player", &s, 8));
  ASSERT_EQ(s.size(), 1u);  // the default setting: no file to read roles from
  EXPECT_EQ(s[0].affinity, 1u);
  EXPECT_EQ(s[0].threads, 1);
  pt::ptree tree;
  EXPECT_FALSE(d.ReadSettingsFile("RawDev.ini", tree));
  // Drops the kept result, so the next automatic request has to benchmark again.
  d.ResetCalibrationForTesting();
  ASSERT_EQ(d.SetDevice(&automatic), 0);
  EXPECT_EQ(benchmarks, 2);
}
