/*
 * Serves reads of an MXF file from one page-aligned block in memory, and finds the header
 * partition, partition packs and the random index through it. A request the block cannot satisfy
 * goes through cover() to readDirect(), while a large remainder in read() skips the block. From
 * there an ordinary stream is read by seeking, and the kit's device through readDevice(), which
 * shares big reads with a helper thread. The block, its range and the stream position are kept
 * without a lock, so one StreamAccess must not be used by two threads at once.
 */
#include "RandomReaderCore.h"

#include "grvn/ValueTypes.h"
#include "pardeck/FileDevice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace grvn::detail {

PageBuffer::~PageBuffer() { std::free(data_); }

void PageBuffer::reserve(std::size_t n) {
  if (n <= capacity_) return;
  // The old memory goes first and the members are reset before allocating, so after a failed
  // posix_memalign the buffer is empty and the destructor frees null instead of a stale pointer.
  std::free(data_);
  data_ = nullptr;
  capacity_ = 0;
  // Rounds up to whole pages: n = 5000 gives 8192.
  const std::size_t size = (n + StreamAccess::kAlign - 1) / StreamAccess::kAlign * StreamAccess::kAlign;
  void* p = nullptr;
  if (::posix_memalign(&p, StreamAccess::kAlign, size) != 0) throw std::bad_alloc();
  data_ = static_cast<std::uint8_t*>(p);
  capacity_ = size;
}

StreamAccess::StreamAccess(std::shared_ptr<std::istream> stream) : stream_(std::move(stream)) {
  if (!stream_ || !*stream_) throw util::assertion_failure("readable stream");
  // device_ points into an object owned through stream_, so the stream has to stay open for as
  // long as this object reads.
  if (auto* fam = dynamic_cast<pardeck::fam_stream*>(stream_.get()); fam && fam->is_open() && (*fam)->is_open())
    device_ = &(*fam)->device();
  stream_->clear();
  stream_->seekg(0, std::ios_base::end);
  const auto end = stream_->tellg();
  if (!*stream_ || end < 0) throw util::assertion_failure("seekable stream");
  // The size is taken once here, and all later range checks rely on it.
  size_ = static_cast<std::uint64_t>(static_cast<std::streamoff>(end));
}

void StreamAccess::setReadAhead(std::uint64_t bytes) {
  readAhead_ = std::clamp<std::uint64_t>(bytes, kWindow, kMaxBlock);
}

void StreamAccess::cover(std::uint64_t offset, std::uint64_t n) {
  if (offset > size_) throw util::assertion_failure("read within file");
  n = std::min(n, size_ - offset);
  if (holds(offset, n)) return;
  // The kit's device is read from page boundaries; any other stream from
  // the offset asked for, as it was always read.
  const std::uint64_t start = device_ ? offset / kAlign * kAlign : offset;
  // On the device with a 64 KiB read-ahead, offset 5000 and n = 100 give start 4096 and end 69632,
  // cut to the file size if that is smaller.
  std::uint64_t end = std::max(offset + n, start + readAhead_);
  end = std::min(size_, device_ ? (end + kAlign - 1) / kAlign * kAlign : end);
  // The extra kAlign leaves room for the page rounding at both ends of a request of kMaxBlock
  // bytes.
  if (end - start > kMaxBlock + kAlign) throw util::assertion_failure("read within limits");
  // The range is emptied before the buffer is touched: reserve() discards the contents and
  // readDirect() may throw, and holds() must not then vouch for bytes that were never read.
  blockStart_ = blockEnd_ = 0;
  block_.reserve(static_cast<std::size_t>(end - start));
  readDirect(start, block_.data(), static_cast<std::size_t>(end - start));
  blockStart_ = start;
  blockEnd_ = end;
}

const std::uint8_t* StreamAccess::bytes(std::uint64_t offset, std::size_t n) {
  // Written as a subtraction because offset + n could wrap around.
  if (offset > size_ || n > size_ - offset) throw util::assertion_failure("read within file");
  if (n > kMaxBlock) throw util::assertion_failure("read within limits");
  cover(offset, n);
  return block_.data() + (offset - blockStart_);
}

