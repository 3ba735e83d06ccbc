/*
 * Writes finished frames in order at the end of a transcode graph. Process waits for the frame's
 * turn in the gate, lets the derived node take its buffers from the input edges, passes them to
 * the writer as plain pointers and then opens the gate for the next frame. The derived classes
 * differ in which edges they read and which writer interface they use for formats. The gate is the
 * state that concurrent Process calls share.
 */
#include "pipeline/WriterNodes.h"

#include <fendrel/Log.h>

using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

// The frame's buffer from an input edge when it is of kind K.
template <class K>
std::shared_ptr<IBuf> TakeOfKind(IEdge* edge, const std::uint64_t* frame) {
  if (edge == nullptr) return {};
  // The edge has given the buffer up by the time its kind is checked, so a mistyped one is let go
  // here and not put back.
  std::shared_ptr<IBuf> buffer = edge->Take(frame);
  if (!buffer || dynamic_cast<K*>(buffer.get()) == nullptr) return {};
  return buffer;
}

}  // namespace

RESULT CNodeWriterBase::Finalize() {
  // Frames still waiting for their turn are woken and return 1 instead of waiting for good.
  m_gate.SetCancel();
  return rc::OK;
}

void CNodeWriterBase::Cancel() { m_gate.SetCancel(); }

RESULT CNodeWriterBase::Process(const std::uint64_t* frame) {
  // True means the gate was cancelled, not that the turn has come. The 1 returned is distinct from
  // both OK and FAIL.
  if (m_gate.WaitTurn(frame)) {
    CRV_LOG(3, "<%s::Process> <canceled = %d>", m_name, static_cast<int>(*frame));
    return 1;
  }
  const std::vector<std::shared_ptr<IBuf>> buffers = TakeBuffers(frame);
  if (buffers.empty()) {
    CRV_LOG(1, "<%s::Process> <Invalid buffer>", m_name);
    return rc::FAIL;
  }
  // The writer sees raw pointers only; the shared list above keeps the buffers alive until its
  // Process returns.
  std::vector<IBuf*> plain;
  plain.reserve(buffers.size());
  for (const auto& b : buffers) plain.push_back(b.get());
  if (m_writer == nullptr || m_writer->Process(*frame, plain) != rc::OK) {
    CRV_LOG(1, "<%s::Process> <Failed to write file>", m_name);
    return rc::FAIL;
  }
  // Reached only after a successful write, so no later frame can be written past a gap.
  m_gate.Advance();
  return rc::OK;  // the buffers go back to their pools here
}

void CNodeWriterBase::GetUnfinishedOutput(std::vector<std::wstring>* paths) {
  if (m_writer != nullptr && paths != nullptr) m_writer->GetUnfinishedOutput(paths);
}

bool CNodeVideoWriter::GetFormat(VideoFrameFormat* out) {
  auto* writer = dynamic_cast<IFormatV*>(GetWriter());
  if (writer == nullptr) return false;
  writer->GetVideoFormat(out);
  return true;
}

bool CNodeVideoWriter::SetFormat(const VideoFrameFormat*) { return true; }

std::vector<std::shared_ptr<IBuf>> CNodeVideoWriter::TakeBuffers(const std::uint64_t* frame) {
  auto video = TakeOfKind<IBufVideo>(Input(0), frame);
  if (!video) return {};
  return {std::move(video)};
}

std::vector<std::shared_ptr<IBuf>> CNodeAudioWriter::TakeBuffers(const std::uint64_t* frame) {
  auto audio = TakeOfKind<IBufAudio>(Input(0), frame);
  if (!audio) return {};
  return {std::move(audio)};
}

bool CNodeVideoAudioWriter::GetFormat(VideoFrameFormat* out) {
  auto* writer = dynamic_cast<IFormatVA*>(GetWriter());
  if (writer == nullptr) return false;
  writer->GetVideoFormat(out);
  return true;
}

bool CNodeVideoAudioWriter::SetFormat(const VideoFrameFormat* format) {
  auto* writer = dynamic_cast<IFormatVA*>(GetWriter());
  if (writer == nullptr) return false;
  writer->SetVideoFormat(format);
  return true;
}

std::vector<std::shared_ptr<IBuf>> CNodeVideoAudioWriter::TakeBuffers(const std::uint64_t* frame) {
  // Both edges give up the frame's entries, whichever is missing.
  auto video = TakeOfKind<IBufVideo>(Input(0), frame);
  auto audio = TakeOfKind<IBufAudio>(Input(1), frame);
  if (!video || !audio) return {};
  // Video comes first and audio second, the order in which the writer receives them.
  return {std::move(video), std::move(audio)};
}
