/*
 * Checks how CAcquisitionMeta decodes a byte packet and what it reports when a value is missing.
 * Packets are built by Packet, wrapped by Meta and read through the getters, with one table
 * describing the bytes and absent flag of each getter so that length and flag tests can loop over
 * all of them. Later tests pin down single encodings with worked bytes, then the optional
 * when-record, comparison and copying. Offsets count from byte 0, and a set absent flag means no
 * value.
 */
#include <fendrel/AcquisitionMeta.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using corvel::CAcquisitionMeta;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::size_t kFullPacket = 33;

// Callers often pass a temporary vector that is gone by the next statement, so these tests depend
// on the object keeping its own copy of the bytes.
CAcquisitionMeta Meta(const Bytes& bytes, const CAcquisitionMeta::BODY_UMID_WHEN* when = nullptr) {
  return CAcquisitionMeta(bytes.data(), static_cast<std::uint32_t>(bytes.size()), when);
}

// A full packet of zero bytes (every value present) with some bytes set.
Bytes Packet(std::initializer_list<std::pair<std::size_t, std::uint8_t>> set,
             std::size_t length = kFullPacket) {
  // Positions not listed stay zero; at() throws if a test names a byte outside the chosen length.
  Bytes b(length, 0);
  for (const auto& [at, value] : set) b.at(at) = value;
  return b;
}

// Every getter, reduced to "reports a value".
struct Getter {
  const char* name;
  std::size_t lastByte;  // highest packet byte it reads
  std::size_t flagByte;  // byte of its absent flag
  std::uint8_t flagMask;
  // The decoded value is thrown away; only success, or a mode other than NONE, counts.
  std::function<bool(const CAcquisitionMeta&)> available;
};

// A raw getter shares its row's bytes with the cooked one, as both depend on the same field. For
// example, Iris reads up to byte 4 and is hidden by bit 0x04 of byte 1. A row with a wrong offset
// fails the length test below, and a wrong mask fails the flag test.
std::vector<Getter> AllGetters() {
  using M = CAcquisitionMeta;
  return {
      {"AEMode", 0, 0, 0x08, [](const M& m) { return m.GetAEMode() != M::AE_MODE_NONE; }},
      {"Iris", 4, 1, 0x04, [](const M& m) { float v; return m.GetIris(&v); }},
      {"IrisRaw", 4, 1, 0x04,
       [](const M& m) { std::uint8_t c; std::uint16_t v; return m.GetIrisRawValue(&c, &v); }},
      {"Focus", 7, 5, 0x01, [](const M& m) { double v; return m.GetFocus(&v); }},
      {"FocusRaw", 7, 5, 0x01,
       [](const M& m) { std::uint8_t e; std::uint16_t v; return m.GetFocusRawValue(&e, &v); }},
      {"AFMode", 8, 8, 0x08, [](const M& m) { return m.GetAFMode() != M::AF_MODE_NONE; }},
      {"Macro", 9, 9, 0x02, [](const M& m) { bool v; return m.GetMacro(&v); }},
      {"Zoom", 12, 10, 0x01, [](const M& m) { double v; return m.GetZoom(&v); }},
      {"ZoomRaw", 12, 10, 0x01,
       [](const M& m) { std::uint8_t e; std::uint16_t v; return m.GetZoomRawValue(&e, &v); }},
      {"OpticalExtender", 14, 13, 0x80,
       [](const M& m) { std::uint16_t v; return m.GetOpticalExtender(&v); }},
      {"CCFilter", 15, 15, 0x08, [](const M& m) { return m.GetCCFilter() != M::CC_FILTER_NONE; }},
      {"NDFilter", 17, 16, 0x02, [](const M& m) { std::uint16_t v; return m.GetNDFilter(&v); }},
      {"CaptureFps", 19, 18, 0x80, [](const M& m) { std::uint16_t v; return m.GetCaptureFps(&v); }},
      {"Shutter", 22, 20, 0x01, [](const M& m) { std::uint16_t v; return m.GetShutter(&v); }},
      {"ShutterRaw", 22, 20, 0x01,
       [](const M& m) { std::uint16_t v; std::uint8_t f; return m.GetShutterRawValue(&v, &f); }},
      {"Gain", 24, 23, 0x01, [](const M& m) { int v; return m.GetGain(&v); }},
      {"GainRaw", 24, 23, 0x01, [](const M& m) { int v; return m.GetGainRawValue(&v); }},
      {"ElectricalExtender", 26, 25, 0x80,
       [](const M& m) { std::uint16_t v; return m.GetElectricalExtender(&v); }},
      {"WBMode", 27, 27, 0x04, [](const M& m) { return m.GetWBMode() != M::WB_MODE_NONE; }},
      {"White", 29, 28, 0x80, [](const M& m) { std::uint16_t v; return m.GetWhite(&v); }},
      {"BlackLevel", 31, 30, 0x01, [](const M& m) { int v; return m.GetBlackLevel(&v); }},
      {"BlackLevelRaw", 31, 30, 0x01, [](const M& m) { int v; return m.GetBlackLevelRawValue(&v); }},
      {"GammaType", 32, 32, 0x80,
       [](const M& m) { std::uint8_t s; return m.GetGammaType(&s) != M::GAMMA_TYPE_NONE; }},
  };
}

}  // namespace

