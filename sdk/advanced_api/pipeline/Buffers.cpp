/*
 * Turns a picture or sound format into plane pointers and sizes, over memory allocated here or
 * held by a source, and puts finished pictures back into circulation. A table lookup selects a
 * layout rule, the rule gives offsets and sizes in 64 bits, and the buffer checks them against 32
 * bits before it sets planes. A buffer that owns its block may get a new one on each layout, so
 * plane pointers must be fetched again after SetFormat or SetSampleCount. Pool pictures travel
 * from Acquire through a shared pointer whose deleter calls Release; recycled pictures return to a
 * shelf that their deleters keep alive.
 */
#include "pipeline/Buffers.h"

#include "grvn/Driver.h"
#include "mxf/K90RawReader.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// x rounded up to a multiple of 16.
constexpr std::uint64_t Align16(std::uint64_t x) { return (x + 15) & ~std::uint64_t{15}; }

// Bytes of one plane of a format: bytes per sample x width x height, in 64
// bits (the picture sizes come from clip metadata).
std::uint64_t PlaneBytes(const VideoFrameFormat& f) {
  // Rounds up to whole bytes, so 10-bit samples take (10 + 7) / 8 = 2 bytes and a 1920 x 1080
  // plane takes 4,147,200. Widening bits before the addition keeps the + 7 from wrapping.
  const std::uint64_t bytesPerSample = (std::uint64_t{f.bits} + 7) / 8;
  return bytesPerSample * f.width * f.height;
}

// Where the planes of a CBufVideo lie in its block.
struct VideoLayout {
  std::uint64_t block = 0;
  std::uint64_t offset[3] = {0, 0, 0};
  std::uint64_t size[3] = {0, 0, 0};
};

using LayoutRule = VideoLayout (*)(std::uint64_t s);

// Starts every plane on a multiple of 16 while the recorded sizes stay unpadded. For s = 100, a is
// 112: the block is 336 bytes, the planes start at 0, 112 and 224, and each reports 100 bytes.
VideoLayout ThreeFullPlanes(std::uint64_t s) {
  const std::uint64_t a = Align16(s);
  return {3 * a, {0, a, 2 * a}, {s, s, s}};
}

// The chroma planes hold half as many samples and are padded separately. For s = 100, a is 112 and
// h is 64, so the block is 240 bytes with planes at 0, 112 and 176, sized 100, 50 and 50.
VideoLayout Planar422(std::uint64_t s) {
  const std::uint64_t a = Align16(s);
  const std::uint64_t h = Align16(s / 2);
  return {a + 2 * h, {0, a, a + h}, {s, s / 2, s / 2}};
}

// Keyed by (colour model, chroma layout); built once on first use.
const std::map<std::pair<std::uint32_t, std::uint32_t>, LayoutRule>& VideoLayouts() {
  // A pair without an entry, such as {0, 2} for RGB in 4:2:2, has no layout and makes
  // CBufVideo::SetFormat answer false. A new layout needs only a rule and a row here, as long as
  // it uses three planes.
  static const std::map<std::pair<std::uint32_t, std::uint32_t>, LayoutRule> table = {
      {{0, 1}, &ThreeFullPlanes},
      {{1, 1}, &ThreeFullPlanes},
      {{1, 2}, &Planar422},
  };
  return table;
}

// Where the planes of a file-I/O frame lie: offsets from the frame's data
// and sizes, from P = width x height of the frame and S of the format.
struct FileIoLayout {
  // Entries of offset and size from this count on stay 0, which lets the size check in SetFormat
  // run over all three without a special case.
  int planes = 0;  // planes that point into the frame
  std::uint64_t offset[3] = {0, 0, 0};
  std::uint64_t size[3] = {0, 0, 0};
};

using FileIoRule = FileIoLayout (*)(std::uint64_t width, std::uint64_t height, std::uint64_t s);

