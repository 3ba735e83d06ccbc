// Writers that record what reaches them: the frames in the order received,
// the buffers of each frame, how the graph opened and initialised them. The
// record outlives the writer (the graph owns and deletes the writer).
//
//   RecordingVideoWriter       IFormatV  (kind 1 unless set otherwise)
//   RecordingAudioWriter       IFormatA  (kind 2)
//   RecordingVideoAudioWriter  IFormatVA (kind 3)
#pragma once

#include "pipeline/Format.h"
#include "pipeline/Graph.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// Counts and logs the calls the writers below receive, guarding the log with one mutex so that
// tests can look at it while a job runs. A test fills in a WriterScript, each writer copies it on
// construction and answers from that copy, and what happened goes into a WriterRecord held by
// shared_ptr. RecordingWriterBase does nearly all of this for the three interfaces; the classes
// derived from it settle the kind and the video format calls. Several writers may share one
// record, in which case its counts and lists cover them all together.
struct WriterRecord {
  std::mutex mutex;
  std::vector<std::uint64_t> frames;         // in the order received
  std::vector<std::size_t> bufferCounts;     // per frame received
  std::vector<std::uint32_t> firstPlaneSizes;
  int opens = 0;
  WRITER_TARGET target;
  // Comes from type_info::name(), whose spelling depends on the compiler, so compare it with
  // typeid(T).name() and not with a literal.
  std::string paramType;  // the held type's name at Open; empty for an empty holder
  int initializes = 0;
  int closes = 0;
  // Calls of Process now running; maxInProcess keeps the peak. Two overlapping calls take this to
  // 2 and back to 0, while the peak stays at 2.
  int inProcess = 0;
  int maxInProcess = 0;
  bool destroyed = false;
  VideoFrameFormat settled;  // SetVideoFormat
  std::vector<std::wstring> directories;  // SetDirectory, in call order

  // Returns a copy taken under the lock, so a test may call it while writers are still adding
  // frames. The other fields have no such accessor: lock the mutex to read them during a job.
  std::vector<std::uint64_t> Frames() {
    std::lock_guard lock(mutex);
    return frames;
  }
};

struct WriterScript {
  // Only RecordingVideoWriter reports this value as given; the audio and the video-audio writer
  // overwrite it in their constructors.
  std::uint32_t kind = 1;
  std::uint32_t parallelCount = 1;
  std::uint64_t frameSize = 0;
  std::wstring baseName = L"clip";
  corvel::RESULT initialize = 0;
  VideoFrameFormat format{1920, 1080, 16, 0, 1, 0, 0, 0.0f};  // GetVideoFormat
  // A frame's result (default 0); may block or throw.
  std::function<corvel::RESULT(std::uint64_t frame)> process;
  std::vector<std::wstring> unfinished;  // GetUnfinishedOutput
  std::vector<std::wstring> outputFiles;  // names IsOutputFile answers true for
};

template <class I>
class RecordingWriterBase : public I {
 public:
  RecordingWriterBase(WriterScript script, std::shared_ptr<WriterRecord> record)
      : m_script(std::move(script)), m_record(std::move(record)) {}
  // The lock is released at the end of the body, before m_record is destroyed, so the mutex still
  // exists at unlock even when this writer holds the last reference.
  ~RecordingWriterBase() override {
    std::lock_guard lock(m_record->mutex);
    m_record->destroyed = true;
  }