// A packet that ends before a getter's last byte makes that getter report
// nothing, whatever the length; no getter reads past the packet (ASan).
TEST(AcquisitionMeta, ShortPacketsReportAbsentPerGetter) {
  // Zero bytes carry no absent flag, so length alone decides the outcome. At length 24 the last
  // byte is 23: Shutter, ending at 22, reports a value, while Gain, which needs byte 24, does not.
  for (std::size_t length = 0; length <= kFullPacket; ++length) {
    // Heap copy of exactly `length` bytes so any over-read is caught.
    const CAcquisitionMeta meta = Meta(Bytes(length, 0));
    EXPECT_EQ(meta.IsAvailable(), length != 0);
    for (const Getter& g : AllGetters()) {
      EXPECT_EQ(g.available(meta), length > g.lastByte) << g.name << " length " << length;
    }
  }
}

TEST(AcquisitionMeta, AbsentFlagsHideEachValue) {
  for (const Getter& g : AllGetters()) {
    // Sets just the one flag bit in a full packet, so neither length nor another bit can explain
    // the missing value. The all-zero packet after it is the control.
    const CAcquisitionMeta meta = Meta(Packet({{g.flagByte, g.flagMask}}));
    EXPECT_FALSE(g.available(meta)) << g.name;
    EXPECT_TRUE(g.available(Meta(Packet({})))) << g.name;
  }
}

TEST(AcquisitionMeta, EmptyObjectsAndNullOutputs) {
  const CAcquisitionMeta none;
  const Bytes full(kFullPacket, 0);
  // Claims 40 bytes behind a null pointer; the length must not be believed.
  const CAcquisitionMeta nullBytes(nullptr, 40, nullptr);
  const CAcquisitionMeta zeroLength(full.data(), 0, nullptr);
  for (const CAcquisitionMeta* m : {&none, &nullBytes, &zeroLength}) {
    EXPECT_FALSE(m->IsAvailable());
    for (const Getter& g : AllGetters()) EXPECT_FALSE(g.available(*m)) << g.name;
  }

  // Each value is present in this packet, so a refusal below can only come from the null output.
  const CAcquisitionMeta meta = Meta(full);
  std::uint8_t b = 0;
  std::uint16_t w = 0;
  EXPECT_FALSE(meta.GetIris(nullptr));
  EXPECT_FALSE(meta.GetIrisRawValue(nullptr, &w));
  EXPECT_FALSE(meta.GetIrisRawValue(&b, nullptr));
  EXPECT_FALSE(meta.GetFocus(nullptr));
  EXPECT_FALSE(meta.GetZoomRawValue(&b, nullptr));
  EXPECT_FALSE(meta.GetShutterRawValue(&w, nullptr));
  EXPECT_FALSE(meta.GetGain(nullptr));
  EXPECT_FALSE(meta.GetBlackLevel(nullptr));
  EXPECT_EQ(meta.GetGammaType(nullptr), CAcquisitionMeta::GAMMA_TYPE_NONE);
}

