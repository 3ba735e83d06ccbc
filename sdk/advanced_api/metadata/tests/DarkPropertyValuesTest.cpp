/*
 * Checks how typed values are read from and written to the byte vectors that a metadata root keeps
 * under a key. Reads go through readAs, which puts raw bytes into a fresh FakeRoot and turns an
 * assertion failure into a returned value, so that expectValue and expectFailure can compare
 * either outcome. Writes run the other way, and the stored bytes are compared exactly. The later
 * tests drive the big-endian stream readers, the appender and the seeking of the in-memory stream
 * directly.
 */
#include "metadata/DarkPropertyValues.h"
#include "FailureOf.h"
#include "metadata/KLVKeys.h"

#include "KeyBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <variant>

namespace {

// Stand-in for the kit's metadata root: byte vectors under keys.
class FakeRoot {
 public:
  // at() throws std::out_of_range for a key that was never set. readAs does not catch that type,
  // so a property has to be stored before it is read.
  const ByteVector& getDarkProperty(const KLVKey& key) const { return properties_.at(key.bytes); }
  void setDarkProperty(const KLVKey& key, const ByteVector& bytes) { properties_[key.bytes] = bytes; }
  bool hasDarkProperty(const KLVKey& key) const { return properties_.count(key.bytes) != 0; }

