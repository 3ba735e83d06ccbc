// MD5 digests of files (OpenSSL's EVP interface) and the card checksum files
// of clips: a ".sum" file lists, one line a file, the MD5 of each file of a
// clip by its name relative to the clip's folder (README.md gives the form).
// Plain functions without shared state; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace karsum {

// Largest .sum file read, and most lines it may hold.
inline constexpr std::uint64_t kMaxSumFileBytes = 1U << 20;
inline constexpr std::size_t kMaxSumEntries = 10000;

enum class Status {
  Ok,
  Stopped,       // the progress function answered false
  Unreadable,    // a file could not be opened or read (`file` names it)
  NoDigest,      // the digest could not be set up or finished
  NoSumFile,     // the .sum file could not be opened
  BadSumFile,    // the .sum file is not in our form (`line` is the 1-based line)
  BadName,       // a file name cannot be written into a .sum file (`file`)
  WriteFailed,   // the .sum file could not be written
  Mismatch,      // a listed file is missing or its digest differs
};

// How a digest of one file ended.
struct Digest {
  Status status = Status::Ok;
  std::string hex;     // 32 lower-case hex digits when status is Ok
  std::string detail;  // the system's reason when the file could not be read
};

// The MD5 of the file's bytes, read in 1 MiB blocks. `progress` (may be
// empty) gets the percentage read after each block; false stops.
Digest md5OfFile(const std::filesystem::path& file, const std::function<bool(int)>& progress);

// One line of a .sum file.
struct SumEntry {
  std::string hex;   // 32 lower-case hex digits
  std::string name;  // relative to the .sum file's folder, "/" separators
};

// True when the name may stand in a .sum line: not empty, relative, no
// "." or ".." part, no empty part, no control character, not starting with
// a backslash.
bool validName(std::string_view name);

// The .sum file's bytes for the entries: "<hex>  <name>" CR LF each.
std::string sumFileText(const std::vector<SumEntry>& entries);

// A .sum file's entries, read defensively (size, line and entry limits,
// names checked with validName, lower-cased digests).
struct SumFile {
  Status status = Status::Ok;  // Ok, NoSumFile or BadSumFile
  std::size_t line = 0;        // the offending line for BadSumFile
  std::vector<SumEntry> entries;
};
SumFile readSumFile(const std::filesystem::path& sumFile);

// What making or checking a .sum file came to.
struct Outcome {
  Status status = Status::Ok;
  std::string file;                     // the file concerned (Unreadable, BadName)
  std::string detail;                   // the system's reason, when there is one
  std::size_t line = 0;                 // BadSumFile: the 1-based line
  std::vector<std::string> mismatched;  // Mismatch: names whose digest differs
  std::vector<std::string> missing;     // Mismatch: names that could not be read
};

// The percentage of all listed bytes read so far; false stops.
using Progress = std::function<bool(int)>;

// Digests each named file of `folder` and writes `sumFile` (through a
// temporary file and a rename) listing them in the given order. Nothing is
// written unless every file was read.
Outcome writeSumFile(const std::filesystem::path& sumFile, const std::filesystem::path& folder,
                     const std::vector<std::string>& names, const Progress& progress);

// Reads `sumFile` and digests every file it lists, relative to `folder`:
// Ok when all match, Mismatch with the names that differ or are missing.
Outcome checkSumFile(const std::filesystem::path& sumFile, const std::filesystem::path& folder,
                     const Progress& progress);

}  // namespace karsum
