// Lens data of the lens-attribute set: the Cooke packet cut into lens values
// (27, 28, 37, 38 and 39 byte packets, both distance units), the ZEISS
// lens-distortion JSON (70/69 and 37/36 byte items, fixed key order, escaped
// strings, parsed by python's json module) and the other Cooke items.
#include "NrtMetaTest.h"

#include "TestSupport.h"
#include "nrt/LensData.h"

#include "grvn/UserDefinedAcquisitionMetadata.h"

#include <platform/os/Text.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace corvel::nrt;
using nrt_test::LogLines;
using Bytes = std::vector<std::uint8_t>;
using Items = std::map<std::wstring, std::wstring>;

namespace {

// Builds a set in memory, so the reader can be tested without an MXF file. Each tag is turned into
// its full key and the bytes are stored under it unparsed; the identifier marks the set as one of
// lens attributes.
std::shared_ptr<UserDefinedAcquisitionMetadata> LensSet(const std::map<std::uint16_t, Bytes>& properties) {
  auto set = UserDefinedAcquisitionMetadata::create();
  set->setUDAMSetIdentifier(kLensAttributeSetIdentifier);
  for (const auto& [tag, bytes] : properties) set->setDarkProperty(MakeUdamItemKey(tag), bytes);
  return set;
}

// A Cooke packet of 27 bytes whose fields hold distinct values (6 bits of
// each byte carry data): focus 1234, aperture 2.80, scale 2.8 + 3/10, focal
// length 50mm, hyperfocal 5000, near 600, far infinity, field of view 46.5deg,
// entrance pupil -120.
Bytes CookePacket() {
  // Fields of several bytes put the high part first and join 6 bits per byte: 19 * 64 + 18 = 1234,
  // 4 * 64 + 24 = 280, 1 * 4096 + 14 * 64 + 8 = 5000, 7 * 64 + 17 = 465. In the last field 0x20 of
  // the first byte is the sign and its 0x01 counts 64, so 64 + 56 = 120, negative. The length must
  // stay 27, because the tests append zoom and serial bytes from index 27 on.
  return {0x7F,                    // byte 0, not used
          0x00, 0x00, 19, 18,      // focus distance 1234
          4, 24,                   // aperture 280 / 100
          28, 0x03,                // aperture scale
          0, 50,                   // focal length
          0x00, 0x01, 14, 8,       // hyperfocal 5000
          0x00, 0x00, 9, 24,       // near 600
          63, 63, 63, 63,          // far: infinity
          7, 17,                   // field of view 465 / 10
          0x21, 56};               // entrance pupil, negative, 120
}

// What the packet above gives when no unit item is present. A far distance with all its data bits
// set becomes the text Infinity, without a unit.
const Items kMetricValues = {
    {L"FocusDistance", L"1234mm"},       {L"ApertureValue", L"2.80"},
    {L"ApertureScaleSetting", L"2.8 + 3/10"}, {L"EffectiveFocalLength", L"50mm"},
    {L"HyperfocalDistance", L"5000mm"},  {L"NearFocusDistance", L"600mm"},
    {L"FarFocusDistance", L"Infinity"},  {L"HorizontalFieldOfView", L"46.5deg"},
    {L"EntrancePupilPosition", L"-120mm"},
};

// A zero byte and nine characters. The zero is not part of the expected text SN1234567; when this
// block directly follows the packet, it is also the byte 27 that announces no zoom.
Bytes Serial() { return {0x00, 'S', 'N', '1', '2', '3', '4', '5', '6', '7'}; }

// The first n bytes.
Bytes Head(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// Takes the first argument by value, so the caller's bytes stay as they are. The order matters:
// what is appended to a Cooke packet begins at index 27, where the reader looks for the zoom.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Adds items to a copy of the base, and a name present in both takes the new value, so a case
// lists only what differs from the plain packet.
Items With(Items base, const Items& more) {
  for (const auto& [k, v] : more) base[k] = v;
  return base;
}

// The radius has more digits than the JSON keeps: 12.3456789 must appear as 12.3457. The Cooke
// tests pass this record too, but their expected items hold nothing from it.
LensRecordingFormat Format() { return {12.3456789, 4096, 2160, L"Tavrin", L"K90"}; }

TEST(LensData, UdamItemKeyAndIdentifier) {
  // The tag fills bytes 10 and 11 of the key, high byte first, so 0xE201 appears as E2 01.
  const KLVKey key = MakeUdamItemKey(0xE201);
  const Bytes expected = {0x9C, 0xEF, 0x38, 0xE7, 0xD8, 0x04, 0x25, 0xC1, 0xC3, 0xD1, 0xE2, 0x01, 0x9C, 0xAD, 0x11, 0xE0};
  EXPECT_EQ(Bytes(key.bytes.begin(), key.bytes.end()), expected);
  EXPECT_TRUE(IsLensAttributeSetIdentifier(kLensAttributeSetIdentifier));
  KLVKey other = kLensAttributeSetIdentifier;
  other[7] = 0x0D;  // the lens-attribute test uses the full mask
  EXPECT_FALSE(IsLensAttributeSetIdentifier(other));
}

TEST(LensData, CookeZoomMarker) {
  // In the expected values, texts that start with 8, a, C or F give Z, and those that start with 4
  // give ZZ, with two digits or four. Texts that start with 3, 5 or 0 give S, and so do an empty
  // text and one that is not hex.
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"80", L"Z"}, {L"FF", L"Z"}, {L"a0", L"Z"}, {L"4F", L"ZZ"}, {L"40FF", L"ZZ"}, {L"3F", L"S"},
      {L"5", L"S"},  {L"0", L"S"},  {L"", L"S"},   {L"G", L"S"},   {L"C", L"Z"},
  };
  for (const auto& [hex, marker] : cases) EXPECT_EQ(GetCookeZoomMarker(hex), marker) << platform::os::WideToUtf8(hex);
}

