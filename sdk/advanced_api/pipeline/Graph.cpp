/*
 * Runs a job's frames through a list of nodes and carries buffers between them. Process walks the
 * list for one frame under a shared lock, and buffers wait in a CEdge under their frame number, so
 * several frames can be under way at once. Nodes hold plain pointers to edges the graph owns, so
 * Finalize takes the exclusive lock and detaches the nodes before it drops the edges. SetParam
 * stores the clip and range that nodes can read back in InitNodes; SetDirectory has to set the
 * output folder before CreateDirectory adds the clip's sub folder.
 */
#include "pipeline/Graph.h"

#include <fendrel/Clip.h>
#include <fendrel/Log.h>
#include "base/PathUtils.h"
#include "platform/os/Text.h"

#include <boost/format.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;
using corvel::RESULT;
namespace rc = corvel::rc;

// ---------------------------------------------------------------- CEdge

void CEdge::Put(const std::uint64_t* frame, std::shared_ptr<IBuf> buffer) {
  if (frame == nullptr) return;
  std::lock_guard lock(m_mutex);
  // When the frame already has an entry, try_emplace leaves `buffer` unmoved, so the refused
  // buffer is released with the parameter, after the lock.
  m_buffers.try_emplace(*frame, std::move(buffer));
}

std::shared_ptr<IBuf> CEdge::Take(const std::uint64_t* frame) {
  if (frame == nullptr) return {};
  std::lock_guard lock(m_mutex);
  const auto it = m_buffers.find(*frame);
  if (it == m_buffers.end()) return {};
  // The entry leaves the map together with the buffer, so a second Take for the same frame comes
  // back empty.
  std::shared_ptr<IBuf> buffer = std::move(it->second);
  m_buffers.erase(it);
  return buffer;
}

void CEdge::Clear() {
  std::map<std::uint64_t, std::shared_ptr<IBuf>> dropped;
  {
    std::lock_guard lock(m_mutex);
    dropped.swap(m_buffers);
  }
  // Released without the edge's lock: a pool buffer goes back to its pool.
}

// ---------------------------------------------------------------- CNodeBase

RESULT CNodeBase::Initialize(IGraphProperty*) { return rc::OK; }
RESULT CNodeBase::Finalize() { return rc::OK; }
RESULT CNodeBase::Process(const std::uint64_t*) { return rc::OK; }
void CNodeBase::Cancel() {}

// Positions follow the order of the calls, and a null edge is stored too, so that later edges keep
// their index. With any other direction nothing is stored, though the edge is still returned.
IEdge* CNodeBase::AddEdge(IEdge* edge, int direction) {
  if (direction == 0) {
    m_inputs.push_back(edge);
  } else if (direction == 1) {
    m_outputs.push_back(edge);
  }
  return edge;
}

void CNodeBase::ClearEdges() {
  m_inputs.clear();
  m_outputs.clear();
}

// The three format defaults agree without touching the format, so a node that has no say in it
// does not make LinkFormat fail.
bool CNodeBase::GetFormat(VideoFrameFormat*) { return true; }
bool CNodeBase::NegotiateFormat(VideoFrameFormat*) { return true; }
bool CNodeBase::SetFormat(const VideoFrameFormat*) { return true; }
void CNodeBase::SetBufferPool(IBufPool*) {}
void CNodeBase::GetUnfinishedOutput(std::vector<std::wstring>*) {}

// ---------------------------------------------------------------- FrameOrderGate

bool FrameOrderGate::WaitTurn(const std::uint64_t* frame) {
  std::unique_lock lock(m_mutex);
  // Frame numbers have to count from 0 without gaps: frame 2 gets through after two Advance calls.
  // The test is for equality, so a number already passed would wait until SetCancel.
  if (m_cancel || m_passed == *frame) return m_cancel;
  // Each waiter brings its own condition on its stack, which lets Advance wake a single thread.
  // The entry must be out of m_waiters before this returns, or the list would point at a dead
  // object.
  std::condition_variable turn;
  m_waiters.push_back({*frame, &turn});
  turn.wait(lock, [&] { return m_cancel || m_passed == *frame; });
  m_waiters.erase(std::find_if(m_waiters.begin(), m_waiters.end(), [&](const Waiter& w) { return w.turn == &turn; }));
  return m_cancel;
}

