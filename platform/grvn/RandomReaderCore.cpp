#include "RandomReaderCore.h"

#include "grvn/ValueTypes.h"

#include <algorithm>
#include <cstring>

namespace grvn::detail {

StreamAccess::StreamAccess(std::shared_ptr<std::istream> stream) : stream_(std::move(stream)) {
  if (!stream_ || !*stream_) throw util::assertion_failure("readable stream");
  stream_->clear();
  stream_->seekg(0, std::ios_base::end);
  const auto end = stream_->tellg();
  if (!*stream_ || end < 0) throw util::assertion_failure("seekable stream");
  size_ = static_cast<std::uint64_t>(static_cast<std::streamoff>(end));
}

void StreamAccess::read(std::uint64_t offset, void* dst, std::size_t n) {
  if (offset > size_ || n > size_ - offset) throw util::assertion_failure("read within file");
  if (n == 0) return;
  if (n >= kWindow / 2) {
    readDirect(offset, dst, n);
    return;
  }
  if (offset < windowStart_ || offset + n > windowStart_ + window_.size()) {
    const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - offset));
    window_.resize(len);
    windowStart_ = offset;
    try {
      readDirect(offset, window_.data(), len);
    } catch (...) {
      window_.clear();
      throw;
    }
  }
  std::memcpy(dst, window_.data() + (offset - windowStart_), n);
}

void StreamAccess::readDirect(std::uint64_t offset, void* dst, std::size_t n) {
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
  std::uint8_t buf[25];
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, size_ - offset));
  read(offset, buf, n);
  return parseKLVHeader(buf, n, offset);
}

void StreamAccess::value(const KLVPacketHeader& h, std::vector<std::uint8_t>& out, std::uint64_t limit) {
  if (!complete(h)) throw util::assertion_failure("KLV within file");
  if (h.length > limit) throw util::assertion_failure("KLV size within limits");
  out.resize(static_cast<std::size_t>(h.length));
  read(h.valueOffset(), out.data(), out.size());
}

std::uint64_t findRunIn(StreamAccess& s) {
  static constexpr std::uint8_t prefix[11] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02};
  const std::uint64_t span = std::min<std::uint64_t>(s.size(), kMaxRunIn + 16);
  if (span < 16) throw util::assertion_failure("MXF header partition");
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(span));
  s.read(0, buf.data(), buf.size());
  for (std::size_t i = 0; i + 16 <= buf.size(); ++i) {
    if (buf[i] != 0x06) continue;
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
  const std::uint64_t length = static_cast<std::uint64_t>(tail[0]) << 24 | static_cast<std::uint64_t>(tail[1]) << 16 |
                               static_cast<std::uint64_t>(tail[2]) << 8 | tail[3];
  if (length < 20 || length > s.size()) return std::nullopt;
  const std::uint64_t start = s.size() - length;
  KLVPacketHeader h;
  try {
    h = s.header(start);
  } catch (const util::assertion_failure&) {
    return std::nullopt;
  }
  if (!isRandomIndexPackKey(h.key) || h.end() != s.size()) return std::nullopt;
  std::vector<std::uint8_t> v;
  s.value(h, v, kMaxMetadataPacket);
  return parseRandomIndexPack(v.data(), v.size());
}

}  // namespace grvn::detail