TEST(AcquisitionMeta, OutputsAreWrittenOnlyOnSuccess) {
  const CAcquisitionMeta meta = Meta(Packet({{5, 0x01}, {23, 0x01}}));  // focus and gain absent
  // Starting values no successful read of this packet would leave behind; -7.5 is exact in binary,
  // so plain equality holds.
  double focus = -7.5;
  int gain = 99;
  EXPECT_FALSE(meta.GetFocus(&focus));
  EXPECT_FALSE(meta.GetGain(&gain));
  EXPECT_EQ(focus, -7.5);
  EXPECT_EQ(gain, 99);
}

TEST(AcquisitionMeta, ThirtyTwoBytePacketHasNoGammaButABlackLevel) {
  // Bytes 0 to 31 exist, which is enough for the black level but one short of the gamma byte.
  const CAcquisitionMeta meta = Meta(Packet({{31, 0x10}}, 32));
  std::uint8_t subtype = 0xAA;
  EXPECT_EQ(meta.GetGammaType(&subtype), CAcquisitionMeta::GAMMA_TYPE_NONE);
  EXPECT_EQ(subtype, 0xAA);
  int black = 0;
  ASSERT_TRUE(meta.GetBlackLevel(&black));
  // The same field value 16 is read with two offsets: 16 - 256 = -240 for the cooked level and 16
  // - 128 = -112 for the raw one.
  EXPECT_EQ(black, 0x10 - 256);
  ASSERT_TRUE(meta.GetBlackLevelRawValue(&black));
  EXPECT_EQ(black, 0x10 - 128);
}

TEST(AcquisitionMeta, ModeGetters) {
  struct Case {
    std::uint8_t byte;
    int ae;
  };
  // The low three bits hold the mode, 0x08 marks it absent and the high nibble is ignored. So 0xF2
  // gives 2, 0x0C is absent despite its mode 4, and 5 and 7 lie outside the known modes. Bytes 0
  // and 8 follow the same rule, hence one table for both.
  for (const Case c : {Case{0x04, 4}, Case{0x00, 0}, Case{0x05, -1}, Case{0x07, -1}, Case{0x0C, -1},
                       Case{0x08, -1}, Case{0xF2, 2}}) {
    EXPECT_EQ(Meta(Packet({{0, c.byte}})).GetAEMode(), c.ae) << int(c.byte);
    EXPECT_EQ(Meta(Packet({{8, c.byte}})).GetAFMode(), c.ae) << int(c.byte);
  }
  // The accepted range differs by field: 5 is a filter here, though it is no mode above.
  EXPECT_EQ(Meta(Packet({{15, 0x05}})).GetCCFilter(), 5);
  EXPECT_EQ(Meta(Packet({{15, 0x06}})).GetCCFilter(), -1);
  EXPECT_EQ(Meta(Packet({{27, 0x03}})).GetWBMode(), 3);
  EXPECT_EQ(Meta(Packet({{27, 0x07}})).GetWBMode(), -1);

  std::uint8_t subtype = 0;
  // 0x4B splits into type 4 from bits 4 to 6 and subtype 0xB from the low nibble; bit 7 is the
  // absent flag.
  EXPECT_EQ(Meta(Packet({{32, 0x4B}})).GetGammaType(&subtype), 4);
  EXPECT_EQ(subtype, 0x0B);
  EXPECT_EQ(Meta(Packet({{32, 0x50}})).GetGammaType(&subtype), -1);  // type 5
  EXPECT_EQ(Meta(Packet({{32, 0x83}})).GetGammaType(&subtype), -1);  // absent
}