TEST(LensData, CookePacketLengths) {
  struct Case {
    const char* what;
    Bytes packet;
    Items expected;
  };
  // Byte 27 decides what follows the lens values. 0xAD without its top bit is 45, shown as 0.45;
  // 0x41 0x10 joins 6 bits of each, 1 * 64 + 16 = 80, shown as 0.080. The serial needs ten whole
  // bytes after the zoom: 27 + 1 + 10 = 38, 27 + 2 + 10 = 39, or 27 + 10 = 37 without zoom. A zoom
  // or serial that is cut short is left out, and the lens values stay.
  const std::vector<Case> cases = {
      {"27 bytes: lens values only", CookePacket(), kMetricValues},
      {"28 bytes with a one-byte zoom", Concat(CookePacket(), {0xAD}), With(kMetricValues, {{L"NormalisedZoomValue", L"0.45"}})},
      {"38 bytes, byte 27 of 8x: zoom and serial from byte 28",
       Concat(Concat(CookePacket(), {0xAD}), Serial()),
       With(kMetricValues, {{L"NormalisedZoomValue", L"0.45"}, {L"LensSerialNumber", L"SN1234567"}})},
      {"39 bytes, byte 27 of 4x: two-byte zoom and serial from byte 29",
       Concat(Concat(CookePacket(), {0x41, 0x10}), Serial()),
       With(kMetricValues, {{L"NormalisedZoomValue", L"0.080"}, {L"LensSerialNumber", L"SN1234567"}})},
      {"28 bytes, byte 27 of 4x: too short for a two-byte zoom", Concat(CookePacket(), {0x41}), kMetricValues},
      {"37 bytes, another byte 27: serial from byte 27", Concat(CookePacket(), Serial()),
       With(kMetricValues, {{L"LensSerialNumber", L"SN1234567"}})},
      {"36 bytes, another byte 27: no serial", Concat(CookePacket(), Head(Serial(), 9)),
       kMetricValues},
  };
  for (const auto& c : cases) {
    const auto set = LensSet({{lenstag::kCookeLensData, c.packet}});
    EXPECT_EQ(ReadLensAttributeItems(*set, L"", false, Format()), c.expected) << c.what;
  }
}