 private:
  std::map<KLVKeyBytes, ByteVector> properties_;
};

const KLVKey kKey = K("9C.EF.38.E7.D8.04.25.C1.C3.D1.80.01.9C.AD.11.E0");

// A type of its own keeps the variant's alternatives distinct when T is std::string. With a bare
// string for the failure, std::get and std::holds_alternative by type would not compile.
struct Failure {
  std::string text;
};

// Reads `bytes` as T through a metadata root; the value or the failure text.
template <class T>
std::variant<T, Failure> readAs(const ByteVector& bytes) {
  FakeRoot root;
  root.setDarkProperty(kKey, bytes);
  try {
    return getDarkPropertyValue<T>(root, kKey);
  } catch (const util::assertion_failure& e) {
    return Failure{e.what()};
  }
}

template <class T>
void expectValue(const ByteVector& bytes, const T& expected, const char* what) {
  const auto r = readAs<T>(bytes);
  // The streamed std::get<Failure> runs only when the assertion fails, which is when the variant
  // does hold a Failure. A failed ASSERT leaves this helper alone, so the calling test goes on to
  // its next case.
  ASSERT_TRUE(std::holds_alternative<T>(r)) << what << ": " << std::get<Failure>(r).text;
  EXPECT_EQ(std::get<T>(r), expected) << what;
}

template <class T>
void expectFailure(const ByteVector& bytes, const std::string& condition, const char* what) {
  const auto r = readAs<T>(bytes);
  ASSERT_TRUE(std::holds_alternative<Failure>(r)) << what << ": read a value";
  // what() puts a fixed prefix before the condition, so callers pass the bare condition.
  EXPECT_EQ(std::get<Failure>(r).text, "assertion failure: " + condition) << what;
}

TEST(DarkPropertyRead, Values) {
  expectValue<std::uint8_t>({0xAB}, 0xAB, "u8");
  // Any non-zero byte reads as true, while a write of true gives exactly 0x01, so 0x02 does not
  // survive a read and a write back.
  expectValue<bool>({0x02}, true, "bool from 0x02");
  expectValue<bool>({0x00}, false, "bool from 0x00");
  expectValue<std::uint16_t>({0x12, 0x34}, 0x1234, "u16");
  expectValue<std::int32_t>({0xFF, 0xFF, 0xFF, 0xFE}, -2, "i32");
  expectValue<std::uint32_t>({0x89, 0xAB, 0xCD, 0xEF}, 0x89ABCDEFu, "u32");
  expectValue<std::uint64_t>({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}, 0x0123456789ABCDEFull, "u64");
  expectValue<TavrinRational<std::uint8_t>>({0x10, 0x09}, TavrinRational<std::uint8_t>{16, 9}, "rational8");
  // The numerator comes first, each half big-endian: 0x5DC0 is 24000 and 0x03E9 is 1001.
  expectValue<TavrinRational<std::uint32_t>>({0, 0, 0x5D, 0xC0, 0, 0, 0x03, 0xE9},
                                             TavrinRational<std::uint32_t>{24000, 1001}, "rational32");
  expectValue<MXFRational>({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2}, MXFRational{-1, 2}, "MXFRational -1/2");
  // Three numerator and denominator pairs of four bytes each, 24 bytes in all. The last pair is
  // 0x04D2 over 0x64, that is 1234/100.
  expectValue<TavrinTriple>({0, 0, 0, 0x23, 0, 0, 0, 1, 0, 0, 0, 0x1E, 0, 0, 0, 1, 0, 0, 0x04, 0xD2, 0, 0, 0, 0x64},
                            TavrinTriple{{{{35, 1}, {30, 1}, {1234, 100}}}}, "triple");
  // The top 4 bits are a signed power of ten and the low 12 bits an unsigned mantissa. 0x1234
  // splits into exponent 1 and mantissa 0x234 = 564, hence the 5640.0 checked below; a top digit
  // of F means -1.
  expectValue<Decimal16>({0x12, 0x34}, Decimal16{0x234, 1}, "Decimal16 12 34");
  expectValue<Decimal16>({0xF0, 0x01}, Decimal16{1, -1}, "Decimal16 F0 01");
  // This case and the next hold the limits of both fields: exponent -8 to 7, mantissa 0 to 4095.
  expectValue<Decimal16>({0x80, 0x00}, Decimal16{0, -8}, "Decimal16 80 00");
  expectValue<Decimal16>({0x7F, 0xFF}, Decimal16{4095, 7}, "Decimal16 7F FF");
  expectValue<KLVKey>(ByteVector(kKey.bytes.begin(), kKey.bytes.end()), kKey, "key");
  expectValue<std::string>({'A', 'B', 'C'}, std::string("ABC"), "text");
  expectValue<std::string>({}, std::string(), "empty text");
  // The explicit length 3 is needed because the literal has a NUL inside; without it the expected
  // string would end after the 'a'.
  expectValue<std::string>({'a', 0x00, 0xFF}, std::string("a\0\xFF", 3), "text keeps every byte");
  expectValue<MXFDataStream>({}, MXFDataStream{}, "empty stream");
  expectValue<MXFDataStream>({1, 2, 3}, MXFDataStream{1, 2, 3}, "stream");

  EXPECT_DOUBLE_EQ(Decimal16::toDouble(std::get<Decimal16>(readAs<Decimal16>({0x12, 0x34}))), 5640.0);
  EXPECT_DOUBLE_EQ(Decimal16::toDouble(std::get<Decimal16>(readAs<Decimal16>({0xF0, 0x01}))), 0.1);
}

TEST(DarkPropertyRead, WrongSizesFailWithTheirConditions) {
  // Too few bytes fail in the read itself, and too many fail in a length check once the value has
  // been read. The two conditions differ, so each fixed-size type is tried on one or both sides of
  // its size.
  expectFailure<std::uint8_t>({}, "successful get()", "empty u8");
  expectFailure<std::uint8_t>({1, 2}, "valid external length", "u8 with 2 bytes");
  expectFailure<bool>({}, "successful get()", "empty bool");
  expectFailure<std::uint16_t>({1}, "successful get()", "u16 with 1 byte");
  expectFailure<std::uint16_t>({1, 2, 3}, "valid external length", "u16 with 3 bytes");
  expectFailure<std::uint32_t>({1, 2, 3}, "successful get()", "u32 with 3 bytes");
  expectFailure<std::uint32_t>({1, 2, 3, 4, 5}, "valid external length", "u32 with 5 bytes");
  expectFailure<std::int32_t>({}, "successful get()", "empty i32");
  expectFailure<std::uint64_t>({1, 2, 3, 4, 5, 6, 7}, "successful get()", "u64 with 7 bytes");
  expectFailure<std::uint64_t>(ByteVector(9, 0), "valid external length", "u64 with 9 bytes");
  expectFailure<TavrinRational<std::uint8_t>>({1}, "successful get()", "rational8 with 1 byte");
  expectFailure<TavrinRational<std::uint32_t>>(ByteVector(7, 0), "successful get()", "rational32 with 7 bytes");
  expectFailure<MXFRational>(ByteVector(12, 0), "valid external length", "MXFRational with 12 bytes");
  expectFailure<TavrinTriple>(ByteVector(23, 0), "successful get()", "triple with 23 bytes");
  expectFailure<TavrinTriple>(ByteVector(25, 0), "valid external length", "triple with 25 bytes");
  expectFailure<Decimal16>({}, "successful get()", "empty Decimal16");
  expectFailure<Decimal16>({0x12}, "successful get()", "Decimal16 with 1 byte");
  expectFailure<Decimal16>({0x12, 0x34, 0x56}, "valid external length", "Decimal16 with 3 bytes");
  // A short key reports read() where the numbers report get(), because its 16 bytes are taken as
  // one block.
  expectFailure<KLVKey>({}, "successful read()", "empty key");
  expectFailure<KLVKey>(ByteVector(15, 0), "successful read()", "key with 15 bytes");
  expectFailure<KLVKey>(ByteVector(17, 0), "valid external length", "key with 17 bytes");
}

TEST(DarkPropertyWrite, ExactBytes) {
  FakeRoot root;
  // The lambda returns a copy of the stored bytes, while the root is shared by all the calls, so
  // each write lands on top of the value before it.
  const auto stored = [&](auto value) {
    setDarkPropertyValue(root, kKey, value);
    return root.getDarkProperty(kKey);
  };
  EXPECT_EQ(stored(std::uint8_t{0x7F}), (ByteVector{0x7F}));
  EXPECT_EQ(stored(true), (ByteVector{0x01}));
  EXPECT_EQ(stored(false), (ByteVector{0x00}));
  EXPECT_EQ(stored(std::uint16_t{0x1234}), (ByteVector{0x12, 0x34}));
  EXPECT_EQ(stored(std::int32_t{-2}), (ByteVector{0xFF, 0xFF, 0xFF, 0xFE}));
  EXPECT_EQ(stored(std::uint32_t{0x01020304}), (ByteVector{1, 2, 3, 4}));
  EXPECT_EQ(stored(std::uint64_t{0x0102030405060708}), (ByteVector{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(stored(TavrinRational<std::uint8_t>{3, 2}), (ByteVector{3, 2}));
  EXPECT_EQ(stored(TavrinRational<std::uint32_t>{24000, 1001}), (ByteVector{0, 0, 0x5D, 0xC0, 0, 0, 0x03, 0xE9}));
  EXPECT_EQ(stored(MXFRational{-1, 2}), (ByteVector{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2}));
  EXPECT_EQ(stored(TavrinTriple{{{{35, 1}, {30, 1}, {1234, 100}}}}),
            (ByteVector{0, 0, 0, 0x23, 0, 0, 0, 1, 0, 0, 0, 0x1E, 0, 0, 0, 1, 0, 0, 0x04, 0xD2, 0, 0, 0, 0x64}));
  // 1500 is 0x5DC and -3 in four bits is 0xD, which together give 0xD5DC.
  EXPECT_EQ(stored(Decimal16{1500, -3}), (ByteVector{0xD5, 0xDC}));
  // Only the low 4 bits of the exponent and 12 bits of the mantissa are kept.
  EXPECT_EQ(stored(Decimal16{0xF123, 0x11}), (ByteVector{0x11, 0x23}));
  EXPECT_EQ(stored(kKey), ByteVector(kKey.bytes.begin(), kKey.bytes.end()));
  EXPECT_EQ(stored(MXFDataStream{}), ByteVector{});
  EXPECT_EQ(stored(std::string("AB")), (ByteVector{'A', 'B'}));
  // A new value replaces the old one entirely.
  EXPECT_EQ(stored(std::uint8_t{1}), (ByteVector{1}));
}

TEST(DarkPropertyRead, ThroughASharedPointer) {
  auto root = std::make_shared<FakeRoot>();
  setDarkPropertyValue(*root, kKey, MXFRational{30000, 1001});
  EXPECT_EQ(getDarkPropertyValue<MXFRational>(root, kKey), (MXFRational{30000, 1001}));
  // A count of 1 shows that the read keeps no share of the root. The same is checked after the
  // throwing read, where eight stored bytes are too many for one uint8.
  EXPECT_EQ(root.use_count(), 1);
  EXPECT_THROW(getDarkPropertyValue<std::uint8_t>(root, kKey), util::assertion_failure);
  EXPECT_EQ(root.use_count(), 1);
}

TEST(StreamReaders, ReadBigEndianAndKeyBytes) {
  const ByteVector bytes = {0x01, 0x02, 0x03, 0x04, 0x05};
  util::vector_istream in(bytes);
  std::uint32_t word = 0;
  // The five bytes are used up exactly: four by the word and one by the byte, so the third read
  // finds the end and must fail.
  readBigEndian(in, word);
  EXPECT_EQ(word, 0x01020304u);
  std::uint8_t b = 0;
  readBigEndian(in, b);
  EXPECT_EQ(b, 0x05);
  EXPECT_EQ(failureTextOf([&] { readBigEndian(in, b); }), "assertion failure: successful get()");

  const ByteVector key(kKey.bytes.begin(), kKey.bytes.end());
  util::vector_istream keyIn(key);
  KLVKey k;
  readKLVKeyBytes(keyIn, k);
  EXPECT_EQ(k, kKey);
  // The first read took all 16 bytes, so a second one has none left.
  EXPECT_EQ(failureTextOf([&] { readKLVKeyBytes(keyIn, k); }), "assertion failure: successful read()");
}

TEST(StreamReaders, AppendBigEndian) {
  ByteVector v = {9, 9};
  // With false the bytes go after the existing 9, 9; with true, as in the next call, the old
  // contents are cleared first.
  appendBigEndian(v, std::uint32_t{0xA1B2C3D4}, false);
  EXPECT_EQ(v, (ByteVector{9, 9, 0xA1, 0xB2, 0xC3, 0xD4}));
  appendBigEndian(v, TavrinRational<std::uint32_t>{1, 2}, true);
  EXPECT_EQ(v, (ByteVector{0, 0, 0, 1, 0, 0, 0, 2}));
}

TEST(VectorStreambuf, SeekRules) {
  // No get area over an empty vector: every seek answers -1.
  const ByteVector empty;
  util::vector_istream e(empty);
  EXPECT_EQ(e.rdbuf()->pubseekoff(0, std::ios_base::beg), std::streampos(-1));
  EXPECT_EQ(e.rdbuf()->pubseekpos(0), std::streampos(-1));
  EXPECT_EQ(e.get(), std::char_traits<char>::eof());

  const ByteVector ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  util::vector_istream in(ten);
  auto* buf = in.rdbuf();
  // Offset 10 is one past the last byte and still a valid position, whereas 11 is refused.
  EXPECT_EQ(buf->pubseekoff(10, std::ios_base::beg), std::streampos(10));
  EXPECT_EQ(in.get(), std::char_traits<char>::eof());
  // The get() at the end set the stream's error flags. Until they are cleared, the later get()
  // calls would fail whatever position the buffer holds.
  in.clear();
  EXPECT_EQ(buf->pubseekpos(4), std::streampos(4));
  EXPECT_EQ(buf->pubseekoff(11, std::ios_base::beg), std::streampos(-1));
  EXPECT_EQ(buf->pubseekoff(-1, std::ios_base::beg), std::streampos(-1));
  EXPECT_EQ(buf->pubseekpos(11), std::streampos(-1));
  EXPECT_EQ(in.get(), 4);  // the failed seeks kept the position
  // The get() above moved the position from 4 to 5, so two further on is 7. From the end, 10 - 3
  // gives 7 as well.
  EXPECT_EQ(buf->pubseekoff(2, std::ios_base::cur), std::streampos(7));
  EXPECT_EQ(buf->pubseekoff(-3, std::ios_base::end), std::streampos(7));
  EXPECT_EQ(buf->pubseekoff(1, std::ios_base::end), std::streampos(-1));
  // From position 7 this would land on -1, before the first byte, so it is refused and the next
  // get() still reads 7.
  EXPECT_EQ(buf->pubseekoff(-8, std::ios_base::cur), std::streampos(-1));
  EXPECT_EQ(in.get(), 7);
  // The stream's own positioning goes through the same rules.
  in.seekg(0);
  EXPECT_EQ(in.tellg(), std::streampos(0));
  EXPECT_EQ(in.get(), 0);
}

}  // namespace
