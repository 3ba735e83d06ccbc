// CFormatSequential, the common base of the image-sequence writers (DPX,
// TIFF, OpenEXR): one file per frame, named from the printf-style number
// field in the job's output name ("A001_%07d.dpx" with first number 86400
// writes A001_0086400.dpx, A001_0086401.dpx, ...).
//
// The subclasses supply Open (ending in ParseName), GetFrameSize, Process
// (naming each file with FrameFileName, refusing existing files with
// CheckExisting, checking the frame before any file is made and writing the
// file through a CFrameFile, so that it appears only whole) and
// GetVideoFormat. Process reads only members set before
// the first frame and keeps nothing from one frame to the next, so frames
// may come from different frame threads, one at a time.
#pragma once

#include <fendrel/ClipInfo.h>
#include <fendrel/ColorParam.h>
#include <fendrel/Transcoder.h>
#include "pipeline/Format.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CFormatSequential : public IFormatV {
 public:
  // From the graph: option, frame count, colour settings, the clip's frame
  // rate and pixel aspect. 0x80000001 without a clip or clip metadata.
  corvel::RESULT Initialize(IGraphProperty* property) override;
  corvel::RESULT Close() override;  // 0
  // The prefix without one trailing '.', '_' or '-' (when longer than one
  // character).
  corvel::RESULT GetBaseName(std::wstring* name) override;
  corvel::RESULT SetDirectory(const std::wstring& folder) override;
  // prefix + a decimal number (optional sign) + suffix, whose value less the
  // first number is below the frame count.
  bool IsOutputFile(const std::wstring& name) override;
  std::uint32_t GetKind() override;           // 1
  std::uint32_t GetParallelCount() override;  // 1
  void GetUnfinishedOutput(std::vector<std::wstring>* paths) override;
  void GetFailureCause(std::vector<std::wstring>* causes) override { failureCause.AppendTo(causes); }

  const std::wstring& PrefixPath() const { return prefixPath; }
  std::uint64_t FirstNumber() const { return firstNumber; }
  const std::wstring& Prefix() const { return prefix; }
  const std::wstring& Suffix() const { return suffix; }
  const std::wstring& Pattern() const { return pattern; }
  std::uint32_t RateNumerator() const { return rateNumerator; }
  std::uint32_t RateDenominator() const { return rateDenominator; }
  std::int64_t FrameCount() const { return frameCount; }
  corvel::PIXEL_ASPECT PixelAspect() const { return pixelAspect; }
  const corvel::TRANSCODE_OPTION& Option() const { return option; }
  const ColorParam* Colour() const { return colour; }

 protected:
  // The tail of every sequence writer's Open: splits the target's file name
  // at its last '%' and the first 'd' after it. 0x82000002 (members
  // unchanged) when there is no such field.
  corvel::RESULT ParseName(const WRITER_TARGET& target);
  // The file of a frame (counted from 0 in the job); empty when the pattern
  // cannot be formatted.
  std::wstring FrameFileName(std::uint64_t frame) const;
  // 0x82000011 when the file exists and the option does not allow
  // overwriting it (duplication 0 or 2); 0 otherwise.
  corvel::RESULT CheckExisting(const std::wstring& path) const;
  // True when the option overwrites existing frame files (a duplication
  // value with a bit other than bit 1 set, as 1).
  bool Overwrites() const;
  // Remembers a file a failed or cut-short frame left incomplete.
  void MarkUnfinished(const std::wstring& path);
  // Where the frame files tell why they could not be written.
  FailureCause* OutputFailureSink() const { return &failureCause; }

 private:
  mutable FailureCause failureCause;
  std::wstring prefixPath;
  std::uint64_t firstNumber = 0;
  const ColorParam* colour = nullptr;  // the graph's, valid while the graph lives
  corvel::TRANSCODE_OPTION option;
  std::uint32_t rateNumerator = 0;
  std::uint32_t rateDenominator = 0;
  corvel::PIXEL_ASPECT pixelAspect = corvel::PIXEL_ASPECT_UNKNOWN;
  std::int64_t frameCount = 0;
  std::wstring prefix;
  std::wstring suffix;
  std::wstring pattern;

  std::mutex unfinishedMutex;
  std::vector<std::wstring> unfinished;
};
