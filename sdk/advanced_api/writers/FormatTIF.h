// CFormatTIF: an export's video as a sequence of RGB TIFF files, one file per
// frame, with 16-bit unsigned or 32-bit floating-point samples. Uncompressed
// files are written by the writer itself (little-endian, one strip per line,
// the IFD after the pixels); compressed files go through libtiff, whose
// error and warning messages go to the engine log. Format id 2.
//
// Each frame is checked whole (name, existing file, depth, buffer) before any
// file is made, written to a temporary file beside its name and moved into
// place when complete.
#pragma once

#include <fendrel/TranscodeParam.h>
#include "writers/FormatSequential.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

struct FrameWindow;

class CFormatTIF : public CFormatSequential {
 public:
  // Copies a held corvel::ParamTIF (anything else keeps the current values),
  // then parses the target's name.
  corvel::RESULT Open(const boost::any* param, const WRITER_TARGET* target) override;
  // 3 x width x height x (bits / 8) + 8 x height + 262 with primaries
  // (ict_color 7 or 8), else + 202; 0xFFFFFFFF for a null out.
  corvel::RESULT GetFrameSize(std::uint64_t* bytes) override;
  // 0x82000002 for a depth other than 16 and 32 (before any file).
  corvel::RESULT Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) override;
  // {width, height, bits, float at 32 bits, three full planes, RGB, full
  // range}.
  corvel::RESULT GetVideoFormat(VideoFrameFormat* format) override;

  // The TIFF Compression tag of a compression setting.
  static std::uint16_t CompressionTag(std::uint32_t compression);
  // True when the colour settings give primaries (Rec.709 or Rec.2020).
  static bool HasPrimaries(const ColorParam* colour);

  std::uint16_t Width() const { return width; }
  std::uint16_t Height() const { return height; }
  std::uint32_t BitDepth() const { return bit_depth; }
  std::uint32_t Compression() const { return compression; }

 private:
  std::uint32_t Bits() const { return bit_depth & 0xFF; }
  // True when the own writer's file fits its 32-bit offsets.
  bool OwnFileFits() const;
  corvel::RESULT WriteOwn(const std::filesystem::path& file, const FrameWindow& window) const;
  corvel::RESULT WriteLibtiff(const std::filesystem::path& file, const FrameWindow& window) const;

  std::uint16_t width = 4096;
  std::uint16_t height = 2160;
  std::uint32_t bit_depth = 16;
  std::uint32_t compression = 0;
};

std::unique_ptr<IFormat> CreateFormatTIF();
