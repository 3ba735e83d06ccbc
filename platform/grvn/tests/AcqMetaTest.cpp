// Acquisition metadata sets: dark properties, typed accessors and the coded
// set form (parser and coder).
#include "grvn/AcquisitionMetadataModel.h"
#include "KitTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using grvntest::failureOf;
using grvntest::hex;
using grvntest::concat;

using Bytes = std::vector<std::uint8_t>;

// The copy is bounded by the decoded text alone, so text must not decode to more than the 16 bytes
// a key holds.
KLVKey key(const std::string& text) {
  KLVKey k;
  const Bytes b = hex(text);
  std::copy(b.begin(), b.end(), k.bytes.begin());
  return k;
}

// Distinct, non-default sample values per value type; i makes items differ.
template <class T>
T sample(int i);
template <>
std::uint8_t sample(int i) { return static_cast<std::uint8_t>(0x40 + i); }
// Even i gives true and odd i gives false, so a flag's expected value depends on its position in
// the item list.
template <>
bool sample(int i) { return i % 2 == 0; }
template <>
std::uint16_t sample(int i) { return static_cast<std::uint16_t>(0xA000 + i); }
// Negative for the small i used here, so a coder or parser that lost the sign would be noticed.
template <>
std::int16_t sample(int i) { return static_cast<std::int16_t>(-300 - i); }
// The top bit is set, which would expose a value passed through a signed or narrower type.
template <>
std::uint32_t sample(int i) { return 0xC0000000u + static_cast<std::uint32_t>(i); }
template <>
KLVKey sample(int i) {
  KLVKey k = key("06 0E 2B 34 04 01 01 0D 04 01 01 01 01 0A 00 00");
  // Only the last byte varies, so keys stay distinct for i from 0 to 255.
  k[15] = static_cast<std::uint8_t>(i);
  return k;
}
template <>
MXFRational sample(int i) { return MXFRational{-(i + 1), 1001 + i}; }
// The mantissa stays in the normalised range (410 to 4095) while i is at most 95, and the exponent
// cycles through -8..7. For example, i = 10 gives 4010 x 10^2.
template <>
Decimal16 sample(int i) { return Decimal16{static_cast<std::uint16_t>(4000 + i), static_cast<std::int8_t>(i % 16 - 8)}; }
// The explicit length 3 keeps the embedded NUL and the two bytes after it; built from the pointer
// alone, the string would end at the NUL. The tail checks that strings are carried by length and
// not as C strings.
template <>
std::string sample(int i) { return std::string("item ") + std::to_string(i) + std::string("\0\xFF\x01", 3); }
template <>
TavrinRational<std::uint32_t> sample(int i) {
  // i % 8 keeps the numerator between 0xFFFFFFF0 and 0xFFFFFFF7, close to the 32-bit limit without
  // wrapping.
  return {0xFFFFFFF0u + static_cast<std::uint32_t>(i % 8), static_cast<std::uint32_t>(100 + i)};
}
template <>
TavrinTriple sample(int i) {
  TavrinTriple t;
  // Numerators and denominators both change with k, so swapped elements show up: i = 2 gives 20/1,
  // 21/2, 22/3.
  for (int k = 0; k < 3; ++k) t.values[k] = {static_cast<std::uint32_t>(i * 10 + k), static_cast<std::uint32_t>(k + 1)};
  return t;
}
template <>
std::vector<MXFRational> sample(int i) {
  std::vector<MXFRational> m;
  // Nine elements that all differ, so a change of order or count is seen: i = 3 gives 3/1000,
  // 103/1000 and so on up to 803/1000.
  for (int k = 0; k < 9; ++k) m.push_back({k * 100 + i, 1000});
  return m;
}
template <>
std::vector<Binary16> sample(int i) {
  std::vector<Binary16> v;
  // Signs alternate and the biased exponents run from 15 to 24, below the 31 of infinities and
  // NaNs. The mantissa fits its ten bits as long as i + 9 does not exceed 0x3FF.
  for (int k = 0; k < 10; ++k)
    v.push_back(Binary16{static_cast<std::uint8_t>(k % 2), static_cast<std::uint16_t>(0x3FF - k - i), static_cast<std::uint8_t>(15 + k)});
  return v;
}

