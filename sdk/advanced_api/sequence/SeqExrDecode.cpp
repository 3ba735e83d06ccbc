/*
 * Turns an OpenEXR file already in memory into three float planes, working on several threads.
 * DecodeExrPlanes opens the bytes through the read callbacks, checks the header and collects the
 * channel list and chunk table in a Job. The workers then draw chunk numbers from a shared counter
 * and hand each chunk to DecodeChunk, which inflates it if needed and writes its rows. DecodeChunk
 * does no bounds checks of its own, so every size and position must be checked before the first
 * worker starts.
 */
#include "sequence/SeqExrDecode.h"

#include "sequence/ExrZip.h"

#include <OpenEXR/openexr.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace seq {
namespace {

// A borrowed view of the file. The context keeps a pointer to it, so it must outlive the Context
// that was given it.
struct Memory {
  const std::uint8_t* data;
  std::uint64_t size;
};

// Copies what is there and returns the count: with 100 bytes held, a request for 64 at offset 90
// gives 10, and one at offset 100 gives 0. Testing the offset first keeps the subtraction from
// wrapping.
int64_t ReadMemory(exr_const_context_t, void* user, void* buffer, uint64_t size, uint64_t offset,
                   exr_stream_error_func_ptr_t) {
  const auto* m = static_cast<const Memory*>(user);
  if (offset >= m->size) return 0;
  const std::uint64_t n = std::min(size, m->size - offset);
  std::memcpy(buffer, m->data + offset, static_cast<std::size_t>(n));
  return static_cast<int64_t>(n);
}

int64_t SizeOfMemory(exr_const_context_t, void* user) {
  return static_cast<int64_t>(static_cast<const Memory*>(user)->size);
}

// Files this reader does not take go to the C++ library, which reports
// them itself: nothing is printed here.
void Quiet(exr_const_context_t, exr_result_t, const char*) {}

class Context {
 public:
  explicit Context(Memory* memory) {
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.error_handler_fn = Quiet;
    init.user_data = memory;
    init.read_fn = ReadMemory;
    init.size_fn = SizeOfMemory;
    // With reconstruction disabled, a corrupt or missing chunk table is an error instead of
    // something the library tries to rebuild.
    init.flags = EXR_CONTEXT_FLAG_SILENT_HEADER_PARSE | EXR_CONTEXT_FLAG_DISABLE_CHUNK_RECONSTRUCTION;
    // Null marks a file that could not be opened; callers test Get() for it and the destructor
    // skips it.
    if (exr_start_read(&m_context, "memory", &init) != EXR_ERR_SUCCESS) m_context = nullptr;
  }
  ~Context() {
    if (m_context != nullptr) exr_finish(&m_context);
  }
  // A copy would finish the same context twice.
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  exr_const_context_t Get() const { return m_context; }

