// Clip metadata of DPX, TIFF and OpenEXR image sequences (codec types 20, 21
// and 22): the model of CNrtMeta filled from the sequence's file list and
// the attributes of one frame file, with the sequence display list.
//
// ReadFromSequence fills block 0 and the sequence fields once, right after
// construction and before the model is shared; the accessors below read the
// sequence fields without a lock on that understanding.
#pragma once

#include "grvn/KLVKey.h"
#include "nrt/NrtMeta.h"
#include "readers/DisplayMeta.h"
#include "sequence/SeqAudioDescription.h"
#include "sequence/SeqRecordedRange.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CSeqNrtMeta : public CNrtMeta {
 public:
  // One attribute of the frame file: readable name and value text (UTF-8).
  using Attribute = std::pair<std::string, std::string>;

  // Sample base types as OpenImageIO numbers them (only these two matter).
  static constexpr std::int32_t BASETYPE_HALF = 10;
  static constexpr std::int32_t BASETYPE_FLOAT = 11;

  // Size limits of a sequence the structure keeps.
  static constexpr std::int32_t MIN_WIDTH = 320;
  static constexpr std::int32_t MIN_HEIGHT = 240;
  static constexpr std::int32_t MAX_HEIGHT = 5760;

  CSeqNrtMeta();
  ~CSeqNrtMeta() override;

  // Reads the sequence of the frame file at `path`: file list, and from the
  // sequence's first frame file size, sample format, rate and time codes
  // (use12M: DPX time code is SMPTE 12M at any rate) and every attribute;
  // companion audio. Returns 0; success shows as block 0 being present. A
  // sequence without frames, or a first frame file that cannot be opened or
  // whose header does not fit it, leaves the model untouched. Exceptions of
  // the OpenEXR header read pass out to the caller.
  RESULT ReadFromSequence(const std::wstring& path, std::int32_t codecType, bool use12M);

  // True when frames were found, the picture is video (not luminance-chroma)
  // and its size is within 320..any x 240..5760.
  bool IsSupportedSize();
  // Why ReadFromSequence left the model untouched, as "<file>: <reason>"
  // (UTF-8); empty when it read the sequence.
  const std::string& GetReadProblem() const { return m_readProblem; }
  // True when that was because the image library's module cannot be loaded.
  bool IsImageLibraryMissing() const { return m_imageLibraryMissing; }

  // Appends the sequence rows of block `kind` under the model's mutex.
  // 0x82000002 for a null list; 0x80000001 for another kind, an absent block
  // or an exception (rows appended before it stay).
  RESULT GetDisplayMeta(std::int32_t kind, DisplayMetaList* pList) override;

  // The model's video format, whose range code (transferKind) is the one
  // the sequence is read in while no range is chosen: 2 for full range.
  RESULT GetVideoFormat(corvel::VIDEO_FORMAT* pFormat) override;

  // "framesPerSecond" -> "Frames Per Second": first letter upper-cased, a
  // space between a lower-case letter or digit and the upper-case letter
  // that follows it.
  static std::string FormatAttributeName(const std::string& name);

  // ---- Sequence fields (set by ReadFromSequence) ----
  std::int32_t GetFrameDigits() const { return m_frameDigits; }
  std::int64_t GetFirstNumber() const { return m_firstNumber; }
  std::int64_t GetLastNumber() const { return m_lastNumber; }
  std::int32_t GetFrameCount() const { return m_frameCount; }
  const std::wstring& GetBaseName() const { return m_baseName; }
  const std::wstring& GetSequenceName() const { return m_sequenceName; }
  const std::wstring& GetFirstFramePath() const { return m_firstFramePath; }
  const std::wstring& GetExtension() const { return m_extension; }
  MXFRational GetEditRate() const { return m_editRate; }
  const std::string& GetDateTimeText() const { return m_dateTime; }
  std::int32_t GetBitsPerSample() const { return m_bitsPerSample; }
  std::int32_t GetSampleBaseType() const { return m_sampleBaseType; }
  std::int32_t GetFileWidth() const { return m_fileWidth; }
  std::int32_t GetFileHeight() const { return m_fileHeight; }
  const std::vector<Attribute>& GetAttributes() const { return m_attributes; }
  const SeqAudioDescription& GetSequenceAudio() const { return m_audio; }

 private:
  friend class CSeqNrtMetaTestAccess;  // test suites fill fields directly

  std::int32_t m_frameDigits = 0;
  std::int64_t m_firstNumber = 0;
  std::int64_t m_lastNumber = 0;
  std::int32_t m_frameCount = 0;
  std::wstring m_baseName;
  std::wstring m_sequenceName;
  std::wstring m_firstFramePath;
  std::wstring m_extension;
  MXFRational m_editRate{0, 0};
  std::string m_dateTime;
  std::int32_t m_bitsPerSample = 0;
  std::int32_t m_sampleBaseType = 0;
  std::int32_t m_fileWidth = 0;
  std::int32_t m_fileHeight = 0;
  std::vector<Attribute> m_attributes;
  SeqAudioDescription m_audio;
  ::seq::RecordedRange m_recordedRange = ::seq::RecordedRange::kNoLevels;
  std::string m_readProblem;
  bool m_imageLibraryMissing = false;
};
