// CMxfValidator over hand-built KLV files and a file of the MXF kit's writer.
#include "MxfTestSupport.h"
#include "TestSupport.h"
#include "grvn/KLV.h"
#include "mxf/MxfValidator.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace mxf_test;

namespace {

constexpr KLVKey K(std::array<std::uint8_t, 16> b) { return KLVKey(b); }

constexpr KLVKey kGCPicture = K({0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x05, 0x00});
// This key and kRawPictureB are expected to be recognised by themselves, with no container label
// in the header or descriptor.
constexpr KLVKey kRawPictureA = K({0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x06, 0x0E, 0x06, 0x7F, 0x03, 0x15, 0x01, 0x7F, 0x00});
constexpr KLVKey kRawPictureB = K({0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x06, 0x0E, 0x06, 0x0D, 0x03, 0x19, 0x01, 0x45, 0x00});
// Differs from kGCPicture only in byte 14 (0x02 for 0x05). Files with this picture validate only
// when kRawContainer is found in a place that is consulted.
constexpr KLVKey kOtherPicture = K({0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x02, 0x00});
constexpr KLVKey kData = K({0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01});
constexpr KLVKey kSystemPack = K({0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04, 0x01, 0x01, 0x00});
constexpr KLVKey kIndexSegment = K({0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00});
constexpr KLVKey kRawContainer = K({0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x0D, 0x03, 0x02, 0x01, 0x01, 0x00});
constexpr KLVKey kOP1a = K({0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0x09, 0x00});
// Differs from kOP1a only in byte 13, which is enough to keep the header's container list from
// being used.
constexpr KLVKey kOP1b = K({0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02, 0x09, 0x00});

// The kind lands in byte 14 of the key. The tests use 0x0F for the sequence, 0x14 for the
// timecode, 0x27 for the picture descriptor and 0x47 for the sound descriptors.
KLVKey SetKey(std::uint8_t kind) {
  return K({0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01, 0x01, kind, 0x00});
}
// Kind is byte 13 (0x02 header, 0x04 footer) and status is byte 14, where the tests use 0x01 for
// open and 0x04 for closed.
KLVKey PartitionKey(std::uint8_t kind, std::uint8_t status) {
  return K({0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, kind, status, 0x00});
}
// Count and number are bytes 13 and 15, so a test can state a count that differs from the number
// of elements it really writes.
KLVKey SoundKey(std::uint8_t count, std::uint8_t number) {
  return K({0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, count, 0x03, number});
}

// With the defaults a package is a system item of 16 + 4 + 57 = 77 bytes and a picture of 16 + 4 +
// 1000 = 1020 bytes. Each sound adds 16 + 4 + 96 = 116 bytes and the data element 16 + 4 + 2 = 22.
// The expected offsets below are sums of these numbers, so changing a default here changes them
// too.
struct Package {
  bool system = true;
  std::uint8_t rate = 13;
  std::array<std::uint8_t, 4> timecode{0x04, 0x03, 0x02, 0x01};
  bool userStamp = true;
  std::optional<KLVKey> picture = kGCPicture;
  std::uint32_t pictureSize = 1000;
  int pictureBerSize = 4;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> sounds;  // {element count, element number}
  bool data = false;
};

// A file built piece by piece, remembering where the content packages start.
class Builder {
 public:
  Builder& Header(std::uint8_t status = 0x04, const KLVKey& op = kOP1a, std::vector<KLVKey> containers = {}) {
    MXFPartitionPack pack;
    pack.operationalPattern = op;
    pack.essenceContainers = std::move(containers);
    file_.Raw(grvn::encodePartitionPack(PartitionKey(0x02, status), pack));
    return *this;
  }
  Builder& Set(std::uint8_t kind, const grvn::LocalSetWriter& items) {
    file_.Packet(SetKey(kind), items.items());
    return *this;
  }
  Builder& Index(const grvn::LocalSetWriter& items) {
    file_.Packet(kIndexSegment, items.items());
    return *this;
  }
  Builder& Cp(const Package& p) {
    // Taken before anything is appended, so the entry is the file offset of the package's first
    // key, whichever element comes first.
    packages.push_back(file_.Size());
    Bytes pack(57, 0);
    // Bit 0x10 announces the user stamp. The timecode bytes are written at 41 to 44 even when the
    // bit is clear, which lets a test show that the bit decides whether they are read.
    pack[0] = static_cast<std::uint8_t>(0x60 | (p.userStamp ? 0x10 : 0));
    pack[1] = p.rate;
    for (int i = 0; i < 4; ++i) pack[41 + i] = p.timecode[static_cast<std::size_t>(i)];
    if (p.system) file_.Packet(kSystemPack, pack);
    // A picture of nullopt leaves the element out. pictureBerSize changes the length field only,
    // so 9 makes the picture's key and length 25 bytes instead of 20.
    if (p.picture) file_.Packet(*p.picture, PatternBytes(p.pictureSize, 1), p.pictureBerSize);
    for (const auto& [count, number] : p.sounds) file_.Packet(SoundKey(count, number), Bytes(96, number));
    if (p.data) file_.Packet(kData, Bytes{0x00, 0x00});
    return *this;
  }
  Builder& Cps(int n, const Package& p) {
    for (int i = 0; i < n; ++i) Cp(p);
    return *this;
  }
  Builder& Footer(std::uint8_t status = 0x04) {
    // Like the package starts, this is the offset of the footer's key, so with a single package
    // footer - packages[0] is that package's size.
    footer = file_.Size();
    file_.Raw(grvn::encodePartitionPack(PartitionKey(0x04, status), MXFPartitionPack{}));
    return *this;
  }
  Builder& Raw(const Bytes& b) {
    file_.Raw(b);
    return *this;
  }
  // Packets added through File() are not entered in packages, which suits the malformed ones
  // placed between or before packages.
  KlvFile& File() { return file_; }
  const Bytes& Data() const { return file_.Data(); }

