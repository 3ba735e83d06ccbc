// The range an image sequence's pictures are read in while the user has
// chosen none ("as recorded"). One rule for every reader of a sequence: the
// sequence player (display and SDI output), the export's frame reader, the
// image generator (thumbnails and stills) and the clip's video format,
// through which the grading panel labels the clip Full or Legal.
#pragma once

#include "sequence/SeqDpxHeader.h"

#include <cstdint>

namespace seq {

enum class RecordedRange {
  kFull,      // integer samples, full range
  kVideo,     // integer samples at video levels
  kNoLevels,  // float samples (OpenEXR): no code levels; each reader keeps its own rule
};

// DPX and TIFF (codec types 20 and 21) are full range, unless the sequence's
// first frame states the video pair (64 and 940 at 10 bits, that pair scaled
// to the frame's depth); a stated full-range pair, or any other pair, counts
// as none. OpenEXR (22) and any other codec type have no levels.
RecordedRange RecordedRangeOf(std::int32_t codecType, DpxLevels stated);

// The range code of the colour set-up (2 full range; any other value video
// levels) for that range; `own`, the code the caller had, where the samples
// have no levels, and in place of the full-range code for video levels.
std::int32_t RecordedRangeCode(RecordedRange range, std::int32_t own);

}  // namespace seq
