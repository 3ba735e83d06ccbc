/*
 * Settles a sequence's range in two steps: codec type and stated levels give a RecordedRange,
 * which then becomes a range code.
 */
#include "sequence/SeqRecordedRange.h"

#include "sequence/SeqFileInfo.h"

namespace seq {

RecordedRange RecordedRangeOf(std::int32_t codecType, DpxLevels stated) {
  switch (codecType) {
    case CSeqFileInfo::CODEC_DPX:
    case CSeqFileInfo::CODEC_TIFF:
      return stated == DpxLevels::kVideo ? RecordedRange::kVideo : RecordedRange::kFull;
    default:
      return RecordedRange::kNoLevels;
  }
}

std::int32_t RecordedRangeCode(RecordedRange range, std::int32_t own) {
  constexpr std::int32_t kFullRangeCode = 2;
  switch (range) {
    case RecordedRange::kFull: return kFullRangeCode;
    // Code 2 would mean full range, so it becomes 0; an own code of 1 stays 1.
    case RecordedRange::kVideo: return own == kFullRangeCode ? 0 : own;
    case RecordedRange::kNoLevels: break;
  }
  return own;
}

}  // namespace seq
