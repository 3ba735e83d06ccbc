// The clip facts every export writer reads first in Initialize.
#pragma once

#include <fendrel/Clip.h>
#include <fendrel/TranscodeParam.h>
#include "pipeline/Graph.h"

#include <cstdint>
#include <vector>

struct ExportClip {
  corvel::TRANSCODE_OPTION option{};
  std::int64_t frameCount = 0;
  corvel::IClip* clip = nullptr;
  corvel::IClipMeta* meta = nullptr;
  corvel::FRAMEMODE mode = corvel::FRAMEMODE_NONE;
  std::int32_t startTimecode = 0;  // the clip's start moved on by the start frame
  std::int32_t channels = 0;
  std::vector<corvel::AUDIO_TRACK_INFO> tracks;
};

// Reads, in this order, the graph's option word and frame count, the clip
// and its metadata, the frame mode, the start timecode, the audio channel
// count and the audio tracks. rc::FAIL at the first one the graph or clip
// cannot tell (those read before it filled in).
corvel::RESULT readExportClip(IGraphProperty& property, ExportClip& out);
