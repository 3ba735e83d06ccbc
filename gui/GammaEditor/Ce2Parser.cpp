#include "Ce2Parser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A read position inside the file's bytes; every step is checked against
// the bytes left (sizes are 64-bit: a count of 2^31 entries of 16 bytes
// still fits).
class Cursor {
 public:
  Cursor(const char* data, std::size_t size) : m_data(data), m_size(static_cast<std::uint64_t>(size)) {}

  std::uint64_t pos() const { return m_pos; }
  std::uint64_t left() const { return m_size - m_pos; }
  bool has(std::uint64_t bytes) const { return bytes <= left(); }
  // Moves on by bytes; false (and stays) when they are not all there.
  bool skip(std::uint64_t bytes) {
    if (!has(bytes)) return false;
    m_pos += bytes;
    return true;
  }
  bool seek(std::uint64_t pos) {
    if (pos > m_size) return false;
    m_pos = pos;
    return true;
  }
  bool readInt(std::int32_t& value) {
    if (!has(4)) return false;
    value = intAt(m_pos);
    m_pos += 4;
    return true;
  }
  // Little-endian values at an absolute position the caller checked.
  std::int32_t intAt(std::uint64_t at) const {
    const auto* b = reinterpret_cast<const unsigned char*>(m_data + at);
    const std::uint32_t v = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                            (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    return static_cast<std::int32_t>(v);
  }
  double doubleAt(std::uint64_t at) const {
    const auto* b = reinterpret_cast<const unsigned char*>(m_data + at);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    double d = 0;
    std::memcpy(&d, &v, sizeof d);
    return d;
  }
  const char* at(std::uint64_t pos) const { return m_data + pos; }

 private:
  const char* m_data;
  std::uint64_t m_size;
  std::uint64_t m_pos = 0;
};

std::uint64_t positive(std::int32_t count) { return count > 0 ? static_cast<std::uint64_t>(count) : 0; }

// Skips an int32 count and count x and count y doubles; false when they do
// not all lie inside.
bool skipPointList(Cursor& in) {
  std::int32_t count = 0;
  if (!in.readInt(count)) return false;
  return in.skip(positive(count) * 16);
}

// A text field of 32 bytes of which the first `length` are used; lengths
// outside 0..32 are held to the field.
QByteArray fieldText(const Cursor& in, std::uint64_t field, std::int32_t length) {
  const int used = std::clamp(length, 0, 32);
  return QByteArray(in.at(field), used);
}

}  // namespace

bool parseCe2(const char* data, std::size_t size, std::vector<Ce2Curve>& curves) {
  if (data == nullptr) return false;
  Cursor in(data, size);
  if (!in.has(48)) return false;
  const double version = in.doubleAt(40);
  const bool v2 = version > 2.0;
  const std::uint64_t start = v2 ? 272 : 168;
  const std::uint64_t fixed = v2 ? 560 : 368;
  if (!in.seek(start)) return false;
  if (version > 3.0) {
    std::int32_t n = 0;
    if (!in.readInt(n) || !in.skip(positive(n) * 20)) return false;
  }
  std::int32_t count = 0;
  if (!in.skip(448) || !in.readInt(count)) return false;

  for (std::int32_t r = 0; r < count; ++r) {
    const std::uint64_t rec = in.pos();
    if (!in.skip(fixed)) return false;
    std::int32_t blockLength = 0;
    if (!in.readInt(blockLength)) return false;
    const std::uint64_t blockAt = in.pos();
    if (!in.skip(positive(blockLength))) return false;
    std::int32_t points = 0;
    if (!in.readInt(points)) return false;
    const std::uint64_t xAt = in.pos();
    const std::uint64_t n = positive(points);
    if (!in.skip(n * 16)) return false;

    Ce2Curve curve;
    for (int i = 0; i < 4; ++i) curve.flags[static_cast<std::size_t>(i)] = *in.at(rec + static_cast<unsigned>(i)) != 0;
    curve.name = fieldText(in, rec + 240, in.intAt(rec + 24));
    curve.comment = fieldText(in, rec + 272, in.intAt(rec + 28));
    curve.recordClass = in.intAt(rec + 32);
    curve.kind = in.intAt(rec + 56);
    curve.smoothing = in.intAt(rec + 60);
    curve.base = in.intAt(rec + 64);
    curve.white = in.doubleAt(rec + 304);
    curve.gray = in.doubleAt(rec + 312);
    curve.black = in.doubleAt(rec + 320);
    curve.initialGain = in.doubleAt(rec + 328);
    curve.dRange = in.doubleAt(rec + 336);
    curve.value344 = in.doubleAt(rec + 344);
    curve.block = QByteArray(in.at(blockAt), static_cast<qsizetype>(positive(blockLength)));
    curve.x.resize(n);
    curve.y.resize(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      curve.x[i] = in.doubleAt(xAt + 8 * i);
      curve.y[i] = in.doubleAt(xAt + 8 * (n + i));
    }

    // Up to three further lists, stepped over while their counts lie inside.
    bool past = false;
    for (int k = 0; k < 3 && in.has(4); ++k) {
      if (!skipPointList(in)) {
        past = true;
        break;
      }
    }
    curves.push_back(std::move(curve));
    if (past) return false;
  }

  std::int32_t trailing = 0;
  if (!in.readInt(trailing)) return false;
  for (std::int32_t t = 0; t < trailing; ++t) {
    std::int32_t length = 0;
    if (!in.skip(392) || !in.readInt(length) || !in.skip(positive(length))) return false;
  }
  return in.has(32);
}
