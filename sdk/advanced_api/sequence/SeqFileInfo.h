// How the system recognises and names an image sequence: a folder of
// numbered frame files (DPX, TIFF or OpenEXR), one picture per file, the
// frame number zero-padded at the end of the file name's stem.
//
// CSeqFileInfo splits the path of one frame file into folder, prefix, frame
// number and extension, finds the sequence's frame range by asking the file
// system which numbered files exist (it never reads a file), builds the path
// of any frame number and can track the largest frame-file size. One user
// thread at a time; no lock.
#pragma once

#include <cstdint>
#include <string>

class CSeqFileInfo {
 public:
  // No scan ever counts more frames than this (one day at 30 fps, 24 h).
  static constexpr std::int32_t MAX_FRAMES = 2592000;
  // At most this many trailing digits form the frame number.
  static constexpr std::int32_t MAX_DIGITS = 10;

  // Codec types of the sequence formats.
  static constexpr std::int32_t CODEC_NONE = 0;
  static constexpr std::int32_t CODEC_DPX = 20;
  static constexpr std::int32_t CODEC_TIFF = 21;
  static constexpr std::int32_t CODEC_OPENEXR = 22;

  CSeqFileInfo(const std::wstring& path, bool trackSize);

  // Frame files found; scans only while the count is 0.
  std::int32_t Scan();
  std::int64_t GetFirstNumber();
  std::int64_t GetLastNumber();
  // Path of frame number n; n = -1 gives the sequence's display name
  // (prefix, "[", first, "-", last, "]", extension).
  std::wstring GetFilePath(std::int64_t n);
  // The prefix with its trailing separators (true) or the clip name (false).
  std::wstring GetBaseName(bool withSeparators) const { return withSeparators ? m_prefix : m_clipName; }
  const std::wstring& GetExtension() const { return m_extension; }
  const std::wstring& GetFolder() const { return m_folder; }
  std::int64_t GetNumber() const { return m_number; }
  std::int32_t GetDigits() const { return m_digits; }
  std::int32_t GetCount() const { return m_count; }
  // Largest frame-file size seen by the scan (low 32 bits); 0 with a log line
  // when size tracking is off.
  std::uint32_t GetMaxFileSize();
  std::int32_t GetCodecType() const { return m_codecType; }

  // Codec type of an extension (with its dot), ignoring case.
  static std::int32_t CodecTypeOfExtension(const std::wstring& extension);

 private:
  void Split(const std::wstring& path);
  // Counts the file when it exists; false when it does not.
  bool CountIfExists(std::int64_t n);
  std::wstring Padded(std::int64_t n) const;

  std::int64_t m_number = 0;
  std::int32_t m_digits = 0;
  std::int32_t m_count = 0;
  std::int64_t m_firstNumber = 0;
  std::int64_t m_lastNumber = 0;
  std::uint32_t m_maxFileSize = 0;
  bool m_trackSize = false;
  std::wstring m_folder;
  std::wstring m_prefix;
  std::wstring m_clipName;
  std::wstring m_extension;
  std::int32_t m_codecType = CODEC_NONE;
};
