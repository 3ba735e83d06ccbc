// The OpenEXR writer: the own serialiser's attributes in their order and its
// line table, the library path, ZIP chunks coded on the writer's threads,
// what exrheader, OpenImageIO and ffmpeg read from them, the colour, ACES, time code, pixel aspect and metadata rules, and
// frames refused without a file.
#include "MxfFixture.h"
#include "Tools.h"
#include "WriterTestSupport.h"
#include "grvn/DriverMetadata.h"
#include "sequence/SeqReader.h"
#include "writers/FormatEXR.h"

#include <Imath/half.h>
#include <OpenEXR/ImfThreading.h>
#include <OpenImageIO/imageio.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <regex>

using corvel::RESULT;
namespace rc = corvel::rc;
using namespace writertest;

namespace {

// The compression codes are OpenEXR's: 0 none, 2 ZIPS, 3 ZIP, 4 PIZ. With 0 the writer uses its
// own serialiser, so tests that loop over 0 and another code cover both ways of writing.
corvel::ParamEXR Exr(std::uint16_t width, std::uint16_t height, std::uint8_t bits, std::uint32_t compression = 0) {
  corvel::ParamEXR p;
  p.width = width;
  p.height = height;
  p.bit_depth = bits;
  p.compression = compression;
  p.threads = 2;
  return p;
}

struct ExrJob {
  Job job;
  CFormatEXR writer;
  fs::path dir;
  // The colour and frame mode are set before the writer is initialised, so a test needs a second
  // Initialize only for what it changes later. One flag switches the input and the output LUT
  // together.
  ExrJob(const fs::path& folder, const corvel::ParamEXR& p, int ictColor = 0, bool luts = false) : dir(folder) {
    job.property.colour.ict_color = ictColor;
    job.property.colour.ict_lut_enable = luts;
    job.property.colour.oct_lut_enable = luts;
    job.clip.frameMode = corvel::FRAMEMODE_23_976;
    OpenAndInitialize(writer, boost::any(p), W(dir / "E_%06d.exr"), 100, job);
  }
  // Must follow the pattern and first number given in the constructor: frame 0 is E_000100.exr.
  fs::path File(std::uint64_t frame) const {
    char name[32];
    std::snprintf(name, sizeof name, "E_%06llu.exr", static_cast<unsigned long long>(100 + frame));
    return dir / name;
  }
};

struct Attribute {
  std::string name;
  std::string type;
  std::string value;
};

// The header of a single-part scan-line file as it lies in the file; the
// offset of the byte after it in *end.
std::vector<Attribute> ReadHeader(const std::string& b, std::size_t* end) {
  // Reads the bytes without the OpenEXR library, so the tests see the attributes in stored order.
  // It expects a well-formed header and does not check the positions it finds.
  std::vector<Attribute> attributes;
  // Skips the 4-byte magic number and the 4-byte version field.
  std::size_t at = 8;
  // An attribute with an empty name, a single NUL, ends the header.
  while (at < b.size() && b[at] != '\0') {
    Attribute a;
    const std::size_t nameEnd = b.find('\0', at);
    a.name = b.substr(at, nameEnd - at);
    const std::size_t typeEnd = b.find('\0', nameEnd + 1);
    a.type = b.substr(nameEnd + 1, typeEnd - nameEnd - 1);
    // The little-endian value size follows the NUL of the type name, and the value follows the
    // size. For "compression" that is 12 + 12 + 4 + 1 = 29 bytes in all.
    const std::uint32_t size = LE32(b, typeEnd + 1);
    a.value = b.substr(typeEnd + 5, size);
    at = typeEnd + 5 + size;
    attributes.push_back(a);
  }
  *end = at + 1;
  return attributes;
}

std::vector<std::string> Names(const std::vector<Attribute>& attributes) {
  std::vector<std::string> names;
  for (const Attribute& a : attributes) names.push_back(a.name);
  return names;
}

// Returns a pointer into the caller's vector, or null if the name is absent, so the vector has to
// outlive it. Tests that dereference the result directly rely on the attribute being there.
const Attribute* Find(const std::vector<Attribute>& attributes, const std::string& name) {
  for (const Attribute& a : attributes)
    if (a.name == name) return &a;
  return nullptr;
}

// Reads a little-endian float at byte `at` of an attribute value; the bits are copied with memcpy,
// which avoids an aliasing cast.
float F(const std::string& v, std::size_t at) {
  const std::uint32_t bits = LE32(v, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The picture as OpenImageIO reads it, R, G, B interleaved.
std::vector<float> ReadFloats(const fs::path& file, int* width, int* height, std::string* channels,
                              OIIO::TypeDesc* format) {
  // If the file cannot be opened, the result is empty and the output arguments keep what the
  // caller put in. Callers therefore check the size, or dimensions they set to 0, before they
  // index the pixels.
  auto in = OIIO::ImageInput::open(file.string());
  if (!in) return {};
  const OIIO::ImageSpec& spec = in->spec();
  *width = spec.width;
  *height = spec.height;
  *format = spec.format;
  channels->clear();
  for (const auto& n : spec.channelnames) *channels += n;
  // Samples are requested as float whatever the file holds, while *format reports the stored type,
  // so a test can tell half from float.
  std::vector<float> pixels(static_cast<std::size_t>(spec.width) * spec.height * spec.nchannels);
  if (!in->read_image(0, 0, 0, spec.nchannels, OIIO::TypeDesc::FLOAT, pixels.data())) return {};
  return pixels;
}

std::string ExrHeader(const fs::path& file) {
  // A failing exrheader is recorded but does not stop the test; its output is returned so that
  // later checks can print it.
  const auto [status, out] = testsupport::Run("exrheader '" + file.string() + "'");
  EXPECT_EQ(status, 0) << out;
  return out;
}

// A K70 RAW clip of three frames whose lens attribute set carries a Cooke
// lens data packet and a ZEISS lens data item.
using testsupport::Bytes;
// The packet ends in the ASCII text SN7700123, which the metadata test expects as the lens serial
// number.
Bytes CookePacket() {
  return {0x7F, 0x00, 0x00, 19, 18, 4, 24, 28, 0x03, 0, 50, 0x00, 0x01, 14, 8, 0x00, 0x00, 9, 24, 63,
          63,   63,   63,   7,  17, 0x21, 56, 0xAD, 0x00, 'S', 'N', '7', '7', '0', '0', '1', '2', '3'};
}
Bytes ZeissLongForm() {
  // Bytes the loop does not set stay zero. The three groups do not overlap: odd offsets 27 to 39,
  // odd offsets 41 to 53, and pairs from 54 to 67.
  Bytes d(70, 0);
  for (int i = 0; i < 7; ++i) {
    d[27 + 2 * i] = static_cast<std::uint8_t>(10 * i);
    d[41 + 2 * i] = static_cast<std::uint8_t>(100 + i);
    d[54 + 2 * i] = 0xFF;
    d[55 + 2 * i] = static_cast<std::uint8_t>(0xFF - i);
  }
  return d;
}
// The ZEISS item is a parameter so that one test can pass a complete block and another one that is
// too short.
void WriteK70Clip(const fs::path& path, const Bytes& zeiss) {
  testsupport::KitClip kit;
  auto& m = *kit.metadata;
  m.setEssenceFormat(5);
  m.setProfileAndLevel(0x410);
  m.setDisplaySize({6048, 4032});
  m.setEditRate({24000, 1001});
  m.setCreationDate({2024, 6, 3, 9, 15, 0, 0});
  m.setLastModifiedDate({2024, 6, 3, 9, 15, 0, 0});
  InstanceUID number{};
  for (std::size_t i = 0; i < number.size(); ++i) number[i] = static_cast<std::uint8_t>(0x30 + i);
  m.setMaterialPackageUID(grvn::makeBasicUMID(0x0F, number));
  m.setSourcePackageName(L"B002C007");
  m.setStartTimecode(86400);
  // The clip's frames are 0, 1 and 2; the metadata test relies on this to run past the end.
  kit.frames = 3;
  kit.picture = [](int frame) { return Bytes(64, static_cast<std::uint8_t>(frame)); };
  // All three frames carry the same lens set. The lambda below captures it by value because it is
  // called later, from WriteKitMxf, through the kit.
  const Bytes anc = testsupport::EncodeAncElement(
      {testsupport::UserSet(testsupport::LensAttributeId(), {{0xE201, CookePacket()}, {0xE203, {1}}, {0xE215, zeiss}})});
  kit.data = [anc](int) { return anc; };
  testsupport::WriteKitMxf(path, kit);
}

}  // namespace

// Fixes the exact byte layout of an uncompressed file. The expected order is the serialiser's own
// and not alphabetical, so adding or moving an attribute there means changing both lists here.
TEST(ExrOwnWriter, AttributesInTheirOrderAndTheLineTable) {
  testsupport::TempDir dir;
  ExrJob j(dir.path(), Exr(6, 3, 16), 7);
  j.job.clip.pixelAspect = corvel::PIXEL_ASPECT_1_3_1;
  // Needed because the pixel aspect was set after the constructor had initialised the writer.
  ASSERT_EQ(j.writer.Initialize(&j.job.property), rc::OK);
  auto pic = Picture(6, 3, Samples::Half, 0x01020304);
  ASSERT_EQ(j.writer.Process(0, {pic.get()}), rc::OK);
  const std::string b = testsupport::ReadFile(j.File(0));
  EXPECT_EQ(LE32(b, 0), 20000630u);
  // The format version 2 with no flag bits, as a single-part scan-line file with short names has
  // none.
  EXPECT_EQ(LE32(b, 4), 2u);
  std::size_t end = 0;
  const auto attributes = ReadHeader(b, &end);
  EXPECT_EQ(Names(attributes),
            (std::vector<std::string>{"channels", "compression", "dataWindow", "displayWindow", "lineOrder",
                                      "pixelAspectRatio", "screenWindowCenter", "screenWindowWidth", "framesPerSecond",
                                      "timeCode", "chromaticities", "adoptedNeutral"}));
  std::vector<std::string> types;
  for (const Attribute& a : attributes) types.push_back(a.type);
  EXPECT_EQ(types, (std::vector<std::string>{"chlist", "compression", "box2i", "box2i", "lineOrder", "float", "v2f",
                                             "float", "rational", "timecode", "chromaticities", "v2f"}));
  // Channels B, G, R: half, linear, sampling 1.
  const std::string& ch = Find(attributes, "channels")->value;
  // A channel entry takes 18 bytes: a one-letter name and its NUL (2), the sample type (4), the
  // linear flag with three reserved bytes (4) and two sampling rates (8). One NUL closes the list,
  // giving 55 bytes.
  ASSERT_EQ(ch.size(), 3u * 18 + 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ch.substr(18 * i, 2), std::string(1, "BGR"[i]) + '\0');
    // Type 1 is half; the linear flag follows at offset 6 of the entry.
    EXPECT_EQ(LE32(ch, 18 * i + 2), 1u);
    EXPECT_EQ(ch[18 * i + 6], 1);
    EXPECT_EQ(LE32(ch, 18 * i + 10), 1u);
    EXPECT_EQ(LE32(ch, 18 * i + 14), 1u);
  }
  EXPECT_EQ(Find(attributes, "compression")->value, std::string(1, '\0'));
  const std::string& dw = Find(attributes, "dataWindow")->value;
  EXPECT_EQ(LE32(dw, 0), 0u);
  EXPECT_EQ(LE32(dw, 8), 5u);
  EXPECT_EQ(LE32(dw, 12), 2u);
  EXPECT_EQ(Find(attributes, "displayWindow")->value, dw);
  EXPECT_EQ(F(Find(attributes, "pixelAspectRatio")->value, 0), 1.3f);
  EXPECT_EQ(F(Find(attributes, "screenWindowWidth")->value, 0), 1.0f);
  EXPECT_EQ(LE32(Find(attributes, "framesPerSecond")->value, 0), 24000u);
  // The rate is an exact fraction here, 24000/1001, unlike the rounded decimal in a DPX header.
  EXPECT_EQ(LE32(Find(attributes, "framesPerSecond")->value, 4), 1001u);
  EXPECT_EQ(LE32(Find(attributes, "timeCode")->value, 0), 0x01020304u);
  // The second word of a time code holds user data, which the writer leaves at zero.
  EXPECT_EQ(LE32(Find(attributes, "timeCode")->value, 4), 0u);
  const std::string& chroma = Find(attributes, "chromaticities")->value;
  // Pairs of x and y for red, green, blue and white. The adopted neutral must repeat the white
  // pair.
  const float rec709[8] = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.329f};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(F(chroma, 4 * i), rec709[i]) << i;
  EXPECT_EQ(F(Find(attributes, "adoptedNeutral")->value, 0), 0.3127f);
  EXPECT_EQ(F(Find(attributes, "adoptedNeutral")->value, 4), 0.329f);

