/*
 * Assembles the transcode graphs from source nodes, converters and writer nodes. SetOption, one
 * version per writer kind, keeps the writers alive, opens them and hands them to the writer nodes;
 * it comes before Create, whose Build initialises those nodes and settles the video format with
 * them. The Create methods differ in their nodes and links, and Build does the common work.
 * Prepare lends the video converter a buffer pool, Unprepare takes it back, and CloseFormats lets
 * go of the writers. Audio-only graphs have no video converter, so both pool steps do nothing
 * there.
 */
#include "pipeline/GraphFamily.h"

#include <fendrel/Log.h>

using corvel::RESULT;
namespace rc = corvel::rc;

// ---------------------------------------------------------------- shared

RESULT CGraphTranscodeFamily::Build(std::initializer_list<INode*> nodes, std::initializer_list<Link> edges,
                                    INode* reader, INode* converter, INode* writer, const char* linkText) {
  for (INode* node : nodes) AddNode(node);
  // Null in audio-only graphs; Prepare and Unprepare go by this pointer.
  m_videoConverter = converter;
  // Runs before any link is made, so a node's Initialize cannot count on its edges being there.
  const RESULT r = InitNodes();
  if (r != rc::OK) return r;
  // The order of the links fixes the slots: the first link that names a node as source becomes its
  // output 0, the next its output 1, and inputs are counted the same way.
  for (const Link& e : edges) Connect(e.first, e.second);
  // Audio-only graphs end here, which is why they can pass null for the reader, the writer and the
  // text.
  if (converter == nullptr) return rc::OK;
  // Starts at the writer, so the converter has negotiated its output before the next link asks
  // what it wants from the reader. Both links are tried even if the first fails.
  const bool writerLink = LinkFormat(converter, writer);
  const bool readerLink = LinkFormat(reader, converter);
  if (!writerLink || !readerLink) {
    CRV_LOG(1, "%s", linkText);
    return rc::FAIL;
  }
  return rc::OK;
}

RESULT CGraphTranscodeFamily::Prepare() {
  if (m_videoConverter == nullptr) return rc::OK;
  // The pool gets the parallel count, 3 unless SetParallelCount changed it. m_pools owns the pool
  // and the converter only gets a plain pointer, so each Prepare needs its Unprepare before the
  // next.
  m_pools.push_back(std::make_shared<CBufVideoPool>(static_cast<std::uint32_t>(CGraphBase::GetParallelCount())));
  m_videoConverter->SetBufferPool(m_pools.front().get());
  return rc::OK;
}

RESULT CGraphTranscodeFamily::Unprepare() {
  if (m_videoConverter == nullptr) return rc::OK;
  // The order matters: buffers left in the edges go back while their pool is still there, then the
  // converter loses its pointer, and only then is the pool dropped. No frame may be in progress.
  ClearEdgeBuffers();
  m_videoConverter->SetBufferPool(nullptr);
  m_pools.clear();
  return rc::OK;
}

RESULT CGraphTranscodeFamily::SetParam(const corvel::TRANSCODE_RANGE* range, const corvel::TRANSCODE_OPTION* option) {
  // Plain pointers for the length of the call; m_writers stays the owner. The list is filled by
  // SetOption and is empty again after CloseFormats.
  std::vector<IFormat*> writers;
  for (const auto& w : m_writers) writers.push_back(w.get());
  return SetParamWithWriters(range, option, writers);
}

RESULT CGraphTranscodeFamily::GetFrameSize(std::uint64_t* bytes) {
  if (bytes == nullptr) return rc::FAIL;
  std::uint64_t total = 0;
  for (const auto& w : m_writers) {
    std::uint64_t size = 0;
    // A writer that fails to answer counts as 0, whatever it left in `size`: 8000000 bytes from
    // the video writer and a failure from the audio writer give 8000000.
    if (w && w->GetFrameSize(&size) != rc::OK) size = 0;
    total += size;
  }
  m_frameSize = total;
  *bytes = total;
  return rc::OK;
}

void CGraphTranscodeFamily::GetWriterFailureCause(std::vector<std::wstring>* causes) {
  for (const auto& w : m_writers)
    if (w) w->GetFailureCause(causes);
}

RESULT CGraphTranscodeFamily::CloseFormats() {
  // A failed Close does not keep the next writer from being closed.
  for (const auto& w : m_writers)
    if (w) w->Close();
  // The writer nodes hold plain pointers to these writers, so no frame may be processed after
  // this. Failure causes have to be collected earlier too, as GetWriterFailureCause walks this
  // list.
  m_writers.clear();
  return rc::OK;
}

// ---------------------------------------------------------------- writer kinds