 private:
  exr_context_t m_context = nullptr;
};

// One channel of the file, in the file's (alphabetical) order.
struct Channel {
  std::uint32_t bytes;  // per sample
  int plane;            // 0 R, 1 G, 2 B, -1 not read
  bool half;
};

// Filled completely before the workers start and only read by them, so it needs no lock.
struct Job {
  const std::uint8_t* source;
  std::uint8_t* destination;
  std::uint64_t planeStride;
  std::uint32_t width;
  std::int32_t top;          // first line of the data window
  std::uint64_t lineBytes;   // one line of every channel
  std::vector<Channel> channels;
  std::vector<exr_chunk_info_t> chunks;
};

// Decodes one chunk into the planes, using `raw` as its unpacked area.
bool DecodeChunk(const Job& job, const exr_chunk_info_t& chunk, CExrInflater& inflater,
                 std::vector<std::uint8_t>& raw) {
  const std::uint8_t* lines = job.source + chunk.data_offset;
  // Smaller than unpacked means deflated; equal means stored raw and read in place, since
  // DecodeExrPlanes has trimmed larger sizes to equal. An uncompressed file has nothing to
  // inflate, so a short chunk there fails.
  if (chunk.packed_size < chunk.unpacked_size) {
    if (chunk.compression == EXR_COMPRESSION_NONE) return false;
    // The buffer only grows, so a worker reuses it from chunk to chunk.
    if (raw.size() < chunk.unpacked_size) raw.resize(static_cast<std::size_t>(chunk.unpacked_size));
    if (!inflater.Decode(lines, static_cast<std::size_t>(chunk.packed_size), raw.data(),
                         static_cast<std::size_t>(chunk.unpacked_size))) {
      return false;
    }
    lines = raw.data();
  }
  const std::uint64_t rowBytes = std::uint64_t{job.width} * 4;
  for (std::int32_t line = 0; line < chunk.height; ++line) {
    const std::uint8_t* in = lines + static_cast<std::uint64_t>(line) * job.lineBytes;
    const std::uint64_t row = static_cast<std::uint64_t>(std::int64_t{chunk.start_y} + line - job.top);
    for (const Channel& c : job.channels) {
      // A line holds each channel's samples as one run, in file order. Channels that are not read
      // write nothing, but the input must still step over their run.
      if (c.plane >= 0) {
        std::uint8_t* out = job.destination + static_cast<std::uint64_t>(c.plane) * job.planeStride + row * rowBytes;
        if (c.half) {
          exrzip::HalvesToFloats(in, job.width, out);
        } else {
          std::memcpy(out, in, static_cast<std::size_t>(rowBytes));
        }
      }
      in += std::uint64_t{job.width} * c.bytes;
    }
  }
  return true;
}

// The channels of a file this reader takes; empty when it does not.
std::vector<Channel> ChannelsOf(const exr_attr_chlist_t& list) {
  std::vector<Channel> out;
  int found[3] = {0, 0, 0};
  for (int i = 0; i < list.num_channels; ++i) {
    const exr_attr_chlist_entry_t& e = list.entries[i];
    // A subsampled channel has fewer samples, which would break the fixed line size and the step
    // from channel to channel.
    if (e.x_sampling != 1 || e.y_sampling != 1) return {};
    Channel c{};
    switch (e.pixel_type) {
      case EXR_PIXEL_UINT: c.bytes = 4; break;
      case EXR_PIXEL_HALF: c.bytes = 2; c.half = true; break;
      case EXR_PIXEL_FLOAT: c.bytes = 4; break;
      default: return {};
    }
    const std::string_view name(e.name.str, e.name.str == nullptr ? 0 : static_cast<std::size_t>(e.name.length));
    c.plane = name == "R" ? 0 : name == "G" ? 1 : name == "B" ? 2 : -1;
    if (c.plane >= 0) {
      // Integer samples are refused only for R, G and B; in other channels they are merely stepped
      // over.
      if (e.pixel_type == EXR_PIXEL_UINT) return {};
      ++found[c.plane];
    }
    out.push_back(c);
  }
  // Each colour must occur exactly once under its plain name.
  if (found[0] != 1 || found[1] != 1 || found[2] != 1) return {};
  return out;
}

}  // namespace

