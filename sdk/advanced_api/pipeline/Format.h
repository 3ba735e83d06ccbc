// The writer contract: every output format of an export is written by one
// writer behind IFormat. The transcoder creates writers through its format-id
// registry, the graph owns them (from SetOption to CloseFormats), opens them,
// hands them the job's settings, and a writer node passes each frame's
// buffers to them, one frame at a time and in frame order.
//
// The writer node tells the kind apart by a checked cast: IFormatV (video
// only), IFormatA (audio only) or IFormatVA (video and audio in one file).
// Call order: Open, GetBaseName, Initialize (each start), IsOutputFile and
// SetDirectory (output folder policy), GetVideoFormat / SetVideoFormat,
// Process for frames 0 .. count-1, Close, destruction.
#pragma once

#include <fendrel/ResultCodes.h>
#include "pipeline/Buffers.h"

#include <boost/any.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class IGraphProperty;

// What made a writer or node fail, in words a user can act on (the file or
// folder and the system's reason); the job's error text carries it. The
// first text set is kept. Safe to use from several threads.
class FailureCause {
 public:
  void Set(const std::wstring& text) {
    std::lock_guard lock(m_mutex);
    if (m_text.empty()) m_text = text;
  }
  // Appends the text, when there is one.
  void AppendTo(std::vector<std::wstring>* causes) const {
    if (causes == nullptr) return;
    std::lock_guard lock(m_mutex);
    if (!m_text.empty()) causes->push_back(m_text);
  }

 private:
  mutable std::mutex m_mutex;
  std::wstring m_text;
};

// Where a writer writes: the output folder joined with the job's output name
// (for image sequences the name carries the number field, "clip_%07d.dpx"),
// and the number of the first output file.
struct WRITER_TARGET {
  std::wstring path;
  std::uint64_t firstNumber = 0;
};

class IFormat {
 public:
  virtual ~IFormat() = default;
  // Takes the format's Param... record (a missing or other type keeps the
  // writer's defaults) and the target.
  virtual corvel::RESULT Open(const boost::any* param, const WRITER_TARGET* target) = 0;
  // Reads the job's settings from the graph and the clip; once per start.
  virtual corvel::RESULT Initialize(IGraphProperty* property) = 0;
  // Bytes one frame adds to the output.
  virtual corvel::RESULT GetFrameSize(std::uint64_t* bytes) = 0;
  // Writes one frame; `frame` counts from 0 within the job's range.
  virtual corvel::RESULT Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) = 0;
  virtual corvel::RESULT Close() = 0;
  // The output's name without folder, number and extension.
  virtual corvel::RESULT GetBaseName(std::wstring* name) = 0;
  // Moves the output into another folder.
  virtual corvel::RESULT SetDirectory(const std::wstring& folder) = 0;
  // True when the job will write a file of that name (no folder).
  virtual bool IsOutputFile(const std::wstring& name) = 0;
  // 1 video, 2 audio, 3 video and audio.
  virtual std::uint32_t GetKind() = 0;
  // Frames the writer takes at once.
  virtual std::uint32_t GetParallelCount() = 0;

  // Appends the full paths of the output files the writer has begun and not
  // completed, which a job that is cancelled or fails now leaves behind
  // unfinished. Asked once the job's frames are done, before the writers
  // are closed.
  virtual void GetUnfinishedOutput(std::vector<std::wstring>* paths) = 0;
  // Appends what made the writer fail (FailureCause); asked with the
  // unfinished output, and after a failed Initialize.
  virtual void GetFailureCause(std::vector<std::wstring>* causes) { (void)causes; }
};

class IFormatV : public IFormat {
 public:
  // The frame format the writer wants from the converter.
  virtual corvel::RESULT GetVideoFormat(VideoFrameFormat* format) = 0;
};

class IFormatA : public IFormat {
 public:
  // Answers 0 and fills nothing.
  virtual corvel::RESULT GetVideoFormat(VideoFrameFormat* format) = 0;
};

class IFormatVA : public IFormat {
 public:
  virtual corvel::RESULT GetVideoFormat(VideoFrameFormat* format) = 0;
  virtual corvel::RESULT Reserved() = 0;  // answers 0
  // The format the graph settled on.
  virtual corvel::RESULT SetVideoFormat(const VideoFrameFormat* format) = 0;
};
