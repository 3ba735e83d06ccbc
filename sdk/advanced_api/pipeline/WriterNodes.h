// The sinks of the transcode graphs: each writer node takes a frame's
// finished buffers from its input edges and hands them to its writer,
// strictly in frame order even when several frames are processed at once.
//
//   CNodeVideoWriter       input 0 video               IFormatV writers
//   CNodeAudioWriter       input 0 audio               IFormatA writers
//   CNodeVideoAudioWriter  input 0 video, 1 audio      IFormatVA writers
//
// A frame waits in the node's gate until every earlier frame was written; a
// cancelled gate (Cancel, Finalize) lets every waiter return 1. A missing or
// mistyped buffer and a writer failure fail the frame with 0x80000001 and
// leave the gate where it was, so the frames after it wait until the
// executor cancels the graph.
#pragma once

#include "pipeline/Graph.h"

class CNodeWriterBase : public CNodeBase {
 public:
  // The writer is the graph's, alive for the whole job; set once after
  // construction.
  void SetWriter(IFormat* writer) { m_writer = writer; }
  IFormat* GetWriter() const { return m_writer; }

  corvel::RESULT Finalize() override;
  corvel::RESULT Process(const std::uint64_t* frame) override;
  void Cancel() override;
  void GetUnfinishedOutput(std::vector<std::wstring>* paths) override;

 protected:
  explicit CNodeWriterBase(const char* name) : m_name(name) {}
  // The buffers of one frame for the writer, taken from the inputs; an empty
  // list when one is missing or of the wrong kind.
  virtual std::vector<std::shared_ptr<IBuf>> TakeBuffers(const std::uint64_t* frame) = 0;

 private:
  const char* m_name;  // "CNodeVideoWriter", ...
  IFormat* m_writer = nullptr;
  FrameOrderGate m_gate;
};

class CNodeVideoWriter : public CNodeWriterBase {
 public:
  CNodeVideoWriter() : CNodeWriterBase("CNodeVideoWriter") {}
  // The writer's own format (an IFormatV); false for another writer.
  bool GetFormat(VideoFrameFormat* out) override;
  // True: the writer's format is fixed by its parameters.
  bool SetFormat(const VideoFrameFormat* format) override;

 protected:
  std::vector<std::shared_ptr<IBuf>> TakeBuffers(const std::uint64_t* frame) override;
};

class CNodeAudioWriter : public CNodeWriterBase {
 public:
  CNodeAudioWriter() : CNodeWriterBase("CNodeAudioWriter") {}

 protected:
  std::vector<std::shared_ptr<IBuf>> TakeBuffers(const std::uint64_t* frame) override;
};

class CNodeVideoAudioWriter : public CNodeWriterBase {
 public:
  CNodeVideoAudioWriter() : CNodeWriterBase("CNodeVideoAudioWriter") {}
  // The writer's format when it is an IFormatVA; false otherwise.
  bool GetFormat(VideoFrameFormat* out) override;
  // Hands the settled format to an IFormatVA writer; false otherwise.
  bool SetFormat(const VideoFrameFormat* format) override;

 protected:
  std::vector<std::shared_ptr<IBuf>> TakeBuffers(const std::uint64_t* frame) override;
};