  // File offsets in the order written, one for each Cp call.
  std::vector<std::uint64_t> packages;
  std::uint64_t footer = 0;

 private:
  KlvFile file_;
};

grvn::LocalSetWriter Descriptor(MXFRational rate, bool progressive, std::optional<KLVKey> container = {}) {
  grvn::LocalSetWriter w;
  // Item 0x320C is written as 0 for progressive and 1 otherwise, the reverse of the flag that
  // MxfPosInf reports.
  w.addRational(0x3001, rate).addU8(0x320C, progressive ? 0 : 1);
  if (container) w.addKey(0x3004, *container);
  return w;
}

grvn::LocalSetWriter Aes3(std::uint32_t linkedTrack, std::uint32_t bits = 24) {
  grvn::LocalSetWriter w;
  // The block align follows from the sample size: 24 bits give 3 and 16 bits give 2.
  w.addRational(0x3D03, {48000, 1}).addU32(0x3D01, bits).addU16(0x3D0A, static_cast<std::uint16_t>(bits / 8));
  w.addU32(0x3006, linkedTrack);
  return w;
}

struct Result {
  bool ok = false;
  // Held by value, so the positions outlive the validator that Validate creates and drops.
  MxfPosInf pos{};
};

// Each call uses a new directory and a new validator, so no state passes from one case to the
// next.
Result Validate(const Bytes& bytes) {
  testsupport::TempDir dir;
  const fs::path file = dir / "clip.mxf";
  WriteBytes(file, bytes);
  CMxfValidator v;
  Result r;
  r.ok = v.Validate(file.wstring());
  r.pos = v.GetPosInf();
  return r;
}

TEST(MxfValidator, MultiFrameLayout) {
  Package p;
  // Two sounds and data make each package 77 + 1020 + 2 * 116 + 22 = 1351 bytes long.
  p.sounds = {{2, 0}, {2, 1}};
  p.data = true;
  grvn::LocalSetWriter sequence, timecode;
  // 250 differs from the three packages written below, so the duration can only match if it is
  // taken from this set and not counted.
  sequence.addI64(0x0202, 250);
  timecode.addI64(0x1501, 86400);
  Builder b;
  b.Header().Set(0x0F, sequence).Set(0x14, timecode).Set(0x27, Descriptor({25, 1}, true)).Set(0x47, Aes3(2)).Set(
      0x47, Aes3(3, 16));
  b.Cps(3, p).Footer();
  const Result r = Validate(b.Data());
  ASSERT_TRUE(r.ok);
  const std::uint64_t first = b.packages[0];
  EXPECT_EQ(r.pos.firstEssenceOffset, first);
  EXPECT_EQ(r.pos.contentPackageSize, b.packages[1] - first);
  EXPECT_EQ(r.pos.contentPackageSize2, r.pos.contentPackageSize);
  EXPECT_EQ(r.pos.systemItemOffset, 0u);
  // Offsets are relative to the package start and point at an element's key, not its value: the
  // picture's key follows the 77 bytes of the system item.
  EXPECT_EQ(r.pos.pictureOffset, 20u + 57u);
  EXPECT_EQ(r.pos.soundOffset[0], 77u + 20u + 1000u);
  EXPECT_EQ(r.pos.soundOffset[1], 77u + 1020u + 116u);
  EXPECT_EQ(r.pos.dataOffset, 77u + 1020u + 2u * 116u);
  EXPECT_EQ(r.pos.pictureLength, 1000u);
  EXPECT_EQ(r.pos.pictureKeyLengthSize, 20u);
  EXPECT_EQ(r.pos.pictureLengthFieldSize, 4u);
  EXPECT_EQ(r.pos.soundElementCount, 2u);
  // The pack holds 04 03 02 01, so the word is read with the lowest byte first.
  EXPECT_EQ(r.pos.firstTimecodeWord, 0x01020304u);
  EXPECT_EQ(r.pos.duration, 250u);
  EXPECT_EQ(r.pos.startTimecode, 86400u);
  EXPECT_EQ(r.pos.editRateNumerator, 25u);  // the descriptor's rate wins over the rate byte
  EXPECT_EQ(r.pos.editRateDenominator, 1u);
  EXPECT_EQ(r.pos.progressive, 1);
  EXPECT_EQ(r.pos.recognised, 1);
  EXPECT_EQ(r.pos.audio[0].linkedTrackId, 2u);
  EXPECT_EQ(r.pos.audio[0].quantizationBits, 24u);
  EXPECT_EQ(r.pos.audio[0].blockAlign, 3u);
  EXPECT_EQ(r.pos.audio[0].samplingRateNumerator, 48000u);
  EXPECT_EQ(r.pos.audio[1].linkedTrackId, 3u);
  EXPECT_EQ(r.pos.audio[1].quantizationBits, 16u);
}

TEST(MxfValidator, LayoutTable) {
  struct Case {
    const char* label;
    std::function<Bytes()> build;
    bool ok;
    // Rows without a check pass nullptr, which makes an empty std::function. The loop tests for
    // that, since calling an empty one throws.
    std::function<void(const MxfPosInf&)> check;
  };
  Package plain;
  Package withoutSystem = plain;
  withoutSystem.system = false;
  // The builders capture plain and withoutSystem by reference and run in the loop below, while
  // both are still in scope. Their deduced return type is Bytes, not a reference, so the data is
  // copied out before the Builder is destroyed.
  const Case cases[] = {
      {"one_package_closed_footer",
       [&] {
         Builder b;
         b.Header().Cp(plain).Footer();
         // A lone package has no successor to mark its end, so the closed footer does: 77 + 1020 =
         // 1097. The next two rows show that an open footer or none leaves the size unknown and
         // validation fails.
         EXPECT_EQ(b.footer - b.packages[0], 20u + 57u + 20u + 1000u);
         return b.Data();
       },
       true, [](const MxfPosInf& p) { EXPECT_EQ(p.contentPackageSize, 1097u); }},
      {"one_package_open_footer", [&] { return Builder().Header().Cp(plain).Footer(0x01).Data(); }, false, nullptr},
      {"one_package_no_footer", [&] { return Builder().Header().Cp(plain).Data(); }, false, nullptr},
      {"pictures_only", [&] { return Builder().Header(0x01).Cps(2, withoutSystem).Data(); }, true,
       [](const MxfPosInf& p) {
         // With no system item the picture's key starts the package, so the size is 1020 and the
         // picture offset 0.
         EXPECT_EQ(p.contentPackageSize, 1020u);
         EXPECT_EQ(p.pictureOffset, 0u);
         EXPECT_EQ(p.editRateNumerator, 0u);  // no system item, no descriptor
       }},
      {"raw_picture_first_form",
       [&] {
         Package p = withoutSystem;
         p.picture = kRawPictureA;
         return Builder().Header(0x01).Cps(2, p).Data();
       },
       true, nullptr},
      {"raw_picture_second_form",
       [&] {
         Package p = withoutSystem;
         p.picture = kRawPictureB;
         p.pictureBerSize = 9;
         return Builder().Header(0x01).Cps(2, p).Data();
       },
       true,
       [](const MxfPosInf& p) {
         // 16 key bytes and 9 length bytes (0x88 and eight more) make 25.
         EXPECT_EQ(p.pictureKeyLengthSize, 25u);
         EXPECT_EQ(p.pictureLengthFieldSize, 9u);
       }},
      {"unknown_picture_not_recognised",
       [&] {
         Package p = plain;
         p.picture = kOtherPicture;
         return Builder().Header().Cps(2, p).Data();
       },
       false, nullptr},
      {"raw_container_in_op1a_header",
       [&] {
         Package p = plain;
         p.picture = kOtherPicture;
         // The wanted label is second in the list, so looking at the first entry alone would miss
         // it. The file then passes, but the picture's key stays unknown and its length stays 0.
         return Builder().Header(0x04, kOP1a, {kOP1b, kRawContainer}).Cps(2, p).Data();
       },
       true, [](const MxfPosInf& p) { EXPECT_EQ(p.pictureLength, 0u); }},
      {"raw_container_other_op_not_consulted",
       [&] {
         Package p = plain;
         p.picture = kOtherPicture;
         // Same label as in the row above, but the operational pattern is kOP1b, so the header's
         // list does not help and the picture stays unrecognised.
         return Builder().Header(0x04, kOP1b, {kRawContainer}).Cps(2, p).Data();
       },
       false, nullptr},
      {"raw_container_open_header_not_consulted",
       [&] {
         Package p = plain;
         p.picture = kOtherPicture;
         return Builder().Header(0x01, kOP1a, {kRawContainer}).Cps(2, p).Data();
       },
       false, nullptr},
      {"raw_container_in_descriptor",
       [&] {
         Package p = plain;
         p.picture = kOtherPicture;
         // The header is open, yet the label in the descriptor still counts: the open status only
         // rules out the header's own list.
         return Builder().Header(0x01).Set(0x27, Descriptor({24, 1}, false, kRawContainer)).Cps(2, p).Data();
       },
       true,
       [](const MxfPosInf& p) {
         EXPECT_EQ(p.editRateNumerator, 24u);
         EXPECT_EQ(p.progressive, 0);
       }},
      {"short_form_length_ends_the_walk",
       [&] {
         Builder b;
         b.Header().Cp(plain);
         // The length agrees with the 16 bytes that follow, so it is the short form itself that
         // stops the walk. The second package is then not reached, the first has no known end and
         // validation fails.
         b.File().RawPacket(kData, {0x10}, Bytes(16, 0));  // short-form length 16
         b.Cp(plain);
         return b.Data();
       },
       false, nullptr},
      {"low_short_form_length_ends_the_walk",
       [&] {
         Builder b;
         b.Header().Cp(plain);
         b.File().RawPacket(kData, {0x04}, Bytes(4, 0));
         b.Cp(plain);
         return b.Data();
       },
       false, nullptr},
      {"nine_length_bytes_end_the_walk",
       [&] {
         Builder b;
         b.Header().Cp(plain);
         // 0x89 announces nine length bytes, one more than a 64-bit length can hold. The value
         // they code is just 4, so the count of bytes is what ends the walk.
         b.File().RawPacket(kData, {0x89, 0, 0, 0, 0, 0, 0, 0, 0, 4}, Bytes(4, 0));
         b.Cp(plain);
         return b.Data();
       },
       false, nullptr},
      {"sound_numbers_16_and_counts_over_16_do_not_count",
       [&] {
         Package p = plain;
         // {17, 0} has too high a count but a usable number, and {2, 16} has a number past the
         // last slot, 15. The count of 2 comes from the key byte, not from the three elements
         // written.
         p.sounds = {{17, 0}, {2, 16}, {2, 1}};
         return Builder().Header().Cps(2, p).Data();
       },
       true,
       [](const MxfPosInf& p) {
         EXPECT_EQ(p.soundElementCount, 2u);
         EXPECT_EQ(p.soundOffset[0], 77u + 1020u);
         // Slots follow the element number, not the order of appearance: number 1 is the third
         // sound, so two sounds of 116 bytes lie before it.
         EXPECT_EQ(p.soundOffset[1], 77u + 1020u + 2u * 116u);
       }},
      {"negative_timecode_word_widened",
       [&] {
         Package p = plain;
         // Lowest byte first this is 0xFFFFFFFE, or -2 as a signed 32-bit number, and widening it
         // to 64 bits carries the sign into the upper half.
         p.timecode = {0xFE, 0xFF, 0xFF, 0xFF};
         return Builder().Header().Cps(2, p).Data();
       },
       true, [](const MxfPosInf& p) { EXPECT_EQ(p.firstTimecodeWord, 0xFFFFFFFFFFFFFFFEull); }},
      {"no_user_stamp",
       [&] {
         Package p = plain;
         p.userStamp = false;
         return Builder().Header().Cps(2, p).Data();
       },
       true, [](const MxfPosInf& p) { EXPECT_EQ(p.firstTimecodeWord, 0u); }},
  };
  for (const Case& c : cases) {
    const Result r = Validate(c.build());
    EXPECT_EQ(r.ok, c.ok) << c.label;
    if (r.ok && c.check) c.check(r.pos);
  }
}

TEST(MxfValidator, RateByteFallBack) {
  struct Case {
    std::uint8_t rate;
    std::uint32_t numerator, denominator;
    std::uint8_t progressive;
  };
  // Codes 4 and 10 give the same rate, as do 7 and 13, and differ only in the progressive flag.
  // The unlisted code 99 falls back to 24000/1000 progressive.
  const Case cases[] = {{3, 24000, 1001, 1}, {4, 50000, 1000, 0}, {7, 60000, 1001, 0},
                        {10, 50000, 1000, 1}, {13, 60000, 1001, 1}, {99, 24000, 1000, 1}};
  for (const Case& c : cases) {
    Package p;
    p.rate = c.rate;
    const Result r = Validate(Builder().Header().Cps(2, p).Data());
    ASSERT_TRUE(r.ok);
    // The cast to int prints the code as a number; a std::uint8_t would be printed as a character.
    EXPECT_EQ(r.pos.editRateNumerator, c.numerator) << int(c.rate);
    EXPECT_EQ(r.pos.editRateDenominator, c.denominator) << int(c.rate);
    EXPECT_EQ(r.pos.progressive, c.progressive) << int(c.rate);
  }
  // An index edit rate comes before the packages and wins.
  grvn::LocalSetWriter index;
  // The package's default code 13 would give 60000/1001. The denominator is the same here, so the
  // numerator is what tells the two sources apart.
  index.addRational(0x3F0B, {30000, 1001}).addU32(0x3F06, 2);
  Package p;
  const Result r = Validate(Builder().Header().Index(index).Cps(2, p).Data());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pos.editRateNumerator, 30000u);
}