TEST(LensData, CookeDistanceUnit) {
  // With inches the raw distance counts tenths: 1234 becomes 123.4inch and the pupil's -120
  // becomes -12.0inch. The focal length stays in mm.
  const Items inches = {
      {L"FocusDistance", L"123.4inch"},  {L"ApertureValue", L"2.80"},
      {L"ApertureScaleSetting", L"2.8 + 3/10"}, {L"EffectiveFocalLength", L"50mm"},
      {L"HyperfocalDistance", L"500.0inch"}, {L"NearFocusDistance", L"60.0inch"},
      {L"FarFocusDistance", L"Infinity"},  {L"HorizontalFieldOfView", L"46.5deg"},
      {L"EntrancePupilPosition", L"-12.0inch"},
  };
  // Of the units tried only 1 selects inches; 0 and 2 give the same result as a set without a unit
  // item.
  const std::vector<std::pair<Bytes, Items>> cases = {
      {{1}, inches},
      {{0}, kMetricValues},
      {{2}, kMetricValues},
  };
  for (const auto& [unit, expected] : cases) {
    const auto set = LensSet({{lenstag::kCookeLensData, CookePacket()}, {lenstag::kDistanceUnit, unit}});
    EXPECT_EQ(ReadLensAttributeItems(*set, L"", false, Format()), expected) << int(unit[0]);
  }
}

TEST(LensData, ShortCookePacketWarnsAndOtherItemsStay) {
  // 26 bytes is one short of the smallest packet. It is then dropped whole, with no partly read
  // lens values, while the lens attributes text is still delivered.
  const auto set = LensSet({{lenstag::kCookeLensData, Head(CookePacket(), 26)},
                            {lenstag::kLensAttributes, {'C', 'o', 'o', 'k', 'e'}}});
  Items items;
  const auto log = LogLines([&] { items = ReadLensAttributeItems(*set, L"", false, Format()); });
  EXPECT_EQ(items, (Items{{L"LensAttributes", L"Cooke"}}));
  EXPECT_EQ(log, std::vector<std::string>{
                     "[0] [WARN_] <CNrtMeta::ReadFromMXF> <The length of Cooke Binary Metadata is less than 27>"});
}

TEST(LensData, HostileItemsFailCleanly) {
  struct Case {
    const char* what;
    std::map<std::uint16_t, Bytes> properties;
  };
  // The unit item must be exactly one byte long. Two bytes or none end the read with an exception,
  // unlike a short lens packet, which only logs a warning.
  const std::vector<Case> cases = {
      {"distance unit of two bytes", {{lenstag::kCookeLensData, CookePacket()}, {lenstag::kDistanceUnit, {0, 1}}}},
      {"empty distance unit", {{lenstag::kCookeLensData, CookePacket()}, {lenstag::kDistanceUnit, {}}}},
  };
  for (const auto& c : cases) {
    const auto set = LensSet(c.properties);
    EXPECT_THROW(ReadLensAttributeItems(*set, L"", false, Format()), util::assertion_failure) << c.what;
  }
  // Empty byte streams are read as empty values, without any read past them.
  const auto set = LensSet({{lenstag::kCookeLensData, {}},
                            {lenstag::kZeissLongForm, {}},
                            {lenstag::kCookeInertialData, {}},
                            {lenstag::kCookeUserMetadata, {}}});
  Items items;
  // The captured lines are dropped, as this check is about the items. The empty Cooke packet gives
  // no lens values, and the empty ZEISS item, too short for JSON, becomes the hex of no bytes, an
  // empty text.
  LogLines([&] { items = ReadLensAttributeItems(*set, L"", false, Format()); });
  EXPECT_EQ(items, (Items{{L"CookeProtocolUserMetadata", L""},
                          {L"ZeissExtendedData", L""},
                          {L"CookeProtocolInertialData", L""}}));
}