TEST(AcquisitionMeta, IrisValue) {
  struct Case {
    std::uint8_t high, low;
    float fNumber;
  };
  // The expected numbers fit 2^(8 * (1 - v / 65536)) with v the big-endian pair. For 0xE000, v /
  // 65536 is 0.875, the power is 1 and the result 2.0; for 0x8000 the power is 4 and the result
  // 16.
  for (const Case c : {Case{0xE0, 0x00, 2.0f}, Case{0x80, 0x00, 16.0f}, Case{0x00, 0x00, 256.0f},
                       Case{0xC0, 0x00, 4.0f}}) {
    float iris = 0;
    ASSERT_TRUE(Meta(Packet({{3, c.high}, {4, c.low}})).GetIris(&iris));
    EXPECT_FLOAT_EQ(iris, c.fNumber) << int(c.high);
  }
}

// The iris code field follows a prefix of one bits; only prefix lengths 2, 6
// and 10 put it on a nibble boundary.
TEST(AcquisitionMeta, IrisCode) {
  struct Case {
    const char* what;
    Bytes bytes;  // from byte 0
    bool available;
    std::uint8_t code;
  };
  // The prefix starts at bit 1 of byte 1 and runs on into byte 2; n counts its ones and the
  // closing zero, up to ten bits. In these cases the field after it is 4n bits long and the code
  // is its last eight. For 0x03, 0xE1 the bits are 11 1110, so n is 6, and the 24-bit field
  // 0x123456 ends in 0x56. With 0x02 the bits are 10, n is 2 and the field is byte 2 itself.
  const Case cases[] = {
      {"n=1", {0, 0x00, 0x77, 0x12, 0x34, 0, 0, 0}, true, 0},
      {"n=2: byte 2", {0, 0x02, 0x9C, 0x12, 0x34}, true, 0x9C},
      {"n=3: not on a nibble", {0, 0x03, 0x7F, 0x12, 0x34}, true, 0},
      {"n=6: low nibble of 2 to high nibble of 5", {0, 0x03, 0xE1, 0x23, 0x45, 0x67}, true, 0x56},
      {"n=6 needs byte 5", {0, 0x03, 0xE1, 0x23, 0x45}, false, 0},
      {"n=10: byte 7", {0, 0x03, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A}, true, 0x9A},
      {"n=10, tenth bit zero", {0, 0x03, 0xFE, 0x12, 0x34, 0x56, 0x78, 0xBC}, true, 0xBC},
      {"n=10 needs byte 7", {0, 0x03, 0xFF, 0x12, 0x34, 0x56, 0x78}, false, 0},
      {"upper bits of byte 1 are not part of the prefix", {0, 0xFA, 0x9C, 0x12, 0x34}, true, 0x9C},
  };
  for (const Case& c : cases) {
    // A starting value unlike any expected code, so a result of 0 shows that the getter really
    // wrote it.
    std::uint8_t code = 0xEE;
    std::uint16_t value = 0;
    ASSERT_EQ(Meta(c.bytes).GetIrisRawValue(&code, &value), c.available) << c.what;
    if (!c.available) continue;
    EXPECT_EQ(code, c.code) << c.what;
    // The iris value comes from bytes 3 and 4 in every case, even where the code field runs across
    // them.
    EXPECT_EQ(value, (c.bytes[3] << 8) | c.bytes[4]) << c.what;
  }
}