// Count and entry length are written as given and not checked against the deltas, so a test can
// state false ones. Each entry is zero padding followed by a 32-bit delta: with length 6, two zero
// bytes and then four bytes. Three such entries take 8 + 3 * 6 = 26 bytes.
Bytes DeltaArray(std::uint32_t count, std::uint32_t entryLength, const std::vector<std::uint32_t>& deltas) {
  Bytes out;
  grvn::ByteWriter w(out);
  w.u32(count).u32(entryLength);
  for (std::uint32_t d : deltas) {
    for (std::uint32_t k = 4; k < entryLength; ++k) w.u8(0);
    w.u32(d);
  }
  return out;
}

TEST(MxfValidator, DeltaEntriesSetTheOffsets) {
  Package p;
  p.sounds = {{2, 0}, {2, 1}};
  p.data = true;
  {
    grvn::LocalSetWriter index;
    // The round deltas differ from the measured 77, 1097, 1213 and 1329, so each expectation shows
    // which source was used.
    index.add(0x3F09, DeltaArray(5, 6, {0, 100, 200, 300, 400}));
    const Result r = Validate(Builder().Header().Index(index).Cps(2, p).Data());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pos.systemItemOffset, 0u);
    EXPECT_EQ(r.pos.pictureOffset, 100u);  // not the measured 77
    EXPECT_EQ(r.pos.soundOffset[0], 200u);
    EXPECT_EQ(r.pos.soundOffset[1], 300u);
    EXPECT_EQ(r.pos.dataOffset, 400u);  // the last delta of a 4-to-18 entry array
  }
  {
    // Three entries set the picture offset, so no measured offset is
    // stored at all: the data offset stays 0.
    grvn::LocalSetWriter index;
    index.add(0x3F09, DeltaArray(3, 6, {0, 90, 180}));
    const Result r = Validate(Builder().Header().Index(index).Cps(2, p).Data());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pos.pictureOffset, 90u);
    // The last delta of three goes to the first sound. The data element is present at a measured
    // 1329, but that offset is not used.
    EXPECT_EQ(r.pos.soundOffset[0], 180u);
    EXPECT_EQ(r.pos.dataOffset, 0u);
  }
  {
    // One entry sets no picture offset: the measured offsets are stored.
    grvn::LocalSetWriter index;
    index.add(0x3F09, DeltaArray(1, 6, {55}));
    const Result r = Validate(Builder().Header().Index(index).Cps(2, p).Data());
    ASSERT_TRUE(r.ok);
    // The lone delta of 55 is not kept here either; the system item stays at its measured offset
    // of 0.
    EXPECT_EQ(r.pos.systemItemOffset, 0u);
    EXPECT_EQ(r.pos.pictureOffset, 77u);
  }
}

