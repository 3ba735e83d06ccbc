/*
 * Turns typed values into the raw bytes of dark properties and back. The fixed-size decoders read
 * the bytes in place through a vector_istream and finish with requireConsumed, so a property that
 * is too short fails in the reader and one that is too long fails in that last check. Texts and
 * data streams are plain copies and take any length, zero included. Encoders build a fresh vector,
 * the multi-byte numbers through appendWord, which mirrors readWord. Nothing is shared between
 * calls.
 */
#include "metadata/DarkPropertyValues.h"

namespace util {

vector_streambuf::vector_streambuf(const ByteVector& bytes) {
  // An empty vector leaves the get area null: the first read gives end-of-file, and the null
  // eback() is what both seek methods test for.
  if (!bytes.empty()) {
    // Read-only: no put area is ever set, so the bytes are never written.
    char* first = reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes.data()));
    setg(first, first, first + bytes.size());
  }
}

vector_streambuf::~vector_streambuf() = default;

// Also answers tellg(), which asks for offset 0 from cur. A direction other than cur or end counts
// from the start. With four bytes, offset -1 from end gives position 3; with no bytes even a seek
// to 0 returns -1.
vector_streambuf::pos_type vector_streambuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                     std::ios_base::openmode) {
  if (eback() == nullptr) {
    return pos_type(off_type(-1));
  }
  off_type base = 0;
  if (direction == std::ios_base::cur) {
    base = gptr() - eback();
  } else if (direction == std::ios_base::end) {
    base = egptr() - eback();
  }
  return setPosition(base + offset);
}

vector_streambuf::pos_type vector_streambuf::seekpos(pos_type position, std::ios_base::openmode) {
  if (eback() == nullptr) {
    return pos_type(off_type(-1));
  }
  return setPosition(off_type(position));
}

vector_streambuf::pos_type vector_streambuf::setPosition(off_type target) {
  const off_type size = egptr() - eback();
  if (target < 0 || target > size) {
    return pos_type(off_type(-1));
  }
  setg(eback(), eback() + target, egptr());
  return pos_type(target);
}

}  // namespace util