TEST(AcquisitionMeta, FocusAndZoom) {
  double focus = 0;
  std::uint8_t exponent = 0;
  std::uint16_t mantissa = 0;
  // The high nibble is an exponent offset by 8 and the other 12 bits are the mantissa. 0x5DC0
  // gives 5 - 8 = -3 and 0xDC0 = 3520, so 3520e-3 = 3.52.
  const CAcquisitionMeta f = Meta(Packet({{6, 0x5D}, {7, 0xC0}}));
  ASSERT_TRUE(f.GetFocus(&focus));
  EXPECT_DOUBLE_EQ(focus, 3.52);
  ASSERT_TRUE(f.GetFocusRawValue(&exponent, &mantissa));
  // The raw exponent comes out in an unsigned byte and must be cast to show its sign.
  EXPECT_EQ(static_cast<std::int8_t>(exponent), -3);
  EXPECT_EQ(mantissa, 3520);

  // The top exponent: 0xF - 8 = 7 with mantissa 7.
  ASSERT_TRUE(Meta(Packet({{6, 0xF0}, {7, 0x07}})).GetFocus(&focus));
  EXPECT_DOUBLE_EQ(focus, 7e7);

  // Exponent 0 with mantissa 1610: no zoom, but the raw value is there.
  const CAcquisitionMeta z = Meta(Packet({{11, 0x86}, {12, 0x4A}}));
  double zoom = -1;
  // The cooked getter refuses this exponent and leaves its output alone, although exponents -1 and
  // 1 below are accepted.
  EXPECT_FALSE(z.GetZoom(&zoom));
  EXPECT_EQ(zoom, -1);
  ASSERT_TRUE(z.GetZoomRawValue(&exponent, &mantissa));
  EXPECT_EQ(exponent, 0);
  EXPECT_EQ(mantissa, 1610);

  ASSERT_TRUE(Meta(Packet({{11, 0x75}, {12, 0x00}})).GetZoom(&zoom));  // 1280e-1 * 1000
  EXPECT_DOUBLE_EQ(zoom, 128000.0);
  ASSERT_TRUE(Meta(Packet({{11, 0x96}, {12, 0x4A}})).GetZoom(&zoom));  // exponent 1
  EXPECT_DOUBLE_EQ(zoom, 16100000.0);
}

TEST(AcquisitionMeta, PlainValues) {
  // Sets several fields in one packet, which also shows that neighbours do not disturb one
  // another. Byte 18 is 0x7F rather than 0xFF because its top bit is the absent flag, making
  // 0x7FFF the largest frame rate value.
  const CAcquisitionMeta m = Meta(Packet({{9, 0x01},
                                          {13, 0x12},
                                          {14, 0x34},
                                          {16, 0x01},
                                          {17, 0x23},
                                          {18, 0x7F},
                                          {19, 0xFF},
                                          {21, 0x12},
                                          {22, 0x35},
                                          {24, 0x80},
                                          {25, 0x00},
                                          {26, 0x64},
                                          {28, 0x15},
                                          {29, 0x7C}}));
  bool macro = false;
  ASSERT_TRUE(m.GetMacro(&macro));
  EXPECT_TRUE(macro);
  std::uint16_t v = 0;
  ASSERT_TRUE(m.GetOpticalExtender(&v));
  EXPECT_EQ(v, 0x1234);
  ASSERT_TRUE(m.GetNDFilter(&v));
  EXPECT_EQ(v, 0x123);
  ASSERT_TRUE(m.GetCaptureFps(&v));
  EXPECT_EQ(v, 0x7FFF);
  ASSERT_TRUE(m.GetShutter(&v));
  // The pair 0x1235 holds the shutter value above its lowest bit: shifted right once it is 0x91A,
  // and the dropped bit is the 1 that the raw getter returns as flag.
  EXPECT_EQ(v, (0x12 << 7) | (0x35 >> 1));
  std::uint8_t flag = 0;
  ASSERT_TRUE(m.GetShutterRawValue(&v, &flag));
  EXPECT_EQ(v, 0x91A);
  EXPECT_EQ(flag, 1);
  int gain = -1;
  ASSERT_TRUE(m.GetGain(&gain));
  // Gain is offset by 128, so byte 0x80 means 0 while the raw getter returns 128 itself.
  EXPECT_EQ(gain, 0);
  ASSERT_TRUE(m.GetGainRawValue(&gain));
  EXPECT_EQ(gain, 0x80);
  ASSERT_TRUE(m.GetElectricalExtender(&v));
  EXPECT_EQ(v, 100);
  ASSERT_TRUE(m.GetWhite(&v));
  EXPECT_EQ(v, 0x157C);

  // Bits beside the absent flags are not part of the values.
  ASSERT_TRUE(Meta(Packet({{16, 0xFD}, {17, 0xFF}})).GetNDFilter(&v));
  EXPECT_EQ(v, 0x1FF);
}

