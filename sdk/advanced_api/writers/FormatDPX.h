// CFormatDPX: an export's video as a sequence of DPX files (SMPTE 268M,
// version 2.0 header), one file per frame, big-endian, one RGB image element
// of 10 bits (packing 1, method A), 12 bits (in the top bits of 16) or 16
// bits. The writer asks the converter for 16-bit RGB planes and reduces them
// itself. Format id 1.
//
// Each frame is checked whole (name, existing file, depth, buffer) before any
// file is made, written to a temporary file beside its name and moved into
// place when complete.
#pragma once

#include <fendrel/TranscodeParam.h>
#include "writers/FormatSequential.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CFormatDPX : public CFormatSequential {
 public:
  static constexpr std::uint32_t kHeaderSize = 2048;

  // Copies a held corvel::ParamDPX (anything else keeps the current values),
  // then parses the target's name.
  corvel::RESULT Open(const boost::any* param, const WRITER_TARGET* target) override;
  // width x height x (4 at 10 bits, else 6) + 2048; 0xFFFFFFFF for a null out.
  corvel::RESULT GetFrameSize(std::uint64_t* bytes) override;
  corvel::RESULT Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) override;
  // {width, height, 16 bits, integer, three full planes, RGB, full range};
  // the aspect field is left as it is.
  corvel::RESULT GetVideoFormat(VideoFrameFormat* format) override;

  // The 2048-byte header of a frame whose buffer carries `timecode`, for the
  // current parameters and the job's settings. Depth 10, 12 or 16.
  std::array<std::uint8_t, kHeaderSize> BuildHeader(std::int32_t timecode) const;

  // DPX transfer characteristic and colorimetric codes of colour settings.
  static std::uint8_t TransferCode(const ColorParam& colour);
  static std::uint8_t ColorimetricCode(const ColorParam& colour);
  // The SMPTE time code word written at 1920 for a frame's buffer word.
  std::uint32_t HeaderTimecode(std::int32_t word) const;
  // The reel name as the input device name field holds it: UTF-8, at most 32
  // bytes, cut at a character boundary.
  static std::string ReelField(const std::wstring& reel);

  std::uint16_t Width() const { return width; }
  std::uint16_t Height() const { return height; }
  std::uint8_t BitDepth() const { return bit_depth; }
  const std::wstring& ReelName() const { return reel_name; }
  bool Use12MTc() const { return use_12m_tc; }

 private:
  std::uint16_t width = 4096;
  std::uint16_t height = 2160;
  std::uint8_t bit_depth = 16;
  std::wstring reel_name;
  bool use_12m_tc = false;
};

std::unique_ptr<IFormat> CreateFormatDPX();
