// ExportLook: option checks per kind, ASC CDL look files, and the ACES output
// LUTs the colour set-up generates through the 3D LUT export.
#include <fendrel/ClipInfo.h>
#include <fendrel/ColorParam.h>
#include "RawdevTestSupport.h"
#include "TextCount.h"
#include "nrt/XMLParser.h"
#include "rawdev/RawDevColorParam.h"
#include "rawdev/RawDevObject.h"
#include "rawdev/RawSdk.h"

#include <gtest/gtest.h>

#include <tolvane/Tolvane.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using Dev = CRawDevelopment;

namespace {

CRawDevelopment& Object() { return *CRawDevelopment::GetInstance(); }

}  // namespace

TEST(LookExport, OptionsMustMatchTheirKind) {
  testsupport::TempDir dir;
  const ColorParam colour;
  const std::wstring target = (dir / "out.cube").wstring();
  Dev::PostLut post;
  post.format = 0;
  struct Case {
    std::int32_t kind;
    boost::any option;
    const char* log;
  };
  const std::vector<Case> cases = {
      {0, boost::any(), "<CRawDevelopment::ExportLook> <CameraLUT Option Error>"},
      {0, boost::any(post), "<CRawDevelopment::ExportLook> <CameraLUT Option Error>"},
      {1, boost::any(), "<CRawDevelopment::ExportLook> <LookFile Option Error>"},
      {1, boost::any(Dev::CameraLUT()), "<CRawDevelopment::ExportLook> <LookFile Option Error>"},
      {2, boost::any(), "<CRawDevelopment::ExportLook> <Export 3DLUT Option Error>"},
      {2, boost::any(&post), "<CRawDevelopment::ExportLook> <Export 3DLUT Option Error>"},
      {3, boost::any(post), nullptr},
      {-1, boost::any(post), nullptr},
  };
  for (const Case& c : cases) {
    testsupport::LogCapture log;
    EXPECT_EQ(Object().ExportLook(&colour, target, c.kind, c.option), corvel::rc::FAIL) << c.kind;
    if (c.log != nullptr) {
      EXPECT_TRUE(log.Has(c.log)) << c.log;
    }
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(LookExport, AscCdlLookFilesRoundTripAndNeverReplace) {
  // Once per process, whichever test comes first.
  ASSERT_TRUE(corvel::CXMLParser::IsInitialized() || corvel::CXMLParser::OneTimeInitialize() == 0);
  testsupport::TempDir dir;
  ColorParam colour;
  const float values[10] = {1.25f, 0.875f, 1.5f, -0.125f, 0.05f, 0.25f, 0.75f, 1.125f, 2.0f, 0.5f};
  std::copy(std::begin(values), std::end(values), colour.asc_cdl);
  Dev::LookFile look;
  look.write_cdl = 1;

  for (const char* name : {"grade.cdl", "grade.ccc"}) {
    SCOPED_TRACE(name);
    const fs::path target = dir / name;
    ASSERT_EQ(Object().ExportLook(&colour, target.wstring(), 1, boost::any(look)), corvel::rc::OK);
    corvel::ColorCorrection back;
    ASSERT_EQ(Object().ReadAscCdl(target.wstring().c_str(), &back, nullptr), corvel::rc::OK);
    for (int c = 0; c < 3; ++c) {
      EXPECT_FLOAT_EQ(back.slope[c], values[c]);
      EXPECT_FLOAT_EQ(back.offset[c], values[3 + c]);
      EXPECT_FLOAT_EQ(back.power[c], values[6 + c]);
    }
    EXPECT_FLOAT_EQ(back.saturation, values[9]);

    // A second export leaves the first file as it is.
    const std::string first = testsupport::ReadFile(target);
    ColorParam other = colour;
    other.asc_cdl[0] = 0.5f;
    EXPECT_EQ(Object().ExportLook(&other, target.wstring(), 1, boost::any(look)), corvel::rc::ALREADY_EXISTS);
    EXPECT_EQ(testsupport::ReadFile(target), first);
  }

  // Without the CDL flag nothing is written, whether the path exists or not.
  look.write_cdl = 0;
  EXPECT_EQ(Object().ExportLook(&colour, (dir / "skipped.cdl").wstring(), 1, boost::any(look)), corvel::rc::OK);
  EXPECT_FALSE(fs::exists(dir / "skipped.cdl"));
  EXPECT_EQ(Object().ExportLook(&colour, (dir / "grade.cdl").wstring(), 1, boost::any(look)), corvel::rc::OK);

  // The writer's failure is passed on; no file and no working folder stay.
  look.write_cdl = 1;
  testsupport::LogCapture log;
  EXPECT_EQ(Object().ExportLook(&colour, (dir / "grade.txt").wstring(), 1, boost::any(look)),
            corvel::rc::FILE_OPERATION);
  EXPECT_TRUE(log.Has("<CRawDevelopment::ExportLook> <Export ASC-CDL write error>"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"grade.ccc", "grade.cdl"}));
}

TEST(LookExport, AcesOutputLutIsGeneratedOnceThroughTheLutExport) {
  // Four-part name: the base transform of the generated LUT ("ACES/7.7/7.7/
  // Rec709x") is itself missing, which ends inside the generation without
  // another one.
  ColorParam p;
  p.ict_color = 5;
  p.ict_lut_enable = true;
  p.ict_lut_name = L"709(800)";
  p.oct_lut_enable = true;
  p.oct_lut_name = L"ACES/7.7/Gam/Rec709x";
  const fs::path dump = fs::current_path() / "LUTDump.cube";
  const bool dumpBefore = fs::exists(dump);

  testsupport::LogCapture log;
  const auto setUp = [&] {
    auto holder = std::make_unique<RawDevColorParam>();
    tolvane_dev::RawDevControlColorConv control{};
    InitColorConvControl(&control, false);
    control.inputWhite = 1023;
    CLutManager::GetInstance()->getRawDevColorParam(&control, &p, holder.get(), 5600, 10, 0);
    return std::pair{control, std::move(holder)};
  };
  const auto [first, holder1] = setUp();
  const auto [second, holder2] = setUp();
  const std::string text = log.Text();

  EXPECT_EQ(Count(text, "ACES LUT generation start"), 1u);
  EXPECT_EQ(Count(text, "<ACES/7.7/Gam/Rec709x> generated"), 1u);
  EXPECT_EQ(Count(text, "<ACES/7.7/7.7/Rec709x> needed while generating another one"), 1u);
  EXPECT_TRUE(rawdev_test::Registered(L"ACES/7.7/Gam/Rec709x"));
  ASSERT_EQ(first.outputLut3d.enable, 1);
  EXPECT_EQ(first.outputLut3d.size, 50);
  EXPECT_EQ(second.outputLut3d.table, first.outputLut3d.table);
  EXPECT_EQ(dumpBefore, fs::exists(dump));  // the table form writes no file

  // The registered table is the export's: ACEScct in, ACEScct out, the LMT
  // "ACES/7.7/LMT/GamutCompress" (not registered: the default curve), and no
  // output LUT, as its base transform was missing.
  ColorParam aces;
  aces.input_color = 6;
  aces.input_gamma = 6;
  aces.input_range = 1;
  aces.ict_color = 6;
  aces.ict_lut_enable = true;
  aces.ict_lut_name = L"ACES/7.7/LMT/GamutCompress";
  aces.oct_lut_enable = false;
  std::vector<float> table(50 * 50 * 50 * 4, 0.0f);
  Dev::PostLut post;
  post.space = 6;
  post.keep_output = true;
  post.format = 12;
  post.grid_size = 50;
  post.table = table.data();
  ASSERT_EQ(Object().ExportLook(&aces, L"./LUTDump.cube", 2, boost::any(post)), corvel::rc::OK);
  std::size_t differing = 0;
  for (std::size_t e = 0; e < 50 * 50 * 50; ++e)
    for (std::size_t c = 0; c < 3; ++c)
      if (table[e * 4 + c] != first.outputLut3d.table[e * 4 + c]) ++differing;
  EXPECT_EQ(differing, 0u);
  EXPECT_NE(table[4 * 124999], table[0]);
  CLutManager::GetInstance()->removeLut(L"ACES/7.7/Gam/Rec709x");
}