  corvel::RESULT Open(const boost::any* param, const WRITER_TARGET* target) override {
    std::lock_guard lock(m_record->mutex);
    ++m_record->opens;
    // A null target leaves the one from an earlier Open in place, while paramType is rewritten by
    // every call.
    if (target != nullptr) m_record->target = *target;
    m_record->paramType = param == nullptr || param->empty() ? "" : param->type().name();
    return 0;
  }
  corvel::RESULT Initialize(IGraphProperty*) override {
    std::lock_guard lock(m_record->mutex);
    ++m_record->initializes;
    // The call is counted before the scripted result is returned, so a failing Initialize shows up
    // in the record too.
    return m_script.initialize;
  }
  corvel::RESULT GetFrameSize(std::uint64_t* bytes) override {
    if (bytes == nullptr) return corvel::rc::FAIL;
    *bytes = m_script.frameSize;
    return 0;
  }
  corvel::RESULT Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) override {
    {
      std::lock_guard lock(m_record->mutex);
      // The three lists grow under one lock, so the same index in each describes the same call
      // even when frames arrive in parallel. The plane size is read now because the record keeps
      // no buffer; a missing or null first buffer gives 0.
      m_record->frames.push_back(frame);
      m_record->bufferCounts.push_back(buffers.size());
      m_record->firstPlaneSizes.push_back(buffers.empty() || buffers[0] == nullptr ? 0 : buffers[0]->GetPlaneSize(0));
      m_record->maxInProcess = std::max(m_record->maxInProcess, ++m_record->inProcess);
    }
    corvel::RESULT r = 0;
    try {
      // Runs without the lock, so a script that blocks does not keep other frames from entering.
      // Under the lock the calls would run one by one and maxInProcess could never pass 1.
      if (m_script.process) r = m_script.process(frame);
    } catch (...) {
      // A throwing script must lower inProcess as well, or the count would stay too high for the
      // later frames.
      Leave();
      throw;
    }
    Leave();
    return r;
  }
  corvel::RESULT Close() override {
    std::lock_guard lock(m_record->mutex);
    ++m_record->closes;
    return 0;
  }
  corvel::RESULT GetBaseName(std::wstring* name) override {
    if (name != nullptr) *name = m_script.baseName;
    return 0;
  }
  corvel::RESULT SetDirectory(const std::wstring& folder) override {
    std::lock_guard lock(m_record->mutex);
    m_record->directories.push_back(folder);
    return 0;
  }
  bool IsOutputFile(const std::wstring& name) override {
    return std::find(m_script.outputFiles.begin(), m_script.outputFiles.end(), name) != m_script.outputFiles.end();
  }
  std::uint32_t GetKind() override { return m_script.kind; }
  std::uint32_t GetParallelCount() override { return m_script.parallelCount; }
  void GetUnfinishedOutput(std::vector<std::wstring>* paths) override {
    // Appends and keeps what the list already holds, since ScriptedGraph passes one list through
    // all its writers in turn.
    paths->insert(paths->end(), m_script.unfinished.begin(), m_script.unfinished.end());
  }

 protected:
  // Takes the mutex itself, so the caller must not hold it: std::mutex cannot be locked twice by
  // one thread.
  void Leave() {
    std::lock_guard lock(m_record->mutex);
    --m_record->inProcess;
  }

  WriterScript m_script;
  std::shared_ptr<WriterRecord> m_record;
};

class RecordingVideoWriter : public RecordingWriterBase<IFormatV> {
 public:
  using RecordingWriterBase::RecordingWriterBase;
  corvel::RESULT GetVideoFormat(VideoFrameFormat* format) override {
    if (format != nullptr) *format = m_script.format;
    return 0;
  }
};

class RecordingAudioWriter : public RecordingWriterBase<IFormatA> {
 public:
  // Sets the kind before the base stores the script, so GetKind answers 2 whatever the test put
  // there.
  RecordingAudioWriter(WriterScript script, std::shared_ptr<WriterRecord> record)
      : RecordingWriterBase(WithKind(std::move(script), 2), std::move(record)) {}
  corvel::RESULT GetVideoFormat(VideoFrameFormat*) override { return 0; }

 private:
  static WriterScript WithKind(WriterScript s, std::uint32_t kind) {
    s.kind = kind;
    return s;
  }
};

class RecordingVideoAudioWriter : public RecordingWriterBase<IFormatVA> {
 public:
  RecordingVideoAudioWriter(WriterScript script, std::shared_ptr<WriterRecord> record)
      : RecordingWriterBase(WithKind(std::move(script), 3), std::move(record)) {}
  corvel::RESULT GetVideoFormat(VideoFrameFormat* format) override {
    if (format != nullptr) *format = m_script.format;
    return 0;
  }
  corvel::RESULT Reserved() override { return 0; }
  corvel::RESULT SetVideoFormat(const VideoFrameFormat* format) override {
    std::lock_guard lock(m_record->mutex);
    // Kept in the record and not fed back: GetVideoFormat goes on answering the scripted format.
    if (format != nullptr) m_record->settled = *format;
    return 0;
  }

 private:
  static WriterScript WithKind(WriterScript s, std::uint32_t kind) {
    s.kind = kind;
    return s;
  }
};

}  // namespace testsupport