const std::map<std::uint32_t, FileIoRule>& FileIoLayouts() {
  static const std::map<std::uint32_t, FileIoRule> table = [] {
    std::map<std::uint32_t, FileIoRule> t;
    // Three 16-bit planes stored second, third, first.
    const FileIoRule rotated = [](std::uint64_t w, std::uint64_t h, std::uint64_t s) {
      // p counts samples, so one 16-bit plane is 2 * p bytes. For a 4 x 2 frame p is 8, and planes
      // 0, 1 and 2 start at bytes 32, 0 and 16. The sizes come from the format instead, so they
      // match this spacing only when the format has the frame's dimensions and two bytes a sample.
      const std::uint64_t p = w * h;
      return FileIoLayout{3, {4 * p, 0, 2 * p}, {s, s, s}};
    };
    t[0x200] = rotated;
    t[0x201] = rotated;
    t[0x200A] = [](std::uint64_t w, std::uint64_t h, std::uint64_t s) {
      const std::uint64_t p = w * h;
      return FileIoLayout{3, {0, 2 * p, 3 * p}, {s, s / 2, s / 2}};
    };
    // Same memory shape as 0x200A with the two chroma planes exchanged: plane 1 is the one stored
    // last.
    t[0x200B] = [](std::uint64_t w, std::uint64_t h, std::uint64_t s) {
      const std::uint64_t p = w * h;
      return FileIoLayout{3, {0, 3 * p, 2 * p}, {s, s / 2, s / 2}};
    };
    // Luma, then one interleaved chroma plane shown as planes 1 and 2.
    t[0x2009] = [](std::uint64_t w, std::uint64_t h, std::uint64_t) {
      // Planes 1 and 2 are the same bytes, each spanning the whole interleaved plane. Adding up
      // the three sizes gives 6 * p, although the planes cover only 4 * p bytes of the frame.
      const std::uint64_t p = w * h;
      return FileIoLayout{3, {0, 2 * p, 2 * p}, {2 * p, 2 * p, 2 * p}};
    };
    // 10-bit 4:2:2 packed 48 pixels to 128 bytes a line.
    t[0x1002] = [](std::uint64_t w, std::uint64_t h, std::uint64_t) {
      // A started group of 48 pixels takes its full 128 bytes. Width 1920 gives (1920 + 47) / 48 =
      // 40 groups, or 5120 bytes a line; width 1921 gives 41 groups, or 5248.
      return FileIoLayout{1, {0, 0, 0}, {(w + 47) / 48 * 128 * h, 0, 0}};
    };
    const FileIoRule eightBytes = [](std::uint64_t w, std::uint64_t h, std::uint64_t) {
      return FileIoLayout{1, {0, 0, 0}, {8 * w * h, 0, 0}};
    };
    t[0x1006] = eightBytes;
    t[0x1008] = eightBytes;
    const FileIoRule fourBytes = [](std::uint64_t w, std::uint64_t h, std::uint64_t) {
      return FileIoLayout{1, {0, 0, 0}, {4 * w * h, 0, 0}};
    };
    t[0x405] = fourBytes;
    t[0x407] = fourBytes;
    return t;
  }();
  return table;
}

// Compares in 64 bits before narrowing. A plain cast would turn a length of 2^32 + 16 into 16,
// while this reports the largest 32-bit size.
std::uint32_t ClampTo32(std::size_t n) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, kMax32)); }

}  // namespace

// ---------------------------------------------------------------- CBuf

CBuf::CBuf(std::uint32_t planes) : m_planes(planes) {}

std::uint8_t* CBuf::GetPlane(const std::uint32_t& index) {
  return index < m_planes.size() ? m_planes[index].data : nullptr;
}

std::uint32_t CBuf::GetPlaneSize(const std::uint32_t& index) {
  return index < m_planes.size() ? m_planes[index].size : 0;
}

std::uint32_t CBuf::GetPlaneCount() { return static_cast<std::uint32_t>(m_planes.size()); }

// An index outside the plane list is dropped silently; the number of planes is fixed by the
// constructor.
void CBuf::SetPlane(std::uint32_t index, std::uint8_t* data, std::uint32_t size) {
  if (index < m_planes.size()) m_planes[index] = {data, size};
}

// Resets the descriptors but keeps their number, so GetPlaneCount stays the same and GetPlane
// answers null for each of them.
void CBuf::ClearPlanes() { std::fill(m_planes.begin(), m_planes.end(), BufPlane{}); }

