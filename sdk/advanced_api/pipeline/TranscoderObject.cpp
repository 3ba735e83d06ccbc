/*
 * Turns an API caller's requests into one export job. Prepare looks up writers and a graph in the
 * active registries, Start passes the graph to the executor, and the executor's reports come back
 * through the Notify methods into the caller's result and listener. A held graph is what marks the
 * object as prepared. A listener must be set and Prepare must have stored a graph before Start,
 * and Unprepare is refused while the job runs. Listener and result are atomic pointers, since
 * notifications can read them on another thread than the one that sets them.
 */
#include "pipeline/TranscoderObject.h"

#include <fendrel/Clip.h>
#include <fendrel/Log.h>
#include "pipeline/Format.h"
#include "pipeline/Graph.h"
#include "pipeline/TranscodeRegistry.h"

#include <exception>
#include <new>
#include <vector>

using corvel::RESULT;
namespace rc = corvel::rc;
using TS = corvel::CTranscodeResult;

namespace corvel {
ITranscoder::~ITranscoder() = default;
}  // namespace corvel

namespace {

// Calls a listener; what it throws stays out of the engine's threads.
template <class F>
void CallListener(const char* method, F&& call) {
  // A throwing listener is logged and dropped, so the Notify method that called it returns
  // normally to the executor.
  try {
    call();
  } catch (const std::exception& e) {
    CRV_LOG(1, "<%s> <Listener threw: %s>", method, e.what());
  } catch (...) {
    CRV_LOG(1, "<%s> <Listener threw>", method);
  }
}

// The writer a registry makes for a format id; null when it has none.
std::shared_ptr<IFormat> MakeWriter(const std::map<std::uint64_t, WriterFactory>& table, std::uint32_t id) {
  const auto it = table.find(id);
  // An entry may exist with an empty function; calling that would throw std::bad_function_call, so
  // it counts as no writer.
  if (it == table.end() || !it->second) return {};
  return std::shared_ptr<IFormat>(it->second());
}

// The job's audio record selects no channel pair: its audio output would
// write no file.
bool SelectsNoChannel(const corvel::TRANSCODE_PARAM& param) {
  const auto* bwf = boost::any_cast<corvel::ParamBWF>(&param.audio_param);
  // Only the low eight bits count: 0x100 selects nothing here, 0x01 selects a pair. A parameter of
  // another type yields a null pointer from any_cast and the answer false.
  return bwf != nullptr && (bwf->channel_pairs & 0xFFu) == 0;
}

// Gives null for a class without a usable factory; PrepareGraph turns that into NOT_SUPPORTED.
std::shared_ptr<IGraph> MakeGraph(GraphClass c) {
  const auto& graphs = ActiveTranscodeFactories().graphs;
  const auto it = graphs.find(c);
  if (it == graphs.end() || !it->second) return {};
  return std::shared_ptr<IGraph>(it->second());
}

}  // namespace

// The cast to the private base has to be written here, inside the class: make_shared builds the
// executor in library code, where that conversion is not accessible.
CTranscoder::CTranscoder(ExecutorHooks hooks)
    : m_executor(std::make_shared<CExecutor>(static_cast<IExecutorOwner*>(this), std::move(hooks))) {}

CTranscoder::~CTranscoder() {
  try {
    // Start needs a graph and Unprepare joins before dropping it, so without a graph there is no
    // job to stop. The writers are closed after the join, when the worker can no longer write to
    // them.
    if (m_graph) {
      m_executor->Cancel();
      m_executor->Join();
      m_graph->CloseFormats();
    }
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CTranscoder::~CTranscoder> <%s>", e.what());
  } catch (...) {
    CRV_LOG(1, "<CTranscoder::~CTranscoder> <Unknown exception>");
  }
  // The executor goes first: its worker may still use the graph.
  m_executor.reset();
  m_graph.reset();
}

RESULT CTranscoder::QueryInterface(std::int32_t, void**) { return rc::OK; }

RESULT CTranscoder::Prepare(corvel::IClip* const* clip, const corvel::TRANSCODE_PARAM* param) {
  // A graph whose SetOption failed is still held, so another Prepare gets BUSY until Unprepare has
  // been called.
  if (m_graph) return rc::BUSY;
  if (clip == nullptr || param == nullptr) return rc::INVALID_ARG;
  try {
    // The clip itself may be null here. PrepareGraph checks it only on the path that needs the
    // clip's codec.
    return PrepareGraph(*clip, *param);
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CTranscoder::Prepare> <Exception: %s>", e.what());
  } catch (...) {
    CRV_LOG(1, "<CTranscoder::Prepare> <Unknown exception>");
  }
  return rc::FAIL;
}