  // The line offset table, then each line: y, size, B, G and R samples.
  const std::size_t block = 8 + 3 * 6 * 2;
  ASSERT_EQ(b.size(), end + 3 * 8 + 3 * block);
  for (std::uint32_t y = 0; y < 3; ++y) {
    // Table entries are 64-bit offsets from the start of the file, put together here from two
    // 32-bit halves.
    const std::uint64_t offset = LE32(b, end + 8 * y) | std::uint64_t{LE32(b, end + 8 * y + 4)} << 32;
    EXPECT_EQ(offset, end + 24 + y * block);
    EXPECT_EQ(LE32(b, offset), y);
    EXPECT_EQ(LE32(b, offset + 4), 36u);
    for (std::uint32_t x = 0; x < 6; ++x) {
      // Channels are stored in the order B, G, R, so the blue plane 2 comes first at offset 8,
      // green at 8 + 12 = 20 and red at 32.
      EXPECT_EQ(LE16(b, offset + 8 + 2 * x), Imath::half(SampleFloat(2, x, y)).bits());
      EXPECT_EQ(LE16(b, offset + 20 + 2 * x), Imath::half(SampleFloat(1, x, y)).bits());
      EXPECT_EQ(LE16(b, offset + 32 + 2 * x), Imath::half(SampleFloat(0, x, y)).bits());
    }
  }
}

