// The one conversion of the engine's clip information into a METADATE
// record, shared by the clip thread and metadata jobs of the engine layer
// and by the playlist clip worker: codec, camera, picture size and format
// rate (only with a video format block; size -1 x -1 without), creation and
// update times when valid, start and duration timecodes, in and out offsets
// (out: the last frame, inclusive; marks laid over when present, the in
// offset only inside the clip), the camera unit's acquisition texts
// (capture gamma included) and the effective marker size (0 where it
// exceeds the picture). Information that is not valid changes nothing.
#pragma once

#include "Engine/cclipdatanotifier.h"

#include <fendrel/ClipInfo.h>

void fillMetadate(METADATE& metadata, const corvel::CLIP_INFO& info);