// ---------------------------------------------------------------- CBufAlign

bool CBufAlign::Reserve(std::uint32_t bytes) {
  // The comparison is strict, so asking again for exactly the capacity replaces the block: with
  // 4096 bytes held, 4095 keeps the pointer and 4096 does not. Callers must read Data() again
  // after every call.
  if (bytes < m_capacity) {
    m_size = bytes;
    return true;
  }
  // Frees the old block before asking for the new one, so the two never exist side by side. Old
  // contents are not carried over, and a failed allocation leaves a consistent empty object.
  m_block.reset();
  m_capacity = 0;
  m_size = 0;
  // Reached with 0 bytes only when nothing was held, since any capacity above 0 takes the first
  // branch. The result is success with Data() null, which the layout code has to allow for.
  if (bytes == 0) return true;
  void* p = nullptr;
  if (::posix_memalign(&p, 256, bytes) != 0 || p == nullptr) return false;
  m_block.reset(static_cast<std::uint8_t*>(p));
  m_capacity = bytes;
  m_size = bytes;
  return true;
}

// ---------------------------------------------------------------- CBufVideo

CBufVideo::CBufVideo() : CBuf(3) {}

// Virtual dispatch inside the constructor stops at this class, so CBufVideo's own SetFormat runs.
// Because m_format is set beforehand, GetFormat reports the requested format even if the layout
// fails; callers have to look at the planes to tell.
CBufVideo::CBufVideo(const VideoFrameFormat& format) : CBuf(3), m_format(format) { SetFormat(format); }

void CBufVideo::GetFormat(VideoFrameFormat* out) {
  if (out != nullptr) *out = m_format;
}

// A refusal before Reserve leaves block, planes and format as they were. A refusal after it has
// lost the block, so the planes are cleared while the old format stays.
bool CBufVideo::SetFormat(const VideoFrameFormat& format) {
  const auto& table = VideoLayouts();
  const auto rule = table.find({format.colorModel, format.chromaLayout});
  if (rule == table.end()) return false;
  const VideoLayout layout = rule->second(PlaneBytes(format));
  // The block and every plane are addressed with 32-bit sizes: a picture
  // that does not fit is refused, never laid out in a wrapped, too small
  // block.
  if (layout.block > kMax32) return false;
  if (!m_block.Reserve(static_cast<std::uint32_t>(layout.block))) {
    ClearPlanes();  // the old block is gone
    return false;
  }
  // The base is null after a zero-byte layout on a buffer that held nothing, for instance a
  // picture of width 0. The planes then become null instead of an offset added to null.
  std::uint8_t* base = m_block.Data();
  for (std::uint32_t i = 0; i < 3; ++i) {
    SetPlane(i, base == nullptr ? nullptr : base + layout.offset[i], static_cast<std::uint32_t>(layout.size[i]));
  }
  m_format = format;
  return true;
}

std::int32_t CBufVideo::GetTimecode() { return m_timecode; }

bool CBufVideo::SetTimecode(const std::int32_t& word) {
  m_timecode = word;
  return true;
}

// ---------------------------------------------------------------- CBufVideoFileIO

CBufVideoFileIO::CBufVideoFileIO(const QuarroFrameInfo& frame) : CBuf(3), m_frame(frame) {}

// Pairs with the deleted copy operations: two buffers holding the same record would release the
// frame twice. Plane pointers into the frame must not be used after this.
CBufVideoFileIO::~CBufVideoFileIO() {
  if (m_frame.frame != nullptr) m_frame.frame->Release();
}

void CBufVideoFileIO::GetFormat(VideoFrameFormat* out) {
  if (out != nullptr) *out = m_format;
}