// Chooses the graph in one of two ways: MXF and CSV output name their graph class directly and
// create no writers here, while other formats build a key from the writers' kinds and the clip's
// codec and look the class up. Members change only once a graph exists, so an early error return
// leaves the transcoder unprepared.
RESULT CTranscoder::PrepareGraph(corvel::IClip* clip, const corvel::TRANSCODE_PARAM& param) {
  std::vector<std::shared_ptr<IFormat>> writers;
  std::shared_ptr<IGraph> graph;
  bool parallel = false;

  if (param.video_format == corvel::FORMAT_TYPE_MXF) {
    graph = MakeGraph(GraphClass::Trim);
  } else if (param.video_format == corvel::FORMAT_METADATA_CSV) {
    graph = MakeGraph(GraphClass::Meta);
  } else {
    const TranscodeFactories& factories = ActiveTranscodeFactories();
    GraphKey key;
    if (auto video = MakeWriter(factories.videoWriters, param.video_format)) {
      // The kind is read before the move, which empties the local pointer. Video goes into the
      // list ahead of audio.
      key.video = video->GetKind();
      writers.push_back(std::move(video));
    }
    // A writer of video and audio in one file writes the clip's audio itself.
    // Pictures with an audio output that selects no channel (a clip without
    // sound) go out alone, as a job without audio: the sound is not read at
    // all, so a clip that has none exports its pictures.
    const bool noAudioFiles = key.video != 0 && SelectsNoChannel(param);
    // Kind 3 is the combined writer, so no audio writer is made for it. Without a video writer
    // key.video stays 0 here, noAudioFiles is false, and the audio writer is still looked up.
    if (key.video != 3 && !noAudioFiles) {
      if (auto audio = MakeWriter(factories.audioWriters, param.audio_format)) {
        key.audio = audio->GetKind();
        writers.push_back(std::move(audio));
      }
    }
    corvel::IClipMeta* meta = nullptr;
    if (clip == nullptr || clip->GetClipMeta(&meta) != rc::OK || meta == nullptr) return rc::INVALID_CLIP;
    std::uint32_t codec = 0;
    // When the codec cannot be read, the key keeps its initial source and the class lookup decides
    // whether such a job exists.
    if (meta->GetVideoCodec(&codec) == rc::OK) key.source = SourceKindOf(codec);
    if (const auto c = GraphClassOf(key)) {
      graph = MakeGraph(*c);
      // Only graphs found through the key run in parallel; the MXF and CSV graphs leave the flag
      // false.
      parallel = graph != nullptr;
    }
  }
  if (!graph) return rc::NOT_SUPPORTED;

  // From here on the transcoder counts as prepared, also when SetOption
  // fails; the writers belong to the graph.
  m_graph = graph;
  m_parallel = parallel;
  try {
    return graph->SetOption(&param, writers);
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CTranscoder::Prepare> <SetOption: %s>", e.what());
  } catch (...) {
    CRV_LOG(1, "<CTranscoder::Prepare> <SetOption failed>");
  }
  return rc::FAIL;
}

RESULT CTranscoder::Unprepare() {
  if (!m_graph) return rc::NOT_PREPARED;
  // The graph must outlive the worker that uses it, so a running job is refused here rather than
  // cancelled.
  if (m_executor->IsRunning()) return rc::BUSY;
  try {
    m_executor->Join();
    m_graph->CloseFormats();
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CTranscoder::Unprepare> <%s>", e.what());
    // The graph is kept after a failed close, so the caller can try Unprepare again.
    return rc::FAIL;
  }
  m_graph.reset();
  return rc::OK;
}

RESULT CTranscoder::Start(const corvel::TRANSCODE_RANGE* range, const corvel::TRANSCODE_OPTION* option,
                          corvel::CTranscodeResult* result) {
  // A missing listener is reported just like a missing Prepare.
  if (!m_graph || m_listener.load() == nullptr) return rc::NOT_PREPARED;
  if (result == nullptr) return rc::INVALID_ARG;
  // One job per transcoder: a later Start changes nothing of the first
  // job, its result included.
  if (m_executor->HasJob()) return rc::OK;
  // Stored before the executor starts, so the first notification already finds it. Only the
  // pointer is kept: the caller's result has to stay alive as long as the job can report.
  m_result.store(result);
  // The executor gets a plain pointer; m_graph keeps the graph alive until the job has been
  // joined.
  m_executor->Initialize(range, option, m_graph.get(), m_parallel);
  m_executor->Start();
  return rc::OK;
}

RESULT CTranscoder::Cancel() {
  if (!m_graph) return rc::NOT_PREPARED;
  m_executor->Cancel();
  return rc::OK;
}