RESULT CGraphTranscode_A::SetOption(const corvel::TRANSCODE_PARAM* param,
                                    const std::vector<std::shared_ptr<IFormat>>& writers) {
  const RESULT r = CGraphTranscode::SetOption(param, writers);
  if (r != rc::OK) return r;
  // Refused before anything is stored or opened. Writers after the first are ignored.
  if (writers.empty() || !writers[0]) return rc::NOT_SUPPORTED;
  // Stored before the node gets its plain pointer, so that the graph's share keeps the writer
  // alive for it.
  m_writers = {writers[0]};
  OpenAudioWriter(writers[0].get(), *param, nullptr);
  m_audioWriter.SetWriter(writers[0].get());
  return rc::OK;
}

RESULT CGraphTranscode_V::SetOption(const corvel::TRANSCODE_PARAM* param,
                                    const std::vector<std::shared_ptr<IFormat>>& writers) {
  const RESULT r = CGraphTranscode::SetOption(param, writers);
  if (r != rc::OK) return r;
  if (writers.empty() || !writers[0]) return rc::NOT_SUPPORTED;
  m_writers = {writers[0]};
  OpenVideoWriter(writers[0].get(), *param);
  m_videoWriter.SetWriter(writers[0].get());
  return rc::OK;
}

RESULT CGraphTranscode_V_A::SetOption(const corvel::TRANSCODE_PARAM* param,
                                      const std::vector<std::shared_ptr<IFormat>>& writers) {
  const RESULT r = CGraphTranscode::SetOption(param, writers);
  if (r != rc::OK) return r;
  // Position decides the role: writer 0 takes the video and writer 1 the audio, so both must be
  // present and in this order.
  if (writers.size() < 2 || !writers[0] || !writers[1]) return rc::NOT_SUPPORTED;
  m_writers = {writers[0], writers[1]};
  OpenVideoWriter(writers[0].get(), *param);
  // The video writer, opened just before, is passed along here; the audio-only graph passes null
  // instead.
  OpenAudioWriter(writers[1].get(), *param, writers[0].get());
  m_videoWriter.SetWriter(writers[0].get());
  m_audioWriter.SetWriter(writers[1].get());
  return rc::OK;
}

RESULT CGraphTranscode_Va::SetOption(const corvel::TRANSCODE_PARAM* param,
                                     const std::vector<std::shared_ptr<IFormat>>& writers) {
  const RESULT r = CGraphTranscode::SetOption(param, writers);
  if (r != rc::OK) return r;
  if (writers.empty() || !writers[0]) return rc::NOT_SUPPORTED;
  m_writers = {writers[0]};
  OpenVideoWriter(writers[0].get(), *param);
  m_writer.SetWriter(writers[0].get());
  // Two more than the writer takes at once: a writer that answers 1 gives 3, one that answers 4
  // gives 6. Prepare sizes the pool by this count, so it has to be set before then.
  SetParallelCount(static_cast<int>(writers[0]->GetParallelCount()) + 2);
  return rc::OK;
}

// ---------------------------------------------------------------- camera RAW

RESULT CGraphTranscode_Raw_A::Create() {
  // Output 0 of the reader (video) stays empty.
  return Build({&m_reader, &m_audioConvert, &m_audioWriter},
               {{&m_reader, nullptr}, {&m_reader, &m_audioConvert}, {&m_audioConvert, &m_audioWriter}}, nullptr,
               nullptr, nullptr, nullptr);
}

// Nodes are listed from source to writer because Process runs them in this order; a consumer
// listed before its producer would look for a buffer not yet put.
RESULT CGraphTranscode_Raw_V::Create() {
  return Build({&m_reader, &m_converter, &m_videoWriter}, {{&m_reader, &m_converter}, {&m_converter, &m_videoWriter}},
               &m_reader, &m_converter, &m_videoWriter, "<CGrpahTranscode_V::Create> <Failed to set video format>");
}

// The reader feeds both branches, with video at output 0 and audio at output 1. Swapping the two
// reader links would send audio to the video converter.
RESULT CGraphTranscode_Raw_V_A::Create() {
  return Build({&m_reader, &m_converter, &m_videoWriter, &m_audioConvert, &m_audioWriter},
               {{&m_reader, &m_converter},
                {&m_converter, &m_videoWriter},
                {&m_reader, &m_audioConvert},
                {&m_audioConvert, &m_audioWriter}},
               &m_reader, &m_converter, &m_videoWriter, "<CGrpahTranscode_V_A::Create> <Failed to set video format>");
}

// The writer gets converted video at input 0 and the reader's audio at input 1, with no audio
// conversion node between.
RESULT CGraphTranscode_Raw_Va::Create() {
  return Build({&m_reader, &m_converter, &m_writer},
               {{&m_reader, &m_converter}, {&m_converter, &m_writer}, {&m_reader, &m_writer}}, &m_reader, &m_converter,
               &m_writer, "<CGrpahTranscodeCodec_V::Create> <Failed to set video format>");
}

// ---------------------------------------------------------------- codec MXF

RESULT CGraphTranscode_Codec_A::Create() {
  // Audio is the reader's output 0 here, so no empty slot is needed as in the camera RAW graph.
  return Build({&m_reader, &m_audioConvert, &m_audioWriter}, {{&m_reader, &m_audioConvert}, {&m_audioConvert, &m_audioWriter}},
               nullptr, nullptr, nullptr, nullptr);
}