TEST(ExrReaders, ExrheaderListsTheOwnFile) {
  QM_REQUIRE_TOOL("exrheader");
  testsupport::TempDir dir;
  ExrJob j(dir.path(), Exr(16, 8, 32), 4);
  // The mask clears the flag bits of each byte. It also takes 0x40 out of the frames byte, so the
  // word becomes 0x10203000 and the listing below says 10:20:30:00.
  auto pic = Picture(16, 8, Samples::Float, 0x10203040 & 0x3F7F7F3F);
  ASSERT_EQ(j.writer.Process(0, {pic.get()}), rc::OK);
  const std::string out = ExrHeader(j.File(0));
  // Every attribute the file holds; exrheader lists them by name.
  for (const char* line : {"acesImageContainerFlag (type int): 1", "adoptedNeutral (type v2f): (0.32168 0.33767)",
                           "channels (type chlist):", "B, 32-bit floating-point, sampling 1 1, plinear",
                           "chromaticities (type chromaticities):", "red   (0.7347 0.2653)", "white (0.32168 0.33767)",
                           "compression (type compression): none", "dataWindow (type box2i): (0 0) - (15 7)",
                           "displayWindow (type box2i): (0 0) - (15 7)", "framesPerSecond (type rational): 24000/1001",
                           "lineOrder (type lineOrder): increasing y", "pixelAspectRatio (type float): 1",
                           "screenWindowCenter (type v2f): (0 0)", "screenWindowWidth (type float): 1",
                           "timeCode (type timecode):", "time 10:20:30:00"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  std::size_t end = 0;
  // exrheader does not show the stored order, so the bytes are read again. The ACES flag comes
  // before the channels; the rest keeps the order used without it.
  EXPECT_EQ(Names(ReadHeader(testsupport::ReadFile(j.File(0)), &end)),
            (std::vector<std::string>{"acesImageContainerFlag", "channels", "compression", "dataWindow",
                                      "displayWindow", "lineOrder", "pixelAspectRatio", "screenWindowCenter",
                                      "screenWindowWidth", "framesPerSecond", "timeCode", "chromaticities",
                                      "adoptedNeutral"}));
}

TEST(ExrReaders, OpenImageIoReadsBothPathsPixelForPixel) {
  // Compression 0 goes through the own serialiser and 3 through the ZIP path. Both must give the
  // same pixels for both sample types.
  for (const std::uint8_t bits : {16, 32}) {
    for (const std::uint32_t compression : {0u, 3u}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, compression " + std::to_string(compression));
      testsupport::TempDir dir;
      ExrJob j(dir.path(), Exr(20, 12, bits, compression), 8);
      auto pic = Picture(20, 12, bits == 16 ? Samples::Half : Samples::Float);
      ASSERT_EQ(j.writer.Process(0, {pic.get()}), rc::OK);
      // Exactly one file may remain, so a leftover temporary file fails here.
      EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"E_000100.exr"});
      int w = 0, h = 0;
      std::string channels;
      OIIO::TypeDesc format;
      const auto pixels = ReadFloats(j.File(0), &w, &h, &channels, &format);
      ASSERT_EQ(pixels.size(), 20u * 12 * 3);
      // The file stores B, G, R; the reader hands the channels back as R, G, B, which the index
      // below relies on.
      EXPECT_EQ(channels, "RGB");
      EXPECT_EQ(format, bits == 16 ? OIIO::TypeDesc::HALF : OIIO::TypeDesc::FLOAT);
      for (std::uint32_t y = 0; y < 12; ++y)
        for (std::uint32_t x = 0; x < 20; ++x)
          for (int p = 0; p < 3; ++p) ASSERT_EQ(pixels[(y * 20 + x) * 3 + p], SampleFloat(p, x, y)) << x << "," << y;
    }
  }
}

TEST(ExrLibrary, SameAttributeValuesAsTheOwnFile) {
  QM_REQUIRE_TOOL("exrheader");
  testsupport::TempDir dir;
  // Both jobs name their first frame E_000100.exr, so each gets a folder of its own.
  const fs::path own = dir / "own", zip = dir / "zip";
  fs::create_directory(own);
  fs::create_directory(zip);
  ExrJob a(own, Exr(8, 4, 16, 0), 3);
  ExrJob b(zip, Exr(8, 4, 16, 3), 3);
  // The word carries no flag bits. The two paths treat flags differently, which would make the
  // listings differ for a reason this test is not about.
  auto pic = Picture(8, 4, Samples::Half, 0x00112233 & 0x3F7F7F3F);
  ASSERT_EQ(a.writer.Process(0, {pic.get()}), rc::OK);
  ASSERT_EQ(b.writer.Process(0, {pic.get()}), rc::OK);
  std::string ownOut = ExrHeader(a.File(0));
  std::string zipOut = ExrHeader(b.File(0));
  // Apart from the file name, the compression and the library's own
  // attributes, the listings agree.
  const auto strip = [](std::string s) {
    // Removes whole lines, so an attribute that differs beyond the three named here still makes
    // the comparison fail.
    s = std::regex_replace(s, std::regex("file [^\\n]*\\n"), "");
    s = std::regex_replace(s, std::regex("compression \\(type compression\\): [^\\n]*\\n"), "");
    s = std::regex_replace(s, std::regex("file format version: [^\\n]*\\n"), "");
    return s;
  };
  EXPECT_EQ(strip(ownOut), strip(zipOut));
  EXPECT_NE(zipOut.find("compression (type compression): zip"), std::string::npos) << zipOut;
  EXPECT_NE(zipOut.find("red   (0.766 0.275)"), std::string::npos) << zipOut;
}