RESULT CTranscoder::Pause() {
  if (!m_graph) return rc::NOT_PREPARED;
  m_executor->Pause();
  return rc::OK;
}

RESULT CTranscoder::Resume() {
  if (!m_graph) return rc::NOT_PREPARED;
  m_executor->Resume();
  return rc::OK;
}

RESULT CTranscoder::IsRunning(bool* running) {
  if (running == nullptr) return rc::INVALID_ARG;
  *running = m_executor->IsRunning();
  return rc::OK;
}

RESULT CTranscoder::SetStateListener(corvel::IStateListener* listener) {
  m_listener.store(listener);
  return rc::OK;
}

RESULT CTranscoder::IsSupported(corvel::IClip* const* clip, bool* supported) {
  if (supported == nullptr || clip == nullptr || *clip == nullptr) return rc::INVALID_ARG;
  if (!m_graph) return rc::NOT_PREPARED;
  corvel::IClipMeta* meta = nullptr;
  if ((*clip)->GetClipMeta(&meta) != rc::OK || meta == nullptr) return rc::INVALID_CLIP;
  // An unreadable codec is an answer, not an error: the call returns OK with false.
  std::uint32_t codec = 0;
  *supported = meta->GetVideoCodec(&codec) == rc::OK && IsSupportedCodec(codec);
  return rc::OK;
}

// Both ends of the range count: first 10 and last 19 at 1000 bytes a frame give 10 x 1000 = 10000.
RESULT CTranscoder::GetRequiredSize(const corvel::TRANSCODE_RANGE* range, std::uint64_t* bytes) {
  if (bytes == nullptr || range == nullptr) return rc::INVALID_ARG;
  if (!m_graph) return rc::NOT_PREPARED;
  std::uint64_t perFrame = 0;
  try {
    m_graph->GetFrameSize(&perFrame);  // its code is not looked at
  } catch (...) {
    // A graph that throws leads to a size of 0 and still to OK.
    perFrame = 0;
  }
  *bytes = (range->last - range->first + 1) * perFrame;
  return rc::OK;
}

void CTranscoder::CancelByClip(corvel::IClip* clip) {
  // Clips are compared by address; a job on another clip goes on undisturbed.
  if (clip == nullptr || m_executor->GetClip() != clip) return;
  m_executor->Cancel();
  try {
    m_executor->Join();
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CTranscoder::CancelByClip> <%s>", e.what());
  }
}

// Called by the executor. The result is filled in before the listener runs, so the listener sees
// the new state, and the error left by an earlier report is cleared. Without a result or a
// listener the report is dropped.
void CTranscoder::NotifyState(const STATE& state, const std::wstring& text) {
  corvel::CTranscodeResult* result = m_result.load();
  corvel::IStateListener* listener = m_listener.load();
  if (result == nullptr || listener == nullptr) return;
  result->SetTranscodeState(state);
  result->SetErrorResult(0);
  result->SetErrorString(text.c_str());
  CallListener("CTranscoder::NotifyState", [&] { listener->NotifyStateChanged(result, 0); });
}

void CTranscoder::NotifyProgress(const float& percent) {
  corvel::CTranscodeResult* result = m_result.load();
  corvel::IStateListener* listener = m_listener.load();
  if (result == nullptr || listener == nullptr) return;
  // State and error fields keep what the last state or error report wrote.
  result->SetTranscodeProgress(percent);
  CallListener("CTranscoder::NotifyProgress", [&] { listener->NotifyProgress(result, 0); });
}

// Errors reach the listener through the same NotifyStateChanged as ordinary states; the listener
// tells them apart by the state and code in the result.
void CTranscoder::NotifyError(RESULT code, const std::wstring& text) {
  corvel::CTranscodeResult* result = m_result.load();
  corvel::IStateListener* listener = m_listener.load();
  if (result == nullptr || listener == nullptr) return;
  result->SetTranscodeState(TS::TRANSCODE_STATE_ERROR);
  result->SetErrorResult(code);
  result->SetErrorString(text.c_str());
  CallListener("CTranscoder::NotifyError", [&] { listener->NotifyStateChanged(result, 0); });
}

RESULT CreateTranscoder(corvel::ILocalHost*, corvel::ITranscoder** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = nullptr;
  try {
    // Released through ILocalHost::DeleteTranscoder.
    *out = std::make_unique<CTranscoder>().release();
  } catch (const std::bad_alloc&) {
    CRV_LOG(0, "<CreateTranscoder> <Memory allocation error>");
    return rc::OUT_OF_MEMORY;
  } catch (const std::exception& e) {
    CRV_LOG(0, "<CreateTranscoder> <%s>", e.what());
    return rc::FAIL;
  }
  return rc::OK;
}
