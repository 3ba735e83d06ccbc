// RawDev.ini and RawDev.now: the device settings files beside the engine log.
//
// Both hold the machine (devices, processor packages) and the role settings:
//   [devices] gpu, cpu, node counts; [gpuN]/[cpuN] name; [nodeN] map;
//   [settings] one count per role; [<role>N] name, node, map, threads.
// RawDev.ini keeps what the benchmark found; RawDev.now is the snapshot of
// this run that tells the next one whether RawDev.ini still fits the machine.
#include "rawdev/RawDevObject.h"

#include <fendrel/Log.h>
#include "base/Logger.h"
#include "base/PathUtils.h"
#include "platform/os/FileReplace.h"

#include <platform/os/Text.h>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <sstream>

namespace pt = boost::property_tree;

namespace {

constexpr const char* kIniName = "RawDev.ini";
constexpr const char* kNowName = "RawDev.now";

// The folder of the running engine log; nothing without a logger.
std::optional<std::filesystem::path> SettingsFolder() {
  std::wstring log;
  // With no folder, reading reports failure and writing does nothing.
  if (!GetLoggerPath(log)) return std::nullopt;
  return ToFsPath(log).parent_path();
}

// Pads to 16 digits, so 255 becomes "00000000000000ff". ParseHex reads this form back.
std::string Hex16(std::uint64_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "%016" PRIx64, v);
  return text;
}

// A hexadecimal 64-bit number; 0 for text that does not parse.
std::uint64_t ParseHex(const std::string& text) {
  std::uint64_t v = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // The prefix is optional, so "0x1F" and "1F" both give 31. A bare "0x" has no digits left and
  // gives 0.
  if (text.size() > i + 1 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  std::size_t digits = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    // More than 16 digits would push the upper bits out of the value, so such text counts as
    // unreadable. Leading zeros count as digits too.
    if (++digits > 16) return 0;
    v = (v << 4) | static_cast<std::uint64_t>(d);
  }
  // Parsing stops at the first character that is not a hexadecimal digit, and what came before it
  // counts. A real zero and unreadable text look the same to the caller, which suits processor
  // masks, where 0 names no processor.
  return digits > 0 ? v : 0;
}

bool ContainsNoCase(const std::string& text, const std::string& needle) {
  const auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(), [](char a, char b) {
    // The casts are needed because toupper is undefined for negative values, which a plain char
    // can hold for non-ASCII bytes.
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

DeviceEntry ProcessorEntry() {
  DeviceEntry e;
  e.name = "CPU";
  return e;
}

// Builds the section part of a key: role "single" and index 0 give "single0.", so the name is
// stored under [single0].
std::string Prefix(const std::string& role, std::size_t i) { return role + std::to_string(i) + "."; }

}  // namespace

// ---------------------------------------------------------------- lookups

bool CRawDevelopment::FindDeviceEntry(std::uint64_t device, DeviceEntry& out) {
  // The public methods take the lock and fill the entry list, then call their Locked counterpart.
  // The Locked methods expect both to be done and call one another without locking again.
  std::lock_guard lock(stateMutex_);
  EnsureEntriesLocked();
  return FindDeviceEntryLocked(device, out);
}

bool CRawDevelopment::FindDeviceEntryLocked(std::uint64_t device, DeviceEntry& out) {
  for (const DeviceEntry& e : entries_) {
    if (e.device == device) {
      out = e;
      return true;
    }
  }
  // A miss still fills the output, so callers that ignore the result, such as the file writer, go
  // on with the CPU entry.
  out = ProcessorEntry();
  return false;
}

bool CRawDevelopment::FindDeviceEntryByName(const std::string& name, DeviceEntry& out, bool withSuffix) {
  std::lock_guard lock(stateMutex_);
  EnsureEntriesLocked();
  return FindDeviceEntryByNameLocked(name, out, withSuffix);
}

bool CRawDevelopment::FindDeviceEntryByNameLocked(const std::string& name, DeviceEntry& out, bool withSuffix) {
  // Tested before the list is searched: a name with "CPU" anywhere in it, in any letter case,
  // means the processor, even if a listed device has the same text in its name.
  if (ContainsNoCase(name, "CPU")) {
    CRV_LOG2(3, "Name for CPU : %s", name.c_str());
    out = ProcessorEntry();
    return true;
  }
  CRV_LOG2(3, "Find %s", name.c_str());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const DeviceEntry& e = entries_[i];
    CRV_LOG2(3, "[%d]%s : %s", static_cast<int>(i), e.name.c_str(), e.suffix.c_str());
    // The settings files store the full name, so lookups of names read from them must ask for the
    // suffix.
    const std::string candidate = withSuffix ? e.FullName() : e.name;
    const bool equal = candidate == name;
    CRV_LOG2(3, "Comp %s == %s : %d", name.c_str(), candidate.c_str(), equal ? 1 : 0);
    if (equal) {
      out = e;
      return true;
    }
  }
  out = ProcessorEntry();
  return false;
}

