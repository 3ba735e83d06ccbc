// A small QuickTime atom reader: what the clip metadata of a .mov file needs
// (time codes, frame rate, picture size and aspect, ProRes profile, audio
// layout, file dates and the metadata keys), everything else skipped by
// seeking.
//
// Atom sizes are checked before they are used: an atom shorter than its own
// header, running past its parent or past the end of the file ends the walk
// that met it, as does an atom of size 0 below the top level. Tables are read
// entry by entry, never allocated from a count in the file.
#pragma once

#include <cstdint>
#include <fstream>
#include <istream>
#include <string>
#include <utility>
#include <vector>

class CMovAtomParser {
 public:
  struct DateTime {
    std::uint32_t year = 0;
    std::uint32_t month = 0;
    std::uint32_t day = 0;
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
    std::uint32_t second = 0;

    bool operator==(const DateTime&) const = default;
  };
  // {key name, value} in key-table order: position i is ilst item i + 1.
  using KeyList = std::vector<std::pair<std::string, std::string>>;

  enum HandlerKind : std::uint32_t {
    HANDLER_NONE = 0,
    HANDLER_VIDEO = 1,     // "vide"
    HANDLER_SOUND = 2,     // "soun"
    HANDLER_TIMECODE = 3,  // "tmcd"
    HANDLER_METADATA = 4,  // "mdtd"
  };

  // Limits of what one file may make the reader hold.
  static constexpr std::size_t kMaxDepth = 10;              // atom path entries
  static constexpr std::size_t kMaxKeys = 65535;            // keys table entries
  static constexpr std::uint64_t kMaxValueBytes = 1 << 20;  // one metadata value
  static constexpr std::uint32_t kMaxChannels = 65535;      // audio channels of all tracks

  CMovAtomParser();
  ~CMovAtomParser();
  CMovAtomParser(const CMovAtomParser&) = delete;
  CMovAtomParser& operator=(const CMovAtomParser&) = delete;

  // Reads the .mov file at `path` (extension compared without regard to
  // case). 0 when the scan ended, -1 for another extension or a file that
  // cannot be opened, 1 when a zero-sized or malformed top-level atom ended
  // the scan early.
  int Open(const std::wstring& path);
  // The same scan over an open stream of `size` bytes (the file's content).
  int Scan(std::istream& in, std::uint64_t size);
  // Walks the atoms from the current read position until `limit` bytes are
  // consumed. 0 when the walk ended normally, 1 when it stopped (empty
  // payload, nesting too deep, an atom of size 0 or a malformed size, a
  // sample description table without exactly one entry).
  int ReadAtoms(std::uint64_t limit);

  // Calendar date of a QuickTime time stamp (seconds since 1904-01-01).
  static DateTime ToDateTime(std::uint32_t seconds);

  // ---- What the scan found ----
  const std::wstring& Profile() const { return m_profile; }
  std::uint32_t Width() const { return m_width; }
  std::uint32_t Height() const { return m_height; }
  std::uint32_t VideoTimeScale() const { return m_videoTimeScale; }
  std::uint32_t VideoSampleDuration() const { return m_videoSampleDuration; }
  std::uint32_t DropFrame() const { return m_dropFrame; }
  std::uint32_t FrameCount() const { return m_frameCount; }
  std::uint32_t StartFrame() const { return m_startFrame; }
  const DateTime& CreationDate() const { return m_creationDate; }
  const DateTime& ModificationDate() const { return m_modificationDate; }
  std::uint32_t VerticalSpacing() const { return m_verticalSpacing; }
  std::uint32_t HorizontalSpacing() const { return m_horizontalSpacing; }
  std::uint32_t AudioSamplingRate() const { return m_audioSamplingRate; }
  std::uint32_t AudioBitDepth() const { return m_audioBitDepth; }
  std::uint32_t AudioChannels() const { return m_audioChannels; }
  // Video and sound tracks whose sample description was not recognised (a
  // value other than 0 means the file is not one this reader describes).
  std::uint32_t UnknownTracks() const { return m_unknownTracks; }
  const KeyList& Keys() const { return m_keys; }

 private:
  void Reset();
  int ScanOpened(std::uint64_t size);

  bool ReadBytes(void* dst, std::uint64_t n);
  bool Seek(std::uint64_t pos);
  std::uint64_t Tell();

  // Handlers of single atoms; `payload` is the byte count after the header,
  // the read position is the payload's first byte.
  void ReadProResDescription(std::uint32_t type, std::uint64_t payload);
  void ReadSoundDescription(std::uint32_t type, std::uint64_t payload);
  void ReadHandler(std::uint64_t payload);
  void ReadMediaHeader(std::uint32_t type, std::uint64_t payload);
  void ReadTimeToSample(std::uint64_t payload);
  void ReadChunkOffset(std::uint32_t type, std::uint64_t payload);
  void ReadTimecodeDescription(std::uint64_t payload);
  void ReadKeys(std::uint64_t payload);
  void ReadData(std::uint64_t payload);
  void ReadPixelAspect(std::uint64_t payload);
  // Walks the sample description's extension atoms after its fixed part.
  void WalkDescriptionRest(std::uint32_t type, std::uint64_t afterFixed, std::uint64_t rest);

  // Published values.
  std::wstring m_profile;
  std::uint32_t m_width = 0;
  std::uint32_t m_height = 0;
  std::uint32_t m_videoTimeScale = 0;
  std::uint32_t m_videoSampleDuration = 0;
  std::uint32_t m_dropFrame = 0;
  std::uint32_t m_frameCount = 0;
  std::uint32_t m_startFrame = 0;
  DateTime m_creationDate;
  DateTime m_modificationDate;
  std::uint32_t m_verticalSpacing = 0;
  std::uint32_t m_horizontalSpacing = 0;
  std::uint32_t m_audioSamplingRate = 0;
  std::uint32_t m_audioBitDepth = 0;
  std::uint32_t m_audioChannels = 0;
  std::uint32_t m_unknownTracks = 0;
  KeyList m_keys;

  std::wstring m_path;
  std::ifstream m_file;
  std::istream* m_in = nullptr;
  std::uint64_t m_fileSize = 0;
  std::vector<std::uint32_t> m_atomPath;  // enclosing container types, innermost last

  // Working values.
  std::int64_t m_workVideoTimeScale = -1;
  std::int64_t m_workVideoDuration = -1;
  std::uint32_t m_lastTimeScale = 0;
  std::uint32_t m_lastDuration = 0;
  std::uint32_t m_channelSum = 0;
  std::uint32_t m_bitDepth = 0;
  std::uint32_t m_samplingRate = 0;
  std::int64_t m_unknownCounter = 0;
  HandlerKind m_handler = HANDLER_NONE;
};