void StreamAccess::read(std::uint64_t offset, void* dst, std::size_t n) {
  if (offset > size_ || n > size_ - offset) throw util::assertion_failure("read within file");
  if (n == 0) return;
  auto* out = static_cast<std::uint8_t*>(dst);
  // What the block holds of the range comes from memory; a large rest is
  // read straight into dst.
  if (offset >= blockStart_ && offset < blockEnd_) {
    const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(n, blockEnd_ - offset));
    std::memcpy(out, block_.data() + (offset - blockStart_), have);
    offset += have;
    out += have;
    n -= have;
    if (n == 0) return;
  }
  // With the 64 KiB read-ahead, a rest of 32768 bytes or more goes directly to dst and leaves the
  // block as it was; a smaller one loads a new block.
  if (n >= readAhead_ / 2) {
    readDirect(offset, out, n);
    return;
  }
  cover(offset, n);
  std::memcpy(out, block_.data() + (offset - blockStart_), n);
}

namespace {

// Reads exactly n bytes at offset from the device; false when the file ends
// first or a read fails.
bool readAll(grvn::file_device& device, char* dst, std::size_t n, std::uint64_t offset) {
  std::size_t done = 0;
  try {
    while (done < n) {
      // read_at may deliver less than asked, so the loop continues from the bytes already done.
      const std::streamsize got = device.read_at(dst + done, static_cast<std::streamsize>(n - done),
                                                 static_cast<std::int64_t>(offset + done));
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
  } catch (const std::ios_base::failure&) {
    return false;
  }
  return true;
}

}  // namespace

// thread_ is the last member declared, so the mutex, conditions and flags exist before loop()
// first uses them.
ReadHelper::ReadHelper() : thread_([this] { loop(); }) {}

ReadHelper::~ReadHelper() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // loop() tests stop_ before it takes a request, so a pending one would be dropped if stop_
    // were set without this wait.
    done_.wait(lock, [this] { return !pending_ && !busy_; });
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

// There is one request slot and no queue: each start() needs a wait() before the next, or the
// earlier request and its result are overwritten.
void ReadHelper::start(grvn::file_device& device, char* dst, std::size_t n, std::uint64_t offset) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    device_ = &device;
    dst_ = dst;
    n_ = n;
    offset_ = offset;
    ok_ = true;
    pending_ = true;
  }
  wake_.notify_one();
}

bool ReadHelper::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Both flags are needed: pending_ covers the time before the helper wakes, busy_ the time it
  // reads unlocked.
  done_.wait(lock, [this] { return !pending_ && !busy_; });
  return ok_;
}

void ReadHelper::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return pending_ || stop_; });
    if (stop_) return;
    pending_ = false;
    busy_ = true;
    // The request is copied to locals because the mutex is released during the read, which lets
    // wait() block on the condition meanwhile.
    grvn::file_device& device = *device_;
    char* dst = dst_;
    const std::size_t n = n_;
    const std::uint64_t offset = offset_;
    lock.unlock();
    const bool ok = readAll(device, dst, n, offset);
    lock.lock();
    ok_ = ok;
    busy_ = false;
    done_.notify_one();
  }
}

void StreamAccess::readDevice(std::uint64_t offset, char* dst, std::size_t n) {
  if (n >= kSplitRead && !helper_ && !noHelper_) {
    try {
      helper_ = std::make_unique<ReadHelper>();
    } catch (const std::exception&) {
      // Remembered so that later large reads do not try to start a thread again.
      noHelper_ = true;  // read alone
    }
  }
  if (n >= kSplitRead && helper_) {
    // The helper takes the second half (from a 4 KiB boundary).
    const std::size_t first = (n / 2 + kAlign - 1) / kAlign * kAlign;
    helper_->start(*device_, dst + first, n - first, offset + first);
    const bool mine = readAll(*device_, dst, first, offset);
    // Waits even when this thread's half failed, since the helper may still be writing into dst,
    // which the caller could release once an exception leaves here.
    const bool theirs = helper_->wait();
    if (!mine || !theirs) throw util::assertion_failure("successful read");
    return;
  }
  if (!readAll(*device_, dst, n, offset)) throw util::assertion_failure("successful read");
}

