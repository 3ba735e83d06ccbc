// CMxfValidator: decides whether an MXF file is a frame-wrapped RAW clip that
// can be read frame by frame, and measures its layout while doing so (the
// position record MxfPosInf). It reads the file itself, walking the KLV
// triplets from the start only until the first content package is known.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// Sound track of an AES3 audio descriptor.
struct MxfAudioTrack {
  std::uint32_t samplingRateNumerator = 0;
  std::uint32_t samplingRateDenominator = 0;
  std::uint32_t quantizationBits = 0;
  std::uint32_t blockAlign = 0;
  std::uint32_t linkedTrackId = 0;
};

// Position record of a frame-wrapped RAW MXF file; a plain value copied whole
// by its users. Offsets inside a content package count from its first byte.
struct MxfPosInf {
  static constexpr int kMaxSound = 16;

  MxfAudioTrack audio[kMaxSound]{};      // by linked track ID - the smallest one
  std::uint64_t firstEssenceOffset = 0;  // file offset of the first content package
  std::uint32_t systemItemOffset = 0;
  std::uint32_t pictureOffset = 0;
  std::uint32_t soundOffset[kMaxSound]{};  // by element number
  std::uint32_t dataOffset = 0;
  std::uint32_t contentPackageSize = 0;      // frame pitch
  std::uint32_t pictureLength = 0;           // value length of the picture element
  std::uint32_t pictureKeyLengthSize = 0;    // 16 + the BER length field's bytes
  std::uint32_t pictureLengthFieldSize = 0;  // the BER length field's bytes
  std::uint32_t soundElementCount = 0;       // per content package, at most 16
  std::uint32_t contentPackageSize2 = 0;     // the content package size again
  std::uint64_t firstTimecodeWord = 0;       // user time stamp of the first system item (sign-extended)
  std::uint64_t duration = 0;                // edit units
  std::uint64_t startTimecode = 0;           // edit units
  std::uint32_t editRateNumerator = 0;
  std::uint32_t editRateDenominator = 0;
  std::uint8_t progressive = 0;
  std::uint8_t recognised = 0;
};

class CMxfValidator {
 public:
  CMxfValidator();
  ~CMxfValidator();
  CMxfValidator(const CMxfValidator&) = delete;
  CMxfValidator& operator=(const CMxfValidator&) = delete;

  // Walks the file and returns whether it is a usable frame-wrapped RAW clip;
  // the record is meaningful only after true. Logs nothing.
  bool Validate(const std::wstring& path);
  const MxfPosInf& GetPosInf() const { return m_posInf; }

 private:
  struct Triplet {
    std::uint8_t key[16];
    std::uint8_t firstLengthByte = 0;
    std::uint64_t keyPosition = 0;
    std::uint64_t valueStart = 0;
    std::uint64_t length = 0;
  };

  bool ReadTriplet(Triplet& t);
  // The value of the triplet, or nothing when it does not lie inside the file
  // or cannot be read whole.
  std::optional<std::vector<std::uint8_t>> ReadValue(const Triplet& t);
  void ItemRule(const Triplet& t);
  void GroupRule(const Triplet& t);
  void PictureRule(const Triplet& t);
  void SoundRule(const Triplet& t);
  void DataRule(const Triplet& t);
  void LocalSet(const Triplet& t, std::uint8_t kind);
  void IndexSegment(const Triplet& t);
  void SystemPack(const Triplet& t);
  void PartitionPack(const Triplet& t);
  void NoteEssence(std::uint64_t keyPosition);
  bool Finish();
  void Reset();

  std::ifstream m_file;
  std::uint64_t m_fileSize = 0;
  std::uint64_t m_cursor = 0;
  std::optional<std::uint64_t> m_systemPos;
  std::optional<std::uint64_t> m_picturePos;
  std::optional<std::uint64_t> m_soundPos[MxfPosInf::kMaxSound];
  std::optional<std::uint64_t> m_dataPos;
  bool m_indexOffsets = false;
  bool m_stop = false;
  std::vector<MxfAudioTrack> m_tracks;
  std::uint32_t m_smallestLinkedTrackId = 16;
  MxfPosInf m_posInf{};
};