// ZEISS long form: heights from pairs at 26..38 (4+6 bits / 10), shading
// u16 / 10 at 40..52, distortion i16 / 10 at 54..66.
Bytes ZeissLong(std::size_t size) {
  // The filler is not zero, so a read from a wrong offset shows in the result. The size must be at
  // least 68, since the last byte written is 55 + 2 * 6 = 67.
  Bytes d(size, 0xEE);
  // Height 214 is stored as 3 and 22, since 3 * 64 + 22 = 214, and must read as 21.4; 1023 fills
  // all ten bits and must read as 102.3.
  const std::uint16_t heights[7] = {0, 50, 100, 150, 180, 214, 1023};
  for (int i = 0; i < 7; ++i) {
    d[26 + 2 * i] = static_cast<std::uint8_t>(0xF0 | (heights[i] >> 6));  // high bits outside the mask
    d[27 + 2 * i] = static_cast<std::uint8_t>(0xC0 | (heights[i] & 0x3F));
  }
  // The extremes tell unsigned from signed: 65535 must read as 6553.5, and -32768 in the next
  // table as -3276.8.
  const std::uint16_t shading[7] = {1000, 995, 980, 950, 900, 850, 65535};
  const std::int16_t radial[7] = {0, -1, 5, -25, 123, -32768, 32767};
  for (int i = 0; i < 7; ++i) {
    d[40 + 2 * i] = static_cast<std::uint8_t>(shading[i] >> 8);
    d[41 + 2 * i] = static_cast<std::uint8_t>(shading[i]);
    // The cast to unsigned comes before the shift, so the bytes are the plain bits of the 16-bit
    // number, high byte first: -1 goes in as FF FF.
    d[54 + 2 * i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(radial[i]) >> 8);
    d[55 + 2 * i] = static_cast<std::uint8_t>(radial[i]);
  }
  return d;
}

Bytes ZeissShort(std::size_t size) {
  // Only shading, from byte 11, and distortion, from byte 23, are written; the six heights in the
  // expected JSON therefore come from the reader and not from these bytes. The last byte written
  // is 24 + 2 * 5 = 34, so the size must be at least 35.
  Bytes d(size, 0x11);
  const std::uint16_t shading[6] = {1000, 990, 970, 940, 900, 800};
  const std::int16_t radial[6] = {0, 12, -34, 56, -78, 90};
  for (int i = 0; i < 6; ++i) {
    d[11 + 2 * i] = static_cast<std::uint8_t>(shading[i] >> 8);
    d[12 + 2 * i] = static_cast<std::uint8_t>(shading[i]);
    d[23 + 2 * i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(radial[i]) >> 8);
    d[24 + 2 * i] = static_cast<std::uint8_t>(radial[i]);
  }
  return d;
}

// Compared as text, so key order, the absence of white space and the number format are all fixed:
// four decimals for the radius, one for the point values.
const std::wstring kLongJson =
    L"{\"version\":\"1.0.0\",\"recordingFormat\":{\"imageRadius\":12.3457,\"clipResolution\":{\"width\":4096,"
    L"\"height\":2160},\"camera\":{\"manufacturer\":\"Tavrin\",\"model\":\"K90\"}},\"frameData\":{"
    L"\"interpolationPoints\":{\"heights\":[0.0,5.0,10.0,15.0,18.0,21.4,102.3],\"shading\":[100.0,99.5,98.0,"
    L"95.0,90.0,85.0,6553.5],\"radialDistortion\":[0.0,-0.1,0.5,-2.5,12.3,-3276.8,3276.7]}},\"creator\":"
    L"\"quillmar\"}";

const std::wstring kShortJson =
    L"{\"version\":\"1.0.0\",\"recordingFormat\":{\"imageRadius\":12.3457,\"clipResolution\":{\"width\":4096,"
    L"\"height\":2160},\"camera\":{\"manufacturer\":\"Tavrin\",\"model\":\"K90\"}},\"frameData\":{"
    L"\"interpolationPoints\":{\"heights\":[0.0,5.0,10.0,15.0,18.0,21.4],\"shading\":[100.0,99.0,97.0,94.0,"
    L"90.0,80.0],\"radialDistortion\":[0.0,1.2,-3.4,5.6,-7.8,9.0]}},\"creator\":\"quillmar\"}";