// In these rows chromaticities depend on the colour alone: 3, 4 and 7 have them, while 0, 5 and 10
// do not. The ACES flag needs colour 4 and the LUTs off. Adopted neutral and chromaticities appear
// or stay away together.
TEST(ExrColour, ChromaticitiesAcesAndLinearFlag) {
  struct Case {
    const char* label;
    int ictColor;
    bool luts;
    bool chromaticities;
    bool aces;
  };
  for (const Case& c : {Case{"Rec709", 7, false, true, false}, Case{"AcesAp0", 4, false, true, true},
                        Case{"AcesWithLuts", 4, true, true, false}, Case{"AcesAp1", 5, false, false, false},
                        Case{"None", 0, false, false, false}, Case{"P3", 10, true, false, false},
                        Case{"Gamut3Cine", 3, false, true, false}}) {
    // Code 4 is written by the library, so the same rules are checked for a file the own
    // serialiser did not make.
    for (const std::uint32_t compression : {0u, 4u}) {
      SCOPED_TRACE(std::string(c.label) + " compression " + std::to_string(compression));
      testsupport::TempDir dir;
      ExrJob j(dir.path(), Exr(4, 2, 32, compression), c.ictColor, c.luts);
      auto pic = Picture(4, 2, Samples::Float);
      ASSERT_EQ(j.writer.Process(0, {pic.get()}), rc::OK);
      auto in = OIIO::ImageInput::open(j.File(0).string());
      ASSERT_TRUE(in);
      const OIIO::ImageSpec& spec = in->spec();
      EXPECT_EQ(spec.find_attribute("chromaticities") != nullptr, c.chromaticities);
      EXPECT_EQ(spec.find_attribute("adoptedNeutral") != nullptr, c.chromaticities);
      EXPECT_EQ(spec.get_int_attribute("acesImageContainerFlag", 0), c.aces ? 1 : 0);
      if (c.chromaticities) {
        const float* want = CFormatEXR::PrimariesOf(c.ictColor);
        const auto* chroma = spec.find_attribute("chromaticities");
        // A reader may describe eight floats as an array or as groups of several; the product
        // counts them either way before the pointer is read.
        ASSERT_EQ(chroma->type().numelements() * chroma->type().aggregate, 8u);
        const auto* got = static_cast<const float*>(chroma->data());
        for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << i;
      }
      // The perceptual-linear flag of every channel.
      std::size_t end = 0;
      const std::string bytes = testsupport::ReadFile(j.File(0));
      const auto attributes = ReadHeader(bytes, &end);
      const Attribute* ch = Find(attributes, "channels");
      ASSERT_NE(ch, nullptr);
      // Reads byte 6 of each 18-byte channel entry. The flag is 1 without LUTs and 0 with them, in
      // contrast to the chromaticities, which the LUTs do not affect.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(ch->value[static_cast<std::size_t>(18 * i + 6)], c.luts ? 0 : 1);
    }
  }
  // Colours without known primaries give a null pointer, so callers must test the result before
  // they read eight floats.
  EXPECT_EQ(CFormatEXR::PrimariesOf(13), nullptr);
}