// ---------------------------------------------------------------- files

bool CRawDevelopment::ReadSettingsFile(const std::string& name, pt::ptree& tree) const {
  const auto folder = SettingsFolder();
  if (!folder) return false;
  const std::filesystem::path file = *folder / name;
  if (!PathExists(platform::os::Utf8ToWide(file.string()))) return false;
  try {
    // Parsed into a local tree first, so the caller's tree stays as it was when there is no
    // folder, no file or the text cannot be parsed.
    pt::ptree parsed;
    pt::read_ini(file.string(), parsed);
    tree = std::move(parsed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void CRawDevelopment::WriteSettingsFile(bool ini) {
  std::lock_guard lock(stateMutex_);
  EnsureEntriesLocked();
  WriteSettingsFileLocked(ini);
}

// Needs stateMutex_ held and the entry list filled. The flag selects RawDev.ini or RawDev.now;
// both get the same content.
void CRawDevelopment::WriteSettingsFileLocked(bool ini) {
  const auto folder = SettingsFolder();
  if (!folder) return;
  try {
    pt::ptree tree;
    tree.put("devices.gpu", gpus_.size());
    tree.put("devices.cpu", cpus_.size());
    tree.put("devices.node", packages_.size());
    DeviceEntry e;
    for (std::size_t i = 0; i < gpus_.size(); ++i) {
      // The result is not checked: a device that is not in the list is written under the
      // processor's name.
      FindDeviceEntryLocked(gpus_[i], e);
      tree.put("gpu" + std::to_string(i) + ".name", e.FullName());
    }
    for (std::size_t i = 0; i < cpus_.size(); ++i) {
      FindDeviceEntryLocked(cpus_[i], e);
      tree.put("cpu" + std::to_string(i) + ".name", e.FullName());
    }
    for (std::size_t i = 0; i < packages_.size(); ++i) tree.put("node" + std::to_string(i) + ".map", Hex16(packages_[i]));
    for (const auto& [role, settings] : roles_) {
      if (role.empty() || role.find('.') != std::string::npos) continue;  // not addressable in the file
      tree.put(pt::ptree::path_type("settings." + role), settings.size());
      for (std::size_t j = 0; j < settings.size(); ++j) {
        const DeviceSetting& s = settings[j];
        const std::string prefix = Prefix(role, j);
        FindDeviceEntryLocked(s.device, e);
        tree.put(prefix + "name", e.FullName());
        tree.put(prefix + "node", s.node);
        tree.put(prefix + "map", Hex16(s.affinity));
        tree.put(prefix + "threads", s.threads);
      }
    }
    // The whole text is built in memory first, so an error while formatting the tree leaves the
    // existing file untouched.
    std::ostringstream text;
    pt::write_ini(text, tree);
    platform::os::WriteFileReplacing(*folder / (ini ? kIniName : kNowName), text.str());
  } catch (const std::exception&) {
    // A settings file that cannot be written only costs a benchmark later.
  }
}

bool CRawDevelopment::LoadRoleSettings(const std::string& role, std::vector<DeviceSetting>& out) {
  std::lock_guard lock(stateMutex_);
  EnsureEntriesLocked();
  return LoadRoleSettingsLocked(role, out);
}

bool CRawDevelopment::LoadRoleSettingsLocked(const std::string& role, std::vector<DeviceSetting>& out) {
  pt::ptree tree;
  // A failed read leaves the tree empty. The parser then finds no count for the role, clears the
  // output and returns false, so no separate check is needed.
  ReadSettingsFile(kIniName, tree);
  return ParseRoleSettingsLocked(role, out, tree);
}

bool CRawDevelopment::ParseRoleSettings(const std::string& role, std::vector<DeviceSetting>& out,
                                        const pt::ptree& tree) {
  std::lock_guard lock(stateMutex_);
  EnsureEntriesLocked();
  return ParseRoleSettingsLocked(role, out, tree);
}

// All or nothing: one missing or unusable value in any section clears the output and returns
// false. A true result comes with at least one setting.
bool CRawDevelopment::ParseRoleSettingsLocked(const std::string& role, std::vector<DeviceSetting>& out,
                                              const pt::ptree& tree) {
  out.clear();
  const auto fail = [&out] {
    out.clear();
    return false;
  };
  // A role name holding the path separator cannot be addressed.
  if (role.empty() || role.find('.') != std::string::npos) return fail();
  // Both a missing count and one that is not a number give an empty optional, so they fail in the
  // same way as a count of zero.
  const auto count = tree.get_optional<std::int64_t>(pt::ptree::path_type("settings." + role));
  if (!count || *count <= 0) return fail();
  // More settings than the file could name with distinct sections is nonsense.
  if (*count > 1024) return fail();

  for (std::int64_t i = 0; i < *count; ++i) {
    const std::string prefix = Prefix(role, static_cast<std::size_t>(i));
    DeviceSetting s;

    const auto name = tree.get_optional<std::string>(prefix + "name");
    if (!name) return fail();
    CRV_LOG2(3, "%s = %s", (prefix + "name").c_str(), name->c_str());
    DeviceEntry e;
    // A device that is no longer present fails the whole role, so its settings cannot pass to
    // another device.
    if (!FindDeviceEntryByNameLocked(*name, e, true)) return fail();
    s.device = e.device;
    s.kind = e.kind;

    const auto node = tree.get_optional<std::int64_t>(prefix + "node");
    if (!node) return fail();
    CRV_LOG2(3, "%s = %d", (prefix + "node").c_str(), static_cast<int>(*node));
    // A node indexes the package list: it must be below the package count.
    if (*node < 0 || static_cast<std::uint64_t>(*node) >= packages_.size()) return fail();
    s.node = static_cast<std::int32_t>(*node);

    const auto map = tree.get_optional<std::string>(prefix + "map");
    if (!map) return fail();
    CRV_LOG2(3, "%s = %s", (prefix + "map").c_str(), map->c_str());
    std::uint64_t mask = ParseHex(*map);
    CRV_LOG2(3, "Hex: %llx", static_cast<unsigned long long>(mask));
    // Only processors that are present here: a mask naming none of them
    // falls back to its package.
    mask &= presentMask_;
    if (mask == 0) mask = packages_[static_cast<std::size_t>(s.node)];
    s.affinity = mask;

    const auto threads = tree.get_optional<std::int64_t>(prefix + "threads");
    if (!threads) return fail();
    CRV_LOG2(3, "%s = %d", (prefix + "threads").c_str(), static_cast<int>(*threads));
    // At least one thread and at most one per processor in the mask: with mask 0f, 16 becomes 4
    // and 0 becomes 1. The lower bound of 1 also keeps the clamp limits in order if the mask is
    // empty.
    const std::int64_t most = std::max(1, rawdev_cpu::CountMaskBits(mask));
    s.threads = static_cast<std::int32_t>(std::clamp<std::int64_t>(*threads, 1, most));

    // The context and queue belong to the running process and are not in the file, so they are
    // obtained anew for each GPU setting.
    if (s.kind == DEVICE_KIND_GPU) ReadyOpenClLocked(s.device, &s.context, &s.queue);
    out.push_back(s);
  }
  if (out.empty()) return fail();
  return true;
}

bool CRawDevelopment::IsChanged(const pt::ptree& now) {
  std::lock_guard lock(stateMutex_);
  EnsureEntriesLocked();
  return IsChangedLocked(now);
}

// Compares a saved snapshot with the machine as it is now: first the counts, then the device
// names, then the package masks. The first difference ends the check with true.
bool CRawDevelopment::IsChangedLocked(const pt::ptree& now) {
  const auto count = [&now](const char* key) {
    try {
      // A missing or unreadable number reads as 0, so an incomplete snapshot counts as changed
      // unless the machine has none of those devices either.
      return now.get<std::int64_t>(key, 0);
    } catch (const std::exception&) {
      return std::int64_t{-1};
    }
  };
  const std::int64_t gpu = count("devices.gpu");
  if (gpu != static_cast<std::int64_t>(gpus_.size())) {
    CRV_LOG(3, "<CRawDevelopment::IsChanged><GPU count changed %d->%d>", static_cast<int>(gpu),
            static_cast<int>(gpus_.size()));
    return true;
  }
  const std::int64_t cpu = count("devices.cpu");
  if (cpu != static_cast<std::int64_t>(cpus_.size())) {
    CRV_LOG(3, "<CRawDevelopment::IsChanged><CPU count changed %d->%d>", static_cast<int>(cpu),
            static_cast<int>(cpus_.size()));
    return true;
  }
  const std::int64_t node = count("devices.node");
  if (node != static_cast<std::int64_t>(packages_.size())) {
    CRV_LOG(3, "<CRawDevelopment::IsChanged><Node count changed %d->%d>", static_cast<int>(node),
            static_cast<int>(packages_.size()));
    return true;
  }
  DeviceEntry e;
  for (std::size_t i = 0; i < gpus_.size(); ++i) {
    const std::string name = now.get<std::string>("gpu" + std::to_string(i) + ".name", "");
    // The name is searched in the whole list, so the same GPUs in a different order are not a
    // change. A missing name reads as empty text and normally matches nothing.
    if (!FindDeviceEntryByNameLocked(name, e, true)) {
      CRV_LOG(3, "<CRawDevelopment::IsChanged><%s not exist>", name.c_str());
      return true;
    }
  }
  for (std::size_t i = 0; i < cpus_.size(); ++i) {
    const std::string name = now.get<std::string>("cpu" + std::to_string(i) + ".name", "");
    // Any name containing "CPU" is found, so a different processor model is not noticed here; a
    // missing name is what this check mainly catches.
    if (!FindDeviceEntryByNameLocked(name, e, true)) {
      CRV_LOG(3, "<CRawDevelopment::IsChanged><%s not exist>", name.c_str());
      return true;
    }
  }
  for (std::size_t i = 0; i < packages_.size(); ++i) {
    const std::uint64_t mask = ParseHex(now.get<std::string>("node" + std::to_string(i) + ".map", ""));
    // Masks are compared position by position, unlike the names. A missing or unreadable mask is 0
    // and always counts as a change.
    if (mask == 0 || mask != packages_[i]) {
      CRV_LOG(3, "<CRawDevelopment::IsChanged><Affinity[%d] %016llx != %016llx>", static_cast<int>(i),
              static_cast<unsigned long long>(mask), static_cast<unsigned long long>(packages_[i]));
      return true;
    }
  }
  return false;
}

bool CRawDevelopment::ValidateIni() {
  std::lock_guard lock(stateMutex_);
  EnsureEntriesLocked();
  return ValidateIniLocked();
}

// More than a check: success can switch the current device, and failure deletes RawDev.ini, so
// that settings which do not fit are not used again.
bool CRawDevelopment::ValidateIniLocked() {
  bool valid = false;
  pt::ptree now;
  pt::ptree ini;
  // The order matters: RawDev.ini is read only once the snapshot exists and matches this machine.
  if (ReadSettingsFile(kNowName, now) && !IsChangedLocked(now) && ReadSettingsFile(kIniName, ini)) {
    bool multi = false;
    bool single = false;
    // Starts as false, so a file without a [settings] section, or with an empty one, is not valid.
    bool lastParsed = false;
    std::uint64_t singleDevice = 0;
    DEVICE_KIND singleKind = DEVICE_KIND_CPU;
    if (const auto settings = ini.get_child_optional("settings")) {
      for (const auto& [role, value] : *settings) {
        std::vector<DeviceSetting> scratch;
        lastParsed = ParseRoleSettingsLocked(role, scratch, ini);
        CRV_LOG(3, "<CRawDevelopment::ValidateIni><validate %s %d>", role.c_str(), lastParsed ? 1 : 0);
        // One role that cannot be parsed makes the whole file invalid, so the remaining roles need
        // no look.
        if (!lastParsed) break;
        if (ContainsNoCase(role, "multi")) multi = true;
        if (ContainsNoCase(role, "single")) {
          single = true;
          // The first setting exists because a successful parse returns at least one. If several
          // role names contain "single", the last one decides the device.
          singleDevice = scratch.front().device;
          singleKind = scratch.front().kind;
        }
      }
    }
    // Valid only if the last role looked at was parsed, which means all of them were, and there is
    // at least one role each for "multi" and "single".
    valid = lastParsed && multi && single;
    // The current device changes only after the whole file has passed, and only when the use of
    // the settings file is switched on.
    if (valid && useSettingsFile_) {
      current_ = singleDevice;
      currentKind_ = singleKind;
    }
  }
  if (valid) return true;

  if (const auto folder = SettingsFolder()) {
    const std::wstring ini = platform::os::Utf8ToWide((*folder / kIniName).string());
    // Only RawDev.ini is removed; the snapshot in RawDev.now stays as it is.
    if (PathExists(ini)) RemovePath(ini);
  }
  return false;
}
