// A fake sysfs tree and mount table for drive-identity tests: block devices
// are laid out as the kernel does (a disk folder with device/vendor,
// device/model and removable, a partition folder inside it, and
// dev/block/<major>:<minor> links to them).
#pragma once

#include "platform/os/Drive.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace testsupport {

class FakeDriveTree {
 public:
  explicit FakeDriveTree(const std::filesystem::path& root)
      : sysfs_(root / "sys"), mountInfo_(root / "mountinfo") {
    std::filesystem::create_directories(sysfs_ / "dev" / "block");
    std::filesystem::create_directories(sysfs_ / "class" / "block");
    Write(mountInfo_, "");
  }

  // A disk <major>:<minor> called name with one partition <major>:<minor + 1>.
  void AddDisk(const std::string& name, std::uint32_t major, std::uint32_t minor, const std::string& vendor,
               const std::string& model, bool removable) {
    namespace fs = std::filesystem;
    const fs::path disk = sysfs_ / "devices" / "pci0000:00" / ("host-" + name) / "block" / name;
    const fs::path part = disk / (name + "1");
    fs::create_directories(disk / "device");
    fs::create_directories(part);
    Write(disk / "device" / "vendor", vendor + "\n");
    Write(disk / "device" / "model", model + "\n");
    Write(disk / "removable", removable ? "1\n" : "0\n");
    Write(part / "partition", "1\n");
    Link(disk, Key(major, minor));
    Link(part, Key(major, minor + 1));
    fs::create_directory_symlink(disk, sysfs_ / "class" / "block" / name);
    fs::create_directory_symlink(part, sysfs_ / "class" / "block" / (name + "1"));
  }

  // One mount-table line; the mount point is written as the kernel escapes it.
  void AddMount(const std::filesystem::path& mountPoint, std::uint32_t major, std::uint32_t minor,
                const std::string& fsType, const std::string& source) {
    std::string escaped;
    for (char c : mountPoint.string()) {
      if (c == ' ') {
        escaped += "\\040";
      } else {
        escaped += c;
      }
    }
    const std::string id = std::to_string(++id_);
    lines_ += id + " 1 " + Key(major, minor) + " / " + escaped + " rw,relatime shared:" + id + " - " + fsType + " " +
              source + " rw\n";
    Write(mountInfo_, lines_);
  }

  platform::os::DriveRoots roots() const { return {sysfs_, mountInfo_}; }
  const std::filesystem::path& sysfs() const { return sysfs_; }
  const std::filesystem::path& mountInfo() const { return mountInfo_; }

 private:
  static std::string Key(std::uint32_t major, std::uint32_t minor) {
    return std::to_string(major) + ":" + std::to_string(minor);
  }
  void Link(const std::filesystem::path& target, const std::string& key) {
    // Relative, as in sysfs: dev/block/8:17 -> ../../devices/...
    std::filesystem::create_directory_symlink(
        std::filesystem::path("../..") / target.lexically_relative(sysfs_), sysfs_ / "dev" / "block" / key);
  }
  static void Write(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + p.string());
  }

  std::filesystem::path sysfs_;
  std::filesystem::path mountInfo_;
  std::string lines_;
  int id_ = 20;
};

}  // namespace testsupport