TEST(ExrTimecode, PackingByRateInTheLibraryPathOnly) {
  QM_REQUIRE_TOOL("exrheader");
  // Hours 01, minutes 02, seconds 03, frames 04 with bits 6, 7, 15, 23, 30
  // and 31 set: each packing reads them as different flags.
  const std::uint32_t word = 0x01020304u | 0x40u | 0x80u | 0x8000u | 0x800000u | 0x40000000u | 0x80000000u;
  struct Case {
    const char* label;
    corvel::FRAMEMODE mode;
    std::vector<std::string> library;  // exrheader's lines for the ZIP file
  };
  const Case cases[] = {
      {"Film24", corvel::FRAMEMODE_23_976,
       {"drop frame 0", "color frame 0", "field/phase 1", "bgf0 1", "bgf1 1", "bgf2 1"}},
      // 50 Hz has no drop frame: TV50 packing reads bit 6 as nothing.
      {"Tv50", corvel::FRAMEMODE_25, {"drop frame 0", "color frame 1", "field/phase 1", "bgf0 1", "bgf1 1", "bgf2 1"}},
      {"Tv60", corvel::FRAMEMODE_29_97, {"drop frame 1", "color frame 1", "field/phase 1", "bgf0 1", "bgf1 1", "bgf2 1"}},
      {"Tv50At50", corvel::FRAMEMODE_50, {"drop frame 0", "color frame 1"}},
      {"Tv60At59.94", corvel::FRAMEMODE_59_94, {"drop frame 1", "color frame 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testsupport::TempDir dir;
    const fs::path own = dir / "own", zip = dir / "zip";
    fs::create_directory(own);
    fs::create_directory(zip);
    ExrJob a(own, Exr(4, 2, 16, 0));
    ExrJob b(zip, Exr(4, 2, 16, 3));
    // Both writers get the same rate. Only the library path uses it to interpret the flags; the
    // own file must not depend on it.
    a.job.clip.frameMode = b.job.clip.frameMode = c.mode;
    ASSERT_EQ(a.writer.Initialize(&a.job.property), rc::OK);
    ASSERT_EQ(b.writer.Initialize(&b.job.property), rc::OK);
    // Bit 31 is set, so the word is cast to the signed type the picture takes.
    auto pic = Picture(4, 2, Samples::Half, static_cast<std::int32_t>(word));
    ASSERT_EQ(a.writer.Process(0, {pic.get()}), rc::OK);
    ASSERT_EQ(b.writer.Process(0, {pic.get()}), rc::OK);
    // The own file keeps the word as it stands.
    std::size_t end = 0;
    const auto attributes = ReadHeader(testsupport::ReadFile(a.File(0)), &end);
    // The word is compared whole, including the flags the library path drops at some rates.
    EXPECT_EQ(LE32(Find(attributes, "timeCode")->value, 0), word);
    const std::string out = ExrHeader(b.File(0));
    // The digits stay the same in all five rows. At 50 and 59.94 the frames are not doubled,
    // unlike in the DPX header.
    EXPECT_NE(out.find("time 01:02:03:04"), std::string::npos) << out;
    for (const std::string& line : c.library) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  }
}

// A clip that has been desqueezed already holds square pixels, so its code 1.3 must be written as
// 1.0; otherwise a viewer would stretch it again. An unknown code gives 1.0 as well.
TEST(ExrPixelAspect, ByClipCodeUnlessDesqueezed) {
  struct Case {
    corvel::PIXEL_ASPECT code;
    std::uint32_t desqueeze;
    float value;
  };
  for (const Case c : {Case{corvel::PIXEL_ASPECT_1_3_1, 0, 1.3f}, Case{corvel::PIXEL_ASPECT_1_3_1, 2, 1.0f},
                       Case{corvel::PIXEL_ASPECT_1_25_1, 0, 1.25f}, Case{corvel::PIXEL_ASPECT_1_5_1, 0, 1.5f},
                       Case{corvel::PIXEL_ASPECT_1_65_1, 0, 1.65f}, Case{corvel::PIXEL_ASPECT_1_8_1, 0, 1.8f},
                       Case{corvel::PIXEL_ASPECT_2_1, 0, 2.0f}, Case{corvel::PIXEL_ASPECT_1_1, 0, 1.0f},
                       Case{corvel::PIXEL_ASPECT_UNKNOWN, 0, 1.0f}}) {
    SCOPED_TRACE(static_cast<int>(c.code));
    for (const std::uint32_t compression : {0u, 3u}) {
      testsupport::TempDir dir;
      corvel::ParamEXR p = Exr(4, 2, 16, compression);
      p.desqueeze = c.desqueeze;
      ExrJob j(dir.path(), p);
      j.job.clip.pixelAspect = c.code;
      ASSERT_EQ(j.writer.Initialize(&j.job.property), rc::OK);
      // The value is checked in the writer first and then in the file, which separates a wrong
      // choice from a wrong attribute.
      EXPECT_EQ(j.writer.PixelAspectValue(), c.value);
      auto pic = Picture(4, 2, Samples::Half);
      ASSERT_EQ(j.writer.Process(0, {pic.get()}), rc::OK);
      auto in = OIIO::ImageInput::open(j.File(0).string());
      ASSERT_TRUE(in);
      EXPECT_EQ(in->spec().get_float_attribute("PixelAspectRatio", 0.0f), c.value);
    }
  }
}

TEST(ExrWindow, TheOutputIsCentredInALargerBuffer) {
  for (const std::uint32_t compression : {0u, 3u}) {
    SCOPED_TRACE(compression);
    testsupport::TempDir dir;
    ExrJob j(dir.path(), Exr(4, 2, 32, compression));
    auto pic = Picture(9, 7, Samples::Float);
    ASSERT_EQ(j.writer.Process(0, {pic.get()}), rc::OK);
    int w = 0, h = 0;
    std::string channels;
    OIIO::TypeDesc format;
    const auto pixels = ReadFloats(j.File(0), &w, &h, &channels, &format);
    // Both start at 0 and stay so if the file cannot be opened, so these assertions also guard the
    // indexing below.
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 2);
    // (9 - 4) / 2 = 2 columns and (7 - 2) / 2 = 2 lines are cut first.
    for (std::uint32_t y = 0; y < 2; ++y)
      for (std::uint32_t x = 0; x < 4; ++x)
        for (int p = 0; p < 3; ++p) EXPECT_EQ(pixels[(y * 4 + x) * 3 + p], SampleFloat(p, x + 2, y + 2));
  }
}

// Both ways of writing must refuse the same buffers before they create a file. The folder is
// shared by all the calls and checked once at the end.
TEST(ExrRefusals, NothingIsCreated) {
  for (const std::uint32_t compression : {0u, 3u}) {
    SCOPED_TRACE(compression);
    testsupport::TempDir dir;
    ExrJob j(dir.path(), Exr(8, 4, 16, compression));
    auto small = Picture(7, 4, Samples::Half);
    auto low = Picture(8, 3, Samples::Half);
    // One byte less than the 8 x 4 x 2 = 64 the format needs, the smallest shortfall possible.
    ShortPlanes shortPlanes(8, 4, 8 * 4 * 2 - 1);
    // A 16 x 4 picture would need 128 bytes per plane and these hold 64. That is as much as the 8
    // x 4 output takes, so the check has to go by the buffer's own format.
    ShortPlanes wideFormat(16, 4, 8 * 4 * 2);  // planes of the output's size, a wider format
    PlainBuffer plain;
    EXPECT_EQ(j.writer.Process(0, {}), rc::FRAME_BUFFER);
    EXPECT_EQ(j.writer.Process(0, {nullptr}), rc::FRAME_BUFFER);
    EXPECT_EQ(j.writer.Process(0, {&plain}), rc::FRAME_BUFFER);
    EXPECT_EQ(j.writer.Process(0, {small.get()}), rc::FRAME_BUFFER);
    EXPECT_EQ(j.writer.Process(0, {low.get()}), rc::FRAME_BUFFER);
    EXPECT_EQ(j.writer.Process(0, {&shortPlanes}), rc::FRAME_BUFFER);
    EXPECT_EQ(j.writer.Process(0, {&wideFormat}), rc::FRAME_BUFFER);
    // A 32-bit output needs more than a 16-bit picture holds.
    ExrJob k(dir.path(), Exr(8, 4, 32, compression));
    auto halves = Picture(8, 4, Samples::Half);
    // The output needs 8 x 4 x 4 = 128 bytes per plane and the halves give only 64, so the depth
    // of the samples matters as well as the dimensions.
    EXPECT_EQ(k.writer.Process(0, {halves.get()}), rc::FRAME_BUFFER);
    EXPECT_TRUE(Listing(dir.path()).empty());
  }
}

TEST(ExrExisting, KeptUnlessOverwriting) {
  for (const std::uint32_t compression : {0u, 3u}) {
    for (const std::uint32_t duplication : {0u, 2u, 1u}) {
      SCOPED_TRACE(std::to_string(compression) + "/" + std::to_string(duplication));
      testsupport::TempDir dir;
      ExrJob j(dir.path(), Exr(8, 4, 16, compression));
      j.job.property.option.duplication = duplication;
      ASSERT_EQ(j.writer.Initialize(&j.job.property), rc::OK);
      testsupport::WriteFile(j.File(0), "old");
      auto pic = Picture(8, 4, Samples::Half);
      EXPECT_EQ(j.writer.Process(0, {pic.get()}), duplication == 1 ? rc::OK : rc::ALREADY_EXISTS);
      // The old text must survive in modes 0 and 2 and be gone in mode 1. Comparing two truth
      // values covers all three in one line.
      EXPECT_EQ(testsupport::ReadFile(j.File(0)) == "old", duplication != 1);
      // Holds after a refused write too, so neither outcome may leave a temporary file beside the
      // frame.
      EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"E_000100.exr"});
    }
  }
}

