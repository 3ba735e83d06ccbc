/*
 * Feeds pictures and sound from clip files into the graph. A node's Initialize takes the clip and
 * its metadata, settles the frame format and sets up a reader; Process then adds m_startFrame to
 * the graph's frame number, reads that clip frame into a buffer and puts it on the output edge
 * under the graph's own number. Process fails when no reader has been set up. The sequence and
 * file-I/O nodes guard their reader with m_readMutex, and MXF sound is guarded by the mutex of its
 * context. Failures are logged and returned as result codes, in several nodes with a cause text
 * for the user.
 */
#include "pipeline/ReaderNodes.h"

#include <fendrel/Clip.h>
#include <fendrel/Log.h>
#include <fendrel/MediaFormat.h>
#include "base/PathUtils.h"
#include "mxf/K90RawReader.h"
#include "playback/QuarroReader.h"
#include "sequence/SeqAudioReader.h"
#include "sequence/SeqReader.h"
#include "platform/os/Text.h"

#include "grvn/Driver.h"
#include "grvn/HeaderMetadata.h"
#include "grvn/MasterMetadata.h"
#include "grvn/RandomReader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>

using corvel::RESULT;
namespace rc = corvel::rc;
using corvel::Common::CTimecodeHelper;

namespace {

// A frame of a clip file the reader could not read whole.
std::wstring UnreadClipFrameCause(const std::wstring& path, std::int64_t index) {
  return path + L": frame index " + std::to_wstring(index) + L" cannot be read: the file ends or is damaged before it";
}

// At most this many of a sequence's pictures wait for reuse: as many as the
// graph had in flight at once, never more.
constexpr std::size_t kKeptSeqPictures = 16;

// The clip and its metadata of a graph; null when one is missing (logged
// only for a missing graph).
struct ClipOfGraph {
  corvel::IClip* clip = nullptr;
  corvel::IClipMeta* meta = nullptr;
};

// On false the structure may already hold a clip without its metadata, so callers return at once
// and do not look into it.
bool TakeClip(IGraphProperty* property, const char* invalidGraphText, ClipOfGraph* out) {
  if (property == nullptr) {
    CRV_LOG(1, "%s", invalidGraphText);
    return false;
  }
  out->clip = property->GetClip();
  if (out->clip == nullptr) return false;
  if (out->clip->GetClipMeta(&out->meta) != rc::OK || out->meta == nullptr) return false;
  return true;
}

std::wstring ClipPath(corvel::IClip* clip) {
  std::wstring path;
  clip->GetClipPath(&path);
  // Backslashes become slashes here, so the readers and the failure texts see one form of the
  // path.
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

AudioFrameFormat AudioFormatOf(const corvel::AUDIO_FORMAT& a) {
  AudioFrameFormat f;
  // One channel, because the format describes a single plane and each channel travels in a plane
  // of its own. blockSize is the bytes of one sample, 3 for 24-bit sound.
  f.channels = 1;
  f.sampleRate = a.samplingRate;
  f.blockSize = a.bytesPerSample;
  f.bitsPerSample = a.bitsPerSample;
  return f;
}

}  // namespace

// Packs a frame number into a BCD time code word. At rates 48, 50 and 60 two successive frames
// share one frame number, and a flag bit marks the odd one of the pair; at other rates the BCD
// word keeps its frame number.
std::int32_t FrameTimecodeWord(std::uint64_t frame, corvel::FRAMEMODE mode) {
  std::uint32_t w = CTimecodeHelper::Frame2BCD(static_cast<std::int32_t>(frame), mode);
  const std::uint32_t rate = static_cast<std::uint32_t>(mode) & 0xFF;
  std::uint32_t flag = 0;
  if (rate == 48 || rate == 60) flag = 0x8000;
  // Rate 50 marks the odd frame in another bit than 48 and 60 do, so the flag has to be chosen by
  // rate before the halving.
  if (rate == 50) flag = 0x80000000u;
  if (flag != 0) {
    // The low byte is taken out of BCD before it is halved, since halving BCD digits directly
    // would give wrong ones. At rate 60 a frame unit of 37 becomes 18 with the flag set, and 36
    // becomes 18 without it.
    const std::int32_t f = CTimecodeHelper::BCDunit2Frame(static_cast<std::uint8_t>(w & 0xFF));
    w = (w & ~0xFFu) | CTimecodeHelper::Frame2BCDunit(static_cast<std::uint32_t>(f / 2));
    if ((f & 1) != 0) w |= flag;
  }
  // The mode's top bit is carried over as 0x40 of the frame byte. After halving, the frame number
  // is at most 29, whose BCD tens digit needs only bits 4 and 5, so bit 6 is free.
  if ((static_cast<std::uint32_t>(mode) & 0x80000000u) != 0) w |= 0x40;
  return static_cast<std::int32_t>(w);
}

// ---------------------------------------------------------------- CNodeRawReader

namespace {

std::atomic<K90ClipSourceOf> g_k90Source{nullptr};

}  // namespace

// The query serves the whole process and is looked up on each Initialize, so it must be set before
// a raw reader node is initialized; with none set, Initialize fails.
void SetK90ClipSourceOf(K90ClipSourceOf query) { g_k90Source.store(query); }

CNodeRawReader::CNodeRawReader() = default;
// Inside a destructor the call resolves to this class's own Finalize. After an explicit Finalize
// it finds no reader and does nothing more.
CNodeRawReader::~CNodeRawReader() { Finalize(); }

RESULT CNodeRawReader::Initialize(IGraphProperty* property) {
  ClipOfGraph c;
  if (!TakeClip(property, "<CNodeK90Reader::Initialize> <Invalid graph>", &c)) return rc::FAIL;
  const K90ClipSourceOf query = g_k90Source.load();
  IK90ClipSource* source = query != nullptr ? query(c.clip) : nullptr;
  if (source == nullptr) return rc::FAIL;
  corvel::VIDEO_FORMAT v;
  // A clip without a video format does not stop the node: m_format then keeps what it had.
  if (c.meta->GetVideoFormat(&v) == rc::OK) {
    m_format = VideoFrameFormat{};
    m_format.width = v.width;
    m_format.height = v.height;
    m_format.bits = v.bitDepth;
  }
  corvel::AUDIO_FORMAT a;
  if (c.meta->GetAudioFormat(&a) == rc::OK) m_audioFormat = AudioFormatOf(a);
  m_path = ClipPath(c.clip);
  m_reader = std::make_shared<CK90RawReader>();
  if (!m_reader->OpenFileEx(source, static_cast<std::uint32_t>(property->GetParallelCount()))) {
    CRV_LOG(1, "<CNodeK90Reader::Initialize> <Failed to open file>");
    m_failureCause.Set(m_path + L": it cannot be opened for reading");
    // Dropping the reader that did not open makes a later Process fail at its first test instead
    // of reading from it.
    m_reader.reset();
    return rc::INPUT_OPEN;
  }
  m_startFrame = property->GetStartFrame();
  return rc::OK;
}

RESULT CNodeRawReader::Finalize() {
  if (m_reader) m_reader->CloseFiles();
  m_reader.reset();
  return rc::OK;
}

bool CNodeRawReader::NegotiateFormat(VideoFrameFormat* format) {
  // The reader dictates the format: whatever the caller proposes is overwritten with the clip's.
  if (format != nullptr) *format = m_format;
  return true;
}

RESULT CNodeRawReader::Process(const std::uint64_t* frame) {
  if (frame == nullptr || !m_reader) return rc::FAIL;
  std::shared_ptr<CK90BufItemA> audio;
  std::shared_ptr<CK90BufItemV> video;
  try {
    // Sound is asked for only when a second output exists; otherwise the video item gets a null
    // audio pointer and the frame is read without a sound item.
    if (OutputCount() >= 2) audio = std::make_shared<CK90BufItemA>();
    video = std::make_shared<CK90BufItemV>(audio.get());
  } catch (const std::bad_alloc&) {
    CRV_LOG(1, "<CNodeK90Reader::Process> <Invalid buffer>");
    return rc::FAIL;
  }
  // This is the clip's frame number; the edges further down still get the graph's own *frame.
  const std::int64_t source = m_startFrame + static_cast<std::int64_t>(*frame);
  if (!m_reader->ReadFrame(source, video.get())) {
    CRV_LOG(1, "<CNodeK90Reader::Process> <Failed to read file>");
    m_failureCause.Set(UnreadClipFrameCause(m_path, source));
    return rc::INPUT_OPEN;
  }
  // The video item held a plain pointer to the audio item. The two now leave on separate edges
  // with separate lifetimes, so the link is cut before it can dangle.
  video->m_audio = nullptr;
  if (IEdge* out = Output(0)) {
    auto buffer = std::make_shared<CBufVideoRaw>(video);
    buffer->SetFormat(m_format);
    out->Put(frame, std::move(buffer));
  }
  if (audio) {
    if (IEdge* out = Output(1)) {
      auto buffer = std::make_shared<CBufAudioRaw>(audio);
      buffer->SetFormat(m_audioFormat);
      out->Put(frame, std::move(buffer));
    }
  }
  return rc::OK;
}

// ---------------------------------------------------------------- CNodeSeqReader

CNodeSeqReader::CNodeSeqReader() = default;
CNodeSeqReader::~CNodeSeqReader() = default;

RESULT CNodeSeqReader::Initialize(IGraphProperty* property) {
  ClipOfGraph c;
  if (!TakeClip(property, "<CNodeSeqReader::Initialize> <Invalid graph>", &c)) return rc::FAIL;
  corvel::VIDEO_FORMAT v;
  if (c.meta->GetVideoFormat(&v) != rc::OK) return rc::FAIL;
  m_format = VideoFrameFormat{};
  m_format.width = v.width;
  m_format.height = v.height;
  m_format.bits = v.bitDepth;
  // OpenEXR frames (half or float data) are read as 32-bit float planes.
  const bool floating = v.formatCode == 23 || v.formatCode == 24;
  m_format.sampleKind = floating ? 1 : 0;
  if (floating) m_format.bits = 32;
  m_format.chromaLayout = 1;
  corvel::AUDIO_FORMAT a;
  if (c.meta->GetAudioFormat(&a) == rc::OK) m_audioFormat = AudioFormatOf(a);
  corvel::CTimecode start;
  // A clip without a start time code counts from frame 0.
  m_startTimecode = c.meta->GetStartTimecode(&start) == rc::OK ? start.GetFrame() : 0;
  if (c.meta->GetFrameMode(&m_frameMode) != rc::OK) m_frameMode = corvel::FRAMEMODE_NONE;
  const std::wstring path = ClipPath(c.clip);
  try {
    // The reader stays local until it is open and its range is known, so a failure on the way does
    // not put a half-opened one into m_reader.
    auto reader = std::make_shared<CSeqReader>();
    if (reader->Open(path, CSeqReader::DEFAULT_THREADS) <= 0) {
      CRV_LOG(1, "<CNodeSeqReader::Initialize> <Failed to open file>");
      m_failureCause.Set(path + L": no frame file of the sequence is there");
      return rc::INPUT_OPEN;
    }
    // The levels the samples are read at while no range is chosen.
    if (reader->GetRecordedRange() == seq::RecordedRange::kVideo) m_format.writerFlag = 1;
    std::lock_guard lock(m_readMutex);
    m_reader = std::move(reader);
  } catch (...) {
    CRV_LOG(1, "<CNodeSeqReader::Initialize> <Failed to open file>");
    return rc::INPUT_OPEN;
  }
  m_startFrame = property->GetStartFrame();
  // Made last, because the pictures are laid out from m_format, and the lines above still change
  // its depth, sample kind and range flag.
  m_pictures = std::make_unique<CBufVideoRecycler>(m_format, kKeptSeqPictures);
  return rc::OK;
}

std::uint32_t CNodeSeqReader::GetCodeBits() {
  std::lock_guard lock(m_readMutex);
  // Before the sequence is open the answer is 16.
  return m_reader ? m_reader->GetCodeBits() : 16u;
}

bool CNodeSeqReader::NegotiateFormat(VideoFrameFormat* format) {
  if (format != nullptr) *format = m_format;
  return true;
}

RESULT CNodeSeqReader::Process(const std::uint64_t* frame) {
  if (frame == nullptr) return rc::FAIL;
  std::shared_ptr<CBufVideo> buffer;
  try {
    // The buffer is taken before the read lock, so threads wait for each other only while the
    // reader works.
    buffer = m_pictures ? m_pictures->Take() : std::make_shared<CBufVideo>(m_format);
  } catch (const std::bad_alloc&) {
    return rc::FAIL;
  }
  const std::int64_t source = m_startFrame + static_cast<std::int64_t>(*frame);
  // The reader fills the three planes at their 16-byte aligned offsets:
  // its room is the whole block, not three unaligned planes.
  const std::uint64_t capacity = buffer->GetBlockSize();
  std::int32_t r = CSeqReader::READ_NO_DESTINATION;
  try {
    std::lock_guard lock(m_readMutex);
    // The reader takes its room as a signed 32-bit count, so a block above 2147483647 bytes must
    // not be cast. It is left unread, r keeps READ_NO_DESTINATION and the frame fails, as it does
    // when there is no reader.
    if (m_reader && capacity <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      r = m_reader->GetFrame(source, buffer->GetPlane(0), static_cast<std::int32_t>(capacity), nullptr, false);
    // The failure text belongs to the reader's latest read, so it is fetched under the same lock;
    // another thread's read could replace it otherwise. The same holds for the width and height
    // tested next.
    if (r < 0 && m_reader) m_failureCause.Set(platform::os::Utf8ToWide(m_reader->GetLastFailure()));
    // A frame file of another picture size than the clip's would fill the
    // planes laid out for the clip's size with a picture of another layout.
    if (r >= 0 && (m_reader->GetLastWidth() != m_format.width || m_reader->GetLastHeight() != m_format.height)) {
      // File numbers start at the sequence's first number: with a first number of 1001, clip frame
      // 5 is named by the path of number 1006.
      const std::shared_ptr<CSeqFileInfo> files = m_reader->GetFileInfo();
      m_failureCause.Set(files->GetFilePath(files->GetFirstNumber() + source) + L": a picture of " +
                         std::to_wstring(m_reader->GetLastWidth()) + L" x " +
                         std::to_wstring(m_reader->GetLastHeight()) + L" in a clip of " +
                         std::to_wstring(m_format.width) + L" x " + std::to_wstring(m_format.height));
      r = CSeqReader::READ_UNREADABLE;
    }
  } catch (...) {
    // An exception becomes a negative answer, so it takes the same logged way out as a failed
    // read.
    r = CSeqReader::READ_EXCEPTION;
  }
  if (r < 0) {
    CRV_LOG(1, "<CNodeSeqReader::Process> <Failed to read file>");
    return rc::INPUT_OPEN;
  }
  if (IEdge* out = Output(0)) {
    // The time code follows the clip, not the job: start time code 86400, range start 10 and graph
    // frame 2 give 86412.
    buffer->SetTimecode(FrameTimecodeWord(m_startTimecode + static_cast<std::uint64_t>(source), m_frameMode));
    out->Put(frame, std::move(buffer));
  }
  return rc::OK;
}

// ---------------------------------------------------------------- CNodeSeqAudioReader

CNodeSeqAudioReader::CNodeSeqAudioReader() = default;
CNodeSeqAudioReader::~CNodeSeqAudioReader() = default;

RESULT CNodeSeqAudioReader::Initialize(IGraphProperty* property) {
  ClipOfGraph c;
  if (!TakeClip(property, "<CNodeSeqAudioReader::Initialize> <Invalid graph>", &c)) return rc::FAIL;
  corvel::AUDIO_FORMAT a;
  if (c.meta->GetAudioFormat(&a) == rc::OK) m_format = AudioFormatOf(a);
  // The WAV reader delivers every file's samples as 24-bit words, whatever
  // the depth the clip reports for a 16-bit file.
  m_format.blockSize = 3;
  m_format.bitsPerSample = 24;
  m_startFrame = property->GetStartFrame();
  // Preset, so that the reader gets a defined mode if the clip answers with none.
  corvel::FRAMEMODE mode = corvel::FRAMEMODE_NONE;
  c.meta->GetFrameMode(&mode);
  m_reader = std::make_shared<SeqAudioReader>(ClipPath(c.clip), static_cast<std::int32_t>(mode), 16);
  return rc::OK;
}

RESULT CNodeSeqAudioReader::Finalize() {
  // With the reader gone, a later Process returns FAIL.
  m_reader.reset();
  return rc::OK;
}

RESULT CNodeSeqAudioReader::Process(const std::uint64_t* frame) {
  if (frame == nullptr || !m_reader) return rc::FAIL;
  std::shared_ptr<CBufAudioMXF> buffer;
  try {
    buffer = std::make_shared<CBufAudioMXF>(m_reader->GetAudio(static_cast<std::uint64_t>(m_startFrame) + *frame));
  } catch (const std::bad_alloc&) {
    return rc::FAIL;
  }
  buffer->SetFormat(m_format);
  if (IEdge* out = Output(0)) out->Put(frame, std::move(buffer));
  return rc::OK;
}

// ---------------------------------------------------------------- MXF audio

namespace {

// Compares the first 12 key bytes but leaves out byte 7, the version byte of a SMPTE label, so
// that keys differing just in registry version still match. Byte 12 must then be one of the two
// accepted values.
bool IsSoundElement(const KLVKey& k) {
  static constexpr std::uint8_t prefix[12] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x00,
                                              0x0D, 0x01, 0x03, 0x01};
  for (int i = 0; i < 12; ++i)
    if (i != 7 && k[static_cast<std::size_t>(i)] != prefix[i]) return false;
  return k[12] == 0x06 || k[12] == 0x16;
}

}  // namespace

void MXFHandler::model(const std::shared_ptr<MetadataRoot>& root) {
  m_master = createGRVNMasterMetadata(std::dynamic_pointer_cast<Preface>(root));
  // One slot for each sound element the master metadata announces. Without master metadata there
  // are no slots, filter then turns every element away and Read returns an empty list.
  m_slots.assign(m_master ? m_master->getSoundElementCount() : 0, nullptr);
}

void MXFHandler::startContentPackage(std::int64_t) {
  m_index = 0;
  // Clearing the slots keeps a channel missing from this package from repeating the samples of the
  // one before. Blocks already handed out by Read live on through their shared pointers.
  for (auto& slot : m_slots) slot.reset();
}

// Sound elements beyond the announced count are refused, so m_index stays a valid slot for the
// elements let through.
bool MXFHandler::filter(const KLVKey& key) { return IsSoundElement(key) && m_index < m_slots.size(); }

// Gives the kit a fresh block to read the element into and keeps it in the current slot, so slot
// order is the order of the sound elements in the package.
std::uint8_t* MXFHandler::elementBuffer(const KLVKey&, std::uint64_t length) {
  if (m_index >= m_slots.size()) return nullptr;
  auto block = std::make_shared<GRVNDefaultBuffer>();
  block->setLength(static_cast<std::size_t>(length));
  m_slots[m_index] = block;
  return block->data();
}

void MXFHandler::endElement(const KLVKey&, std::uint64_t length) {
  // The block is set to the length reported at the element's end. The index then moves on once for
  // each ended element, which is what ties the next element to the next slot.
  if (m_index < m_slots.size() && m_slots[m_index]) m_slots[m_index]->setLength(static_cast<std::size_t>(length));
  ++m_index;
}

MxfAudioContext::~MxfAudioContext() {
  // The reader was given the handler and the stream, so it goes before both.
  reader.reset();
  handler.reset();
  stream.reset();
}

void MxfAudioContext::Open(const std::wstring& path) {
  std::lock_guard lock(mutex);
  stream = std::make_shared<std::ifstream>(ToFsPath(path), std::ios::in | std::ios::binary);
  handler = std::make_shared<MXFHandler>();
  reader = createGRVNRandomReader(stream, 1);
  // The one handler is registered for every kind of callback before readMetadata runs, so that
  // model() can receive the metadata and size the slots before the first Read.
  reader->setStructureHandler(handler);
  reader->setMetadataHandler(handler);
  reader->setGCStructureHandler(handler);
  reader->setSDTICPSystemHandler(handler);
  reader->setProxySystemHandler(handler);
  reader->setEssenceHandler(handler);
  reader->setIndexHandler(handler);
  reader->readMetadata(-1);
  reader->prepareEssence(0, 0);
}

// Reads one content package and returns a block per sound element. The lock covers the read and
// the copying of the slots, because the handler holds just the latest package; the padding below
// works on this call's own list.
std::vector<std::shared_ptr<GRVNDefaultBuffer>> MxfAudioContext::Read(std::int64_t position) {
  std::vector<std::shared_ptr<GRVNDefaultBuffer>> blocks;
  {
    std::lock_guard lock(mutex);
    const std::shared_ptr<GRVNMasterMetadata> master = handler->Master();
    const std::int64_t offset = master ? master->getPositionOffset() : 0;
    // The offset turns the clip's position into the file's: with an offset of 3, position 10 reads
    // package 13.
    reader->readEssence(0, position + offset);
    blocks = handler->Slots();
  }
  // A channel the package does not carry is silent for as long as the
  // others last.
  std::size_t length = 0;
  for (const auto& b : blocks)
    if (b) length = std::max(length, b->getLength());
  // With blocks of 5760 bytes, none and 5760 bytes, the middle one is replaced by a new block of
  // 5760. If no channel delivered anything the length is 0 and the blocks are empty. A short block
  // that holds some data is left as it is.
  for (auto& b : blocks) {
    if (!b || b->getLength() == 0) {
      b = std::make_shared<GRVNDefaultBuffer>();
      b->setLength(length);
    }
  }
  return blocks;
}

CNodeMXFAudioReader::CNodeMXFAudioReader() = default;
CNodeMXFAudioReader::~CNodeMXFAudioReader() = default;

RESULT CNodeMXFAudioReader::Initialize(IGraphProperty* property) {
  ClipOfGraph c;
  if (!TakeClip(property, "<CNodeK90Reader::Initialize> <Invalid graph>", &c)) return rc::FAIL;
  corvel::AUDIO_FORMAT a;
  if (c.meta->GetAudioFormat(&a) == rc::OK) m_format = AudioFormatOf(a);
  m_startFrame = property->GetStartFrame();
  std::wstring path;
  // Takes the clip's file path, where the other nodes use ClipPath, since the context opens this
  // name directly as one MXF file.
  c.clip->GetFilePath(&path);
  std::replace(path.begin(), path.end(), L'\\', L'/');
  try {
    // A context that fails to open is dropped here and does not reach m_context.
    auto context = std::make_shared<MxfAudioContext>();
    context->Open(path);
    m_context = std::move(context);
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CNodeMXFAudioReader::Initialize> <Failed to open file: %s>", e.what());
    return rc::INPUT_OPEN;
  }
  // The samples as the file's sound descriptor has them: a 16-bit element is
  // handed on as 16-bit, and an element of several channels (one stereo
  // element, as other makers write) as one plane per channel.
  m_channelsPerElement = 1;
  if (const std::shared_ptr<GRVNMasterMetadata> master = m_context->handler->Master()) {
    const std::uint32_t bits = master->getQuantizationBits();
    // Another depth in the descriptor is ignored, and the format from the clip's metadata stands.
    // The bytes follow the depth: 16 gives 2, 24 gives 3, 32 gives 4.
    if (bits == 16 || bits == 24 || bits == 32) {
      m_format.bitsPerSample = static_cast<std::uint16_t>(bits);
      m_format.blockSize = static_cast<std::uint16_t>(bits / 8);
    }
    const std::uint32_t elements = master->getSoundElementCount();
    const std::uint32_t channels = master->getChannelCount();
    // One element with 2 channels gives 2, and four elements with 4 channels stay at 1. Two
    // elements with 3 channels do not divide evenly, so they also stay at 1 and are passed on
    // unsplit.
    if (elements > 0 && channels > elements && channels % elements == 0) m_channelsPerElement = channels / elements;
  }
  return rc::OK;
}

namespace {

// Splits each element of `perElement` interleaved channels into one block
// per channel; whole samples only.
std::vector<std::shared_ptr<GRVNDefaultBuffer>> SplitChannels(
    const std::vector<std::shared_ptr<GRVNDefaultBuffer>>& elements, std::uint32_t perElement, std::uint32_t bytes) {
  std::vector<std::shared_ptr<GRVNDefaultBuffer>> planes;
  planes.reserve(elements.size() * perElement);
  for (const auto& e : elements) {
    const std::size_t length = e ? e->getLength() : 0;
    // With 2 channels of 3 bytes, 12000 bytes hold 2000 samples per channel and each plane gets
    // 6000 bytes; 12004 bytes give the same, and the last 4 are left out. A sample size of 0 would
    // divide by zero, so it yields empty planes.
    const std::size_t samples = bytes == 0 ? 0 : length / (std::size_t{bytes} * perElement);
    for (std::uint32_t c = 0; c < perElement; ++c) {
      auto plane = std::make_shared<GRVNDefaultBuffer>();
      plane->setLength(samples * bytes);
      // Sample s of channel c starts at (s * perElement + c) * bytes: for 2 channels of 3 bytes,
      // the second sample of the second channel is at byte 9. Planes come out element by element,
      // and channel by channel within each.
      for (std::size_t s = 0; s < samples; ++s)
        std::memcpy(plane->data() + s * bytes, e->data() + (s * perElement + c) * bytes, bytes);
      planes.push_back(std::move(plane));
    }
  }
  return planes;
}

}  // namespace

RESULT CNodeMXFAudioReader::Finalize() {
  m_context.reset();
  return rc::OK;
}

RESULT CNodeMXFAudioReader::Process(const std::uint64_t* frame) {
  if (frame == nullptr || !m_context) return rc::FAIL;
  std::vector<std::shared_ptr<GRVNDefaultBuffer>> blocks;
  try {
    blocks = m_context->Read(m_startFrame + static_cast<std::int64_t>(*frame));
    // The split uses the sample size Initialize took from the descriptor, so both must describe
    // the same file. It runs after Read has given up the context's lock.
    if (m_channelsPerElement > 1) blocks = SplitChannels(blocks, m_channelsPerElement, m_format.blockSize);
  } catch (const std::exception&) {
    CRV_LOG(1, "<CNodeMXFAudioReader::Process> <Failed to read file>");
    return rc::INPUT_OPEN;
  }
  auto buffer = std::make_shared<CBufAudioMXF>(std::move(blocks));
  buffer->SetFormat(m_format);
  if (IEdge* out = Output(0)) out->Put(frame, std::move(buffer));
  return rc::OK;
}

// ---------------------------------------------------------------- file-I/O readers

namespace {

std::atomic<CQuarroSymbol*> g_fileIoSymbol{nullptr};

CQuarroSymbol* FileIOSymbol() {
  CQuarroSymbol* s = g_fileIoSymbol.load();
  // A symbol set through SetFileIOSymbol takes precedence over the shared instance.
  return s != nullptr ? s : CQuarroSymbol::GetInstance();
}

// A new instance of the library, or null (not loaded, negative answer, no
// instance).
std::shared_ptr<CQuarroApiObj> NewFileIOInstance() {
  CQuarroSymbol* symbol = FileIOSymbol();
  if (symbol == nullptr || !symbol->m_valid) return nullptr;
  IKelFileIO* instance = nullptr;
  try {
    // Both a negative answer and a null instance count as failure, so callers have one null result
    // to test.
    if (symbol->m_getInstance(&instance) < 0 || instance == nullptr) return nullptr;
    return std::make_shared<CQuarroApiObj>(symbol, instance);
  } catch (...) {
    return nullptr;
  }
}

constexpr std::uint32_t kFormatProRes = 18;
constexpr std::uint32_t kFormatAvc = 10;

}  // namespace

// Null goes back to the shared instance. The pointer is kept as given and not owned here, so it
// must stay valid while readers use it.
void SetFileIOSymbol(CQuarroSymbol* symbol) { g_fileIoSymbol.store(symbol); }

CNodeFileIOReader::CNodeFileIOReader() = default;
CNodeFileIOReader::~CNodeFileIOReader() { Finalize(); }

RESULT CNodeFileIOReader::Initialize(IGraphProperty* property) {
  static const char* kOpenFailed = "<CNodeFileIOReader::Initialize> <Failed to open file>";
  ClipOfGraph c;
  if (!TakeClip(property, "<CNodeFileIOReader::Initialize> <Invalid graph>", &c)) return rc::FAIL;
  corvel::VIDEO_FORMAT v;
  if (c.meta->GetVideoFormat(&v) != rc::OK) return rc::FAIL;
  m_format = VideoFrameFormat{};
  m_format.width = v.width;
  m_format.height = v.height;
  m_format.bits = v.bitDepth;
  // These are first values from the clip's metadata; the pixel type of the probed frame can
  // replace them further down.
  m_format.chromaLayout = v.colorCode == 1 ? 2 : 1;
  m_format.colorModel = v.colorCode == 1 ? 1 : 0;
  m_format.writerFlag = v.transferKind == 2 ? 0 : 1;
  corvel::CTimecode start;
  m_startTimecode = c.meta->GetStartTimecode(&start) == rc::OK ? start.GetFrame() : 0;
  if (c.meta->GetFrameMode(&m_frameMode) != rc::OK) m_frameMode = corvel::FRAMEMODE_NONE;
  const std::wstring path = ClipPath(c.clip);
  m_path = path;

  std::shared_ptr<CQuarroApiObj> api = NewFileIOInstance();
  if (!api) {
    CRV_LOG(1, "<CNodeFileIOReader::Initialize> <Failed to get FileIO instance>");
    const CQuarroSymbol* symbol = FileIOSymbol();
    // The loader's own message is preferred when it left one; otherwise a general sentence is
    // shown after the path.
    const std::string why = symbol != nullptr && !symbol->m_failure.empty() ? symbol->m_failure
                                                                            : std::string("the file reader has no reader for it");
    m_failureCause.Set(path + L": " + platform::os::Utf8ToWide(why));
    return rc::FAIL;
  }
  try {
    IKelFileIO* io = api->Get();
    if (io->Open(path.c_str(), 0) < 1) {
      CRV_LOG(1, "%s", kOpenFailed);
      m_failureCause.Set(path + L": the file reader cannot open it");
      return rc::INPUT_OPEN;
    }
    // Frame 0 is read just to learn the pixel type and range the decoder delivers; its picture is
    // not used and is released right away.
    QuarroFrameInfo probe;
    io->Read(0, -1, &probe, 0, 0, 0);
    const std::uint32_t type = probe.pixelType;
    if (QuarroFrameFullRange(probe)) m_format.writerFlag = 0;  // the stream says full range
    if (probe.frame != nullptr) probe.frame->Release();
    if (v.formatCode == kFormatProRes) {
      // For this format the decoder's pixel type decides both layout and colour model, in place of
      // the clip's colorCode. A type without an entry has no known plane layout, so the file is
      // refused.
      switch (type) {
        case 0x1002: m_format.chromaLayout = 7; m_format.colorModel = 1; break;
        case 0x1006:
        case 0x1008: m_format.chromaLayout = 9; m_format.colorModel = 1; break;
        case 0x405: m_format.chromaLayout = 8; m_format.colorModel = 0; break;
        case 0x407: m_format.chromaLayout = 5; m_format.colorModel = 0; break;
        default:
          CRV_LOG(1, "<CNodeFileIOReader::Initialize> <Failed to open file @ ProRes >");
          return rc::INPUT_OPEN;
      }
    } else if (v.formatCode == kFormatAvc && type == 0x2009) {
      m_format.chromaLayout = 4;
      m_format.colorModel = 1;
      // The depth the clip reports is replaced as well, since the format must describe the samples
      // as delivered.
      m_format.bits = 16;
    } else if (type == 0x1002) {
      // Packed 4:2:2 of another coding: read as planes instead.
      if (io->Open(path.c_str(), 0x200B) < 1) {
        CRV_LOG(1, "%s", kOpenFailed);
        return rc::INPUT_OPEN;
      }
    }
  } catch (...) {
    CRV_LOG(1, "%s", kOpenFailed);
    return rc::INPUT_OPEN;
  }
  {
    // Stored only after every check has passed; on the early returns above, the local pointer lets
    // the instance go.
    std::lock_guard lock(m_readMutex);
    m_api = std::move(api);
  }
  m_startFrame = property->GetStartFrame();
  return rc::OK;
}

RESULT CNodeFileIOReader::Finalize() {
  std::shared_ptr<CQuarroApiObj> api;
  {
    // The instance is moved out under the lock and destroyed after it, so a running Process
    // finishes its read first and the library's teardown does not hold the mutex.
    std::lock_guard lock(m_readMutex);
    api = std::move(m_api);
  }
  try {
    api.reset();
  } catch (...) {
  }
  return rc::OK;
}

bool CNodeFileIOReader::NegotiateFormat(VideoFrameFormat* format) {
  if (format != nullptr) *format = m_format;
  return true;
}

RESULT CNodeFileIOReader::Process(const std::uint64_t* frame) {
  if (frame == nullptr) return rc::FAIL;
  const auto source = static_cast<std::uint32_t>(m_startFrame + static_cast<std::int64_t>(*frame));
  QuarroFrameInfo info;
  // Stays negative when no instance is there, so a Process before Initialize or after Finalize
  // ends as a failed read.
  std::int32_t r = -1;
  try {
    std::lock_guard lock(m_readMutex);
    if (m_api) r = m_api->Get()->Read(static_cast<std::int32_t>(source), -1, &info, 0, 0, 0);
  } catch (...) {
    r = -1;
  }
  if (r < 0) {
    // A failed read may still have handed over a frame; no buffer will take it on, so it is
    // released here.
    if (info.frame != nullptr) info.frame->Release();
    CRV_LOG(1, "<CNodeFileIOReader::Process> <Failed to read file>");
    // The reader's answers: -4 a frame the file does not index, -5 a frame
    // the decoders did not reach (the data ends or is damaged before it).
    m_failureCause.Set(r == -4 ? m_path + L": frame index " + std::to_wstring(source) + L" is not in the file"
                       : r == -5 ? UnreadClipFrameCause(m_path, source)
                                 : m_path + L": frame index " + std::to_wstring(source) + L" cannot be decoded");
    return rc::INPUT_OPEN;
  }
  IEdge* out = Output(0);
  if (out == nullptr) {
    // Without an output edge nobody takes the frame over, so its reference is given back and the
    // call still succeeds.
    if (info.frame != nullptr) info.frame->Release();
    return rc::OK;
  }
  std::shared_ptr<CBufVideoFileIO> buffer;
  try {
    // From here the buffer has the frame. If the buffer cannot be allocated, the frame is still
    // this method's to release, which the handler below does.
    buffer = std::make_shared<CBufVideoFileIO>(info);
  } catch (const std::bad_alloc&) {
    if (info.frame != nullptr) info.frame->Release();
    return rc::FAIL;
  }
  buffer->SetFormat(m_format);
  // source already includes m_startFrame, so adding the clip's start time code gives the frame's
  // place in the clip.
  buffer->SetTimecode(FrameTimecodeWord(m_startTimecode + source, m_frameMode));
  out->Put(frame, std::move(buffer));
  return rc::OK;
}

CNodeFileIOAudioReader::CNodeFileIOAudioReader() {
  // Starts out as a clip without sound, the same values Initialize sets when the library reports
  // no audio.
  m_info.sampleRate = 48000.0;
  m_info.channels = 0;
}

CNodeFileIOAudioReader::~CNodeFileIOAudioReader() { Finalize(); }

RESULT CNodeFileIOAudioReader::Initialize(IGraphProperty* property) {
  static const char* kOpenFailed = "<CNodeFileIOAudioReader::Initialize> <Failed to open file>";
  ClipOfGraph c;
  if (!TakeClip(property, "<CNodeFileIOAudioReader::Initialize> <Invalid graph>", &c)) return rc::FAIL;
  const std::wstring path = ClipPath(c.clip);
  std::shared_ptr<CQuarroApiObj> api = NewFileIOInstance();
  if (!api) {
    CRV_LOG(1, "<CNodeFileIOAudioReader::Initialize> <Failed to get FileIO instance>");
    return rc::FAIL;
  }
  KelAudioInfo info;
  std::int32_t r = -1;
  try {
    if (api->Get()->Open(path.c_str(), 0) < 1) {
      CRV_LOG(1, "%s", kOpenFailed);
      return rc::INPUT_OPEN;
    }
    r = api->Get()->GetAudioInfo(&info);
  } catch (...) {
    CRV_LOG(1, "%s", kOpenFailed);
    return rc::INPUT_OPEN;
  }
  // A file without sound is not an error: it becomes zero channels at 48000 Hz, which passes the
  // rate test below, and Process then puts out buffers without channels.
  if (r == KELFILEIO_NO_AUDIO) {
    info.channels = 0;
    info.sampleRate = 48000.0;
  } else if (r < 0) {
    CRV_LOG(1, "<CNodeFileIOAudioReader::Initialize> <Failed to get audio infomation>");
    return rc::FAIL;
  }
  // The rate truncated to whole hertz must be 48000 (NaN is not).
  if (!(info.sampleRate >= 48000.0 && info.sampleRate < 48001.0)) return rc::MEDIA_INFO;
  if (info.channels < 0) info.channels = 0;
  m_format = AudioFrameFormat{};
  // The format is fixed, not taken from the clip: one channel per plane, 24-bit samples of 3
  // bytes. The copy loop in Process relies on those 3 bytes.
  m_format.channels = 1;
  m_format.sampleRate = 48000;
  m_format.blockSize = 3;
  m_format.bitsPerSample = 24;
  {
    std::lock_guard lock(m_readMutex);
    m_info = info;
    m_api = std::move(api);
  }
  m_startFrame = property->GetStartFrame();
  return rc::OK;
}

RESULT CNodeFileIOAudioReader::Finalize() {
  std::shared_ptr<CQuarroApiObj> api;
  {
    std::lock_guard lock(m_readMutex);
    api = std::move(m_api);
  }
  try {
    api.reset();
  } catch (...) {
  }
  return rc::OK;
}

RESULT CNodeFileIOAudioReader::Process(const std::uint64_t* frame) {
  if (frame == nullptr) return rc::FAIL;
  // Held to the end of the call, so m_info and m_api stay a matching pair and Finalize cannot take
  // the instance away during a read.
  std::lock_guard lock(m_readMutex);
  if (!m_api) return rc::FAIL;
  const auto channels = static_cast<std::uint32_t>(std::max(0, m_info.channels));
  std::shared_ptr<IBuf> buffer;
  try {
    buffer = std::make_shared<CBufAudio>(channels, m_format);
  } catch (const std::bad_alloc&) {
    return rc::FAIL;
  }
  auto* audio = dynamic_cast<IBufAudio*>(buffer.get());
  if (audio == nullptr) {
    CRV_LOG(1, "<CNodeAudioConvert::Process> <Invalid buffer>");
    return rc::FAIL;
  }
  if (channels > 0) {
    // Room for kMaxSamples of every channel side by side; with 2 channels that is 6 bytes for each
    // sample position.
    const std::size_t bytes = std::size_t{channels} * m_format.blockSize * kMaxSamples;
    std::vector<std::uint8_t> interleaved;
    std::int32_t n = -1;
    try {
      interleaved.assign(bytes, 0);
      std::int32_t written = 0;
      n = m_api->Get()->ReadAudio(static_cast<std::int32_t>(m_startFrame + static_cast<std::int64_t>(*frame)),
                                  interleaved.data(), static_cast<std::uint32_t>(bytes), &written,
                                  static_cast<std::int32_t>(channels), 0);
    } catch (const std::bad_alloc&) {
      return rc::FAIL;
    } catch (...) {
      n = -1;
    }
    // The library's count is checked: a failed read fails the frame, and
    // never more samples than the scratch buffer holds are taken.
    if (n < 0) {
      CRV_LOG(1, "<CNodeFileIOAudioReader::Process> <Failed to read file>");
      return rc::INPUT_OPEN;
    }
    // n counts samples per channel. A count of 0 skips SetSampleCount and the copy, and the buffer
    // goes on as it was constructed.
    const auto samples = std::min<std::uint32_t>(static_cast<std::uint32_t>(n), kMaxSamples);
    if (samples > 0 && !audio->SetSampleCount(samples)) return rc::FAIL;
    // Deals the interleaved samples out to the planes: with 2 channels, bytes 0 to 2 go to plane
    // 0, 3 to 5 to plane 1, and 6 to 8 to plane 0 again at offset 3. src moves on after each copy,
    // so the channel loop has to stay the inner one.
    const std::uint8_t* src = interleaved.data();
    for (std::uint32_t i = 0; i < samples; ++i) {
      for (std::uint32_t ch = 0; ch < channels; ++ch) {
        std::memcpy(buffer->GetPlane(ch) + std::size_t{i} * 3, src, 3);
        src += 3;
      }
    }
  }
  // A buffer goes out even without channels, so the next node gets one for each frame.
  if (IEdge* out = Output(0)) out->Put(frame, std::move(buffer));
  return rc::OK;
}
