// The processing graph core: an ordered list of nodes joined by edges. The
// executor asks the graph to process frame after frame (with the parallel
// scheduler several frames at once, on different threads); the graph asks
// each node in list order to process that frame; nodes hand frame buffers to
// their successors through edges keyed by frame number.
//
// IGraph is what the transcoder and the executor call, IGraphProperty what
// nodes and writers read (range, clip, option, the job's settings). CGraphBase
// implements both; the concrete graphs build their node list in Create.
//
// Concurrency: Process runs on the frame threads; Cancel may come from any
// thread while frames are in flight. Edges lock themselves; writers that must
// see frames in order wait in a FrameOrderGate. The node list is guarded so
// that a late Cancel never walks a list that Finalize is emptying.
#pragma once

#include <fendrel/ResultCodes.h>
#include <fendrel/TranscodeParam.h>
#include <fendrel/Transcoder.h>
#include "pipeline/Buffers.h"
#include "pipeline/Format.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace corvel {
class IClip;
}

class IGraphProperty {
 public:
  virtual ~IGraphProperty() = default;
  virtual std::uint32_t GetStartFrame() = 0;
  virtual std::uint32_t GetFrameCount() = 0;
  virtual corvel::IClip* GetClip() = 0;
  // The graph's copy of the job's colour settings; null in the base.
  virtual const ColorParam* GetTranscodeParam() = 0;
  virtual const corvel::DebayerSetting* GetDebayerSetting() = 0;
  virtual int GetParallelCount() = 0;
  // A copy of the output option given with the range.
  virtual void GetWord(corvel::TRANSCODE_OPTION* out) = 0;
  // The graph's framing settings, which a node may change; null in the base.
  virtual corvel::FramingSetting* GetFramingSetting() = 0;
};

class IGraph {
 public:
  virtual ~IGraph() = default;
  // 0 done, 1 cancelled, another code when a node failed.
  virtual corvel::RESULT Process(const std::uint64_t* frame) = 0;
  virtual void Cancel() = 0;
  virtual corvel::RESULT Prepare() = 0;
  virtual corvel::RESULT Unprepare() = 0;
  // Takes over the job and the writers (which the graph then keeps alive).
  virtual corvel::RESULT SetOption(const corvel::TRANSCODE_PARAM* param,
                                   const std::vector<std::shared_ptr<IFormat>>& writers) = 0;
  virtual corvel::RESULT CloseFormats() = 0;
  virtual corvel::RESULT Create() = 0;
  virtual corvel::RESULT Finalize() = 0;
  virtual corvel::RESULT SetParam(const corvel::TRANSCODE_RANGE* range, const corvel::TRANSCODE_OPTION* option) = 0;
  virtual corvel::RESULT GetFrameSize(std::uint64_t* bytes) = 0;
  virtual corvel::RESULT ExportCDL() = 0;
  virtual void SetParallelCount(int count) = 0;
  virtual int GetParallelCount() = 0;

  // Appends the output files the job has begun and not completed (from the
  // writers and the trim node); asked by the executor before it finalises
  // the graph of a job that ends cancelled or failed.
  virtual void GetUnfinishedOutput(std::vector<std::wstring>* paths) = 0;
  // Appends what made the job fail, in words a user can act on (the graph's
  // own, its nodes' and its writers'); asked with the unfinished output and
  // after a failed SetParam.
  virtual void GetFailureCause(std::vector<std::wstring>* causes) { (void)causes; }
  // Appends what its reader nodes say of a source they could not read; asked
  // for a job that failed reading its clip.
  virtual void GetReadFailureCause(std::vector<std::wstring>* causes) { (void)causes; }
};

class IEdge {
 public:
  virtual ~IEdge() = default;
  virtual void Put(const std::uint64_t* frame, std::shared_ptr<IBuf> buffer) = 0;
  virtual std::shared_ptr<IBuf> Take(const std::uint64_t* frame) = 0;
  virtual void Clear() = 0;
};