TEST(ExrParameters, DefaultsSizesAndTheThreadCount) {
  CFormatEXR w;
  WRITER_TARGET t{L"/out/E_%06d.exr", 0};
  const boost::any other(corvel::ParamDPX{});
  // A record of the wrong type is ignored without an error, and the defaults checked below stay in
  // force.
  ASSERT_EQ(w.Open(&other, &t), rc::OK);
  EXPECT_EQ(w.Width(), 4096);
  EXPECT_EQ(w.Height(), 2160);
  EXPECT_EQ(w.BitDepth(), 32);
  EXPECT_EQ(w.Compression(), 0);
  EXPECT_EQ(w.Threads(), 4);
  // Open sets OpenEXR's global thread count, which belongs to the process and not to this writer.
  // Opening a second writer therefore changes it for the first.
  EXPECT_EQ(Imf::globalThreadCount(), 4);
  std::uint64_t size = 0;
  ASSERT_EQ(w.GetFrameSize(&size), rc::OK);
  // The pixel bytes of a line plus 16, which matches the 8-byte table entry and the 8 bytes of
  // line number and size, and 4096 on top. This gives 106206976 bytes.
  EXPECT_EQ(size, (4u * 4096 * 3 + 16) * 2160 + 4096);
  EXPECT_EQ(w.GetFrameSize(nullptr), static_cast<RESULT>(0xFFFFFFFFu));
  VideoFrameFormat f;
  f.aspect = 2.0f;
  ASSERT_EQ(w.GetVideoFormat(&f), rc::OK);
  // The reported bits follow the file depth here, 32 now and 16 after the second Open. The DPX
  // writer reports 16 whatever its depth. The aspect is again left as the caller set it.
  EXPECT_EQ(f, (VideoFrameFormat{4096, 2160, 32, 1, 1, 0, 0, 2.0f}));

  corvel::ParamEXR p = Exr(1920, 1080, 16, 9);
  p.threads = 3;
  const boost::any exr(p);
  ASSERT_EQ(w.Open(&exr, &t), rc::OK);
  EXPECT_EQ(Imf::globalThreadCount(), 3);
  ASSERT_EQ(w.GetFrameSize(&size), rc::OK);
  // The size is the uncompressed one although the record asks for compression 9: (11520 + 16) x
  // 1080 + 4096 = 12462976.
  EXPECT_EQ(size, (2u * 1920 * 3 + 16) * 1080 + 4096);
  ASSERT_EQ(w.GetVideoFormat(&f), rc::OK);
  EXPECT_EQ(f.bits, 16u);
  EXPECT_EQ(f.sampleKind, 1u);
  // Puts back the default count, since tests that run later in this process share it.
  Imf::setGlobalThreadCount(4);
}

TEST(ExrMetadata, NoSourceClipNoStringAttributes) {
  testsupport::TempDir dir;
  corvel::ParamEXR p = Exr(4, 2, 16);
  p.add_metadata = true;
  p.application = "Tarnwick";
  p.version = "5.2.0.06040";
  // An empty path and a path to a file that does not exist must behave alike.
  for (const std::wstring& source : {std::wstring(), W(dir / "missing.mxf")}) {
    for (const std::uint32_t compression : {0u, 3u}) {
      p.source_path = source;
      p.compression = compression;
      // The four rounds write the same file name, so each gets a folder of its own, such as out0e
      // or out3m.
      const fs::path sub = dir / ("out" + std::to_string(compression) + (source.empty() ? "e" : "m"));
      fs::create_directory(sub);
      ExrJob j(sub, p);
      EXPECT_FALSE(j.writer.HasMetadataSource());
      CFormatEXR::MetadataMap map;
      // Building the metadata fails and leaves the map empty, yet the frame below is still
      // written. Missing metadata costs the attributes, not the picture.
      EXPECT_EQ(j.writer.BuildMetadata(0, &map), rc::FAIL);
      EXPECT_TRUE(map.empty());
      auto pic = Picture(4, 2, Samples::Half);
      ASSERT_EQ(j.writer.Process(0, {pic.get()}), rc::OK);
      auto in = OIIO::ImageInput::open(j.File(0).string());
      ASSERT_TRUE(in);
      EXPECT_EQ(in->spec().find_attribute("Tavrin/AppName"), nullptr);
    }
  }
}

TEST(ExrMetadata, SourceClipAttributesAndTheLensCorrectionName) {
  QM_REQUIRE_TOOL("exrheader");
  testsupport::TempDir dir;
  const fs::path clip = dir / "B002C007.MXF";
  WriteK70Clip(clip, ZeissLongForm());
  corvel::ParamEXR p = Exr(4, 2, 16);
  p.add_metadata = true;
  p.application = "Tarnwick";
  p.version = "5.2.0.06040";
  p.source_path = W(clip);
  // Job frame n reads clip frame n + 1. Frames 0 and 1 therefore use clip frames 1 and 2, and
  // frame 2 would need clip frame 3, which the three-frame clip does not have.
  p.source_frame = 1;
  for (const std::uint32_t compression : {0u, 3u}) {
    SCOPED_TRACE(compression);
    p.compression = compression;
    const fs::path out = dir / std::to_string(compression);
    fs::create_directory(out);
    ExrJob j(out, p);
    // Asserted first, because without an opened clip the missing attributes below would say
    // nothing about their cause.
    ASSERT_TRUE(j.writer.HasMetadataSource());
    auto pic = Picture(4, 2, Samples::Half);
    ASSERT_EQ(j.writer.Process(0, {pic.get()}), rc::OK);
    ASSERT_EQ(j.writer.Process(1, {pic.get()}), rc::OK);
    // Frame 2 of the job is past the clip's end: its metadata cannot be
    // read, and the file carries no string attribute.
    ASSERT_EQ(j.writer.Process(2, {pic.get()}), rc::OK);
    const std::string header = ExrHeader(j.File(0));
    for (const char* line : {"Tavrin/AppName (type string): \"Tarnwick\"",
                             "Tavrin/AppVersion (type string): \"5.2.0.06040\"",
                             "mxf/Lens Serial Number (type string): \"SN7700123\"",
                             "com.zeiss.LensCorrection (type string): \"{"})
      EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
    // The ZEISS document is written under com.zeiss.LensCorrection instead of its MXF name, so the
    // old name must not appear as well.
    EXPECT_EQ(header.find("mxf/ZEISS eXtended Data"), std::string::npos) << header;
    // Empty values make no attribute.
    EXPECT_EQ(header.find("(type string): \"\""), std::string::npos) << header;
    EXPECT_NE(ExrHeader(j.File(1)).find("Tavrin/AppName"), std::string::npos);
    // (exrheader shows the part type the library adds when reading.)
    const std::string past = std::regex_replace(ExrHeader(j.File(2)), std::regex("\ntype \\(type string\\)"), "");
    EXPECT_EQ(past.find("(type string)"), std::string::npos) << past;
    if (compression == 0) {
      // The own file: the string attributes first, in key order, and the
      // long-names bit for names beyond 31 bytes.
      std::size_t end = 0;
      const std::string bytes = testsupport::ReadFile(j.File(0));
      const auto attributes = ReadHeader(bytes, &end);
      std::vector<std::string> strings;
      bool longName = false;
      // Collects the leading run of string attributes and stops at the first other type. That the
      // next one is "channels" is checked below.
      for (const Attribute& a : attributes) {
        if (a.type != "string") break;
        strings.push_back(a.name);
        longName = longName || a.name.size() > 31;
      }
      EXPECT_TRUE(std::is_sorted(strings.begin(), strings.end()));
      EXPECT_GT(strings.size(), 3u);
      EXPECT_EQ(attributes[strings.size()].name, "channels");
      // 0x402 is version 2 plus the long-names flag 0x400. The expected value follows from the
      // names found, because a name of more than 31 bytes without the flag breaks the format's
      // rule.
      EXPECT_EQ(LE32(bytes, 4), longName ? 0x402u : 2u);
    }
  }
}