TEST(MxfValidator, LinkedTrackIds) {
  // The two packages have no sounds: the track ids come from the descriptors alone, but without
  // packages the file would not validate.
  auto build = [](const std::vector<std::uint32_t>& ids) {
    Builder b;
    b.Header();
    for (std::uint32_t id : ids) b.Set(0x47, Aes3(id));
    Package p;
    return Validate(b.Cps(2, p).Data());
  };
  {
    const Result r = build({1, 2, 3, 4, 20});
    ASSERT_TRUE(r.ok);
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(r.pos.audio[i].linkedTrackId, i + 1);
    for (std::uint32_t i = 4; i < 16; ++i) EXPECT_EQ(r.pos.audio[i].linkedTrackId, 0u);  // 20 - 1 >= 16: dropped
  }
  {
    const Result r = build({20, 21, 22, 23});
    ASSERT_TRUE(r.ok);
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(r.pos.audio[i].linkedTrackId, 0u);
    // Slot 4 gets id 20 and slot 7 gets id 23, so here the slot is the id less 16, whereas ids
    // that begin at 1 go to the slot id less 1.
    for (std::uint32_t i = 4; i < 8; ++i) EXPECT_EQ(r.pos.audio[i].linkedTrackId, 16 + i);
  }
}

TEST(MxfValidator, HostileFilesFailCleanly) {
  Package p;
  p.sounds = {{1, 0}};
  const Bytes good = Builder().Header(0x04, kOP1a, {kRawContainer}).Cps(2, p).Data();
  // Proves that the whole file passes, so the failures below come from the cuts.
  ASSERT_TRUE(Validate(good).ok);

  // Every truncation before the second package's first element fails; none
  // crashes.
  const std::uint64_t second = Builder().Header(0x04, kOP1a, {kRawContainer}).Cp(p).Data().size();
  // Starts with the empty file. The step of 7 keeps the number of files small while the cuts still
  // fall inside keys, lengths and values.
  for (std::size_t cut = 0; cut < good.size(); cut += 7) {
    const Result r = Validate(Bytes(good.begin(), good.begin() + static_cast<long>(cut)));
    // 17 bytes are the second package's first key (16) and the first byte of its length. From
    // there on either result is accepted, and the call only has to return.
    if (cut < second + 17) {
      EXPECT_FALSE(r.ok) << cut;
    }
  }

  struct Case {
    const char* label;
    std::function<Bytes()> build;
  };
  const Case cases[] = {
      {"huge_set_length",
       [&] {
         Builder b;
         b.Header();
         // The eight bytes give 2^63 - 1, the largest signed 64-bit length, with only 64 bytes
         // written for the value.
         b.File().RawPacket(SetKey(0x0F), {0x88, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, Bytes(64, 0));
         return b.Cps(2, p).Data();
       }},
      {"length_to_the_end_of_the_address_space",
       [&] {
         Builder b;
         b.Header();
         // This length is 2^64 - 16, so adding it to a 64-bit position wraps round to a point 16
         // bytes earlier.
         b.File().RawPacket(SetKey(0x0F), {0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}, Bytes(64, 0));
         return b.Cps(2, p).Data();
       }},
      {"huge_system_pack",
       [&] {
         Builder b;
         b.Header();
         // States 2^31 - 1 bytes where 57 are present, and nothing follows the pack.
         b.File().RawPacket(kSystemPack, {0x84, 0x7F, 0xFF, 0xFF, 0xFF}, Bytes(57, 0x10));
         return b.Data();
       }},
      {"huge_delta_entry_count",
       [&] {
         grvn::LocalSetWriter index;
         // Two entries are present. 0xFFFFFFFF * 6 does not fit in 32 bits, so the size must be
         // worked out in a wider type.
         index.add(0x3F09, DeltaArray(0xFFFFFFFF, 6, {0, 1}));
         return Builder().Header().Index(index).Cps(2, p).Data();
       }},
      {"delta_entry_length_0",
       [&] {
         grvn::LocalSetWriter index;
         // With entries of length 0, count times length is 0 and would fit in any set, although
         // the count is at its maximum.
         index.add(0x3F09, DeltaArray(0xFFFFFFFF, 0, {}));
         return Builder().Header().Index(index).Cps(2, p).Data();
       }},
      {"huge_container_batch",
       [&] {
         MXFPartitionPack pack;
         pack.operationalPattern = kOP1a;
         pack.essenceContainers = {kRawContainer};
         Bytes header = grvn::encodePartitionPack(PartitionKey(0x02, 0x04), pack);
         // Key and length take 20 bytes and the fixed fields of the pack 80, so the container
         // count is at 100 and the item size at 104. One label is really there.
         for (int i = 0; i < 4; ++i) header[20 + 80 + i] = 0xFF;  // count
         for (int i = 0; i < 4; ++i) header[20 + 84 + i] = 0;      // item size 0
         return Builder().Raw(header).Cps(2, p).Data();
       }},
      {"local_item_past_its_set",
       [&] {
         // Tag 0x0202 is the duration item. Its length of 0xFFF0 claims 65520 bytes, while 2 are
         // left in the set.
         Bytes items = {0x02, 0x02, 0xFF, 0xF0, 0x00, 0x01};
         Builder b;
         b.Header();
         b.File().Packet(SetKey(0x0F), items);
         return b.Cps(2, p).Data();
       }},
      {"all_ff", [] { return Bytes(4096, 0xFF); }},
  };
  for (const Case& c : cases) {
    Result r;
    // Only the absence of exceptions is asserted. Whether such a file is accepted is left open, so
    // r.ok is not checked.
    EXPECT_NO_THROW(r = Validate(c.build())) << c.label;
  }
  // A set whose value runs past the file is skipped, not read.
  Builder b;
  b.Header();
  // The length is 0x1000, or 4096 bytes, and 32 follow.
  b.File().RawPacket(SetKey(0x0F), {0x83, 0x00, 0x10, 0x00}, Bytes(32, 0));
  const Result r = Validate(b.Data());
  EXPECT_FALSE(r.ok);

  CMxfValidator missing;
  // A file that cannot be opened is reported by the return value, as a malformed one is.
  EXPECT_FALSE(missing.Validate(L"/nonexistent/clip.mxf"));
}

TEST(MxfValidator, KitWrittenK90File) {
  testsupport::TempDir dir;
  const fs::path file = dir / "k90.mxf";
  // The 3, 2 and 1000 passed in come back as duration, sound count and start timecode, so the
  // validator is checked against a separate writer instead of the hand-built layout above.
  const auto positions = WriteKitMxf(file, K90Clip(3, 2, 1000, 7));
  CMxfValidator v;
  ASSERT_TRUE(v.Validate(file.wstring()));
  const MxfPosInf& p = v.GetPosInf();
  EXPECT_EQ(p.firstEssenceOffset, positions[0]);
  EXPECT_EQ(p.contentPackageSize, positions[1] - positions[0]);
  EXPECT_EQ(p.pictureLength, 3000u);
  EXPECT_EQ(p.soundElementCount, 2u);
  // The start of 1000 is checked in two forms: coded in the first package's timecode word, and as
  // a plain number in startTimecode.
  EXPECT_EQ(p.firstTimecodeWord, Bcd24(1000));
  EXPECT_EQ(p.duration, 3u);
  EXPECT_EQ(p.startTimecode, 1000u);
  EXPECT_EQ(p.audio[0].samplingRateNumerator, 48000u);
  EXPECT_EQ(p.audio[1].quantizationBits, 24u);
}

}  // namespace
