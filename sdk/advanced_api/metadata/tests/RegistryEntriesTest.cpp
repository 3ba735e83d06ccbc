// Registry entries bound to dark properties and to the kit's typed members:
// key bytes, stored bytes, size errors, removal, the required set identifier,
// and the identifier's name and code forms.
#include "RegistryTestSupport.h"

#include "metadata/ItemCodecs.h"
#include "metadata/KLVKeys.h"

#include "KeyBytes.h"

using namespace AcquisitionMetadataMappings;
using namespace regtest;

namespace {

using Udam = UserDefinedAcquisitionMetadata;

TEST(DarkPropertyKey, BytesOfTheTag) {
  EXPECT_EQ(darkPropertyKey(0x8414), K("9C.EF.38.E7.D8.04.25.C1.C3.D1.84.14.9C.AD.11.E0"));
  EXPECT_EQ(darkPropertyKey(0x0000), K("9C.EF.38.E7.D8.04.25.C1.C3.D1.00.00.9C.AD.11.E0"));
  EXPECT_EQ(darkPropertyKey(0xFFFF), K("9C.EF.38.E7.D8.04.25.C1.C3.D1.FF.FF.9C.AD.11.E0"));
  for (std::uint16_t tag : {0x0000, 0x8007, 0xE116, 0xFFFF}) {
    // The pattern constant matches every dark-property key, and the kit forms
    // keys by the same rule.
    EXPECT_TRUE(anyDarkPropertyKey.matches(darkPropertyKey(tag))) << tag;
    EXPECT_EQ(darkPropertyKey(tag), grvn::darkPropertyKeyForTag(tag)) << tag;
  }
  static_assert(darkPropertyKey(0x8414).bytes[10] == 0x84 && darkPropertyKey(0x8414).bytes[11] == 0x14);
}

TEST(DarkPropertyMapping, StoresExactBytesUnderTheKey) {
  const auto m = makeDarkPropertyMapping<std::uint16_t>(0x8414);
  auto set = std::make_shared<Udam>();
  const std::locale& loc = std::locale::classic();
  EXPECT_FALSE(m.has(set));
  m.set(set, "5", loc);
  EXPECT_EQ(hex(set->getDarkProperty(K("9C.EF.38.E7.D8.04.25.C1.C3.D1.84.14.9C.AD.11.E0"))), "0005");
  EXPECT_EQ(set->getDarkPropertyCount(), 1u);
  EXPECT_TRUE(m.has(set));
  EXPECT_EQ(m.get(set, loc), "5");

  // A text the parser rejects throws and leaves the bytes as they were.
  EXPECT_EQ(failureOf([&] { m.set(set, "five", loc); }), "valid input: five");
  EXPECT_EQ(hex(set->getDarkProperty(darkPropertyKey(0x8414))), "0005");

  m.remove(set);
  EXPECT_FALSE(m.has(set));
  EXPECT_EQ(set->getDarkPropertyCount(), 0u);
}

TEST(DarkPropertyMapping, SizeErrorsReachTheCaller) {
  const std::locale& loc = std::locale::classic();
  auto set = std::make_shared<Udam>();
  const KLVKey key = darkPropertyKey(0x1234);
  const auto u16 = makeDarkPropertyMapping<std::uint16_t>(0x1234);
  const auto text = makeDarkPropertyMapping<std::string>(0x1234);
  const auto u32 = makeDarkPropertyMapping<std::uint32_t>(0x1234);
  const auto ratio = makeDarkPropertyMapping<MXFRational>(0x1234);

  struct Case {
    std::vector<std::uint8_t> bytes;
    const UserDefinedMapping* mapping;
    const char* result;  // text, or the failure condition
  };
  const Case cases[] = {
      {{0x00, 0x01, 0x02}, &u16, "valid external length"},
      {{0x01}, &u16, "successful get()"},
      {{}, &u16, "successful get()"},
      {{}, &u32, "successful get()"},
      {{0x00, 0x00, 0x00, 0x10, 0x00}, &u32, "valid external length"},
      {{0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00}, &ratio, "successful get()"},
      {{}, &text, ""},
      {{'a', 'b'}, &text, "ab"},
  };
  for (const auto& c : cases) {
    set->setDarkProperty(key, c.bytes);
    // has never looks at the bytes.
    EXPECT_TRUE(c.mapping->has(set)) << hex(c.bytes);
    std::string result;
    try {
      result = c.mapping->get(set, loc);
    } catch (const util::assertion_failure& e) {
      result = e.condition();
    }
    EXPECT_EQ(result, c.result) << hex(c.bytes);
  }
}

TEST(DarkPropertyMapping, BackStepWithExplicitConverters) {
  // The registries' own front step: the same key rule, their converters.
  const auto b = makeDarkPropertyBindings<TavrinRational<std::uint8_t>>(0xE110);
  const auto m = bindDarkPropertyMapping<TavrinRational<std::uint8_t>>(
      b.write, b.read, b.has, b.remove, &itemcodec::parsePixelAspectRatio, &itemcodec::formatPixelAspectRatio);
  auto set = std::make_shared<Udam>();
  m.set(set, "4:3", std::locale::classic());
  EXPECT_EQ(hex(set->getDarkProperty(darkPropertyKey(0xE110))), "0403");
  EXPECT_EQ(m.get(set, std::locale::classic()), "4:3");
}

TEST(TypedMapping, SignedMemberThroughUnsignedConverters) {
  // A signed 16-bit member bound through unsigned 16-bit converters keeps
  // the 16 bits.
  const auto m = makePropertyMapping(&CameraUnitMetadata::setTintCorrection, &CameraUnitMetadata::getTintCorrection,
                                     &CameraUnitMetadata::hasTintCorrection, &CameraUnitMetadata::removeTintCorrection,
                                     &fromString<std::uint16_t>, &toString<std::uint16_t>);
  auto set = std::make_shared<CameraUnitMetadata>();
  m.set(set, "65535", std::locale::classic());
  EXPECT_EQ(set->getTintCorrection(), -1);
  EXPECT_EQ(m.get(set, std::locale::classic()), "65535");
  m.remove(set);
  EXPECT_FALSE(set->hasTintCorrection());
}

TEST(RequiredIdentifier, AlwaysPresentAndNeverRemoved) {
  auto set = std::make_shared<Udam>();
  set->setUDAMSetIdentifier(K("96.69.08.00.46.78.03.1C.20.51.00.00.F0.C0.11.81"));
  for (const auto* table : {&lensProtocolMappingTable(), &cameraProcessMappingTable(), &captureSettingsMappingTable()}) {
    const auto* id = findMapping(*table, "UDAMSetIdentifier");
    ASSERT_NE(id, nullptr);
    EXPECT_TRUE(id->has(set));
    EXPECT_EQ(failureOf([&] { id->remove(set); }), "cannot remove required property");
    EXPECT_EQ(set->getUDAMSetIdentifier(), K("96.69.08.00.46.78.03.1C.20.51.00.00.F0.C0.11.81"));
  }
  EXPECT_TRUE(hasRequiredProperty(std::make_shared<Udam>()));
  const auto& ordered = entry(captureSettingsMappingList(), 0, "UDAMSetIdentifier");
  EXPECT_EQ(failureOf([&] { ordered.remove(set); }), "cannot remove required property");
  // The version is an ordinary item.
  const auto& version = entry(captureSettingsMappingList(), 1, "UDAMSetVersion");
  EXPECT_FALSE(version.has(set));
  version.set(set, "1.0", writerLocale());
  version.remove(set);
  EXPECT_FALSE(set->hasUDAMSetVersion());
}

TEST(SetIdentifier, NameAndCodeRoundTrip) {
  const auto& loc = writerLocale();
  const auto& lens = entry(lensProtocolMappingList(), 0, "UDAMSetIdentifier");
  auto set = std::make_shared<Udam>();
  struct Case {
    const char* identifier;  // as stored
    const char* text;        // as written and read back
  };
  const Case cases[] = {
      {"96.69.08.00.46.78.03.1C.20.4F.00.03.F0.C0.11.81", "Panchro - miniS4/i Prime"},
      {"96.69.08.00.46.78.03.1C.20.4F.FF.FF.F0.C0.11.81", "embedded"},
      {"96.69.08.00.46.78.03.1C.20.4F.0E.01.F0.C0.11.81", "0E01"},
  };
  for (const auto& c : cases) {
    set->setUDAMSetIdentifier(K(c.identifier));
    EXPECT_EQ(lens.get(set, loc), c.text);
    set->setUDAMSetIdentifier(KLVKey{});
    lens.set(set, c.text, loc);
    EXPECT_EQ(set->getUDAMSetIdentifier(), K(c.identifier)) << c.text;
  }
  // The name is found whatever the version byte; lower-case codes read too.
  set->setUDAMSetIdentifier(K("96.69.08.00.46.78.03.7F.20.4F.00.03.F0.C0.11.81"));
  EXPECT_EQ(lens.get(set, loc), "Panchro - miniS4/i Prime");
  lens.set(set, "0e0a", loc);
  EXPECT_EQ(set->getUDAMSetIdentifier(), K("96.69.08.00.46.78.03.1C.20.4F.0E.0A.F0.C0.11.81"));

  const auto& capture = entry(captureSettingsMappingList(), 0, "UDAMSetIdentifier");
  capture.set(set, "0001", loc);
  EXPECT_EQ(set->getUDAMSetIdentifier(), K("96.69.08.00.46.78.03.1C.20.51.00.01.F0.C0.11.81"));
  EXPECT_EQ(capture.get(set, loc), "0001");
}

}  // namespace