RESULT CGraphTranscode_Codec_V::Create() {
  return Build({&m_reader, &m_converter, &m_videoWriter}, {{&m_reader, &m_converter}, {&m_converter, &m_videoWriter}},
               &m_reader, &m_converter, &m_videoWriter, "<CGrpahTranscodeCodec_V::Create> <Failed to set video format>");
}

// Audio has a reader node of its own, so the two branches share no edge and m_reader has only its
// video output.
RESULT CGraphTranscode_Codec_V_A::Create() {
  return Build({&m_reader, &m_converter, &m_videoWriter, &m_audioReader, &m_audioConvert, &m_audioWriter},
               {{&m_reader, &m_converter},
                {&m_converter, &m_videoWriter},
                {&m_audioReader, &m_audioConvert},
                {&m_audioConvert, &m_audioWriter}},
               &m_reader, &m_converter, &m_videoWriter, "<CGrpahTranscode_V_A::Create> <Failed to set video format>");
}

// The audio reader may come after the converter but must precede the writer, which takes from
// both.
RESULT CGraphTranscode_Codec_Va::Create() {
  return Build({&m_reader, &m_converter, &m_audioReader, &m_writer},
               {{&m_reader, &m_converter}, {&m_converter, &m_writer}, {&m_audioReader, &m_writer}}, &m_reader,
               &m_converter, &m_writer, "<CGrpahTranscodeCodec_V::Create> <Failed to set video format>");
}

// ---------------------------------------------------------------- file-I/O clips

RESULT CGraphTranscode_FileIO_A::Create() {
  return Build({&m_reader, &m_audioConvert, &m_audioWriter}, {{&m_reader, &m_audioConvert}, {&m_audioConvert, &m_audioWriter}},
               nullptr, nullptr, nullptr, nullptr);
}

RESULT CGraphTranscode_FileIO_V_A::Create() {
  return Build({&m_reader, &m_converter, &m_videoWriter, &m_audioReader, &m_audioConvert, &m_audioWriter},
               {{&m_reader, &m_converter},
                {&m_converter, &m_videoWriter},
                {&m_audioReader, &m_audioConvert},
                {&m_audioConvert, &m_audioWriter}},
               &m_reader, &m_converter, &m_videoWriter, "<CGrpahTranscode_V_A::Create> <Failed to set video format>");
}

// The link from the converter precedes the one from the audio reader, which keeps video at the
// writer's input 0 and audio at input 1.
RESULT CGraphTranscode_FileIO_Va::Create() {
  return Build({&m_reader, &m_converter, &m_audioReader, &m_writer},
               {{&m_reader, &m_converter}, {&m_converter, &m_writer}, {&m_audioReader, &m_writer}}, &m_reader,
               &m_converter, &m_writer, "<CGrpahTranscode_FileIO_Va::Create> <Failed to set video format>");
}

// ---------------------------------------------------------------- image sequences

RESULT CGraphTranscode_Seq_A::Create() {
  return Build({&m_reader, &m_audioConvert, &m_audioWriter}, {{&m_reader, &m_audioConvert}, {&m_audioConvert, &m_audioWriter}},
               nullptr, nullptr, nullptr, nullptr);
}

RESULT CGraphTranscode_Seq_V::Create() {
  // Has to precede Build, which already initialises the converter and negotiates its formats.
  m_converter.ReadCodeBitsFrom(&m_reader);
  return Build({&m_reader, &m_converter, &m_videoWriter}, {{&m_reader, &m_converter}, {&m_converter, &m_videoWriter}},
               &m_reader, &m_converter, &m_videoWriter, "<CGraphTranscode_Seq_V::Create> <Failed to set video format>");
}

RESULT CGraphTranscode_Seq_V_A::Create() {
  m_converter.ReadCodeBitsFrom(&m_reader);
  return Build({&m_reader, &m_converter, &m_videoWriter, &m_audioReader, &m_audioConvert, &m_audioWriter},
               {{&m_reader, &m_converter},
                {&m_converter, &m_videoWriter},
                {&m_audioReader, &m_audioConvert},
                {&m_audioConvert, &m_audioWriter}},
               &m_reader, &m_converter, &m_videoWriter, "<CGrpahTranscode_V_A::Create> <Failed to set video format>");
}

RESULT CGraphTranscode_Seq_Va::Create() {
  // Set ahead of Build here as well, for the same reason as in the video-only sequence graph.
  m_converter.ReadCodeBitsFrom(&m_reader);
  return Build({&m_reader, &m_converter, &m_audioReader, &m_writer},
               {{&m_reader, &m_converter}, {&m_converter, &m_writer}, {&m_audioReader, &m_writer}}, &m_reader,
               &m_converter, &m_writer, "<CGraphTranscode_Seq_Va::Create> <Failed to set video format>");
}