// These macros are passed to the GRVN_..._ITEMS lists, which expand them once per item. They
// expect a variable called set in scope, and the two sample macros also an int called index. Since
// index advances with every item, setting and checking must walk the same list from the same
// start.
#define SET_SAMPLE(tag, Type, Name) set.set##Name(sample<Type>(index++));
// Presence is asserted first because the getter of an absent item throws. A failed ASSERT_TRUE
// returns from the enclosing function, which must therefore return void; inside expectPopulated it
// ends only that helper, not the calling test.
#define EXPECT_SAMPLE(tag, Type, Name)                               \
  ASSERT_TRUE(set.has##Name()) << #Name;                             \
  EXPECT_TRUE(set.get##Name() == sample<Type>(index++)) << #Name;
#define EXPECT_ABSENT(tag, Type, Name) EXPECT_FALSE(set.has##Name()) << #Name;
#define REMOVE_ITEM(tag, Type, Name) set.remove##Name();

void populate(CameraUnitMetadata& set) {
  int index = 0;
  GRVN_CAMERA_UNIT_ITEMS(SET_SAMPLE)
}
// Starts from index 0 as populate does, so item n is compared with the same sample(n) that was
// stored.
void expectPopulated(const CameraUnitMetadata& set) {
  int index = 0;
  GRVN_CAMERA_UNIT_ITEMS(EXPECT_SAMPLE)
}
void populate(LensUnitMetadata& set) {
  int index = 0;
  GRVN_LENS_UNIT_ITEMS(SET_SAMPLE)
}
void expectPopulated(const LensUnitMetadata& set) {
  int index = 0;
  GRVN_LENS_UNIT_ITEMS(EXPECT_SAMPLE)
}

const KLVKey kPostureId = key("85 10 08 00 46 78 03 1C 51 5E 1A 19 33 F9 11 E0");

// Builds a fresh set on each call, so a test can code one copy and compare the parsed result with
// another. The last property is deliberately empty, which must survive coding as present with no
// bytes.
std::shared_ptr<UserDefinedAcquisitionMetadata> postureSet() {
  auto set = UserDefinedAcquisitionMetadata::create();
  set->setUDAMSetIdentifier(kPostureId);
  set->setUDAMSetVersion(0x0102);
  set->setDarkProperty(grvn::darkPropertyKeyForTag(0x8414), hex("FF F9 D8 F0"));
  set->setDarkProperty(grvn::darkPropertyKeyForTag(0x8415), hex("00 00 8C A0"));
  set->setDarkProperty(grvn::darkPropertyKeyForTag(0xE20A), {});
  return set;
}

// Gives one byte vector per set, in the order of the sets; callers join them with concat to get a
// stream for parse.
std::vector<Bytes> encode(const std::vector<std::shared_ptr<MetadataRoot>>& sets) {
  std::vector<Bytes> coded;
  createMXFAcquisitionMetadataModelCoder()->encodeSets(coded, sets);
  return coded;
}

AcquisitionMetadataObjectList parse(const Bytes& bytes) {
  return createMXFAcquisitionMetadataModelParser()->parse(bytes);
}

// ---------------------------------------------------------------------------

TEST(AcqMetaDarkProperty, StoresBytesUnderExactKey) {
  auto set = UserDefinedAcquisitionMetadata::create();
  const KLVKey k = grvn::darkPropertyKeyForTag(0x8414);
  KLVKey otherVersion = k;
  // The two keys now differ in byte 7 alone (0xC1 in the key of the tag). The parser accepts a
  // camera set key with another value in that byte, but dark property keys must match in full.
  otherVersion[7] = 0x01;

  EXPECT_FALSE(set->hasDarkProperty(k));
  // Unlike the typed getters, which throw for an absent item, this one answers with an empty
  // value. Only hasDarkProperty tells an absent property from an empty one.
  EXPECT_TRUE(set->getDarkProperty(k).empty());

  set->setDarkProperty(k, {1, 2, 3});
  EXPECT_TRUE(set->hasDarkProperty(k));
  EXPECT_EQ(set->getDarkProperty(k), (Bytes{1, 2, 3}));
  EXPECT_FALSE(set->hasDarkProperty(otherVersion)) << "byte 7 takes part in the key";

  set->setDarkProperty(k, {});
  EXPECT_TRUE(set->hasDarkProperty(k)) << "an empty value is still present";
  EXPECT_TRUE(set->getDarkProperty(k).empty());

  set->removeDarkProperty(k);
  EXPECT_FALSE(set->hasDarkProperty(k));
  set->removeDarkProperty(k);  // removing an absent property is harmless
}

TEST(AcqMetaDarkProperty, KeepsFirstSetOrderWhenReplaced) {
  auto set = UserDefinedAcquisitionMetadata::create();
  const KLVKey a = grvn::darkPropertyKeyForTag(0xE105), b = grvn::darkPropertyKeyForTag(0x0001),
               c = grvn::darkPropertyKeyForTag(0xFFFF);
  set->setDarkProperty(a, {1});
  set->setDarkProperty(b, {2});
  set->setDarkProperty(c, {3});
  // Replacing the value must not move the key to the end: the order stays a, b, c, and that is
  // also the order a parsed set is compared by in the round trip test.
  set->setDarkProperty(a, {4});
  EXPECT_EQ(set->getDarkPropertyKeys(), (std::vector<KLVKey>{a, b, c}));
  EXPECT_EQ(set->getDarkProperty(a), (Bytes{4}));
}

TEST(AcqMetaDarkProperty, KeyOfTagAndBack) {
  // The tag sits in bytes 10 and 11, high byte first: 0x8414 appears as 84 14.
  EXPECT_EQ(grvn::darkPropertyKeyForTag(0x8414), key("9C EF 38 E7 D8 04 25 C1 C3 D1 84 14 9C AD 11 E0"));
  // The lowest and highest tags are included to show that the mapping covers the whole 16-bit
  // range.
  for (std::uint32_t tag : {0x0000u, 0x8414u, 0xFFFFu})
    EXPECT_EQ(grvn::darkPropertyTagOfKey(grvn::darkPropertyKeyForTag(static_cast<std::uint16_t>(tag))), tag);
  KLVKey k = grvn::darkPropertyKeyForTag(0x8414);
  // One wrong byte outside the tag is enough for the key to stop counting as a dark property key,
  // so the answer is empty rather than 0x8414.
  k[7] = 0x00;
  EXPECT_FALSE(grvn::darkPropertyTagOfKey(k).has_value());
  EXPECT_FALSE(grvn::darkPropertyTagOfKey(grvn::kCameraUnitMetadataSetKey).has_value());
}

TEST(AcqMetaSets, TypedAccessorsHaveGetSetRemove) {
  CameraUnitMetadata set;
  EXPECT_FALSE(set.hasWhiteBalance());
  EXPECT_EQ(failureOf([&] { set.getWhiteBalance(); }), "has WhiteBalance");
  set.setWhiteBalance(5600);
  EXPECT_TRUE(set.hasWhiteBalance());
  EXPECT_EQ(set.getWhiteBalance(), 5600);
  set.removeWhiteBalance();
  EXPECT_FALSE(set.hasWhiteBalance());

  // Every item is filled before the removals below, so the final absence checks cannot pass merely
  // because an item was never set.
  populate(set);
  expectPopulated(set);
  GRVN_CAMERA_UNIT_ITEMS(REMOVE_ITEM)
  GRVN_CAMERA_UNIT_ITEMS(EXPECT_ABSENT)

  ExifGPSMetadata gps;
  int index = 0;
  {
    // The macros refer to a variable named set, so this alias, in a scope of its own, points them
    // at gps and hides the camera set.
    auto& set = gps;
    GRVN_EXIF_GPS_ITEMS(SET_SAMPLE)
  }
  // Without this reset the checks would compare each item with the sample of a later index.
  index = 0;
  {
    // The const reference also makes the compiler check that has and get can be called on a const
    // set.
    const auto& set = gps;
    GRVN_EXIF_GPS_ITEMS(EXPECT_SAMPLE)
  }

  auto udam = UserDefinedAcquisitionMetadata::create();
  EXPECT_EQ(udam->getUDAMSetIdentifier(), KLVKey{}) << "identifier is zero until set";
  EXPECT_FALSE(udam->hasUDAMSetVersion());
  EXPECT_FALSE(udam->hasInstanceUID());
  EXPECT_EQ(failureOf([&] { udam->getInstanceUID(); }), "has InstanceUID");
}

// A camera unit set with an instance UID and one item, byte for byte.
TEST(AcqMetaCoder, CodesKeyBerLengthAndTaggedItems) {
  auto camera = CameraUnitMetadata::create();
  camera->setInstanceUID(InstanceUID{});
  // White balance is set before gain, yet the expected bytes have gain (81 0A) ahead of white
  // balance (81 0E): coded order does not follow the order of the calls.
  camera->setWhiteBalance(5600);
  camera->setCameraMasterGainAdjustment(-300);
  auto lens = LensUnitMetadata::create();
  // Exponent -3 is 0xD in four-bit two's complement and 1500 is 0x5DC, which gives the coded value
  // D5 DC.
  lens->setFocusPositionFromImagePlane(Decimal16{1500, -3});

  const auto coded = encode({camera, lens});
  ASSERT_EQ(coded.size(), 2u);
  // The set length 0x20 counts the items with their four-byte tag and length headers: (4 + 16) +
  // (4 + 2) + (4 + 2) = 32. The gain of -300 is FE D4 in two's complement.
  EXPECT_EQ(coded[0], concat({hex("06 0E 2B 34 02 53 01 01 0C 02 01 01 02 01 00 00  83 00 00 20"),
                              hex("3C 0A 00 10"), Bytes(16, 0),
                              hex("81 0A 00 02 FE D4"),     // gain -3.00 dB
                              hex("81 0E 00 02 15 E0")}));  // 5600 K
  EXPECT_EQ(coded[1], hex("06 0E 2B 34 02 53 01 01 0C 02 01 01 01 01 00 00  83 00 00 06  80 01 00 02 D5 DC"));
}

TEST(AcqMetaCoder, EveryTypedItemSurvivesARoundTrip) {
  auto camera = CameraUnitMetadata::create();
  populate(*camera);
  camera->setDarkProperty(grvn::darkPropertyKeyForTag(0x81F0), {9, 8, 7});
  auto lens = LensUnitMetadata::create();
  populate(*lens);
  InstanceUID uid{};
  // Sixteen different bytes, so that a reordered or shortened UID cannot compare equal.
  for (std::size_t i = 0; i < uid.size(); ++i) uid[i] = static_cast<std::uint8_t>(0xA0 + i);
  lens->setInstanceUID(uid);

  // The three coded sets are joined into one stream, so the parser must find each boundary from
  // the set lengths.
  const auto sets = parse(concat(encode({camera, lens, postureSet()})));
  ASSERT_EQ(sets.size(), 3u);

  auto camera2 = std::dynamic_pointer_cast<CameraUnitMetadata>(sets[0]);
  ASSERT_TRUE(camera2);
  expectPopulated(*camera2);
  // A set coded without an instance UID must come back without one; neither side may invent it.
  EXPECT_FALSE(camera2->hasInstanceUID());
  EXPECT_EQ(camera2->getDarkProperty(grvn::darkPropertyKeyForTag(0x81F0)), (Bytes{9, 8, 7}));

  auto lens2 = std::dynamic_pointer_cast<LensUnitMetadata>(sets[1]);
  ASSERT_TRUE(lens2);
  expectPopulated(*lens2);
  EXPECT_EQ(lens2->getInstanceUID(), uid);
  // No dark properties means that the parser recognised the tag of every lens item; an
  // unrecognised one would have been kept here as raw bytes.
  EXPECT_EQ(lens2->getDarkPropertyCount(), 0u);

  auto posture = std::dynamic_pointer_cast<UserDefinedAcquisitionMetadata>(sets[2]);
  ASSERT_TRUE(posture);
  const auto original = postureSet();
  EXPECT_EQ(posture->getUDAMSetIdentifier(), kPostureId);
  EXPECT_EQ(posture->getUDAMSetVersion(), 0x0102);
  EXPECT_EQ(posture->getDarkPropertyKeys(), original->getDarkPropertyKeys());
  for (const auto& k : original->getDarkPropertyKeys()) EXPECT_EQ(posture->getDarkProperty(k), original->getDarkProperty(k));
}

TEST(AcqMetaParser, KeepsUnknownItemsAndSetsAndCodesThemBack) {
  // The tag 3C 0A is checked even in a set whose key is unknown: its value has 4 bytes where an
  // instance UID needs 16, so the parse throws instead of keeping the item raw.
  const Bytes unknownSet = hex(
      "06 0E 2B 34 02 53 01 01 0C 02 01 01 55 01 00 00  08"
      "3C 0A 00 04 01 02 03 04"  // not an instance UID of 16 bytes: refused below
  );
  EXPECT_EQ(failureOf([&] { parse(unknownSet); }), "valid length of InstanceUID");

  // Mixes the short length form (0A = 6 + 4 bytes of items) with the long one (81 0B = 6 + 5). The
  // fill packet between the sets must be skipped, which leaves two sets.
  const Bytes bytes = hex(
      "06 0E 2B 34 02 53 01 01 0C 02 01 01 55 01 00 00  0A"   // unknown set key
      "12 34 00 02 AB CD   56 78 00 00"                        // two items kept raw
      "06 0E 2B 34 01 01 01 02 03 01 02 10 01 00 00 00  03 00 00 00"  // fill
      "06 0E 2B 34 02 53 01 0D 0C 02 01 01 02 01 00 00  81 0B"  // camera set, newer version byte
      "81 0E 00 02 15 E0   EE EE 00 01 07");
  const auto sets = parse(bytes);
  ASSERT_EQ(sets.size(), 2u);
  const auto& first = *sets[0];
  // typeid compares the exact dynamic type, so this also rules out a derived set class, which a
  // successful dynamic cast to the base would not.
  EXPECT_EQ(typeid(first), typeid(AcquisitionMetadataObject));
  EXPECT_EQ(sets[0]->getSetKey(), key("06 0E 2B 34 02 53 01 01 0C 02 01 01 55 01 00 00"));
  EXPECT_EQ(sets[0]->getDarkProperty(grvn::darkPropertyKeyForTag(0x1234)), hex("AB CD"));
  // The item 56 78 has length zero and must still count as present.
  EXPECT_TRUE(sets[0]->hasDarkProperty(grvn::darkPropertyKeyForTag(0x5678)));

  auto camera = std::dynamic_pointer_cast<CameraUnitMetadata>(sets[1]);
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->getWhiteBalance(), 5600);
  EXPECT_EQ(camera->getDarkProperty(grvn::darkPropertyKeyForTag(0xEEEE)), Bytes{7});

  // Coding back keeps key and items but not the length form: the one-byte 0A of the input becomes
  // the four-byte 83 00 00 0A.
  const auto coded = encode({sets[0], sets[1]});
  EXPECT_EQ(coded[0], hex("06 0E 2B 34 02 53 01 01 0C 02 01 01 55 01 00 00  83 00 00 0A"
                          "12 34 00 02 AB CD   56 78 00 00"));
  EXPECT_EQ(parse(concat(coded)).size(), 2u);
}

TEST(AcqMetaParser, EmptyInputGivesNoSets) {
  EXPECT_TRUE(parse({}).empty());
  // A set of length zero is still a set, unlike empty input, and its key alone decides the type.
  const auto sets = parse(hex("06 0E 2B 34 02 53 01 01 0C 02 01 01 7F 01 00 00  00"));
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_TRUE(std::dynamic_pointer_cast<UserDefinedAcquisitionMetadata>(sets[0]));
}

struct MetadataHostileCase {
  const char* name;
  const char* bytes;
  const char* failure;
};

TEST(AcqMetaParser, HostileInputFailsCleanly) {
  const std::string camera = "06 0E 2B 34 02 53 01 01 0C 02 01 01 02 01 00 00 ";
  const std::string udam = "06 0E 2B 34 02 53 01 01 0C 02 01 01 7F 01 00 00 ";
  // Each pair holds the input and the condition that must fail. Cut-off input is told apart from
  // false claims: 84 00 00 00 promises four length bytes and has three, while FF FF claims 65535
  // value bytes where two remain. The first ColourMatrix case has only the 8 bytes of count and
  // element size, so its huge count must be checked against the bytes present. In the last case a
  // valid first set does not save the parse, which throws as a whole.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"06 0E 2B 34 02 53", "complete acquisition metadata set key"},
      {camera, "complete BER length"},
      {camera + "80", "valid BER length"},  // indefinite length
      {camera + "89 00 00 00 00 00 00 00 00 01", "valid BER length"},
      {camera + "88 7F FF FF FF FF FF FF FF", "valid acquisition metadata set length"},  // 2^63 - 1
      {camera + "88 FF FF FF FF FF FF FF FF", "valid acquisition metadata set length"},
      {camera + "84 00 00 00", "complete BER length"},
      {camera + "03 81 0E 00", "complete acquisition metadata item"},
      {camera + "06 81 0E FF FF 15 E0", "valid acquisition metadata item length"},
      {camera + "07 81 0E 00 03 15 E0 00", "valid length of WhiteBalance"},
      {camera + "05 81 06 00 01 00", "valid length of CaptureFrameRate"},
      {camera + "0C 81 18 00 08 FF FF FF FF 00 00 00 08", "valid length of ColourMatrix"},  // 2^32-1 elements
      {camera + "14 81 18 00 10 00 00 00 01 00 00 00 04 00 00 00 01 00 00 00 02",
       "valid length of ColourMatrix"},  // wrong element size
      {camera + "04 32 10 00 00", "valid length of CaptureGammaEquation"},
      {udam + "13 E0 00 00 0F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "valid length of UDAMSetIdentifier"},
      {udam + "05 E0 FF 00 01 01", "valid length of UDAMSetVersion"},
      {udam + "05 3C 0A 00 01 00", "valid length of InstanceUID"},
      {camera + "00 " + camera + "02 81 0E", "complete acquisition metadata item"},  // second set broken
  };
  for (const auto& [bytes, failure] : cases) {
    // Under C++17 rules a lambda cannot capture a structured binding, while it can capture this
    // plain reference.
    const std::string& input = bytes;
    EXPECT_EQ(failureOf([&] { parse(hex(input)); }), failure) << input;
  }
}

TEST(AcqMetaParser, ManyTinyItemsStayLinear) {
  // 200000 zero-length unknown items in one set: each becomes (and replaces) a
  // dark property; the parse must not allocate per byte of claimed length.
  Bytes items;
  for (std::uint32_t i = 0; i < 200000; ++i) {
    // The tags cycle through 0x9000..0x9FFF, 4096 different values, so each is repeated about 48
    // times.
    const std::uint16_t tag = static_cast<std::uint16_t>(0x9000 + i % 4096);
    items.insert(items.end(), {static_cast<std::uint8_t>(tag >> 8), static_cast<std::uint8_t>(tag), 0, 0});
  }
  Bytes set = hex("06 0E 2B 34 02 53 01 01 0C 02 01 01 02 01 00 00  83");
  // 200000 items of 4 bytes make 800000 bytes, 0x0C3500, which fits the three length bytes
  // announced by 83.
  set.insert(set.end(), {static_cast<std::uint8_t>(items.size() >> 16), static_cast<std::uint8_t>(items.size() >> 8),
                         static_cast<std::uint8_t>(items.size())});
  set.insert(set.end(), items.begin(), items.end());
  const auto sets = parse(set);
  ASSERT_EQ(sets.size(), 1u);
  // A repeated tag replaces the earlier property instead of adding one or failing, so the count is
  // that of the distinct tags.
  EXPECT_EQ(sets[0]->getDarkPropertyCount(), 4096u);
}

// Derives straight from MetadataRoot, giving the coder a set that is not an acquisition metadata
// set.
class HeaderSetForTest : public MetadataRoot {
 public:
  HeaderSetForTest() : MetadataRoot(key("06 0E 2B 34 02 53 01 01 0D 01 01 01 01 01 2F 00")) {}
};

TEST(AcqMetaCoder, RefusesWhatItCannotCodeAndKeepsOutput) {
  // The output starts non-empty so that clearing it on failure would be noticed as well as adding
  // to it.
  const std::vector<Bytes> before = {Bytes{1, 2, 3}};
  auto badDarkKey = UserDefinedAcquisitionMetadata::create();
  // This key does not have the form made by darkPropertyKeyForTag, so there is no local tag to
  // code the item under.
  badDarkKey->setDarkProperty(key("06 0E 2B 34 01 01 01 01 0E 06 04 01 01 01 06 05"), {1});
  auto shadowsTypedItem = CameraUnitMetadata::create();
  // 81 0E is the tag of WhiteBalance. The clash is refused although the typed item itself is not
  // set.
  shadowsTypedItem->setDarkProperty(grvn::darkPropertyKeyForTag(0x810E), {0x15, 0xE0});
  auto shadowsIdentifier = UserDefinedAcquisitionMetadata::create();
  // E0 00 is the tag of the set identifier, which is always present, so even an empty property
  // under it clashes.
  shadowsIdentifier->setDarkProperty(grvn::darkPropertyKeyForTag(0xE000), {});
  auto tooLong = LensUnitMetadata::create();
  // An item's length field has two bytes and ends at 65535, so 70000 characters cannot be coded.
  tooLong->setLensAttributes(std::string(70000, 'x'));

  const std::vector<std::pair<std::shared_ptr<MetadataRoot>, std::string>> cases = {
      {nullptr, "acquisition metadata set"},
      {std::make_shared<HeaderSetForTest>(), "acquisition metadata set"},
      {ExifGPSMetadata::create(), "codable acquisition metadata set"},
      {badDarkKey, "dark property key with a local tag"},
      {shadowsTypedItem, "dark property tag distinct from the set's items"},
      {shadowsIdentifier, "dark property tag distinct from the set's items"},
      {tooLong, "valid acquisition metadata item length"},
  };
  for (const auto& [set, failure] : cases) {
    std::vector<Bytes> out = before;
    const auto& broken = set;
    EXPECT_EQ(failureOf([&] {
                // A codable set comes first, so a coder that wrote to out as it went would already
                // have changed it when the second set fails. The comparison below requires all or
                // nothing.
                createMXFAcquisitionMetadataModelCoder()->encodeSets(out, {CameraUnitMetadata::create(), broken});
              }),
              failure);
    EXPECT_EQ(out, before);
  }
}

}  // namespace