// The frame's pixel type picks the rule and the frame's dimensions give the offsets; the format
// only adds the plane size that the planar rules use. The true result does not mean there are
// planes, so callers must test GetPlane.
bool CBufVideoFileIO::SetFormat(const VideoFrameFormat& format) {
  const auto& table = FileIoLayouts();
  const auto rule = table.find(m_frame.pixelType);
  if (rule != table.end()) {
    const FileIoLayout layout = rule->second(m_frame.width, m_frame.height, PlaneBytes(format));
    // Sizes from the library's record are checked before they become 32-bit
    // plane sizes; a frame that does not fit is shown with no planes.
    bool fits = m_frame.data != nullptr && std::uint64_t{m_frame.width} * m_frame.height <= kMax32;
    // With width x height held to 32 bits, sizes computed from the frame stay far inside 64 bits.
    // They therefore cannot have wrapped to a small number that would pass this test.
    for (int i = 0; i < 3; ++i) fits = fits && layout.size[i] <= kMax32;
    // Clears first so that a frame that does not fit cannot keep planes from an earlier call.
    ClearPlanes();
    if (fits) {
      for (int i = 0; i < layout.planes; ++i)
        SetPlane(static_cast<std::uint32_t>(i), m_frame.data + layout.offset[i],
                 static_cast<std::uint32_t>(layout.size[i]));
    }
  }
  m_format = format;
  return true;
}

std::int32_t CBufVideoFileIO::GetTimecode() { return m_timecode; }

bool CBufVideoFileIO::SetTimecode(const std::int32_t& word) {
  m_timecode = word;
  return true;
}

// ---------------------------------------------------------------- CBufVideoRaw

CBufVideoRaw::CBufVideoRaw(std::shared_ptr<CK90BufItemV> item) : CBuf(1), m_item(std::move(item)) {
  // The reader's memory is read-only to every consumer of the buffer.
  if (m_item) SetPlane(0, const_cast<std::uint8_t*>(m_item->m_data), m_item->m_size);
}

void CBufVideoRaw::GetFormat(VideoFrameFormat* out) {
  if (out != nullptr) *out = m_format;
}

// Only stores the description. The single plane keeps the item's data and size whatever the format
// says.
bool CBufVideoRaw::SetFormat(const VideoFrameFormat& format) {
  m_format = format;
  return true;
}

std::int32_t CBufVideoRaw::GetTimecode() { return m_item ? static_cast<std::int32_t>(m_item->m_timecode) : 0; }

// Writes through to the shared item, so every other holder of that item sees the new word too.
// Without an item there is nowhere to store it.
bool CBufVideoRaw::SetTimecode(const std::int32_t& word) {
  if (!m_item) return false;
  m_item->m_timecode = static_cast<std::uint32_t>(word);
  return true;
}

// ---------------------------------------------------------------- CBufAudio

CBufAudio::CBufAudio(std::uint32_t planes, const AudioFrameFormat& format)
    : CBuf(planes), m_format(format), m_planeCount(planes) {}

void CBufAudio::GetFormat(AudioFrameFormat* out) {
  if (out != nullptr) *out = m_format;
}

// Does not resize anything: the planes keep their old sizes until SetSampleCount runs with the new
// block size.
bool CBufAudio::SetFormat(const AudioFrameFormat& format) {
  m_format = format;
  return true;
}

std::uint32_t CBufAudio::GetSampleCount() { return m_samples; }

bool CBufAudio::SetSampleCount(std::uint32_t samples) {
  m_samples = samples;
  // Planes follow one another without padding. With 1001 samples, a block size of 6 and 2 planes,
  // each plane is 6006 bytes, the block 12012, and plane 1 starts at 6006, so only plane 0 is sure
  // of the 256-byte alignment.
  const std::uint64_t planeBytes = std::uint64_t{samples} * m_format.blockSize;
  const std::uint64_t total = planeBytes * m_planeCount;
  if (total > kMax32 || !m_block.Reserve(static_cast<std::uint32_t>(total))) {
    ClearPlanes();
    return false;
  }
  std::uint8_t* base = m_block.Data();
  for (std::uint32_t i = 0; i < m_planeCount; ++i)
    SetPlane(i, base == nullptr ? nullptr : base + i * planeBytes, static_cast<std::uint32_t>(planeBytes));
  return true;
}

// ---------------------------------------------------------------- CBufAudioMXF

