// Binary values of dark properties: opaque byte strings that user-defined
// acquisition metadata sets keep under a 16-byte key. Every value is
// big-endian, carries no length or type prefix and must have exactly the size
// of its type (bytes and texts take the whole property).
//
// Failures throw util::assertion_failure with one of the conditions
// "successful get()", "successful read()" or "valid external length".
#pragma once

#include "grvn/KLVKey.h"
#include "grvn/ValueTypes.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

using ByteVector = std::vector<std::uint8_t>;

namespace util {

// Read-only stream buffer over the bytes of a vector it does not own. It never
// refills: reading past the end yields end-of-file.
class vector_streambuf : public std::streambuf {
 public:
  explicit vector_streambuf(const ByteVector& bytes);
  vector_streambuf(const ByteVector&&) = delete;
  ~vector_streambuf() override;

 protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode mode) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;

 private:
  pos_type setPosition(off_type target);
};

class vector_istream_base {
 protected:
  explicit vector_istream_base(const ByteVector& bytes) : buffer_(bytes) {}
  vector_streambuf buffer_;
};

// Input stream over a byte vector; the vector must outlive the stream, its
// bytes are read in place.
class vector_istream : private vector_istream_base, public std::istream {
 public:
  explicit vector_istream(const ByteVector& bytes) : vector_istream_base(bytes), std::istream(&buffer_) {}
  vector_istream(const ByteVector&&) = delete;
};

}  // namespace util

// ---- Stream readers (none seeks) ----

// readBigEndian<T>: T = uint8_t (one get), uint32_t (four), uint64_t (eight);
// the first byte is the most significant. Throws "successful get()".
template <class T>
void readBigEndian(std::istream& in, T& out);
template <>
void readBigEndian<std::uint8_t>(std::istream& in, std::uint8_t& out);
template <>
void readBigEndian<std::uint32_t>(std::istream& in, std::uint32_t& out);
template <>
void readBigEndian<std::uint64_t>(std::istream& in, std::uint64_t& out);

// One block read of exactly 16 bytes; throws "successful read()".
void readKLVKeyBytes(std::istream& in, KLVKey& out);

// ---- Vector operations ----

// The bytes unchanged as text (no character set conversion, no terminator).
std::string vectorToString(const ByteVector& bytes);

// Exactly two bytes: exponent = the top four bits as a signed number, mantissa
// = the low twelve bits.
Decimal16 readDecimal16(const ByteVector& bytes);

// appendBigEndian<T>: T = uint32_t, TavrinRational<uint32_t>, TavrinTriple.
// With `reset` set the vector is emptied first (only for the first word).
template <class T>
void appendBigEndian(ByteVector& out, const T& value, bool reset);
template <>
void appendBigEndian<std::uint32_t>(ByteVector& out, const std::uint32_t& value, bool reset);
template <>
void appendBigEndian<TavrinRational<std::uint32_t>>(ByteVector& out, const TavrinRational<std::uint32_t>& value,
                                                    bool reset);
template <>
void appendBigEndian<TavrinTriple>(ByteVector& out, const TavrinTriple& value, bool reset);

// ---- Typed values ----

// Decodes a whole property as T. T is one of uint8_t, bool, uint16_t, int32_t,
// uint32_t, uint64_t, TavrinRational<uint8_t>, TavrinRational<uint32_t>,
// MXFRational, TavrinTriple, Decimal16, KLVKey, MXFDataStream, std::string.
template <class T>
T decodeDarkPropertyValue(const ByteVector& bytes);

// The exact bytes of `value` (same set of types).
template <class T>
ByteVector encodeDarkPropertyValue(const T& value);

// Typed read of the dark property under `key` of a metadata root (anything
// with getDarkProperty(const KLVKey&) returning the stored byte vector).
template <class T, class Root>
  requires requires(const Root& r, const KLVKey& k) { r.getDarkProperty(k); }
T getDarkPropertyValue(const Root& root, const KLVKey& key) {
  return decodeDarkPropertyValue<T>(root.getDarkProperty(key));
}

// The same through a shared pointer taken by value (released when the call
// ends, also when it throws).
template <class T, class Root>
T getDarkPropertyValue(std::shared_ptr<Root> root, const KLVKey& key) {
  return decodeDarkPropertyValue<T>(root->getDarkProperty(key));
}

// Typed write: stores exactly the bytes of `value` under `key`, replacing any
// earlier value. Checks nothing.
template <class T, class Root>
void setDarkPropertyValue(Root& root, const KLVKey& key, const T& value) {
  root.setDarkProperty(key, encodeDarkPropertyValue<T>(value));
}

#define QM_DARK_PROPERTY_TYPE(T)                                \
  template <>                                                   \
  T decodeDarkPropertyValue<T>(const ByteVector& bytes);        \
  template <>                                                   \
  ByteVector encodeDarkPropertyValue<T>(const T& value);
QM_DARK_PROPERTY_TYPE(std::uint8_t)
QM_DARK_PROPERTY_TYPE(bool)
QM_DARK_PROPERTY_TYPE(std::uint16_t)
QM_DARK_PROPERTY_TYPE(std::int32_t)
QM_DARK_PROPERTY_TYPE(std::uint32_t)
QM_DARK_PROPERTY_TYPE(std::uint64_t)
QM_DARK_PROPERTY_TYPE(TavrinRational<std::uint8_t>)
QM_DARK_PROPERTY_TYPE(TavrinRational<std::uint32_t>)
QM_DARK_PROPERTY_TYPE(MXFRational)
QM_DARK_PROPERTY_TYPE(TavrinTriple)
QM_DARK_PROPERTY_TYPE(Decimal16)
QM_DARK_PROPERTY_TYPE(KLVKey)
QM_DARK_PROPERTY_TYPE(MXFDataStream)
QM_DARK_PROPERTY_TYPE(std::string)
#undef QM_DARK_PROPERTY_TYPE