TEST(AcquisitionMeta, WhenRecord) {
  const Bytes bytes = Packet({{0, 0x01}});
  CAcquisitionMeta::BODY_UMID_WHEN when{0x11, 0x22334455, 0x66778899, 0xAA, 0xBB};
  CAcquisitionMeta::BODY_UMID_WHEN out{};
  ASSERT_TRUE(Meta(bytes, &when).GetBodyUmidWhen(&out));
  EXPECT_EQ(out.high, 0x22334455u);
  EXPECT_EQ(out.extra2, 0xBB);
  EXPECT_FALSE(Meta(bytes, &when).GetBodyUmidWhen(nullptr));
  EXPECT_FALSE(Meta(bytes).GetBodyUmidWhen(&out));
  // A record of all zeros is treated as if none had been given.
  const CAcquisitionMeta::BODY_UMID_WHEN zero{};
  EXPECT_FALSE(Meta(bytes, &zero).GetBodyUmidWhen(&out));
}

TEST(AcquisitionMeta, Comparison) {
  const Bytes bytes = Packet({{6, 0x5D}});
  CAcquisitionMeta::BODY_UMID_WHEN when{1, 2, 3, 4, 5};
  CAcquisitionMeta::BODY_UMID_WHEN other{1, 2, 3, 4, 6};
  // The left operand decides whether records are compared: with one on the left, a missing or
  // different record on the right breaks equality. Swapping the operands can therefore change the
  // answer.
  const CAcquisitionMeta withWhen = Meta(bytes, &when);
  const CAcquisitionMeta without = Meta(bytes);
  EXPECT_TRUE(without == withWhen);  // the left operand has no when-record
  EXPECT_FALSE(withWhen == without);
  EXPECT_TRUE(withWhen != without);
  EXPECT_FALSE(withWhen == Meta(bytes, &other));
  EXPECT_TRUE(withWhen == Meta(bytes, &when));
  EXPECT_FALSE(without == Meta(Packet({{6, 0x5E}})));
  // One extra zero byte makes the packets unequal, so length counts as well as content.
  EXPECT_FALSE(without == Meta(Packet({{6, 0x5D}}, 34)));
  EXPECT_TRUE(CAcquisitionMeta() == CAcquisitionMeta());
}

TEST(AcquisitionMeta, CopiesAreIndependent) {
  CAcquisitionMeta::BODY_UMID_WHEN when{1, 2, 3, 4, 5};
  // Kept on the heap so that reset() really frees it; a copy still sharing its storage would then
  // read freed memory.
  auto source = std::make_unique<CAcquisitionMeta>(Meta(Packet({{24, 0x90}}), &when));
  CAcquisitionMeta copy(*source);
  // Starts with a longer packet of its own, so the assignment has to replace existing content.
  CAcquisitionMeta assigned = Meta(Packet({}, 40));
  assigned = *source;
  source.reset();
  for (const CAcquisitionMeta* m : {&copy, &assigned}) {
    int gain = 0;
    ASSERT_TRUE(m->GetGain(&gain));
    // 0x90 - 0x80 = 16.
    EXPECT_EQ(gain, 16);
    CAcquisitionMeta::BODY_UMID_WHEN out{};
    ASSERT_TRUE(m->GetBodyUmidWhen(&out));
    EXPECT_EQ(out.extra2, 5);
  }
  // Assigning from an empty object must drop the when-record along with the bytes.
  assigned = CAcquisitionMeta();  // an empty source empties the target
  EXPECT_FALSE(assigned.IsAvailable());
  CAcquisitionMeta::BODY_UMID_WHEN out{};
  EXPECT_FALSE(assigned.GetBodyUmidWhen(&out));
}
