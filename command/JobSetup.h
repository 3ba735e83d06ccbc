// The export job set-up: the output size and its checks against the source,
// the bake and grading checks, the job record outside its colour block and
// format parameters, the trim and metadata-CSV parameters and the frame
// range of `in`, `out` and `duration`.
#pragma once

#include "OptionGroups.h"

#include <fendrel/Clip.h>
#include <fendrel/Timecode.h>
#include <fendrel/TranscodeParam.h>

#include <cstdint>
#include <optional>
#include <string>

// The working copy of the resolved video values; the size checks change
// width, height and quality here only.
struct VideoValues {
  std::int32_t videoFormat = -1;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bitDepth = 0;
  std::int32_t quality = 1;
  std::wstring profile;  // codec profile word; the recording class for Helvo
  std::int32_t exrCompression = 0;
  std::int32_t desqueeze = 0;
  std::int32_t changeFps = 0;
  std::int32_t sharpness = 0;
};

VideoValues CopyVideoValues(const VideoOptions& video);

// The frames one export covers, counted from the clip's first frame.
struct TranscodeRange {
  corvel::IClip* clip = nullptr;
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// Output kind of a video format id: 1 image sequences (DPX, OpenEXR), 2 movie
// formats (ProRes, studio-profile and recording-codec MXF), 0 no picture
// processing.
int SelectVideoFormat(std::int32_t videoFormat);

// Fills a width or height of 0 with the clip's size, capped at the largest
// frame the format writes.
void LargestFrameSize(VideoValues& video, const corvel::VIDEO_FORMAT& clip);

// Settles relative sizes and checks the size against what the source allows;
// may force quality 0 (SPEED). Prints "this resolution is not supported" on
// failure.
bool CheckOutputSize(VideoValues& video, corvel::IClipMeta& meta);

bool CheckBakeMode(std::int32_t sourceColour, int outputKind, std::int32_t bakeMode);
bool CheckGradingCombination(std::int32_t sourceColour, std::int32_t outputGamut);

// 0 empty text (value untouched), 1 parsed (value written), -1 neither a
// decimal number nor a timecode of the mode. A timecode counts from start.
int ParseFramePosition(const std::wstring& text, std::int32_t& value, corvel::FRAMEMODE mode, std::int32_t start);

bool UsesLutDataRamp(const ColorOptions& colour);
bool IsLogOrHdrOutput(const ColorOptions& colour);

// A fresh job record with the fields every export sets before the builders:
// format ids none, the start index, the colour block, quality, the framing
// of the video options and, for dump modes 4 to 6, the CSV mode.
void FillJob(corvel::TRANSCODE_PARAM& job, const VideoOptions& video, const VideoValues& working,
             const OutputOptions& output, const ColorParam& colour, int dumpMode);

// The frame range of the input options; prints its message and returns
// nothing when a position is refused.
std::optional<TranscodeRange> ComputeFrameRange(const InputOptions& input, std::int32_t changeFps,
                                                corvel::IClip* clip, corvel::IClipMeta& meta);

// Output path: folder joined with a file name; the path's bytes are the
// UTF-8 of the text, whatever the locale.
std::wstring JoinOutputPath(const std::wstring& folder, const std::wstring& name);