class INode {
 public:
  virtual ~INode() = default;
  virtual corvel::RESULT Initialize(IGraphProperty* property) = 0;
  virtual corvel::RESULT Finalize() = 0;
  // 0 done, 1 cancelled, another code on failure.
  virtual corvel::RESULT Process(const std::uint64_t* frame) = 0;
  virtual void Cancel() = 0;
  // direction 0: next input, 1: next output; the edge may be null (an empty
  // slot). Returns the edge.
  virtual IEdge* AddEdge(IEdge* edge, int direction) = 0;
  virtual void ClearEdges() = 0;
  virtual bool GetFormat(VideoFrameFormat* out) = 0;
  virtual bool NegotiateFormat(VideoFrameFormat* format) = 0;
  virtual bool SetFormat(const VideoFrameFormat* format) = 0;
  // A plain pointer: the graph keeps the pool alive while the node has it.
  virtual void SetBufferPool(IBufPool* pool) = 0;

  // Output files this node has begun and not completed (writer nodes answer
  // for their writer).
  virtual void GetUnfinishedOutput(std::vector<std::wstring>* paths) = 0;
  // What made this node fail (writer nodes answer for their writer).
  virtual void GetFailureCause(std::vector<std::wstring>* causes) { (void)causes; }
  // The source file this node could not read and why (reader nodes).
  virtual void GetReadFailureCause(std::vector<std::wstring>* causes) { (void)causes; }
};

// Frame number to buffer, for the frames between two nodes.
class CEdge : public IEdge {
 public:
  // Keeps an entry already there (the new buffer is dropped).
  void Put(const std::uint64_t* frame, std::shared_ptr<IBuf> buffer) override;
  // Removes and returns the frame's buffer; empty when there is none.
  std::shared_ptr<IBuf> Take(const std::uint64_t* frame) override;
  void Clear() override;

 private:
  std::mutex m_mutex;
  std::map<std::uint64_t, std::shared_ptr<IBuf>> m_buffers;
};

class CNodeBase : public INode {
 public:
  corvel::RESULT Initialize(IGraphProperty* property) override;
  corvel::RESULT Finalize() override;
  corvel::RESULT Process(const std::uint64_t* frame) override;
  void Cancel() override;
  IEdge* AddEdge(IEdge* edge, int direction) override;
  void ClearEdges() override;
  bool GetFormat(VideoFrameFormat* out) override;
  bool NegotiateFormat(VideoFrameFormat* format) override;
  bool SetFormat(const VideoFrameFormat* format) override;
  void SetBufferPool(IBufPool* pool) override;
  void GetUnfinishedOutput(std::vector<std::wstring>* paths) override;

 protected:
  // The edge at a position; null for a missing or empty slot.
  IEdge* Input(std::size_t index) const { return index < m_inputs.size() ? m_inputs[index] : nullptr; }
  IEdge* Output(std::size_t index) const { return index < m_outputs.size() ? m_outputs[index] : nullptr; }
  std::size_t InputCount() const { return m_inputs.size(); }
  std::size_t OutputCount() const { return m_outputs.size(); }

 private:
  std::vector<IEdge*> m_inputs;
  std::vector<IEdge*> m_outputs;
};

// Lets frames through strictly in frame order: WaitTurn returns once
// exactly `frame` frames have passed, or at once when cancelled. Advance
// wakes only the frame whose turn it is.
class FrameOrderGate {
 public:
  // The cancel flag.
  bool WaitTurn(const std::uint64_t* frame);
  void Advance();
  void SetCancel();
  std::uint64_t Passed();

 private:
  struct Waiter {
    std::uint64_t frame;
    std::condition_variable* turn;
  };
  std::mutex m_mutex;
  std::uint64_t m_passed = 0;
  bool m_cancel = false;
  std::vector<Waiter> m_waiters;  // at most one per frame thread
};

class CGraphBase : public IGraph, public IGraphProperty {
 public:
  CGraphBase();
  ~CGraphBase() override;
  CGraphBase(const CGraphBase&) = delete;
  CGraphBase& operator=(const CGraphBase&) = delete;