CBufAudioMXF::CBufAudioMXF(std::vector<std::shared_ptr<GRVNDefaultBuffer>> blocks)
    : CBuf(static_cast<std::uint32_t>(blocks.size())), m_blocks(std::move(blocks)) {
  // A null block leaves its plane empty instead of being skipped, so plane i still belongs to
  // block i.
  for (std::size_t i = 0; i < m_blocks.size(); ++i) {
    const auto& b = m_blocks[i];
    if (b) SetPlane(static_cast<std::uint32_t>(i), b->data(), ClampTo32(b->getLength()));
  }
}

void CBufAudioMXF::GetFormat(AudioFrameFormat* out) {
  if (out != nullptr) *out = m_format;
}

bool CBufAudioMXF::SetFormat(const AudioFrameFormat& format) {
  m_format = format;
  return true;
}

// Whole samples only: 6007 bytes at a block size of 6 count as 1001. The other planes are not
// consulted and may be shorter, so readers must still check each plane's size. Needs SetFormat
// first, as a zero block size yields 0.
std::uint32_t CBufAudioMXF::GetSampleCount() {
  if (GetPlaneCount() == 0 || m_format.blockSize == 0) return 0;
  return GetPlaneSize(0) / m_format.blockSize;
}

bool CBufAudioMXF::SetSampleCount(std::uint32_t) { return false; }

// ---------------------------------------------------------------- CBufAudioRaw

namespace {
// The base class is built before m_item takes over the pointer, so this still sees the item. The
// cap keeps later channel indexes below kCapacity.
std::uint32_t RawChannels(const std::shared_ptr<CK90BufItemA>& item) {
  return item ? std::min(item->m_channels, CK90BufItemA::kCapacity) : 0;
}
}  // namespace

CBufAudioRaw::CBufAudioRaw(std::shared_ptr<CK90BufItemA> item) : CBuf(RawChannels(item)), m_item(std::move(item)) {
  const std::uint32_t channels = GetPlaneCount();
  // Bounds the reads of m_channelBytes separately from the channel count. With 4 channels and an
  // m_capacity of 2, planes 2 and 3 keep their pointers but report size 0.
  const std::uint32_t sized = m_item ? std::min(m_item->m_capacity, CK90BufItemA::kCapacity) : 0;
  for (std::uint32_t i = 0; i < channels; ++i) {
    SetPlane(i, const_cast<std::uint8_t*>(m_item->GetChannelData(i)), i < sized ? m_item->m_channelBytes[i] : 0);
  }
}

void CBufAudioRaw::GetFormat(AudioFrameFormat* out) {
  if (out != nullptr) *out = m_format;
}

bool CBufAudioRaw::SetFormat(const AudioFrameFormat& format) {
  m_format = format;
  return true;
}

std::uint32_t CBufAudioRaw::GetSampleCount() {
  if (GetPlaneCount() == 0 || m_format.blockSize == 0) return 0;
  return GetPlaneSize(0) / m_format.blockSize;
}

bool CBufAudioRaw::SetSampleCount(std::uint32_t) { return false; }

// ---------------------------------------------------------------- pool

CBufPool<CBufVideo>::CBufPool(std::uint32_t count)
    : m_count(count), m_buffers(new CBufVideo[count]), m_inUse(count, false) {
  // The array is never resized, so these addresses stay valid for the pool's life. With a count of
  // 0 nothing is ever free, and Acquire waits until Cancel.
  for (std::uint32_t i = 0; i < count; ++i) m_free.push_back(&m_buffers[i]);
}

CBufPool<CBufVideo>::~CBufPool() = default;

// Compares addresses one by one because the pointer may come from outside the array, where
// subtracting would be undefined.
std::uint32_t CBufPool<CBufVideo>::IndexOf(const CBufVideo* buffer) const {
  for (std::uint32_t i = 0; i < m_count; ++i)
    if (&m_buffers[i] == buffer) return i;
  return m_count;
}

IBuf* CBufPool<CBufVideo>::Acquire() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [this] { return !m_free.empty() || m_cancelled; });
  // Cancellation wins even when buffers are free. A buffer handed out below still carries the
  // pixels and timecode of its previous use.
  if (m_cancelled) return nullptr;
  CBufVideo* b = m_free.front();
  m_free.pop_front();
  m_inUse[IndexOf(b)] = true;
  ++m_inUseCount;
  return b;
}

