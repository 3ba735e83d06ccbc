// Sound of the MXF writers: every sound element is 24-bit 48 kHz PCM. The
// samples of one frame, the bytes of a silent frame, and the copy of an audio
// plane into a sound element (16-bit samples widened with a zero low byte).
#pragma once

#include "grvn/Driver.h"
#include "pipeline/Buffers.h"

#include <cstdint>
#include <memory>
#include <vector>

// 48 kHz samples of frame `frame` (from 0) at the FRAMEMODE: with r the
// nominal rate (bits 31 and 30 cleared) and k 1000 for an exact rate (bit 30)
// or 1001, floor((f + 1) k 48 / r) - floor(f k 48 / r); 1920 at 25, 1601 or
// 1602 at 29.97. 0 for a mode without a rate or a negative frame.
std::uint32_t mxfSamplesOfFrame(std::int64_t frame, std::uint32_t frameMode);

// Replaces `out` by the plane's samples as 24-bit little-endian words: a
// 16-bit format (`format.bitsPerSample`) gets a zero low byte before each
// sample; any other is copied as it is.
void copySoundPlane24(GRVNDefaultBuffer& out, const std::uint8_t* plane, std::uint32_t bytes,
                      const AudioFrameFormat& format);

// Fills the first `channelCount` sound buffers for one frame: plane i of the
// audio buffer into channel i while both exist; the other channels silent,
// as long as channel 0 when a plane was written, else 3 bytes for each
// sample of the frame.
void fillSoundElements(const std::vector<std::shared_ptr<GRVNDefaultBuffer>>& sound, std::uint32_t channelCount,
                       IBuf& audioPlanes, const AudioFrameFormat& format, std::int64_t frame, std::uint32_t frameMode);
