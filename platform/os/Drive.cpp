/*
 * Finds the mount that holds a path and, from it, what kind of drive the path is on. The mount
 * table named by the configured roots is parsed into entries, and the deepest mount point
 * containing the path wins; its device number or source then leads to a sysfs directory that
 * describes the disk. The roots are one process-wide value behind a mutex. A lookup copies them
 * once and works on that copy, so a change made meanwhile affects only later lookups. A failed
 * lookup gives an empty optional, or NoRootDir or Unknown where a drive type is asked for.
 */
#include "platform/os/Drive.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <mutex>
#include <system_error>

namespace platform::os {
namespace fs = std::filesystem;

namespace {

// Built on first use, so code that runs during another file's static initialisation can already
// lock it.
std::mutex& RootsMutex() {
  static std::mutex m;
  return m;
}

DriveRoots& Roots() {
  static DriveRoots roots;
  return roots;
}

// A mount table or sysfs attribute is small; anything far larger is not one.
constexpr std::size_t kMaxMountInfoBytes = 16u << 20;
constexpr std::size_t kMaxAttributeBytes = 4096;

// Reads until the stream ends instead of asking for the size first, because files under /proc do
// not report their real length. Returns false if the file cannot be opened, exceeds limit or hits
// a read error; out may then hold part of the text.
bool ReadSmallFile(const fs::path& p, std::size_t limit, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.clear();
  std::array<char, 4096> buf{};
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    // The last read usually comes up short and sets the fail state, so the count decides what is
    // kept.
    const auto got = static_cast<std::size_t>(in.gcount());
    if (out.size() + got > limit) return false;
    out.append(buf.data(), got);
  }
  // Reaching the end also sets failbit; badbit alone marks a real read error.
  return !in.bad();
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t' || s.back() == '\r' ||
                        s.back() == '\0')) {
    s.pop_back();
  }
  return s;
}

// A missing, unreadable or oversized attribute gives the same empty string as a blank one.
// Trimming matters to callers that compare: the file's "1\n" has to become "1".
std::string ReadAttribute(const fs::path& p) {
  std::string text;
  if (!ReadSmallFile(p, kMaxAttributeBytes, text)) return {};
  return TrimRight(std::move(text));
}

// The whole of s must be decimal digits that fit 32 bits: "8x" fails because parsing stops at the
// x, and 4294967296 fails as out of range. out may already be changed when the answer is false, as
// "8x" leaves 8 in it.
bool ParseU32(std::string_view s, std::uint32_t& out) {
  if (s.empty()) return false;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && ptr == s.data() + s.size();
}

// Mount points escape blank, tab, newline and backslash as \ooo.
std::string DecodeOctalEscapes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && s.size() - i >= 4 && s[i + 1] >= '0' && s[i + 1] <= '3' &&
        s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      // "\040" gives (0 << 6) | (4 << 3) | 0 = 32, a blank. The first digit stops at 3 because
      // \377 = 255 is the largest value a byte holds.
      out.push_back(static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The views point into the caller's text, so they are valid only as long as that text is. Runs of
// blanks count as one separator, and no empty field is produced.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// Whether folder holds p (or is p), both absolute and normal.
bool Contains(const fs::path& folder, const fs::path& p) {
  auto f = folder.begin();
  auto q = p.begin();
  for (; f != folder.end(); ++f, ++q) {
    if (f->empty()) continue;  // trailing separator of the folder
    // Whole components are compared, not characters, so /mnt/a does not hold /mnt/ab.
    if (q == p.end() || *f != *q) return false;
  }
  return true;
}

bool IsOneOf(std::string_view s, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

}  // namespace

DriveRoots GetDriveRoots() {
  std::lock_guard lock(RootsMutex());
  return Roots();
}

void SetDriveRoots(const DriveRoots& roots) {
  std::lock_guard lock(RootsMutex());
  Roots() = roots;
}

// The old roots are saved before the new ones go in. Nested scopes have to end in reverse order,
// or an outer value is put back too early.
ScopedDriveRoots::ScopedDriveRoots(const DriveRoots& roots) : previous_(GetDriveRoots()) { SetDriveRoots(roots); }

ScopedDriveRoots::~ScopedDriveRoots() { SetDriveRoots(previous_); }

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    // Without a further newline nl is npos and substr takes the rest, so an unterminated last line
    // is parsed too.
    const std::string_view line = text.substr(0, nl);
    text = (nl == std::string_view::npos) ? std::string_view{} : text.substr(nl + 1);

    // id parent major:minor root mount-point options [optional...] - fstype source super-options
    const auto fields = SplitFields(line);
    const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    // Six fixed fields come before the dash and the number of optional ones varies, so the later
    // fields are found relative to it: a dash at index 7 puts the type at 8 and the source at 9. A
    // line that breaks this layout is skipped and the others still count.
    if (dash == fields.end() || dash - fields.begin() < 6 || fields.end() - dash < 3) continue;
    std::uint32_t id = 0;
    std::uint32_t parent = 0;
    if (!ParseU32(fields[0], id) || !ParseU32(fields[1], parent)) continue;
    const std::string_view dev = fields[2];
    const std::size_t colon = dev.find(':');
    MountEntry m;
    if (colon == std::string_view::npos || !ParseU32(dev.substr(0, colon), m.major) ||
        !ParseU32(dev.substr(colon + 1), m.minor)) {
      continue;
    }
    m.mountPoint = DecodeOctalEscapes(fields[4]);
    if (m.mountPoint.empty() || m.mountPoint.front() != '/') continue;
    m.fsType = std::string(dash[1]);
    m.source = DecodeOctalEscapes(dash[2]);
    mounts.push_back(std::move(m));
  }
  return mounts;
}