bool DecodeExrPlanes(const std::uint8_t* source, std::uint64_t sourceBytes, std::uint32_t width,
                     std::uint32_t height, std::uint8_t* destination, std::uint64_t planeStride,
                     std::int32_t threads) {
  if (source == nullptr || destination == nullptr || width == 0 || height == 0) return false;
  // A smaller stride would make the planes overlap.
  if (planeStride < std::uint64_t{width} * height * 4) return false;
  Memory memory{source, sourceBytes};
  const Context context(&memory);
  exr_const_context_t ctx = context.Get();
  if (ctx == nullptr) return false;

  int parts = 0;
  exr_storage_t storage = EXR_STORAGE_LAST_TYPE;
  exr_compression_t compression = EXR_COMPRESSION_LAST_TYPE;
  exr_attr_box2i_t window{};
  const exr_attr_chlist_t* list = nullptr;
  int32_t linesPerChunk = 0;
  int32_t chunkCount = 0;
  if (exr_get_count(ctx, &parts) != EXR_ERR_SUCCESS || parts != 1 ||
      exr_get_storage(ctx, 0, &storage) != EXR_ERR_SUCCESS || storage != EXR_STORAGE_SCANLINE ||
      exr_get_compression(ctx, 0, &compression) != EXR_ERR_SUCCESS ||
      exr_get_data_window(ctx, 0, &window) != EXR_ERR_SUCCESS ||
      exr_get_channels(ctx, 0, &list) != EXR_ERR_SUCCESS || list == nullptr ||
      exr_get_scanlines_per_chunk(ctx, 0, &linesPerChunk) != EXR_ERR_SUCCESS ||
      exr_get_chunk_count(ctx, 0, &chunkCount) != EXR_ERR_SUCCESS) {
    return false;
  }
  if (compression != EXR_COMPRESSION_NONE && compression != EXR_COMPRESSION_ZIPS &&
      compression != EXR_COMPRESSION_ZIP) {
    return false;
  }
  // Both window ends are inclusive, so 0 to 1919 is 1920 wide; 64 bits keep extreme corners from
  // overflowing.
  const std::int64_t w = std::int64_t{window.max.x} - window.min.x + 1;
  const std::int64_t h = std::int64_t{window.max.y} - window.min.y + 1;
  if (w != width || h != height || linesPerChunk <= 0 || chunkCount <= 0) return false;

  Job job{source, destination, planeStride, width, window.min.y, 0, ChannelsOf(*list), {}};
  if (job.channels.empty()) return false;
  for (const Channel& c : job.channels) job.lineBytes += std::uint64_t{width} * c.bytes;

  // The chunk table, read here so that the workers only decode; every
  // chunk must lie in the file and cover lines of the data window.
  job.chunks.resize(static_cast<std::size_t>(chunkCount));
  std::int64_t covered = 0;
  for (int32_t i = 0; i < chunkCount; ++i) {
    exr_chunk_info_t& c = job.chunks[static_cast<std::size_t>(i)];
    // Chunk i must start at a fixed line: with a window from 10 and 16 lines per chunk, chunk 2
    // starts at 42.
    const std::int64_t y = std::int64_t{window.min.y} + std::int64_t{i} * linesPerChunk;
    if (exr_read_scanline_chunk_info(ctx, 0, static_cast<int>(y), &c) != EXR_ERR_SUCCESS) return false;
    if (c.start_y != y || c.height <= 0 || c.height > linesPerChunk || y + c.height - 1 > window.max.y ||
        c.width != w || c.compression != compression) {
      return false;
    }
    // DecodeChunk walks lineBytes for each line, so equality here keeps it inside the unpacked
    // data.
    if (c.unpacked_size != job.lineBytes * static_cast<std::uint64_t>(c.height)) return false;
    if (c.data_offset > sourceBytes || c.packed_size > sourceBytes - c.data_offset) return false;
    // A chunk stored raw holds at least its lines.
    if (c.packed_size >= c.unpacked_size) c.packed_size = c.unpacked_size;
    covered += c.height;
  }
  // A chunk may be shorter than linesPerChunk, as the last often is (40 lines as 16 + 16 + 8); a
  // short one earlier leaves a gap, and the sum then falls below h.
  if (covered != h) return false;

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&job, &next, &failed] {
    // An exception leaving a thread's function would end the process, so a failed allocation
    // becomes a failed decode.
    try {
      CExrInflater inflater;
      std::vector<std::uint8_t> raw;
      for (;;) {
        // Relaxed order is enough: the counter gives out each index once, and starting and joining
        // the threads orders the rest of the memory.
        const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
        if (i >= job.chunks.size() || failed.load(std::memory_order_relaxed)) return;
        if (!DecodeChunk(job, job.chunks[i], inflater, raw)) failed.store(true, std::memory_order_relaxed);
      }
    } catch (const std::exception&) {
      failed.store(true, std::memory_order_relaxed);
    }
  };
  {
    // The calling thread works too, so 8 threads and 3 chunks need 2 helpers. chunkCount was
    // checked to be positive, so the subtraction cannot wrap.
    const std::size_t helpers =
        std::min<std::size_t>(threads > 1 ? static_cast<std::size_t>(threads) - 1 : 0, job.chunks.size() - 1);
    std::vector<std::jthread> workers;
    try {
      workers.reserve(helpers);
      for (std::size_t i = 0; i < helpers; ++i) workers.emplace_back(work);
    } catch (const std::exception&) {
      // Fewer threads than asked: those started and this one share the chunks.
    }
    work();
  }  // every worker joined here
  return !failed.load();
}

}  // namespace seq
