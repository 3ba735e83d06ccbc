/*
 * Checks mount-table parsing, the choice of the mount that holds a path, and the disk and drive
 * kind derived from it. The parser tests hand text straight to ParseMountInfo. Tests on the
 * DriveTree fixture describe mounts and disks in a fake tree, point the library at it through
 * ScopedDriveRoots, and then ask about folders under a temporary base. Mounts may be added after a
 * lookup, which relies on the table being read again. The last test uses the real system roots
 * instead.
 */
#include "platform/os/Drive.h"

#include "FakeDriveTree.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace platform::os;

namespace {

TEST(Drive, ParsesMountInfoLines) {
  // The lines differ in their number of optional fields (one, two, none), so the file system type
  // has no fixed column and has to be found from the "-" separator. The doubled backslash puts a
  // literal \040 in the text, the table's escape for a blank.
  const std::string text =
      "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
      "41 22 8:17 / /media/u/CARD\\040A rw,nosuid shared:20 master:3 - exfat /dev/sdb1 rw,fmask=0022\n"
      "42 22 0:45 / /mnt/share rw - nfs4 server:/export rw,vers=4.2\n";
  const auto mounts = ParseMountInfo(text);
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[0].mountPoint, "/");
  EXPECT_EQ(mounts[0].major, 8u);
  EXPECT_EQ(mounts[0].minor, 2u);
  EXPECT_EQ(mounts[0].fsType, "ext4");
  EXPECT_EQ(mounts[1].mountPoint, "/media/u/CARD A");  // two optional fields, escaped blank
  EXPECT_EQ(mounts[1].minor, 17u);
  EXPECT_EQ(mounts[1].fsType, "exfat");
  EXPECT_EQ(mounts[1].source, "/dev/sdb1");
  EXPECT_EQ(mounts[2].fsType, "nfs4");  // no optional field
  EXPECT_EQ(mounts[2].source, "server:/export");
}

TEST(Drive, MalformedMountInfoLinesAreSkipped) {
  const std::string good = "30 1 8:1 / /good rw - ext4 /dev/sda1 rw\n";
  const std::string hostile[] = {
      "",
      "\n\n",
      "30 1 8:1 / /x rw ext4 /dev/sda1 rw",               // no separator
      "30 1 8:1 / - ext4 /dev/sda1 rw",                   // separator too early
      "30 1 8:1 / /x rw -",                               // nothing after the separator
      "30 1 8:1 / /x rw - ext4",                          // no source
      "30 1 8 / /x rw - ext4 /dev/sda1 rw",               // no minor
      "30 1 a:b / /x rw - ext4 /dev/sda1 rw",             // not numbers
      "30 1 99999999999:1 / /x rw - ext4 /dev/sda1 rw",   // major too large
      "30 1 -8:1 / /x rw - ext4 /dev/sda1 rw",            // negative
      "x 1 8:1 / /x rw - ext4 /dev/sda1 rw",              // bad id
      "30 1 8:1 / relative rw - ext4 /dev/sda1 rw",       // mount point not absolute
      std::string("30 1 8:1 / /x\0y rw - ext4", 26),      // cut short by a NUL
      std::string(100000, 'z'),                           // one huge field
      "30 1 8:1 / /x\\ rw - ext4 /dev/sda1 rw",           // escape cut short: kept as is
  };
  // Each bad line is followed by a good one, which shows that the parser resumes at the next
  // newline instead of giving up on the rest of the table.
  for (const auto& bad : hostile) {
    const auto mounts = ParseMountInfo(bad + "\n" + good);
    // This has to stop the test, since back() on an empty vector is undefined.
    ASSERT_FALSE(mounts.empty()) << bad.substr(0, 60);
    EXPECT_EQ(mounts.back().mountPoint, "/good") << bad.substr(0, 60);
    EXPECT_LE(mounts.size(), 2u) << bad.substr(0, 60);
    // Of these inputs, only the line with the lone backslash may yield an entry of its own. No
    // octal digits follow the backslash, so it stays in the mount point.
    if (mounts.size() == 2) {
      EXPECT_EQ(mounts.front().mountPoint, "/x\\");
    }
  }
}

// Gives each test a fake tree of its own and keeps the library pointed at it while the test runs.
// The base is made canonical because FindMount compares mount points with a path's canonical form;
// a temporary folder reached through a symbolic link would otherwise match none of them.
// Declaration order matters: each member is built from the one before it, and on destruction
// roots_ goes first, so the previous roots are back before the tree and its folder go away.
class DriveTree : public ::testing::Test {
 protected:
  DriveTree() : base_(fs::canonical(tmp_.path())), tree_(base_ / "fake"), roots_(tree_.roots()) {}

  fs::path Folder(const std::string& name) {
    const fs::path p = base_ / name;
    fs::create_directories(p);
    return p;
  }

  testsupport::TempDir tmp_;
  fs::path base_;
  testsupport::FakeDriveTree tree_;
  ScopedDriveRoots roots_;
};