TEST(ExrMetadata, ZeissDataThatIsNoDocumentKeepsItsName) {
  testsupport::TempDir dir;
  const fs::path clip = dir / "B002C008.MXF";
  WriteK70Clip(clip, Bytes{0x12, 0x34, 0x56});  // too short for the lens document: hexadecimal text
  corvel::ParamEXR p = Exr(4, 2, 16);
  p.add_metadata = true;
  p.source_path = W(clip);
  ExrJob j(dir.path(), p);
  CFormatEXR::MetadataMap map;
  // The map is checked directly, without writing a frame, because it still holds the empty texts
  // that the file leaves out.
  ASSERT_EQ(j.writer.BuildMetadata(0, &map), rc::OK);
  // Renaming depends on the value being a lens document. The three bytes give only the text
  // 123456, so the entry stays under its MXF name.
  EXPECT_EQ(map.count("com.zeiss.LensCorrection"), 0u);
  ASSERT_EQ(map.count("mxf/ZEISS eXtended Data"), 1u);
  EXPECT_NE(map.at("mxf/ZEISS eXtended Data").find("123456"), std::string::npos) << map.at("mxf/ZEISS eXtended Data");
  // Empty application texts make no attribute.
  EXPECT_EQ(map.at("Tavrin/AppName"), "");
}

namespace {

// A picture whose first lines are smooth (their chunks compress) and whose
// other lines hold random finite samples (their chunks do not, and are
// stored as they are).
std::shared_ptr<CBufVideo> MixedPicture(std::uint32_t width, std::uint32_t height, bool halves) {
  auto buf = Picture(width, height, halves ? Samples::Half : Samples::Float);
  // The fixed seed gives the same samples in each run, so chunk sizes and failures can be
  // repeated.
  std::mt19937 random(11);
  for (std::uint32_t p = 0; p < 3; ++p) {
    std::uint8_t* plane = buf->GetPlane(p);
    for (std::uint32_t y = 20; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::size_t i = std::size_t{y} * width + x;
        if (halves) {
          auto v = static_cast<std::uint16_t>(random());
          // An exponent of all ones means infinity or NaN. Flipping one of its bits turns 0x7C00
          // into 0x3C00, a finite number, and leaves the other bits random.
          if ((v & 0x7C00u) == 0x7C00u) v ^= 0x4000u;  // no infinity or NaN
          std::memcpy(plane + 2 * i, &v, 2);
        } else {
          auto v = static_cast<std::uint32_t>(random());
          // The same step for floats: the exponent 0x7F800000 becomes 0x3F800000.
          if ((v & 0x7F800000u) == 0x7F800000u) v ^= 0x40000000u;
          std::memcpy(plane + 4 * i, &v, 4);
        }
      }
    }
  }
  return buf;
}

// Plane p of the picture as floats, row after row.
std::vector<float> PlaneFloats(CBufVideo& picture, int p, std::uint32_t width, std::uint32_t height, bool halves) {
  // Gives the expected values in the type the readers return. Widening a half to a float is exact,
  // so nothing is lost before the comparison.
  std::vector<float> out(std::size_t{width} * height);
  const std::uint8_t* plane = picture.GetPlane(static_cast<std::uint32_t>(p));
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (halves) {
      std::uint16_t bits = 0;
      std::memcpy(&bits, plane + 2 * i, 2);
      Imath::half h;
      h.setBits(bits);
      out[i] = h;
    } else {
      std::memcpy(&out[i], plane + 4 * i, 4);
    }
  }
  return out;
}

// Stricter than ==, because it tells -0 from +0, and it does not reject equal NaN patterns.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

}  // namespace

