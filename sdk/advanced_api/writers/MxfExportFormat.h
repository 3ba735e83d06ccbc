// CMxfExportFormat: what the single-file MXF export writers share (the
// recording-codec writers and the studio-profile writer): the clip facts read
// in Initialize, the output path and its naming calls, the file begun on frame
// 0 and finished after the last frame, the per-frame sound and ANC elements,
// and the checks and error handling around each frame.
#pragma once

#include <fendrel/TranscodeParam.h>
#include <fendrel/Transcoder.h>
#include "pipeline/Format.h"
#include "pipeline/Graph.h"
#include "writers/AncPacketBuilder.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class GRVNDriver;
class GRVNWriter;

namespace corvel {
class IClipMeta;
}

namespace tavrin {
class HelvoSource;
}

class CMxfExportFormat : public IFormatVA {
 public:
  ~CMxfExportFormat() override;
  CMxfExportFormat(const CMxfExportFormat&) = delete;
  CMxfExportFormat& operator=(const CMxfExportFormat&) = delete;

  // Reads the option word, frame count, frame mode, start timecode (moved on
  // by the start frame), audio channels, source package name and output
  // colour, then builds the ANC packets. rc::FAIL when the graph or clip
  // cannot tell one of them.
  corvel::RESULT Initialize(IGraphProperty* property) override;
  corvel::RESULT GetFrameSize(std::uint64_t* bytes) override;
  // Needs a video and an audio buffer; frame 0 sets the file up first.
  // Anything thrown fails the frame as a write failure.
  corvel::RESULT Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) override;
  corvel::RESULT GetBaseName(std::wstring* name) override;
  corvel::RESULT SetDirectory(const std::wstring& folder) override;
  bool IsOutputFile(const std::wstring& name) override;
  std::uint32_t GetKind() override { return 3; }
  std::uint32_t GetParallelCount() override { return 1; }
  // The output file while it is begun and not finished.
  void GetUnfinishedOutput(std::vector<std::wstring>* paths) override;
  // Why the output file could not be made.
  void GetFailureCause(std::vector<std::wstring>* causes) override { failureCause_.AppendTo(causes); }
  corvel::RESULT Reserved() override { return 0; }

  std::int32_t ColourIndex() const { return colourIndex_; }
  const std::wstring& SourcePackageName() const { return sourcePackageName_; }
  const AncPacketBuilder& Packets() const { return anc_; }

 protected:
  // `ancLine` is the line number of the ANC packets.
  explicit CMxfExportFormat(std::uint16_t ancLine);

  // The channels to write from the clip's count; channelRecords_ holds the
  // clip's tracks.
  virtual void ArrangeChannels(std::int32_t clipChannels) = 0;
  // Sets the ANC packets up from the clip's picture format.
  virtual void SetUpPackets(corvel::IClipMeta& meta, const corvel::VIDEO_FORMAT& video) = 0;
  // Frame 0, before its picture: the file and everything that writes it. 0
  // or the failure code.
  virtual corvel::RESULT SetUpFrameZero() = 0;
  // One frame's picture, sound and ANC, and the end of the file after the
  // last frame.
  virtual corvel::RESULT WriteFrame(std::uint64_t frame, IBuf& video, IBuf& audio) = 0;

  // Creates the output file; rc::OUTPUT_OPEN when it cannot be made.
  corvel::RESULT BeginFile();
  // Sound and ANC of one frame into the source, then the edit unit.
  void WriteEditUnit(tavrin::HelvoSource& source, IBuf& audio, std::int64_t frame);
  // Whether `frame` is the last of the export.
  bool IsLastFrame(std::uint64_t frame) const { return static_cast<std::int64_t>(frame) + 1 == frameCount_; }
  // Ends the file: the footer, then the stream flushed. rc::WRITE_FAILED when
  // the stream failed.
  corvel::RESULT FinishFile();
  // The stream flushed after the footer; rc::WRITE_FAILED when it failed.
  corvel::RESULT FlushFile();

  FailureCause failureCause_;
  std::wstring outputPath_;
  corvel::TRANSCODE_OPTION option_{};
  std::int64_t frameCount_ = 0;
  std::uint32_t frameMode_ = 0;
  std::int32_t startTimecode_ = 0;
  std::shared_ptr<std::ostream> stream_;
  std::shared_ptr<GRVNWriter> writer_;
  std::shared_ptr<GRVNDriver> driver_;
  std::uint32_t channelCount_ = 0;
  std::vector<corvel::AUDIO_TRACK_INFO> channelRecords_;
  std::wstring sourcePackageName_;
  bool bakeFlag_ = false;
  AncPacketBuilder anc_;
  std::int32_t colourIndex_ = 0;
  bool encoderReady_ = false;
  bool fileBegun_ = false;
  bool fileFinished_ = false;
};
