// The encoder settings record, the source package name, and the encoder
// layer agreeing with the format tables.
#include "helvo/HelvoEncoder.h"
#include "writers/HelvoEncoderSettings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds the value byte by byte as little endian, so the result does not depend on the host.
// Negative entries such as -1001 come back through the final cast.
std::int32_t I32At(const std::array<std::uint8_t, 120>& r, std::size_t off) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(r[off + i]) << (8 * i);
  return static_cast<std::int32_t>(v);
}

TEST(HelvoEncoderSettings, FixedWordsProfileAndMode) {
  // With the second argument false, the 9 appears nowhere in the record and offset 68 holds 2.
  // With it true, as in the second record, offset 44 becomes 1 and offset 68 takes the third
  // argument, 3.
  const auto sync = helvoEncoderSettings(HelvoEncoderProfile{5, false, 2, 16, 2}, false, 9);
  const std::pair<std::size_t, std::int32_t> words[] = {
      {0, 120}, {4, 0},   {8, 0},   {12, 10}, {16, -1}, {20, -1}, {24, 2},  {28, 2},     {32, 0},  {36, 0},
      {40, 0},  {44, 0},  {48, 5},  {52, 2},  {56, 16}, {60, 2},  {68, 2},  {72, 40},    {76, 0},  {80, -1},
      {84, -1}, {88, -2}, {92, -2}, {96, -2}, {100, -2}, {104, -1001}, {108, -2}, {112, 0}, {116, 0}};
  for (const auto& [off, v] : words) EXPECT_EQ(I32At(sync, off), v) << "offset " << off;
  EXPECT_EQ(sync[64], 0);
  EXPECT_EQ(sync[65], 0);
  EXPECT_EQ(sync[66], 0);
  EXPECT_EQ(sync[67], 0);

  const auto threaded = helvoEncoderSettings(HelvoEncoderProfile{2, true, 0, 0, 0}, true, 3);
  EXPECT_EQ(I32At(threaded, 44), 1);
  EXPECT_EQ(threaded[64], 1);
  EXPECT_EQ(threaded[66], 1);
  EXPECT_EQ(I32At(threaded, 68), 3);
  EXPECT_EQ(I32At(threaded, 48), 2);
}

TEST(HelvoEncoderSettings, SourcePackageName) {
  struct Case {
    std::wstring clipName;
    std::wstring file;
    std::wstring expectedStart;
  };
  // The prefix is kept only when the slash is at index 7; one place later, spaces replace it. Only
  // the last extension is removed, so clip.v2.mxf keeps its v2.
  const Case cases[] = {
      {L"ABCDEFG/rest of it", L"C0001.MXF", L"ABCDEFG/C0001"},
      {L"ABCDEFGH/x", L"C0001.MXF", L"       /C0001"},
      {L"short", L"clip.v2.mxf", L"       /clip.v2"},
      {L"", L"noext", L"       /noext"},
      {L"ABCDEFG/", L"a-very-long-clip-file-name-that-goes-past-forty.mxf",
       L"ABCDEFG/a-very-long-clip-file-name-that-g"},
  };
  for (const auto& c : cases) {
    const std::wstring name = helvoSourcePackageName(c.clipName, c.file);
    ASSERT_EQ(name.size(), 40u);
    // The last expected start has 41 characters and is cut to 40. The min keeps 40 - 41 from
    // wrapping around to a huge unsigned padding count.
    const std::wstring expected = c.expectedStart.substr(0, 40) + std::wstring(40 - std::min<std::size_t>(40, c.expectedStart.size()), L'\0');
    EXPECT_EQ(name, expected) << std::string(c.file.begin(), c.file.end());
  }
}

// The encoder comes from a factory function, so it has to go back through the matching destroy
// function and not through delete.
struct EncoderDeleter {
  void operator()(helvo::HelvoEncoder* e) const { destroyTavrinHelvoEncoder(e); }
};

TEST(HelvoEncoderSettings, EncoderReportsEachFormatsByteBudget) {
  const auto settings = helvoEncoderSettings(lookupHelvoEncoderProfile(0, 1), false, 2);
  for (std::int32_t id = 0; id <= 32; ++id) {
    std::unique_ptr<helvo::HelvoEncoder, EncoderDeleter> e(createTavrinHelvoEncoder());
    ASSERT_NE(e, nullptr);
    std::uint32_t maxBytes = 0;
    std::uint32_t ignored = 0;
    ASSERT_EQ(e->Initialize(helvoEncoderFormatCode(id), settings.data(), &maxBytes, &ignored), 0) << id;
    // The encoder and the format tables each supply this figure, so the check catches a change
    // made to only one of them for ids 0 to 32.
    EXPECT_EQ(maxBytes, static_cast<std::uint32_t>(helvoFrameByteSize(id))) << id;
  }
}

}  // namespace