// Call it once for each frame let through; a frame that leaves without it holds back the later
// ones until SetCancel.
void FrameOrderGate::Advance() {
  std::lock_guard lock(m_mutex);
  ++m_passed;
  // Woken under the lock: the waiter leaves (and its condition goes) only
  // after this returns.
  for (const Waiter& w : m_waiters)
    if (w.frame == m_passed) w.turn->notify_one();
}

void FrameOrderGate::SetCancel() {
  std::lock_guard lock(m_mutex);
  // Nothing resets the flag, so later WaitTurn calls return true at once.
  m_cancel = true;
  for (const Waiter& w : m_waiters) w.turn->notify_one();
}

std::uint64_t FrameOrderGate::Passed() {
  std::lock_guard lock(m_mutex);
  return m_passed;
}

// ---------------------------------------------------------------- CGraphBase

CGraphBase::CGraphBase() = default;
CGraphBase::~CGraphBase() = default;

RESULT CGraphBase::Process(const std::uint64_t* frame) {
  // Held for the whole frame: other frames and Cancel can share it, while Finalize has to wait
  // until the frame is out.
  std::shared_lock lock(m_nodesMutex);
  for (INode* node : m_nodes) {
    if (m_cancel.load()) return 1;
    const RESULT r = node->Process(frame);
    // A node's failure or cancel code ends this frame here; the nodes after it do not see the
    // frame.
    if (r != rc::OK) return r;
  }
  return rc::OK;
}

void CGraphBase::Cancel() {
  // Set before the nodes are told, so frame threads already stop at their next node. It is not set
  // back, so a cancelled graph stays cancelled.
  m_cancel.store(true);
  std::shared_lock lock(m_nodesMutex);
  for (INode* node : m_nodes) node->Cancel();
}

RESULT CGraphBase::Prepare() { return rc::OK; }
RESULT CGraphBase::Unprepare() { return rc::OK; }

RESULT CGraphBase::SetOption(const corvel::TRANSCODE_PARAM*, const std::vector<std::shared_ptr<IFormat>>&) {
  return rc::OK;
}

RESULT CGraphBase::CloseFormats() { return rc::OK; }
RESULT CGraphBase::Create() { return rc::OK; }

RESULT CGraphBase::Finalize() {
  std::unique_lock lock(m_nodesMutex);
  for (INode* node : m_nodes) {
    if (node->Finalize() != rc::OK) break;  // the rest are not finalised
  }
  // Also reaches nodes skipped by the break above. It must come before m_edges is cleared, since
  // that destroys the edges the nodes point to.
  for (INode* node : m_nodes) node->ClearEdges();
  m_edges.clear();
  m_connections.clear();
  m_nodes.clear();
  return rc::OK;
}

std::vector<INode*> CGraphBase::Nodes() {
  std::shared_lock lock(m_nodesMutex);
  return m_nodes;
}

std::vector<std::pair<INode*, INode*>> CGraphBase::Connections() {
  std::shared_lock lock(m_nodesMutex);
  return m_connections;
}

RESULT CGraphBase::SetParam(const corvel::TRANSCODE_RANGE* range, const corvel::TRANSCODE_OPTION* option) {
  if (range != nullptr) {
    m_clip = range->clip;
    m_startFrame = static_cast<std::uint32_t>(range->first);
    // Both ends belong to the range: first 10 and last 19 give 10 frames, and first equal to last
    // gives 1.
    m_frameCount = static_cast<std::uint32_t>(range->last - range->first + 1);
  }
  if (option != nullptr) m_option = *option;
  return rc::OK;
}

RESULT CGraphBase::GetFrameSize(std::uint64_t*) { return rc::OK; }
RESULT CGraphBase::ExportCDL() { return rc::OK; }
void CGraphBase::SetParallelCount(int count) { m_parallelCount = count; }
int CGraphBase::GetParallelCount() { return m_parallelCount; }

void CGraphBase::GetUnfinishedOutput(std::vector<std::wstring>* paths) {
  if (paths == nullptr) return;
  std::shared_lock lock(m_nodesMutex);
  for (INode* node : m_nodes) node->GetUnfinishedOutput(paths);
}