namespace {

std::optional<MountEntry> FindMountIn(const fs::path& path, const DriveRoots& roots) {
  if (path.empty()) return std::nullopt;
  std::string text;
  if (!ReadSmallFile(roots.mountInfo, kMaxMountInfoBytes, text)) return std::nullopt;

  std::error_code ec;
  // Links in the existing part of the path are resolved, so a link into another mount is credited
  // to that mount. The path itself need not exist.
  fs::path target = fs::weakly_canonical(path, ec);
  if (ec) {
    // If links cannot be resolved, the path is matched by its text alone.
    target = fs::absolute(path, ec);
    if (ec) return std::nullopt;
  }
  target = target.lexically_normal();

  std::optional<MountEntry> best;
  std::size_t bestDepth = 0;
  for (auto& m : ParseMountInfo(text)) {
    const fs::path mp = fs::path(m.mountPoint).lexically_normal();
    if (!Contains(mp, target)) continue;
    // The root counts as a component: "/" has depth 1, "/mnt" 2 and "/mnt/usb" 3, so
    // /mnt/usb/a.txt goes to the last of these.
    const auto depth = static_cast<std::size_t>(std::distance(mp.begin(), mp.end()));
    if (!best || depth >= bestDepth) {  // later mounts cover earlier ones
      best = std::move(m);
      bestDepth = depth;
    }
  }
  return best;
}

std::optional<BlockDeviceInfo> DescribeBlockDevice(const MountEntry& m, const fs::path& sysfs) {
  std::error_code ec;
  fs::path dir;
  if (m.major != 0) {
    const fs::path link = sysfs / "dev" / "block" / (std::to_string(m.major) + ":" + std::to_string(m.minor));
    // The link is resolved because the parent directory is used below: the parent of the real
    // directory can be the whole disk, that of the link is just dev/block.
    dir = fs::canonical(link, ec);
    if (ec) dir.clear();
  }
  // Some file systems (btrfs) report an anonymous device number: fall back
  // to the device node the mount was made from.
  if (dir.empty() && m.source.rfind("/dev/", 0) == 0) {
    // Only the last component is looked up, so /dev/sda1 becomes class/block/sda1.
    const fs::path name = fs::path(m.source).filename();
    if (!name.empty() && name != "." && name != "..") {
      dir = fs::canonical(sysfs / "class" / "block" / name, ec);
      if (ec) dir.clear();
    }
  }
  if (dir.empty() || !fs::is_directory(dir, ec)) return std::nullopt;

  // A partition's directory lies inside that of its disk, as in sda/sda1, and the attributes read
  // below belong to the disk.
  const fs::path disk = fs::exists(dir / "partition", ec) ? dir.parent_path() : dir;
  BlockDeviceInfo info;
  info.name = disk.filename().string();
  info.vendor = ReadAttribute(disk / "device" / "vendor");
  info.model = ReadAttribute(disk / "device" / "model");
  // A missing attribute reads as empty and so counts as not removable.
  info.removable = ReadAttribute(disk / "removable") == "1";
  return info;
}

}  // namespace

std::optional<MountEntry> FindMount(const fs::path& path) { return FindMountIn(path, GetDriveRoots()); }

std::optional<BlockDeviceInfo> GetBlockDevice(const fs::path& path) {
  const DriveRoots roots = GetDriveRoots();
  const auto mount = FindMountIn(path, roots);
  if (!mount) return std::nullopt;
  return DescribeBlockDevice(*mount, roots.sysfs);
}

DriveType GetDriveType(const fs::path& path) {
  const DriveRoots roots = GetDriveRoots();
  const auto mount = FindMountIn(path, roots);
  if (!mount) return DriveType::NoRootDir;
  // The file system type is tested before any device, since network and memory file systems have
  // no block device to describe. The name fs hides the namespace alias from here on.
  const std::string& fs = mount->fsType;
  if (IsOneOf(fs, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "afs", "ceph", "glusterfs",
                   "fuse.sshfs", "fuse.glusterfs", "fuse.davfs2", "davfs"})) {
    return DriveType::Remote;
  }
  if (IsOneOf(fs, {"tmpfs", "ramfs"})) return DriveType::RamDisk;
  if (IsOneOf(fs, {"iso9660", "udf"})) return DriveType::Optical;
  const auto dev = DescribeBlockDevice(*mount, roots.sysfs);
  if (!dev) return DriveType::Unknown;
  // Catches discs with some other file system. This comes before the removable test because
  // optical drives normally report themselves as removable too.
  if (dev->name.rfind("sr", 0) == 0) return DriveType::Optical;
  return dev->removable ? DriveType::Removable : DriveType::Fixed;
}

}  // namespace platform::os