// ZIP and ZIPS frames are coded on the writer's threads; the header is the
// library's own, byte for byte (the PIZ file, written by the library, says
// so with its compression byte changed), and the line offset table points
// at chunks of the right lines, compressed or stored as they are.
TEST(ExrZipChunksThreaded, TheLibrarysHeaderAndATableOfChunks) {
  for (const std::uint8_t bits : {16, 32}) {
    for (const std::uint32_t compression : {2u, 3u}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, compression " + std::to_string(compression));
      testsupport::TempDir dir;
      const fs::path zip = dir / "zip", piz = dir / "piz";
      fs::create_directory(zip);
      fs::create_directory(piz);
      // A height of 45 is not a multiple of 16, so ZIP ends in a short chunk of 13 lines. The odd
      // width of 67 keeps line sizes away from round numbers.
      ExrJob a(zip, Exr(67, 45, bits, compression), 4);
      ExrJob b(piz, Exr(67, 45, bits, 4), 4);
      // The rate and the flagged time code below are the same for both files, so the header
      // comparison also covers how the flags are packed.
      a.job.clip.frameMode = b.job.clip.frameMode = corvel::FRAMEMODE_25;
      ASSERT_EQ(a.writer.Initialize(&a.job.property), rc::OK);
      ASSERT_EQ(b.writer.Initialize(&b.job.property), rc::OK);
      auto pic = MixedPicture(67, 45, bits == 16);
      pic->SetTimecode(0x01020304 | 0x40 | 0x80);
      ASSERT_EQ(a.writer.Process(0, {pic.get()}), rc::OK);
      ASSERT_EQ(b.writer.Process(0, {pic.get()}), rc::OK);

      const std::string ours = testsupport::ReadFile(a.File(0));
      std::string library = testsupport::ReadFile(b.File(0));
      std::size_t end = 0, libraryEnd = 0;
      const auto attributes = ReadHeader(ours, &end);
      (void)ReadHeader(library, &libraryEnd);
      // Equal lengths are required first; otherwise the comparison of the two headers would mix
      // header bytes with table bytes.
      ASSERT_EQ(end, libraryEnd);
      // Finds the attribute by its name and type, 12 bytes each with their NULs. The 4-byte size
      // comes next, so the value lies at 24 + 4.
      const std::size_t at = library.find(std::string("compression\0compression\0", 24));
      ASSERT_NE(at, std::string::npos);
      library[at + 24 + 4] = static_cast<char>(compression);
      EXPECT_EQ(ours.substr(0, end), library.substr(0, end));
      EXPECT_EQ(Find(attributes, "compression")->value, std::string(1, static_cast<char>(compression)));

      const std::uint32_t lines = compression == 3 ? 16 : 1;
      // Rounds up: ZIP gives (45 + 15) / 16 = 3 chunks, and ZIPS one for each of the 45 lines.
      const std::size_t chunks = (45 + lines - 1) / lines;
      const std::size_t rowBytes = 67u * 3 * (bits / 8);
      std::size_t packed = 0, raw = 0;
      for (std::size_t k = 0; k < chunks; ++k) {
        const std::uint64_t offset = LE32(ours, end + 8 * k) | std::uint64_t{LE32(ours, end + 8 * k + 4)} << 32;
        // Checked before the chunk header is read, so a wrong offset ends the test instead of
        // reading past the data.
        ASSERT_LT(offset + 8, ours.size());
        EXPECT_EQ(LE32(ours, offset), k * lines);
        const std::uint32_t size = LE32(ours, offset + 4);
        // Uncompressed size of this chunk. The last ZIP chunk has 45 - 32 = 13 lines, which at 402
        // bytes a line for halves is 5226.
        const std::size_t full = rowBytes * std::min<std::size_t>(lines, 45 - k * lines);
        // A chunk may not be larger than its plain data. No flag marks a chunk stored as it is; a
        // reader knows it only by its size being equal to the full one.
        ASSERT_LE(size, full);
        ASSERT_LE(offset + 8 + size, ours.size());
        (size < full ? packed : raw) += 1;
        if (k + 1 == chunks) {
          // The last chunk must end with the file, so nothing may follow it.
          EXPECT_EQ(offset + 8 + size, ours.size());
        }
      }
      // Both kinds of chunk must occur; otherwise the picture has stopped exercising one of the
      // two cases and the checks above prove less than they seem to.
      EXPECT_GT(packed, 0u);
      EXPECT_GT(raw, 0u);
    }
  }
}

// Every reader gets the written samples back exactly: OpenImageIO, ffmpeg
// and our own sequence reader, with the frame coded on one thread or on
// several.
TEST(ExrZipChunksThreaded, EveryReaderGetsTheSamplesBack) {
  QM_REQUIRE_TOOL("ffmpeg");
  QM_REQUIRE_TOOL("exrheader");
  constexpr std::uint32_t w = 67, h = 45;
  for (const std::uint8_t bits : {16, 32}) {
    for (const std::uint32_t compression : {2u, 3u}) {
      // One thread and three must give the same samples, so the result may not depend on the order
      // in which chunks are finished.
      for (const std::uint32_t threads : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(bits) + " bits, compression " + std::to_string(compression) + ", " +
                     std::to_string(threads) + " threads");
        testsupport::TempDir dir;
        corvel::ParamEXR p = Exr(w, h, bits, compression);
        p.threads = threads;
        ExrJob j(dir.path(), p, 8);
        auto pic = MixedPicture(w, h, bits == 16);
        ASSERT_EQ(j.writer.Process(0, {pic.get()}), rc::OK);
        (void)ExrHeader(j.File(0));
        std::vector<float> expected[3];
        // Taken from the picture that was handed in and not from a file, so an error shared by
        // writer and reader cannot hide. The index is the plane: 0 red, 1 green, 2 blue.
        for (int c = 0; c < 3; ++c) expected[c] = PlaneFloats(*pic, c, w, h, bits == 16);

        int rw = 0, rh = 0;
        std::string channels;
        OIIO::TypeDesc format;
        const auto oiio = ReadFloats(j.File(0), &rw, &rh, &channels, &format);
        ASSERT_EQ(oiio.size(), std::size_t{w} * h * 3);
        for (std::size_t i = 0; i < std::size_t{w} * h; ++i)
          for (int c = 0; c < 3; ++c) ASSERT_TRUE(SameBits(oiio[i * 3 + c], expected[c][i])) << i << " " << c;

        const fs::path raw = dir / "ffmpeg.raw";
        // Asks for planar 32-bit floats, so ffmpeg has no reason to round the samples to integers.
        const auto [status, out] = testsupport::Run("ffmpeg -v error -y -i '" + j.File(0).string() +
                                                    "' -f rawvideo -pix_fmt gbrpf32le '" + raw.string() + "'");
        ASSERT_EQ(status, 0) << out;
        const std::string ff = testsupport::ReadFile(raw);
        // Requires the complete picture, 67 x 45 x 3 x 4 = 36180 bytes, before the loop below
        // copies from it.
        ASSERT_EQ(ff.size(), std::size_t{w} * h * 3 * 4);
        const int order[3] = {1, 2, 0};  // G, B, R planes
        for (int k = 0; k < 3; ++k) {
          for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
            float v = 0;
            std::memcpy(&v, ff.data() + (std::size_t(k) * w * h + i) * 4, 4);
            // order maps ffmpeg's plane number to the picture's: its first plane is green, which
            // is plane 1 here.
            ASSERT_TRUE(SameBits(v, expected[order[k]][i])) << i << " plane " << k;
          }
        }

        CSeqReader reader;
        // The reader's two calls report success differently: Open returns 1 and GetFrame returns
        // 0.
        ASSERT_EQ(reader.Open(j.File(0).wstring(), 2), 1);
        std::vector<std::uint8_t> planes(reader.GetFrameSize());
        ASSERT_EQ(reader.GetFrame(0, planes.data(), static_cast<std::int32_t>(planes.size()), nullptr, false), 0);
        for (int c = 0; c < 3; ++c) {
          // The reader delivers floats in the order red, green, blue, for half files too, so the
          // widened samples can be compared byte for byte. A plane holds 67 x 45 x 4 = 12060
          // bytes.
          EXPECT_EQ(std::memcmp(planes.data() + std::size_t{reader.GetPlaneSize()} * c, expected[c].data(),
                                expected[c].size() * 4),
                    0);
        }
      }
    }
  }
}
