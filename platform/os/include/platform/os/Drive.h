// Drive identity from sysfs: the kind of drive that holds a path and the
// vendor and model of its block device.
//
// The mount that holds a path comes from the mount table (mountinfo), the
// block device from <sysfs>/dev/block/<major>:<minor>. Tests point both at a
// fake tree with ScopedDriveRoots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::os {

// Drive kinds, numbered as the engine's interfaces report them.
enum class DriveType : std::int32_t {
  Unknown = 0,
  NoRootDir = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  Optical = 5,
  RamDisk = 6,
};

// Where drive identity is read from.
struct DriveRoots {
  std::filesystem::path sysfs = "/sys";
  std::filesystem::path mountInfo = "/proc/self/mountinfo";
};

DriveRoots GetDriveRoots();
void SetDriveRoots(const DriveRoots& roots);

// Sets the roots for its lifetime and puts the previous ones back after.
class ScopedDriveRoots {
 public:
  explicit ScopedDriveRoots(const DriveRoots& roots);
  ~ScopedDriveRoots();
  ScopedDriveRoots(const ScopedDriveRoots&) = delete;
  ScopedDriveRoots& operator=(const ScopedDriveRoots&) = delete;

 private:
  DriveRoots previous_;
};

// One line of the mount table.
struct MountEntry {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::string mountPoint;  // octal escapes (\040 ...) decoded
  std::string fsType;
  std::string source;
};

// Parses mountinfo text; lines that do not have the expected shape are
// skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The mount that holds path: the longest mount point that contains the
// path's canonical form, the later of equal ones. Empty when the table
// cannot be read or no mount holds the path.
std::optional<MountEntry> FindMount(const std::filesystem::path& path);

struct BlockDeviceInfo {
  std::string name;    // kernel name of the whole disk, e.g. "sdb"
  std::string vendor;  // trailing blanks removed
  std::string model;   // trailing blanks removed
  bool removable = false;
};

// The whole disk that holds path (a partition's parent disk). Empty when the
// path is not on a block device that sysfs describes.
std::optional<BlockDeviceInfo> GetBlockDevice(const std::filesystem::path& path);

// The kind of drive that holds path: Remote for network file systems,
// RamDisk for tmpfs/ramfs, Optical for CD/DVD/BD devices and their file
// systems, Removable or Fixed after the disk's removable flag, Unknown for
// file systems without a block device, NoRootDir when no mount holds it.
DriveType GetDriveType(const std::filesystem::path& path);

}  // namespace platform::os
