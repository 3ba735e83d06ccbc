/*
 * Splits a frame file's path into its parts and finds the run of numbered files around it. The
 * constructor does the split without touching the disk; Scan later probes neighbouring numbers
 * through CountIfExists, which builds each path with GetFilePath. The getters for the range and
 * the largest size start that scan themselves while nothing has been counted.
 */
#include "sequence/SeqFileInfo.h"

#include <fendrel/Log.h>
#include "base/PathUtils.h"

#include <cwctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::wstring UpperAscii(std::wstring text) {
  for (auto& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

}  // namespace

CSeqFileInfo::CSeqFileInfo(const std::wstring& path, bool trackSize) : m_trackSize(trackSize) { Split(path); }

std::int32_t CSeqFileInfo::CodecTypeOfExtension(const std::wstring& extension) {
  const std::wstring ext = UpperAscii(extension);
  if (ext == L".DPX") return CODEC_DPX;
  if (ext == L".EXR") return CODEC_OPENEXR;
  if (ext == L".TIF" || ext == L".TIFF") return CODEC_TIFF;
  return CODEC_NONE;
}

void CSeqFileInfo::Split(const std::wstring& path) {
  // Both separators: names from card files may still carry '\'.
  const std::size_t slash = path.find_last_of(L"/\\");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  m_folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
  // For a file directly in the root the part before the slash is empty, which would otherwise read
  // as no folder.
  if (slash == 0) m_folder = L"/";

  std::wstring stem = name;
  const std::size_t dot = name.rfind(L'.');
  // Only the last dot counts: "shot.v2.0001.exr" gives the stem "shot.v2.0001" and ".exr".
  if (dot != std::wstring::npos && name != L"." && name != L"..") {
    m_extension = name.substr(dot);
    stem = name.substr(0, dot);
  }

  std::size_t taken = 0;
  // At least one character stays in the prefix, so the stem "0001" becomes prefix "0", three
  // digits and number 1. Digits beyond MAX_DIGITS stay in the prefix too, which keeps the number
  // well within 64 bits.
  while (taken < static_cast<std::size_t>(MAX_DIGITS) && stem.size() - taken >= 2 &&
         std::iswdigit(static_cast<wint_t>(stem[stem.size() - taken - 1]))) {
    ++taken;
  }
  m_digits = static_cast<std::int32_t>(taken);
  m_prefix = stem.substr(0, stem.size() - taken);
  m_number = 0;
  for (std::size_t i = stem.size() - taken; i < stem.size(); ++i) {
    // iswdigit may accept other digit characters; only 0-9 carry a value.
    const wchar_t c = stem[i];
    m_number = m_number * 10 + ((c >= L'0' && c <= L'9') ? (c - L'0') : 0);
  }

  m_clipName = m_prefix;
  while (m_clipName.size() >= 2) {
    const wchar_t last = m_clipName.back();
    if (last != L'.' && last != L'_' && last != L'-') break;
    m_clipName.pop_back();
  }
  m_codecType = CodecTypeOfExtension(m_extension);
}

std::wstring CSeqFileInfo::Padded(std::int64_t n) const {
  std::wstring digits = std::to_wstring(n);
  // The width is a minimum: with four digits 7 becomes "0007", while 12345 stays whole.
  if (n >= 0 && digits.size() < static_cast<std::size_t>(m_digits)) {
    digits.insert(0, static_cast<std::size_t>(m_digits) - digits.size(), L'0');
  }
  return digits;
}

std::wstring CSeqFileInfo::GetFilePath(std::int64_t n) {
  if (n == -1) {
    if (m_digits == 0) return m_prefix + m_extension;
    Scan();
    return m_prefix + L"[" + Padded(m_firstNumber) + L"-" + Padded(m_lastNumber) + L"]" + m_extension;
  }
  std::wstring path;
  if (!m_folder.empty()) {
    path = m_folder;
    if (path.back() != L'/') path += L'/';
  }
  path += m_prefix;
  if (m_digits != 0) path += Padded(n);
  return path + m_extension;
}

bool CSeqFileInfo::CountIfExists(std::int64_t n) {
  const fs::path p = ToFsPath(GetFilePath(n));
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  if (ec || st.type() == fs::file_type::not_found) return false;
  ++m_count;
  if (m_trackSize) {
    std::error_code sizeError;
    const std::uintmax_t size = fs::file_size(p, sizeError);
    if (!sizeError) {
      const auto low = static_cast<std::uint32_t>(size & 0xFFFFFFFFu);
      if (low > m_maxFileSize) m_maxFileSize = low;
    }
  }
  return true;
}

std::int32_t CSeqFileInfo::Scan() {
  // A count above zero is kept for good; zero lets a later call look again.
  if (m_count != 0) return m_count;
  m_firstNumber = m_lastNumber = m_number;
  if (m_digits == 0) {
    CountIfExists(0);
    return m_count;
  }
  // Walks back to the first gap, then forward from the given number. For frame 5 with 3 to 6
  // present, the first loop counts 4 and 3, the second 5 and 6, so the range is 3 to 6. Both loops
  // share the MAX_FRAMES limit.
  for (std::int64_t k = m_number - 1; k >= 0 && m_count < MAX_FRAMES; --k) {
    if (!CountIfExists(k)) break;
    m_firstNumber = k;
  }
  for (std::int64_t k = m_number; m_count < MAX_FRAMES; ++k) {
    if (!CountIfExists(k)) break;
  }
  // The counted files are contiguous from the first number on; this also
  // holds when the given file itself is missing and only earlier ones exist.
  if (m_count > 0) m_lastNumber = m_firstNumber + m_count - 1;
  return m_count;
}

std::int64_t CSeqFileInfo::GetFirstNumber() {
  if (m_count == 0) Scan();
  return m_firstNumber;
}

std::int64_t CSeqFileInfo::GetLastNumber() {
  if (m_count == 0) Scan();
  return m_lastNumber;
}

std::uint32_t CSeqFileInfo::GetMaxFileSize() {
  if (!m_trackSize) {
    CRV_LOG1(2, "%s: filesize is not enabled", "CSeqFileInfo::GetMaxFileSize");
    return m_maxFileSize;
  }
  if (m_count == 0) Scan();
  return m_maxFileSize;
}