void CBufPool<CBufVideo>::Release(IBuf* buffer) {
  auto* b = dynamic_cast<CBufVideo*>(buffer);
  if (b == nullptr) return;
  {
    std::lock_guard lock(m_mutex);
    const std::uint32_t i = IndexOf(b);
    // The range test has to come first, since m_inUse has no entry at m_count. Ignoring a second
    // return keeps a buffer from entering the free list twice and reaching two holders.
    if (i == m_count || !m_inUse[i]) return;  // not one of ours, or given back already
    m_inUse[i] = false;
    --m_inUseCount;
    m_free.push_back(b);
  }
  // One condition variable serves both Acquire, which waits for a free buffer, and SetFormat,
  // which waits for all of them. Waking a single thread could pick one whose condition is still
  // false and leave the other asleep.
  m_changed.notify_all();
}

void CBufPool<CBufVideo>::Cancel() {
  {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
  }
  m_changed.notify_all();
}

CBufVideoPool::CBufVideoPool(std::uint32_t count) : CBufPool<CBufVideo>(count) {}

void CBufVideoPool::GetFormat(VideoFrameFormat* out) {
  if (out == nullptr) return;
  std::lock_guard lock(m_mutex);
  if (m_count == 0) {
    *out = VideoFrameFormat{};
    return;
  }
  m_buffers[0].GetFormat(out);
}

bool CBufVideoPool::SetFormat(const VideoFrameFormat& format) {
  std::unique_lock lock(m_mutex);
  // The lock is held again once the wait ends and stays held through the loop, so no buffer can be
  // acquired while the layouts change.
  m_changed.wait(lock, [this] { return m_inUseCount == 0; });
  for (std::uint32_t i = 0; i < m_count; ++i) m_buffers[i].SetFormat(format);
  return true;
}

std::int32_t CBufVideoPool::GetTimecode() { return 0; }

bool CBufVideoPool::SetTimecode(const std::int32_t&) { return false; }

std::shared_ptr<IBuf> AcquireShared(IBufPool& pool) {
  IBuf* b = pool.Acquire();
  if (b == nullptr) return {};
  // Should the control block not be allocated, the deleter gives b back.
  return std::shared_ptr<IBuf>(b, PoolReturn{&pool});
}

// ---------------------------------------------------------------- CBufVideoRecycler

struct CBufVideoRecycler::Shelf {
  VideoFrameFormat format;
  std::size_t keep = 0;
  std::mutex mutex;
  std::vector<std::unique_ptr<CBufVideo>> kept;  // room for `keep` reserved up front

  void Give(CBufVideo* picture) noexcept {
    // Declared before the lock so that it is destroyed after it: a picture that finds the shelf
    // full is freed with the mutex already released.
    std::unique_ptr<CBufVideo> owned(picture);
    std::lock_guard lock(mutex);
    if (kept.size() < keep) kept.push_back(std::move(owned));  // never reallocates
  }
};

CBufVideoRecycler::CBufVideoRecycler(const VideoFrameFormat& format, std::size_t keep)
    : m_shelf(std::make_shared<Shelf>()) {
  m_shelf->format = format;
  m_shelf->keep = keep;
  m_shelf->kept.reserve(keep);
}

std::shared_ptr<CBufVideo> CBufVideoRecycler::Take() {
  std::unique_ptr<CBufVideo> picture;
  {
    std::lock_guard lock(m_shelf->mutex);
    if (!m_shelf->kept.empty()) {
      // Takes the picture that came back last, unlike the pool, which hands out the one returned
      // first.
      picture = std::move(m_shelf->kept.back());
      m_shelf->kept.pop_back();
    }
  }
  // Runs outside the lock, so allocating a new picture does not hold up threads that are giving
  // theirs back.
  if (!picture) picture = std::make_unique<CBufVideo>(m_shelf->format);
  // The deleter holds the shelf, so a picture let go after the recycler is
  // gone still has somewhere to go. Should the control block not be
  // allocated, the deleter takes the picture back.
  return std::shared_ptr<CBufVideo>(picture.release(),
                                    [shelf = m_shelf](CBufVideo* p) noexcept { shelf->Give(p); });
}
