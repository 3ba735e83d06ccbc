/*
 * Computes MD5 digests block by block and uses them to write or verify checksum lists. Both list
 * operations first add up the file sizes, then run digestFile on one file after another while a
 * Share turns the bytes read into one percentage for the whole run. A false answer from the
 * progress function travels back through the block callback and ends the run as Stopped. Failures
 * come back as Status values in the result structs, and readSumFile hands over either a complete
 * list or no entries.
 */
#include "karsum/Karsum.h"

#include <platform/os/FileReplace.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include <sys/stat.h>

namespace karsum {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;
constexpr std::size_t kHexDigits = 32;

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// unique_ptr skips its deleter for a null pointer, so a failed fopen never leads to
// fclose(nullptr).
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string reasonOf(int error) { return std::generic_category().message(error); }

// Plain ASCII ranges, so neither the locale nor a negative char value affects the answer.
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The digest of a file; `onBlock` gets the size of each block read and may
// stop by answering false.
Digest digestFile(const std::filesystem::path& file, const std::function<bool(std::uint64_t)>& onBlock) {
  Digest digest;
  errno = 0;
  const std::unique_ptr<std::FILE, FileClose> in(std::fopen(file.c_str(), "rb"));
  if (!in) {
    digest.status = Status::Unreadable;
    digest.detail = reasonOf(errno);
    return digest;
  }
  // Only files: a device or a folder never ends or cannot be read.
  struct stat info {};
  // Asks the open handle rather than the path, so the answer concerns the very file that is read
  // below.
  if (fstat(fileno(in.get()), &info) != 0 || !S_ISREG(info.st_mode)) {
    digest.status = Status::Unreadable;
    digest.detail = "not a regular file";
    return digest;
  }
  const std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) {
    digest.status = Status::NoDigest;
    return digest;
  }
  std::vector<unsigned char> block(kBlock);
  for (;;) {
    // Cleared before each read so that a stale error is not reported; if fread fails without
    // setting errno, EIO stands in.
    errno = 0;
    const std::size_t got = std::fread(block.data(), 1, block.size(), in.get());
    if (got < block.size() && std::ferror(in.get()) != 0) {
      digest.status = Status::Unreadable;
      digest.detail = reasonOf(errno != 0 ? errno : EIO);
      return digest;
    }
    // Reached by an empty file, or one whose size is an exact multiple of the block. onBlock is
    // not called here, so an empty file gets a valid digest without any progress report.
    if (got == 0) break;
    if (EVP_DigestUpdate(ctx.get(), block.data(), got) != 1) {
      digest.status = Status::NoDigest;
      return digest;
    }
    if (onBlock && !onBlock(got)) {
      digest.status = Status::Stopped;
      return digest;
    }
    if (got < block.size()) break;  // end of file
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned int length = 0;
  // MD5 gives 16 bytes, hence 32 digits. readSumFile finds the name by that fixed width, so
  // another length is refused.
  if (EVP_DigestFinal_ex(ctx.get(), md.data(), &length) != 1 || length * 2 != kHexDigits) {
    digest.status = Status::NoDigest;
    return digest;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  digest.hex.reserve(kHexDigits);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: 0xd4 becomes "d4". Lower case matters because checkSumFile compares the
    // digests as strings.
    digest.hex.push_back(kDigits[md[i] >> 4]);
    digest.hex.push_back(kDigits[md[i] & 0x0f]);
  }
  return digest;
}

// A size that cannot be read counts as 0. It serves the percentage alone; digestFile reports the
// actual error later.
std::uint64_t sizeOf(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// Reports the share of `total` read over a run of files, once a percent.
class Share {
 public:
  // Keeps a reference to progress, so the function must outlive the Share.
  Share(const Progress& progress, std::uint64_t total) : m_progress(progress), m_total(total) {}
  bool add(std::uint64_t bytes) {
    m_done += bytes;
    // With 5 MiB in total, 1 MiB blocks give 20, 40, 60, 80 and 100. The cap holds the figure at
    // 100 if a file grew after it was measured, and a total of 0 avoids the division.
    const int percent = m_total > 0 ? static_cast<int>(std::min(m_done, m_total) * 100 / m_total) : 100;
    // An unchanged percentage continues without asking, so the caller can stop the run only when
    // the figure moves. Starting at -1 lets 0 percent be reported too.
    if (!m_progress || percent == m_shown) return true;
    m_shown = percent;
    return m_progress(percent);
  }

 private:
  const Progress& m_progress;
  const std::uint64_t m_total;
  std::uint64_t m_done = 0;
  int m_shown = -1;
};

}  // namespace

Digest md5OfFile(const std::filesystem::path& file, const std::function<bool(int)>& progress) {
  const std::uint64_t size = sizeOf(file);
  std::uint64_t done = 0;
  // Unlike Share, this calls progress after every block, even when the percentage repeats.
  return digestFile(file, [&](std::uint64_t got) {
    done += got;
    const int percent = size > 0 ? static_cast<int>(std::min(done, size) * 100 / size) : 100;
    return !progress || progress(percent);
  });
}

bool validName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  std::size_t start = 0;
  // The <= lets a trailing slash be seen: for "a/" the second round starts at 2, the size, finds
  // an empty part and refuses the name.
  while (start <= name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = slash + 1;
  }
  return true;
}