TEST_F(DriveTree, FindsTheInnermostMountByWholeComponents) {
  const fs::path card = Folder("card");
  const fs::path cardX = Folder("cardX");
  const fs::path spaced = Folder("my card");
  tree_.AddMount("/", 8, 2, "ext4", "/dev/sda2");
  tree_.AddMount(card, 8, 17, "exfat", "/dev/sdb1");
  tree_.AddMount(spaced, 8, 33, "exfat", "/dev/sdc1");

  EXPECT_EQ(FindMount(card / "PRIVATE" / "clip.mxf")->source, "/dev/sdb1");  // need not exist
  EXPECT_EQ(FindMount(card)->source, "/dev/sdb1");
  EXPECT_EQ(FindMount(cardX)->source, "/dev/sda2");  // "card" is not a prefix of "cardX"
  EXPECT_EQ(FindMount(spaced / "a")->source, "/dev/sdc1");
  // The ".." has to be resolved before comparing: taken literally, this path begins with the
  // components of card and would give /dev/sdb1.
  EXPECT_EQ(FindMount(base_ / "card" / ".." / "cardX")->source, "/dev/sda2");

  // A later mount on the same point covers the earlier one.
  tree_.AddMount(card, 8, 49, "vfat", "/dev/sdd1");
  EXPECT_EQ(FindMount(card)->source, "/dev/sdd1");
}

TEST_F(DriveTree, NoMountTableMeansNoMount) {
  // Overrides the fixture's roots for this test only. The sysfs part stays valid, so the results
  // below come from the unreadable mount table alone.
  ScopedDriveRoots missing({tree_.sysfs(), base_ / "no-such-mountinfo"});
  EXPECT_FALSE(FindMount(base_).has_value());
  EXPECT_EQ(GetDriveType(base_), DriveType::NoRootDir);
  EXPECT_FALSE(GetBlockDevice(base_).has_value());
  EXPECT_FALSE(FindMount("").has_value());
}

TEST_F(DriveTree, IdentifiesTheDiskThatHoldsAPartition) {
  const fs::path card = Folder("card");
  const fs::path whole = Folder("whole");
  // The names are padded with blanks here so that the comparisons below prove the trimming.
  tree_.AddDisk("sdb", 8, 16, "TAVRIN  ", "Zelto-J2        ", true);
  tree_.AddMount(card, 8, 17, "exfat", "/dev/sdb1");  // the partition
  tree_.AddMount(whole, 8, 16, "exfat", "/dev/sdb");  // the disk itself

  // Device 8:17 is the partition and 8:16 the disk, yet both must report the disk's name, vendor,
  // model and removable flag.
  for (const fs::path& p : {card, whole}) {
    const auto dev = GetBlockDevice(p / "clip.mxf");
    ASSERT_TRUE(dev.has_value()) << p;
    EXPECT_EQ(dev->name, "sdb");
    EXPECT_EQ(dev->vendor, "TAVRIN");
    EXPECT_EQ(dev->model, "Zelto-J2");
    EXPECT_TRUE(dev->removable);
  }
}

TEST_F(DriveTree, AnonymousDeviceNumbersFallBackToTheSource) {
  const fs::path vol = Folder("btrfs");
  tree_.AddDisk("sdc", 8, 32, "ACME", "Disk", false);
  // Major number 0 marks a device without a block device behind it, as btrfs reports, so 0:52
  // leads nowhere in sysfs. The disk has to be found from the source instead: /dev/sdc1 leads to
  // sdc.
  tree_.AddMount(vol, 0, 52, "btrfs", "/dev/sdc1");
  const auto dev = GetBlockDevice(vol);
  ASSERT_TRUE(dev.has_value());
  EXPECT_EQ(dev->name, "sdc");
  EXPECT_EQ(GetDriveType(vol), DriveType::Fixed);
}

TEST_F(DriveTree, DriveTypes) {
  tree_.AddDisk("sda", 8, 0, "ATA", "SSD", false);
  tree_.AddDisk("sdb", 8, 16, "Generic", "SD Reader", true);
  tree_.AddDisk("sr0", 11, 0, "HL-DT-ST", "BD-RE", true);
  struct Case {
    const char* folder;
    std::uint32_t major, minor;
    const char* fsType;
    const char* source;
    DriveType type;
  };
  // Several rows pit two clues against each other. "smb" carries the numbers of a partition on the
  // fixed disk sda but is Remote by its file system type. "optical-fs" sits on a loop device that
  // was never added to the tree and is Optical by type alone, while "optical-dev" has an
  // uninformative type and is recognized by its device.
  const Case cases[] = {
      {"fixed", 8, 1, "ext4", "/dev/sda1", DriveType::Fixed},
      {"removable", 8, 17, "exfat", "/dev/sdb1", DriveType::Removable},
      {"optical-dev", 11, 0, "auto", "/dev/sr0", DriveType::Optical},
      {"optical-fs", 7, 3, "iso9660", "/dev/loop3", DriveType::Optical},
      {"nfs", 0, 45, "nfs4", "server:/export", DriveType::Remote},
      {"smb", 8, 1, "cifs", "//server/share", DriveType::Remote},
      {"ram", 0, 30, "tmpfs", "tmpfs", DriveType::RamDisk},
      {"overlay", 0, 31, "overlay", "overlay", DriveType::Unknown},
      {"gone", 8, 99, "ext4", "/dev/sdz9", DriveType::Unknown},  // no such device in sysfs
  };
  // The whole table is filled before the first query, so each lookup has to pick its own mount
  // from among all of them.
  for (const auto& c : cases) tree_.AddMount(Folder(c.folder), c.major, c.minor, c.fsType, c.source);
  for (const auto& c : cases) EXPECT_EQ(GetDriveType(base_ / c.folder / "x"), c.type) << c.folder;
}

// Without the fixture the default roots must be in force, so this also fails if an earlier test in
// the same process left its fake roots set.
TEST(Drive, RealMountTableHoldsTheRoot) {
  const DriveRoots roots = GetDriveRoots();
  EXPECT_EQ(roots.sysfs, fs::path("/sys"));
  EXPECT_EQ(roots.mountInfo, fs::path("/proc/self/mountinfo"));
  const auto root = FindMount("/");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->mountPoint, "/");
}

}  // namespace