void CGraphBase::GetFailureCause(std::vector<std::wstring>* causes) {
  if (causes == nullptr) return;
  const std::size_t before = causes->size();
  m_failureCause.AppendTo(causes);
  GetWriterFailureCause(causes);
  {
    std::shared_lock lock(m_nodesMutex);
    for (INode* node : m_nodes) {
      node->GetFailureCause(causes);
      node->GetReadFailureCause(causes);  // a source that failed in a plain way
    }
  }
  // Compares sizes because the caller's list may already hold texts: with 2 entries before and 2
  // now, no cause was found and the folder is checked.
  if (causes->size() != before || m_outputFolder.empty()) return;
  if (const int problem = FolderWriteProblem(m_outputFolder); problem != 0)
    causes->push_back(OutputFolderFailureText(m_outputFolder, problem));
}

void CGraphBase::GetReadFailureCause(std::vector<std::wstring>* causes) {
  if (causes == nullptr) return;
  std::shared_lock lock(m_nodesMutex);
  for (INode* node : m_nodes) node->GetReadFailureCause(causes);
}

std::uint32_t CGraphBase::GetStartFrame() { return m_startFrame; }
std::uint32_t CGraphBase::GetFrameCount() { return m_frameCount; }
corvel::IClip* CGraphBase::GetClip() { return m_clip; }
const ColorParam* CGraphBase::GetTranscodeParam() { return nullptr; }
const corvel::DebayerSetting* CGraphBase::GetDebayerSetting() { return nullptr; }

void CGraphBase::GetWord(corvel::TRANSCODE_OPTION* out) {
  if (out != nullptr) *out = m_option;
}

corvel::FramingSetting* CGraphBase::GetFramingSetting() { return nullptr; }

void CGraphBase::AddNode(INode* node) {
  std::unique_lock lock(m_nodesMutex);
  m_nodes.push_back(node);
}

void CGraphBase::Connect(INode* from, INode* to) {
  {
    std::unique_lock lock(m_nodesMutex);
    // Recorded even with a null end, so Connections shows empty slots as well.
    m_connections.emplace_back(from, to);
  }
  if (from != nullptr && to != nullptr) {
    auto edge = std::make_shared<CEdge>();
    m_edges.push_back(edge);
    from->AddEdge(edge.get(), 1);
    to->AddEdge(edge.get(), 0);
  } else if (from != nullptr) {
    // Uses up an output position: after Connect(reader, nullptr), the reader's next real edge is
    // output 1.
    from->AddEdge(nullptr, 1);
  } else if (to != nullptr) {
    to->AddEdge(nullptr, 0);
  }
}

RESULT CGraphBase::InitNodes() {
  std::shared_lock lock(m_nodesMutex);
  for (INode* node : m_nodes) {
    const RESULT r = node->Initialize(this);
    if (r != rc::OK) return r;
  }
  return rc::OK;
}

// Frames flow from `from` to `to`, but the format is settled the other way: `to` states its wish,
// `from` may adjust it, and `to` is given the result. A refusal at any step ends it with false.
bool CGraphBase::LinkFormat(INode* from, INode* to) {
  if (from == nullptr || to == nullptr) return false;
  VideoFrameFormat f;
  if (!to->GetFormat(&f)) return false;
  // Worked out before `from` sees the format: 1920 x 1080 gives about 1.78. Height 0 gives 0 and
  // avoids the division.
  f.aspect = f.height == 0 ? 0.0f : static_cast<float>(f.width) / static_cast<float>(f.height);
  if (!from->NegotiateFormat(&f)) return false;
  return to->SetFormat(&f);
}

void CGraphBase::ClearEdgeBuffers() {
  for (const auto& edge : m_edges) edge->Clear();
}