namespace {

[[noreturn]] void fail(const char* condition) { throw util::assertion_failure(condition); }

// At end of input get() returns eof, which the cast turns into an ordinary byte value, so callers
// must run requireGood before they use the result.
std::uint8_t getByte(std::istream& in) {
  const auto c = in.get();
  return static_cast<std::uint8_t>(c);
}

// One check after several reads is enough, because a failed get() leaves its error bits set.
// Taking exactly the last byte does not set eofbit, so a complete read passes.
void requireGood(std::istream& in) {
  if (!in.good()) {
    fail("successful get()");
  }
}

// Must run after the last read. Over a vector_streambuf in_avail() counts the unread bytes: five
// bytes decoded as a uint32_t leave 1 and fail.
void requireConsumed(std::istream& in) {
  if (in.rdbuf()->in_avail() > 0) {
    fail("valid external length");
  }
}

// Moves the value up one byte before adding the next, so 01 02 gives 0x0102 = 258. With count
// above sizeof(T) the leading bytes would be shifted out.
template <class T>
T readWord(std::istream& in, int count) {
  T value = 0;
  for (int i = 0; i < count; ++i) {
    value = static_cast<T>(value << 8) | getByte(in);
  }
  requireGood(in);
  return value;
}

// Appends the low `count` bytes of value, highest first, and drops the bytes above them: 258 with
// count 2 appends 01 02. count may be at most 8, since a shift by 64 or more is undefined.
void appendWord(ByteVector& out, std::uint64_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

}  // namespace

template <>
void readBigEndian<std::uint8_t>(std::istream& in, std::uint8_t& out) {
  // The state is checked before the cast because eof would then look like the valid byte 0xFF. On
  // failure `out` keeps its old value.
  const auto c = in.get();
  if (in.fail() || in.eof()) {
    fail("successful get()");
  }
  out = static_cast<std::uint8_t>(c);
}

template <>
void readBigEndian<std::uint32_t>(std::istream& in, std::uint32_t& out) {
  out = readWord<std::uint32_t>(in, 4);
}

template <>
void readBigEndian<std::uint64_t>(std::istream& in, std::uint64_t& out) {
  out = readWord<std::uint64_t>(in, 8);
}

void readKLVKeyBytes(std::istream& in, KLVKey& out) {
  // Reading into a local key keeps `out` unchanged when fewer than 16 bytes arrive.
  KLVKey key;
  in.read(reinterpret_cast<char*>(key.bytes.data()), 16);
  if (!in.good()) {
    fail("successful read()");
  }
  out = key;
}

std::string vectorToString(const ByteVector& bytes) { return std::string(bytes.begin(), bytes.end()); }

Decimal16 readDecimal16(const ByteVector& bytes) {
  util::vector_istream in(bytes);
  const std::uint8_t high = getByte(in);
  const std::uint8_t low = getByte(in);
  requireGood(in);
  // The word is made signed so that the shift by 12 copies the sign bit down: D0 50 gives 0xD050,
  // exponent -3 and mantissa 0x050 = 80.
  const auto word = static_cast<std::int16_t>(static_cast<std::uint16_t>(high << 8 | low));
  Decimal16 d;
  d.exponent = static_cast<std::int8_t>(word >> 12);
  d.mantissa = static_cast<std::uint16_t>(word & 0x0FFF);
  requireConsumed(in);
  return d;
}

template <>
void appendBigEndian<std::uint32_t>(ByteVector& out, const std::uint32_t& value, bool reset) {
  if (reset) {
    out.clear();
  }
  appendWord(out, value, 4);
}

template <>
void appendBigEndian<TavrinRational<std::uint32_t>>(ByteVector& out, const TavrinRational<std::uint32_t>& value,
                                                    bool reset) {
  appendBigEndian<std::uint32_t>(out, value.numerator, reset);
  // Passing `reset` on here would erase the numerator just written.
  appendBigEndian<std::uint32_t>(out, value.denominator, false);
}

template <>
void appendBigEndian<TavrinTriple>(ByteVector& out, const TavrinTriple& value, bool reset) {
  appendBigEndian(out, value.values[0], reset);
  appendBigEndian(out, value.values[1], false);
  appendBigEndian(out, value.values[2], false);
}

// ---- decoders ----

template <>
std::uint8_t decodeDarkPropertyValue<std::uint8_t>(const ByteVector& bytes) {
  util::vector_istream in(bytes);
  std::uint8_t v = 0;
  readBigEndian(in, v);
  requireConsumed(in);
  return v;
}

template <>
bool decodeDarkPropertyValue<bool>(const ByteVector& bytes) {
  // Any nonzero byte reads as true while the encoder writes 1, so 02 becomes 01 after a round
  // trip.
  return decodeDarkPropertyValue<std::uint8_t>(bytes) != 0;
}

template <>
std::uint16_t decodeDarkPropertyValue<std::uint16_t>(const ByteVector& bytes) {
  util::vector_istream in(bytes);
  const auto v = readWord<std::uint16_t>(in, 2);
  requireConsumed(in);
  return v;
}

template <>
std::uint32_t decodeDarkPropertyValue<std::uint32_t>(const ByteVector& bytes) {
  util::vector_istream in(bytes);
  std::uint32_t v = 0;
  readBigEndian(in, v);
  requireConsumed(in);
  return v;
}

template <>
std::int32_t decodeDarkPropertyValue<std::int32_t>(const ByteVector& bytes) {
  // The same four bytes taken as two's complement: FF FF FF FF gives -1.
  return static_cast<std::int32_t>(decodeDarkPropertyValue<std::uint32_t>(bytes));
}

template <>
std::uint64_t decodeDarkPropertyValue<std::uint64_t>(const ByteVector& bytes) {
  util::vector_istream in(bytes);
  std::uint64_t v = 0;
  readBigEndian(in, v);
  requireConsumed(in);
  return v;
}

template <>
TavrinRational<std::uint8_t> decodeDarkPropertyValue<TavrinRational<std::uint8_t>>(const ByteVector& bytes) {
  util::vector_istream in(bytes);
  TavrinRational<std::uint8_t> v;
  readBigEndian(in, v.numerator);
  readBigEndian(in, v.denominator);
  requireConsumed(in);
  return v;
}

template <>
TavrinRational<std::uint32_t> decodeDarkPropertyValue<TavrinRational<std::uint32_t>>(const ByteVector& bytes) {
  util::vector_istream in(bytes);
  TavrinRational<std::uint32_t> v;
  readBigEndian(in, v.numerator);
  readBigEndian(in, v.denominator);
  requireConsumed(in);
  return v;
}

template <>
MXFRational decodeDarkPropertyValue<MXFRational>(const ByteVector& bytes) {
  const auto v = decodeDarkPropertyValue<TavrinRational<std::uint32_t>>(bytes);
  // The terms are read unsigned and get their signs from these casts. A zero denominator is kept
  // as it is.
  return MXFRational{static_cast<std::int32_t>(v.numerator), static_cast<std::int32_t>(v.denominator)};
}

template <>
TavrinTriple decodeDarkPropertyValue<TavrinTriple>(const ByteVector& bytes) {
  util::vector_istream in(bytes);
  TavrinTriple v;
  for (auto& r : v.values) {
    readBigEndian(in, r.numerator);
    readBigEndian(in, r.denominator);
  }
  requireConsumed(in);
  return v;
}

template <>
Decimal16 decodeDarkPropertyValue<Decimal16>(const ByteVector& bytes) {
  return readDecimal16(bytes);
}

template <>
KLVKey decodeDarkPropertyValue<KLVKey>(const ByteVector& bytes) {
  util::vector_istream in(bytes);
  KLVKey v;
  readKLVKeyBytes(in, v);
  requireConsumed(in);
  return v;
}

template <>
MXFDataStream decodeDarkPropertyValue<MXFDataStream>(const ByteVector& bytes) {
  // No stream and no length check: the whole property is the value, even when it is empty.
  return bytes;
}

template <>
std::string decodeDarkPropertyValue<std::string>(const ByteVector& bytes) {
  return vectorToString(bytes);
}

// ---- encoders ----

template <>
ByteVector encodeDarkPropertyValue<std::uint8_t>(const std::uint8_t& value) {
  // The braces matter: they make a vector holding this one byte, where parentheses would make one
  // of `value` zero bytes.
  return ByteVector{value};
}

template <>
ByteVector encodeDarkPropertyValue<bool>(const bool& value) {
  return ByteVector{static_cast<std::uint8_t>(value ? 1 : 0)};
}

template <>
ByteVector encodeDarkPropertyValue<std::uint16_t>(const std::uint16_t& value) {
  ByteVector out;
  appendWord(out, value, 2);
  return out;
}

template <>
ByteVector encodeDarkPropertyValue<std::int32_t>(const std::int32_t& value) {
  ByteVector out;
  // The cast keeps the bit pattern of a negative number: -2 becomes FF FF FF FE.
  appendWord(out, static_cast<std::uint32_t>(value), 4);
  return out;
}

template <>
ByteVector encodeDarkPropertyValue<std::uint32_t>(const std::uint32_t& value) {
  ByteVector out;
  appendBigEndian(out, value, true);
  return out;
}

template <>
ByteVector encodeDarkPropertyValue<std::uint64_t>(const std::uint64_t& value) {
  ByteVector out;
  appendWord(out, value, 8);
  return out;
}

template <>
ByteVector encodeDarkPropertyValue<TavrinRational<std::uint8_t>>(const TavrinRational<std::uint8_t>& value) {
  return ByteVector{value.numerator, value.denominator};
}

template <>
ByteVector encodeDarkPropertyValue<TavrinRational<std::uint32_t>>(const TavrinRational<std::uint32_t>& value) {
  ByteVector out;
  appendBigEndian(out, value, true);
  return out;
}

template <>
ByteVector encodeDarkPropertyValue<MXFRational>(const MXFRational& value) {
  ByteVector out;
  // Same layout as TavrinRational<uint32_t>, numerator first, which is why the MXFRational decoder
  // can read through that type.
  appendWord(out, static_cast<std::uint32_t>(value.numerator), 4);
  appendWord(out, static_cast<std::uint32_t>(value.denominator), 4);
  return out;
}

template <>
ByteVector encodeDarkPropertyValue<TavrinTriple>(const TavrinTriple& value) {
  ByteVector out;
  appendBigEndian(out, value, true);
  return out;
}

template <>
ByteVector encodeDarkPropertyValue<Decimal16>(const Decimal16& value) {
  // Packs what readDecimal16 unpacks: exponent -3 masks to 0xD and mantissa 80 is 0x050, giving D0
  // 50. The masks cut off higher bits, so only exponents -8 to 7 and mantissas up to 4095 come
  // back unchanged.
  const auto word =
      static_cast<std::uint16_t>((static_cast<unsigned>(value.exponent) & 0xFu) << 12 | (value.mantissa & 0xFFFu));
  ByteVector out;
  appendWord(out, word, 2);
  return out;
}

template <>
ByteVector encodeDarkPropertyValue<KLVKey>(const KLVKey& value) {
  return ByteVector(value.bytes.begin(), value.bytes.end());
}

template <>
ByteVector encodeDarkPropertyValue<MXFDataStream>(const MXFDataStream& value) {
  return value;
}

template <>
ByteVector encodeDarkPropertyValue<std::string>(const std::string& value) {
  return ByteVector(value.begin(), value.end());
}