std::string sumFileText(const std::vector<SumEntry>& entries) {
  std::string text;
  for (const SumEntry& entry : entries) text += entry.hex + "  " + entry.name + "\r\n";
  return text;
}

SumFile readSumFile(const std::filesystem::path& sumFile) {
  SumFile result;
  const std::unique_ptr<std::FILE, FileClose> in(std::fopen(sumFile.c_str(), "rb"));
  if (!in) {
    result.status = Status::NoSumFile;
    return result;
  }
  // One byte more than allowed tells a file that is too long.
  std::string bytes(kMaxSumFileBytes + 1, '\0');
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in.get());
  if (std::ferror(in.get()) != 0) {
    result.status = Status::NoSumFile;
    return result;
  }
  const auto bad = [&result](std::size_t line) {
    result.status = Status::BadSumFile;
    result.line = line;
    result.entries.clear();
    return result;
  };
  if (got > kMaxSumFileBytes) return bad(0);
  bytes.resize(got);
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    ++lineNumber;
    // The last line may lack its line end.
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    std::string_view line(bytes.data() + start, end - start);
    start = end + 1;
    // Takes CR LF as well as a bare LF. A blank line then fails the length test below, which asks
    // for at least 35 characters: 32 digits, two separators and one for the name.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // "<32 hex digits>", two blanks (or a blank and md5sum's binary mark "*"), the name.
    if (line.size() < kHexDigits + 3 || line[kHexDigits] != ' ' ||
        (line[kHexDigits + 1] != ' ' && line[kHexDigits + 1] != '*'))
      return bad(lineNumber);
    if (!std::all_of(line.begin(), line.begin() + kHexDigits, isHex)) return bad(lineNumber);
    const std::string_view name = line.substr(kHexDigits + 2);
    // Names are later joined to a folder; an absolute one would replace that folder and ".." would
    // climb out of it.
    if (!validName(name)) return bad(lineNumber);
    // Tested before adding, so 10000 entries pass and the next line is refused.
    if (result.entries.size() == kMaxSumEntries) return bad(lineNumber);
    SumEntry entry;
    entry.hex.resize(kHexDigits);
    std::transform(line.begin(), line.begin() + kHexDigits, entry.hex.begin(), lower);
    entry.name = std::string(name);
    result.entries.push_back(std::move(entry));
  }
  if (result.entries.empty()) return bad(0);
  return result;
}

Outcome writeSumFile(const std::filesystem::path& sumFile, const std::filesystem::path& folder,
                     const std::vector<std::string>& names, const Progress& progress) {
  Outcome outcome;
  std::uint64_t total = 0;
  for (const std::string& name : names) {
    // All names are checked before any file is digested, so a bad one is reported without long
    // reading.
    if (!validName(name)) {
      outcome.status = Status::BadName;
      outcome.file = name;
      return outcome;
    }
    total += sizeOf(folder / name);
  }
  if (names.empty()) {
    outcome.status = Status::BadName;
    return outcome;
  }
  Share share(progress, total);
  std::vector<SumEntry> entries;
  for (const std::string& name : names) {
    const Digest digest = digestFile(folder / name, [&share](std::uint64_t got) { return share.add(got); });
    if (digest.status != Status::Ok) {
      outcome.status = digest.status;
      outcome.file = name;
      outcome.detail = digest.detail;
      return outcome;
    }
    entries.push_back({digest.hex, name});
  }
  // Reached only when every digest succeeded; an earlier return leaves an existing list untouched.
  if (!platform::os::WriteFileReplacing(sumFile, sumFileText(entries))) outcome.status = Status::WriteFailed;
  return outcome;
}

Outcome checkSumFile(const std::filesystem::path& sumFile, const std::filesystem::path& folder,
                     const Progress& progress) {
  Outcome outcome;
  const SumFile listed = readSumFile(sumFile);
  if (listed.status != Status::Ok) {
    outcome.status = listed.status;
    outcome.line = listed.line;
    return outcome;
  }
  std::uint64_t total = 0;
  for (const SumEntry& entry : listed.entries) total += sizeOf(folder / entry.name);
  Share share(progress, total);
  for (const SumEntry& entry : listed.entries) {
    const Digest digest = digestFile(folder / entry.name, [&share](std::uint64_t got) { return share.add(got); });
    // These end the whole check, and the partial lists are cleared so they cannot pass for a full
    // result.
    if (digest.status == Status::Stopped || digest.status == Status::NoDigest) {
      outcome.status = digest.status;
      outcome.file = entry.name;
      outcome.mismatched.clear();
      outcome.missing.clear();
      return outcome;
    }
    // An unreadable file does not end the check; it is noted and the remaining files are still
    // compared.
    if (digest.status == Status::Unreadable) {
      outcome.missing.push_back(entry.name);
    } else if (digest.hex != entry.hex) {
      outcome.mismatched.push_back(entry.name);
    }
  }
  if (!outcome.mismatched.empty() || !outcome.missing.empty()) outcome.status = Status::Mismatch;
  return outcome;
}

}  // namespace karsum