namespace {

std::wstring WidePath(const fs::path& p) { return platform::os::Utf8ToWide(p.string()); }

// Where a trailing frame-range suffix begins (the match of
// "[.\-_]*\[[0-9]+\-[0-9]+\]$"); the length when there is none.
std::size_t FrameRangeSuffix(const std::wstring& name) {
  // Scans backwards from the end. In "A001_[10-25]" it passes "]", "25", "-", "10" and "[", then
  // the "_", and returns 4, which leaves "A001".
  const auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  std::size_t i = name.size();
  if (i == 0 || name[i - 1] != L']') return name.size();
  --i;
  const std::size_t lastEnd = i;
  while (i > 0 && digit(name[i - 1])) --i;
  // Each number needs at least one digit, so "A001_[-25]" keeps its full length. The test for 0
  // guards the index that follows.
  if (i == lastEnd || i == 0 || name[i - 1] != L'-') return name.size();
  --i;
  const std::size_t firstEnd = i;
  while (i > 0 && digit(name[i - 1])) --i;
  if (i == firstEnd || i == 0 || name[i - 1] != L'[') return name.size();
  --i;
  while (i > 0 && (name[i - 1] == L'.' || name[i - 1] == L'-' || name[i - 1] == L'_')) --i;
  return i;
}

// The name of a clip's sub folder as one path component: separators and NUL
// (display names are card metadata) become "_", then the extension and a
// trailing frame-range suffix go.
std::wstring FolderNameOf(std::wstring name) {
  std::replace_if(
      name.begin(), name.end(), [](wchar_t c) { return c == L'/' || c == L'\\' || c == L'\0'; }, L'_');
  // The extension goes first, because the range is only recognised at the very end:
  // "A001_[10-25].mov" becomes "A001_[10-25]", then "A001". A dot in first place does not start an
  // extension.
  const std::size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos && dot != 0) name.erase(dot);
  // Without a suffix the position equals the length and nothing is erased. A name that is only a
  // range, such as "[1-2]", becomes empty.
  name.erase(FrameRangeSuffix(name));
  return name;
}

// Joined to the output folder, "." would name that folder itself and ".." its parent.
bool IsUsableComponent(const std::wstring& name) { return !name.empty() && name != L"." && name != L".."; }

}  // namespace

RESULT CGraphBase::SetDirectory(const std::wstring& outputPath) {
  std::wstring text = outputPath;
  // Lets a path written with backslashes split into folder and file name.
  std::replace(text.begin(), text.end(), L'\\', L'/');
  std::error_code ec;
  fs::path full;
  if (!text.empty()) full = fs::absolute(ToFsPath(text), ec);
  if (text.empty() || ec) {
    CRV_LOG(1, "<CGraphBase::SetDirectory> <File system error>");
    return rc::FAIL;
  }
  // Resolves "." and ".." by text alone, without asking the disk: "/out/a/../clip.mov" gives
  // folder "/out" and file "clip.mov". A trailing slash leaves the file name empty.
  full = full.lexically_normal();
  m_outputFileName = WidePath(full.filename());
  m_outputFolder = WidePath(full.parent_path());
  return rc::OK;
}

// Needs the clip from SetParam and the folder from SetDirectory. Each successful call goes one
// level deeper, since the new folder becomes the output folder.
RESULT CGraphBase::CreateDirectory() {
  std::wstring name;
  std::wstring fileName;
  corvel::IClipMeta* meta = nullptr;
  if (m_clip != nullptr) {
    if (m_clip->GetClipMeta(&meta) != rc::OK) meta = nullptr;
    m_clip->GetClipName(&fileName);
  }
  if (meta != nullptr) {
    meta->GetDisplayName(&name);
  } else {
    name = fileName;
  }
  name = FolderNameOf(name);
  // The folder stays inside the output folder whatever the metadata says.
  if (!IsUsableComponent(name)) name = FolderNameOf(fileName);

  const fs::path folder = ToFsPath(m_outputFolder);
  fs::path candidate = folder / ToFsPath(name);
  std::error_code ec;
  bool made = false;
  int error = 0;
  // If the clip name is no usable component either, nothing is created and the failure is reported
  // with error 0.
  if (IsUsableComponent(name)) {
    // Looks for a free name: if "A001" exists it tries "A001_02", then "A001_03". An error from
    // the check ends the search and stays in `ec`.
    for (unsigned n = 2; fs::exists(candidate, ec) || ec; ++n) {
      if (ec) break;
      candidate = folder / ToFsPath(name + (boost::wformat(L"_%02d") % n).str());
    }
    // create_directory returns false without an error if the folder appeared since the check, so a
    // folder made by someone else is not taken over.
    made = !ec && fs::create_directory(candidate, ec) && !ec;
    error = ec.value();
  }
  if (!made) {
    SetFailureCause(OutputFolderFailureText(m_outputFolder, error));
    CRV_LOG(1, "<CGraphBase::CreateDirectory> <Cannot create directory: %s>", candidate.string().c_str());
    return rc::FAIL;
  }
  m_outputFolder = WidePath(candidate);
  return rc::OK;
}