  // IGraph
  corvel::RESULT Process(const std::uint64_t* frame) override;
  void Cancel() override;
  corvel::RESULT Prepare() override;
  corvel::RESULT Unprepare() override;
  corvel::RESULT SetOption(const corvel::TRANSCODE_PARAM* param,
                           const std::vector<std::shared_ptr<IFormat>>& writers) override;
  corvel::RESULT CloseFormats() override;
  corvel::RESULT Create() override;
  corvel::RESULT Finalize() override;
  corvel::RESULT SetParam(const corvel::TRANSCODE_RANGE* range, const corvel::TRANSCODE_OPTION* option) override;
  corvel::RESULT GetFrameSize(std::uint64_t* bytes) override;
  corvel::RESULT ExportCDL() override;
  void SetParallelCount(int count) override;
  int GetParallelCount() override;
  void GetUnfinishedOutput(std::vector<std::wstring>* paths) override;
  // The graph's own cause, its nodes' and its writers'; when none of them
  // knows one, what keeps the output folder from being written, if anything.
  void GetFailureCause(std::vector<std::wstring>* causes) override;
  void GetReadFailureCause(std::vector<std::wstring>* causes) override;

  // IGraphProperty
  std::uint32_t GetStartFrame() override;
  std::uint32_t GetFrameCount() override;
  corvel::IClip* GetClip() override;
  const ColorParam* GetTranscodeParam() override;
  const corvel::DebayerSetting* GetDebayerSetting() override;
  void GetWord(corvel::TRANSCODE_OPTION* out) override;
  corvel::FramingSetting* GetFramingSetting() override;

  // Splits the job's output path, made complete, into output folder and
  // output file name. 0; 0x80000001 when the path cannot be made complete.
  corvel::RESULT SetDirectory(const std::wstring& outputPath);
  // Makes a new sub folder of the output folder named after the clip and
  // makes it the output folder. 0; 0x80000001 when it cannot be created.
  corvel::RESULT CreateDirectory();

  const std::wstring& OutputFolder() const { return m_outputFolder; }
  const std::wstring& OutputFileName() const { return m_outputFileName; }
  bool IsCancelled() const { return m_cancel.load(); }
  // What Create built: the nodes in processing order and the connections in
  // the order made (a null end for an empty slot). Emptied by Finalize.
  std::vector<INode*> Nodes();
  std::vector<std::pair<INode*, INode*>> Connections();

 protected:
  // ---- helpers of the concrete graphs' Create
  // Appends a node to the processing order (the graph does not own it).
  void AddNode(INode* node);
  // A new edge from `from`'s next output to `to`'s next input; with only one
  // of them, an empty slot at that node.
  void Connect(INode* from, INode* to);
  // Initialize on each node in order; the first failure is returned.
  corvel::RESULT InitNodes();
  // Negotiates the video format from `to` back to `from`.
  bool LinkFormat(INode* from, INode* to);
  // Drops the buffers still held by the edges.
  void ClearEdgeBuffers();
  corvel::TRANSCODE_OPTION Option() const { return m_option; }
  // Records what made the output folder policy fail (the first cause stays).
  void SetFailureCause(const std::wstring& text) { m_failureCause.Set(text); }
  // The writers' causes (graphs that own writers answer for them).
  virtual void GetWriterFailureCause(std::vector<std::wstring>* causes) { (void)causes; }

 private:
  FailureCause m_failureCause;
  corvel::IClip* m_clip = nullptr;
  std::uint32_t m_startFrame = 0;
  std::uint32_t m_frameCount = 0;
  corvel::TRANSCODE_OPTION m_option;
  std::atomic<bool> m_cancel{false};
  std::wstring m_outputFolder;
  std::wstring m_outputFileName;
  std::shared_mutex m_nodesMutex;  // shared: Process, Cancel; exclusive: changes
  std::vector<INode*> m_nodes;
  std::vector<std::shared_ptr<CEdge>> m_edges;
  std::vector<std::pair<INode*, INode*>> m_connections;
  int m_parallelCount = 3;
};