void StreamAccess::readDirect(std::uint64_t offset, void* dst, std::size_t n) {
  if (device_) {
    readDevice(offset, static_cast<char*>(dst), n);
    return;
  }
  // An earlier read that hit the end leaves the stream failed, and seekg() would then do nothing.
  stream_->clear();
  stream_->seekg(static_cast<std::streamoff>(offset), std::ios_base::beg);
  stream_->read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
  if (stream_->gcount() != static_cast<std::streamsize>(n)) {
    stream_->clear();
    throw util::assertion_failure("successful read");
  }
}

KLVPacketHeader StreamAccess::header(std::uint64_t offset) {
  if (offset >= size_) throw util::assertion_failure("read within file");
  // Near the end of the file fewer than 25 bytes may remain; the parser is told how many there
  // are.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(25, size_ - offset));
  return parseKLVHeader(bytes(offset, n), n, offset);
}

void StreamAccess::value(const KLVPacketHeader& h, std::vector<std::uint8_t>& out, std::uint64_t limit) {
  if (!complete(h)) throw util::assertion_failure("KLV within file");
  // Checked before resize() so that a corrupt length cannot cause a huge allocation.
  if (h.length > limit) throw util::assertion_failure("KLV size within limits");
  out.resize(static_cast<std::size_t>(h.length));
  read(h.valueOffset(), out.data(), out.size());
}

std::uint64_t findRunIn(StreamAccess& s) {
  static constexpr std::uint8_t prefix[11] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02};
  // The 16 extra bytes let a key that starts exactly at kMaxRunIn still be read whole.
  const std::uint64_t span = std::min<std::uint64_t>(s.size(), kMaxRunIn + 16);
  if (span < 16) throw util::assertion_failure("MXF header partition");
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(span));
  s.read(0, buf.data(), buf.size());
  for (std::size_t i = 0; i + 16 <= buf.size(); ++i) {
    if (buf[i] != 0x06) continue;
    // Byte 7 of the key is left out of the comparison, so keys differing only there are still
    // considered.
    if (std::memcmp(&buf[i], prefix, 7) != 0 || std::memcmp(&buf[i + 8], prefix + 8, 3) != 0) continue;
    KLVKey key;
    std::memcpy(key.data(), &buf[i], 16);
    if (isPartitionPackKey(key) && partitionKindOf(key) == PartitionKind::Header) return i;
  }
  throw util::assertion_failure("MXF header partition");
}

PartitionAt readPartitionAt(StreamAccess& s, std::uint64_t position) {
  const KLVPacketHeader h = s.header(position);
  if (!isPartitionPackKey(h.key)) throw util::assertion_failure("partition pack");
  std::vector<std::uint8_t> v;
  s.value(h, v, 1u << 20);
  PartitionAt p;
  p.key = h.key;
  p.pack = parsePartitionPack(v.data(), v.size());
  p.position = position;
  p.packEnd = h.end();
  return p;
}

std::optional<std::vector<MXFRIPEntry>> readRIP(StreamAccess& s) {
  if (s.size() < 4 + 17) return std::nullopt;
  std::uint8_t tail[4];
  s.read(s.size() - 4, tail, 4);
  // The last four bytes hold the length of the whole pack, big-endian: 00 00 00 2C in a 1000-byte
  // file puts its key at 956.
  const std::uint64_t length = static_cast<std::uint64_t>(tail[0]) << 24 | static_cast<std::uint64_t>(tail[1]) << 16 |
                               static_cast<std::uint64_t>(tail[2]) << 8 | tail[3];
  if (length < 20 || length > s.size()) return std::nullopt;
  const std::uint64_t start = s.size() - length;
  KLVPacketHeader h;
  try {
    h = s.header(start);
  } catch (const util::assertion_failure&) {
    // Arbitrary trailing bytes can look like a length, so a header that cannot be read there
    // counts as no index.
    return std::nullopt;
  }
  // The packet must end exactly at the end of the file; from here on, failures are thrown and no
  // longer give nullopt.
  if (!isRandomIndexPackKey(h.key) || h.end() != s.size()) return std::nullopt;
  std::vector<std::uint8_t> v;
  s.value(h, v, kMaxMetadataPacket);
  return parseRandomIndexPack(v.data(), v.size());
}

}  // namespace grvn::detail