// Two upper-case digits per byte, high half first, which is the form the reader gives for ZEISS
// bytes too few to become JSON.
std::wstring Hex(const Bytes& b) {
  static const wchar_t* digits = L"0123456789ABCDEF";
  std::wstring s;
  for (auto x : b) {
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s;
}

TEST(LensData, ZeissForms) {
  struct Case {
    const char* what;
    std::map<std::uint16_t, Bytes> properties;
    std::wstring expected;
  };
  // The long form needs 70 bytes and the short form 37; ten extra bytes change nothing in the long
  // form, and one byte too few gives the raw bytes as hex. The long form is taken even when it is
  // too short to parse and a good short form is present.
  const std::vector<Case> cases = {
      {"long form, 70 bytes", {{lenstag::kZeissLongForm, ZeissLong(70)}}, kLongJson},
      {"long form, 80 bytes", {{lenstag::kZeissLongForm, ZeissLong(80)}}, kLongJson},
      {"long form, 69 bytes: hex", {{lenstag::kZeissLongForm, ZeissLong(69)}}, Hex(ZeissLong(69))},
      {"short form, 37 bytes", {{lenstag::kZeissShortForm, ZeissShort(37)}}, kShortJson},
      {"short form, 36 bytes: hex", {{lenstag::kZeissShortForm, ZeissShort(36)}}, Hex(ZeissShort(36))},
      {"both: the long form wins",
       {{lenstag::kZeissLongForm, ZeissLong(70)}, {lenstag::kZeissShortForm, ZeissShort(37)}},
       kLongJson},
      {"both, short long form: its hex wins",
       {{lenstag::kZeissLongForm, ZeissLong(69)}, {lenstag::kZeissShortForm, ZeissShort(37)}},
       Hex(ZeissLong(69))},
  };
  for (const auto& c : cases) {
    const auto items = ReadLensAttributeItems(*LensSet(c.properties), L"", false, Format());
    // Both forms share one item name, so a set that holds the two of them still gives a single
    // item.
    ASSERT_EQ(items.size(), 1u) << c.what;
    EXPECT_EQ(items.at(L"ZeissExtendedData"), c.expected) << c.what;
  }
}

TEST(LensData, OtherCookeItems) {
  // A lone 0xE9 is not valid UTF-8; it has to come out as U+00E9, one character for one byte.
  const auto set = LensSet({{lenstag::kCookeUserMetadata, {'u', 's', 'e', 'r', 0xE9}},
                            {lenstag::kLensAttributes, {'S', '4', '/', 'i'}},
                            {lenstag::kCookeInertialData, {0x01, 0xAB}},
                            {lenstag::kCookeInertialDataExtension, {0x00, 0x0F, 0xF0}}});
  const Items expected = {
      {L"CookeProtocolUserMetadata", L"user\u00E9"},
      {L"LensAttributes", L"S4/i"},
      {L"CookeProtocolStartupCommand", L"0102ABCD"},
      {L"CookeProtocolInertialDataStatus", L"Available"},
      {L"CookeProtocolInertialData", L"01AB"},
      {L"CookeProtocolInertialDataExtension", L"000FF0"},
  };
  // The start-up command and the status come from the second and third arguments and not from the
  // set: the text is passed through, and true gives Available. With an empty text and false, as in
  // the next check, neither item appears.
  EXPECT_EQ(ReadLensAttributeItems(*set, L"0102ABCD", true, Format()), expected);
  EXPECT_TRUE(ReadLensAttributeItems(*LensSet({}), L"", false, Format()).empty());
}

// python's json module reads the document; the script prints the fields so
// the test can compare them with what went in.
std::string PythonJson(const std::wstring& json) {
  testsupport::TempDir dir;
  const auto path = dir / "lens.json";
  testsupport::WriteFile(path, platform::os::WideToUtf8(json));
  // Python dictionaries keep the order of the document, so the printed key list checks the order
  // too. The camera texts go through json.dumps, which shows control and non-ASCII characters as
  // escapes and keeps the output plain ASCII.
  const std::string script =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
      "r=d['recordingFormat']\n"
      "p=d['frameData']['interpolationPoints']\n"
      "print(list(d.keys()))\n"
      "print(r['imageRadius'],r['clipResolution']['width'],r['clipResolution']['height'])\n"
      "print(json.dumps(r['camera']['manufacturer']),json.dumps(r['camera']['model']))\n"
      "print(p['heights'],p['shading'],p['radialDistortion'],d['creator'],d['version'])\n";
  const auto scriptPath = dir / "check.py";
  testsupport::WriteFile(scriptPath, script);
  // The paths stand in single quotes for the shell, and 2>&1 puts a Python error into the returned
  // text, so a document that does not parse shows its reason in the failed comparison.
  const std::string command = "python3 '" + scriptPath.string() + "' '" + path.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string out;
  // fgets hands over at most 511 characters at a time; longer lines arrive in pieces and are
  // joined by appending.
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
  pclose(pipe);
  return out;
}

TEST(LensData, JsonParsesWithPython) {
  if (!testsupport::HaveTool("python3")) GTEST_SKIP() << "python3 not installed";
  struct Case {
    const char* what;
    std::wstring json;
    std::string expected;
  };
  const std::string keys = "['version', 'recordingFormat', 'frameData', 'creator']\n";
  // Quotes, the backslash, the tab and U+0001 have to be escaped for the JSON to parse, while the
  // slash and the accented letter may stand as they are. Python must get the same texts back.
  LensRecordingFormat hostile{0.0, 0, 0, L"Ta\"vrin", L"K\\90 \"x\"\t\u0001/\u00E9"};
  const std::vector<Case> cases = {
      {"long form", ZeissLongFormText(ZeissLong(70), Format()),
       keys + "12.3457 4096 2160\n\"Tavrin\" \"K90\"\n"
              "[0.0, 5.0, 10.0, 15.0, 18.0, 21.4, 102.3] [100.0, 99.5, 98.0, 95.0, 90.0, 85.0, 6553.5] "
              "[0.0, -0.1, 0.5, -2.5, 12.3, -3276.8, 3276.7] quillmar 1.0.0\n"},
      {"short form", ZeissShortFormText(ZeissShort(37), Format()),
       keys + "12.3457 4096 2160\n\"Tavrin\" \"K90\"\n"
              "[0.0, 5.0, 10.0, 15.0, 18.0, 21.4] [100.0, 99.0, 97.0, 94.0, 90.0, 80.0] "
              "[0.0, 1.2, -3.4, 5.6, -7.8, 9.0] quillmar 1.0.0\n"},
      {"quotes, backslashes and controls in the camera texts", ZeissShortFormText(ZeissShort(37), hostile),
       keys + "0.0 0 0\n\"Ta\\\"vrin\" \"K\\\\90 \\\"x\\\"\\t\\u0001/\\u00e9\"\n"
              "[0.0, 5.0, 10.0, 15.0, 18.0, 21.4] [100.0, 99.0, 97.0, 94.0, 90.0, 80.0] "
              "[0.0, 1.2, -3.4, 5.6, -7.8, 9.0] quillmar 1.0.0\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(PythonJson(c.json), c.expected) << c.what;
}

TEST(LensData, JsonEscapesStrings) {
  // The first text holds a backslash and the letter n, the second a real line break. The backslash
  // is doubled, while the break becomes a backslash and an n. U+001F has no short escape, so it is
  // written with four hex digits.
  const LensRecordingFormat f{1.5, 1, 2, L"M\"a\\n", L"a\nb\u001Fc"};
  // Empty point lists must still give empty arrays, and 1.5 is filled up to 1.5000.
  EXPECT_EQ(MakeLensDistortionJson(f, {}, {}, {}),
            L"{\"version\":\"1.0.0\",\"recordingFormat\":{\"imageRadius\":1.5000,\"clipResolution\":{\"width\":1,"
            L"\"height\":2},\"camera\":{\"manufacturer\":\"M\\\"a\\\\n\",\"model\":\"a\\nb\\u001Fc\"}},"
            L"\"frameData\":{\"interpolationPoints\":{\"heights\":[],\"shading\":[],\"radialDistortion\":[]}},"
            L"\"creator\":\"quillmar\"}");
}

}  // namespace
