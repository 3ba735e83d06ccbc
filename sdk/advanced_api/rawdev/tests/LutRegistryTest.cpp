// Registry rules of the LUT manager and the "TAVRBCUB" blocks of clip
// metadata.
#include "RawdevTestSupport.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <thread>

using namespace rawdev_test;

namespace {

// Checks how the LUT manager adds, replaces, finds and removes entries, how it decodes the 3D
// blocks of clip metadata, and that lookups stay whole while another thread registers. Tables of
// one repeated value let a single sample tell which registration an entry came from. Block builds
// a valid metadata block, and the refusal cases change one property of it at a time. The manager
// is shared, so each test starts with resetDefault, and references held across a replacement show
// that old entries stay readable.
std::vector<float> Constant(float v, std::size_t n = 65536) { return std::vector<float>(n, v); }

class LutRegistry : public ::testing::Test {
 protected:
  void SetUp() override { Manager().resetDefault(); }
};

TEST_F(LutRegistry, MissAnswersDefaultAndFalse) {
  CLutManager::LutRef out;
  EXPECT_FALSE(Manager().getLut(L"no such LUT", out));
  // A miss returns false but still fills the reference, so a caller that ignores the result gets a
  // usable table.
  ASSERT_TRUE(out);
  EXPECT_EQ(out->name(), L"DEFAULT");
  EXPECT_FLOAT_EQ(out->data()[5472], Lut(L"REC709")->data()[5472]);
  EXPECT_FLOAT_EQ(Manager().getLutMin(L"no such LUT"), Manager().getLutMin(L"DEFAULT"));
  EXPECT_FLOAT_EQ(Manager().getLutMax(L"no such LUT"), Manager().getLutMax(L"DEFAULT"));

  // Without a "DEFAULT" entry a miss gives an empty reference and 0 bounds.
  Manager().removeLut(L"DEFAULT");
  EXPECT_FALSE(Manager().getLut(L"no such LUT", out));
  // The reference held the DEFAULT entry from the first miss. It has to be cleared, not left with
  // the old table.
  EXPECT_FALSE(out);
  EXPECT_EQ(Manager().getLutMin(L"no such LUT"), 0.0f);
  EXPECT_EQ(Manager().getLutMax(L"no such LUT"), 0.0f);

  std::int32_t type = 42;
  EXPECT_EQ(Manager().getLutType(L"no such LUT", &type), corvel::rc::FAIL);
  // The 42 set beforehand is still there, so a failed query does not write to its output.
  EXPECT_EQ(type, 42);
  EXPECT_EQ(Manager().getLutList(nullptr), corvel::rc::FAIL);
}

TEST_F(LutRegistry, MatrixIdRangesAndMisses) {
  // Twice the identity, so its first value 2 cannot be mistaken for one of the defaults checked
  // below.
  const float m[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
  Manager().addLut(CLutManager::Table::WarmMatrix, L"Mine", m, 9, 1, 0);
  CLutManager::LutRef out;
  // 1..4999 is the warm table, 0 and 5000 and up are not.
  EXPECT_TRUE(Manager().getMatrix(1, L"Mine", out));
  EXPECT_TRUE(Manager().getMatrix(4999, L"Mine", out));
  EXPECT_FALSE(Manager().getMatrix(5000, L"Mine", out));
  // The id selects the table before the name is looked up. A miss in the daylight table therefore
  // gives that table's own DEFAULT, not the warm matrix of the same name.
  EXPECT_FLOAT_EQ(out->data()[0], 2.085946f);  // daylight DEFAULT
  EXPECT_FALSE(Manager().getMatrix(0, L"Mine", out));
  EXPECT_FLOAT_EQ(out->data()[0], 1.877915f);  // working-gamut DEFAULT
  EXPECT_FALSE(Manager().getMatrix(0xFFFFFFFFu, L"Mine", out));

  // Matrices cannot be removed and are not listed.
  EXPECT_EQ(Manager().removeLut(L"Mine"), 0);
  EXPECT_TRUE(Manager().getMatrix(100, L"Mine", out));
  EXPECT_FALSE(Registered(L"Mine"));
}

TEST_F(LutRegistry, AddKeepsTheFirstAndRemoveFreesTheName) {
  const auto a = Constant(0.25f);
  const auto b = Constant(0.75f);
  // Counts relative to the entries that exist after the reset, so the number of defaults does not
  // matter.
  const std::int32_t live = CLutManager::CLut::LiveCount();
  Manager().addLut(CLutManager::Table::Lut, L"Twice", a.data(), 65536, 2, 0);
  Manager().addLut(CLutManager::Table::Lut, L"Twice", b.data(), 65536, 2, 0);
  // The second add must not leave an unused object behind, so the count goes up by one and not
  // two.
  EXPECT_EQ(CLutManager::CLut::LiveCount(), live + 1);
  EXPECT_FLOAT_EQ(Lut(L"Twice")->data()[100], 0.25f);
  Manager().removeLut(L"Twice");
  // This holds because the test keeps no reference to the entry; one still held would keep it
  // alive and counted.
  EXPECT_EQ(CLutManager::CLut::LiveCount(), live);
  EXPECT_FALSE(Lut(L"Twice"));
  Manager().addLut(CLutManager::Table::Lut, L"Twice", b.data(), 65536, 2, 0);
  EXPECT_FLOAT_EQ(Lut(L"Twice")->data()[100], 0.75f);

  // Sizes outside what any LUT can have register nothing.
  Manager().addLut(CLutManager::Table::Lut, L"Odd", a.data(), 0, 2, 0);
  Manager().addLut(CLutManager::Table::Lut, L"Odd", a.data(), 67, 4, 0);
  Manager().addLut(CLutManager::Table::Lut, L"Odd", a.data(), 9, 7, 0);
  EXPECT_FALSE(Registered(L"Odd"));
}

TEST_F(LutRegistry, Add1DLutReplacesWholeAndKeepsHoldersIntact) {
  // One value short of the 65536 that are needed.
  const auto short1 = Constant(0.5f, 65535);
  EXPECT_EQ(Manager().add1DLut(L"Curve", 5, short1.data(), 65535, 0.0f, 1.0f), corvel::rc::FAIL);
  EXPECT_FALSE(Registered(L"Curve"));

  std::vector<float> longer(70000, 0.125f);
  // The values past 65536 differ from the rest, so it would show if the table were taken from the
  // wrong end.
  for (std::size_t i = 65536; i < longer.size(); ++i) longer[i] = 99.0f;
  ASSERT_EQ(Manager().add1DLut(L"Curve", 5, longer.data(), 70000, -1.0f, 2.0f), 0);
  // Kept until after the second registration, to see that the entry is replaced and not
  // overwritten in place.
  const auto held = Lut(L"Curve");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->length(), 65536);
  EXPECT_FLOAT_EQ(held->data()[65535], 0.125f);
  std::int32_t type = 0;
  EXPECT_EQ(Manager().getLutType(L"Curve", &type), 0);
  EXPECT_EQ(type, 5);

  // A second registration under the name makes a new entry: a control that
  // still holds the first keeps reading its values.
  const auto next = Constant(0.875f);
  ASSERT_EQ(Manager().add1DLut(L"Curve", 6, next.data(), 65536, 0.0f, 4.0f), 0);
  EXPECT_FLOAT_EQ(held->data()[1000], 0.125f);
  EXPECT_EQ(held->typeCode(), 5);
  EXPECT_FLOAT_EQ(Lut(L"Curve")->data()[1000], 0.875f);
  EXPECT_EQ(Manager().getLutType(L"Curve", &type), 0);
  EXPECT_EQ(type, 6);
  EXPECT_FLOAT_EQ(Manager().getLutMax(L"Curve"), 4.0f);

  // A name held by another kind is refused and left alone.
  const std::vector<float> cube(2 * 2 * 2 * 4, 0.5f);
  Manager().addLut(CLutManager::Table::Lut, L"Cube", cube.data(), 2, 4, 0);
  EXPECT_EQ(Manager().add1DLut(L"Cube", 0, next.data(), 65536, 0.0f, 1.0f), corvel::rc::FAIL);
  EXPECT_EQ(Lut(L"Cube")->kind(), 4);
}

TEST_F(LutRegistry, ResetDropsWhatCallersRegistered) {
  const auto a = Constant(0.5f);
  Manager().add1DLut(L"Mine", 0, a.data(), 65536, 0.0f, 1.0f);
  ASSERT_TRUE(Registered(L"Mine"));
  Manager().resetDefault();
  EXPECT_FALSE(Registered(L"Mine"));
  // The bounds 0 and 1 given above are gone too, and the name answers like one that was never
  // registered.
  EXPECT_FLOAT_EQ(Manager().getLutMin(L"Mine"), Manager().getLutMin(L"DEFAULT"));
}

// ----------------------------------------------------------------- TAVRBCUB

void PutBE32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  // Most significant byte first, whatever the byte order of the machine. The caller must leave
  // four bytes from at onwards.
  b[at] = static_cast<std::uint8_t>(v >> 24);
  b[at + 1] = static_cast<std::uint8_t>(v >> 16);
  b[at + 2] = static_cast<std::uint8_t>(v >> 8);
  b[at + 3] = static_cast<std::uint8_t>(v);
}

// A block with an n^3 table whose point (r, g, b) holds (r, g + 10, b + 20)
// / 100, the table right after a 160-byte header.
std::vector<std::uint8_t> Block(std::uint32_t n) {
  const std::size_t table = 160;
  // Three floats of four bytes for each point, so edge 3 gives 27 * 12 = 324 bytes and a block of
  // 484.
  const std::size_t bytes = static_cast<std::size_t>(n) * n * n * 12;
  std::vector<std::uint8_t> b(table + bytes, 0);
  std::memcpy(b.data(), "TAVRBCUB", 8);
  PutBE32(b, 12, static_cast<std::uint32_t>(b.size()));
  // The flag that announces a 3D table; the case with 0x0F below sets the lower bits and leaves
  // this one out.
  PutBE32(b, 36, 0x10);
  PutBE32(b, 128, n);
  PutBE32(b, 136, static_cast<std::uint32_t>(table));
  PutBE32(b, 140, static_cast<std::uint32_t>(bytes));
  for (std::uint32_t bl = 0; bl < n; ++bl)
    for (std::uint32_t g = 0; g < n; ++g)
      for (std::uint32_t r = 0; r < n; ++r) {
        // Red runs fastest here. For n = 3, point (1, 0, 2) is number 19 and starts at 160 + 19 *
        // 12 = 388.
        const std::size_t at = table + ((bl * n + g) * n + r) * 12;
        // The bits of the float are written as a big-endian integer, so they must be swapped back
        // on reading on a little-endian machine.
        PutBE32(b, at, std::bit_cast<std::uint32_t>(r / 100.0f));
        PutBE32(b, at + 4, std::bit_cast<std::uint32_t>((g + 10) / 100.0f));
        PutBE32(b, at + 8, std::bit_cast<std::uint32_t>((bl + 20) / 100.0f));
      }
  return b;
}

TEST_F(LutRegistry, NrtBlockRegistersBlueFastest) {
  const auto block = Block(3);
  ASSERT_EQ(Manager().addNrtLut(L"CLIP01", L"Look", block), 0);
  // The entry's name is built from clip and look, with an underscore before, between and after
  // them.
  const auto lut = Lut(L"_CLIP01_Look_");
  ASSERT_TRUE(lut);
  EXPECT_EQ(lut->kind(), 4);
  EXPECT_EQ(lut->length(), 3);
  for (int r = 0; r < 3; ++r)
    for (int g = 0; g < 3; ++g)
      for (int b = 0; b < 3; ++b) {
        // The offsets of 10 and 20 in the block give the channels separate ranges, so swapped
        // channels or axes cannot pass.
        const float* p = lut->data() + ((r * 3 + g) * 3 + b) * 4;
        EXPECT_FLOAT_EQ(p[0], r / 100.0f);
        EXPECT_FLOAT_EQ(p[1], (g + 10) / 100.0f);
        EXPECT_FLOAT_EQ(p[2], (b + 20) / 100.0f);
      }
  EXPECT_FLOAT_EQ(Manager().getLutMin(L"_CLIP01_Look_"), 0.0f);
  EXPECT_FLOAT_EQ(Manager().getLutMax(L"_CLIP01_Look_"), 1.0f);

  // Twice: refused, unchanged; after removal it can be added again.
  auto other = Block(2);
  EXPECT_EQ(Manager().addNrtLut(L"CLIP01", L"Look", other), corvel::rc::FAIL);
  EXPECT_EQ(Lut(L"_CLIP01_Look_")->length(), 3);
  EXPECT_EQ(Manager().removeNrtLut(L"CLIP01", L"Look"), 0);
  EXPECT_FALSE(Registered(L"_CLIP01_Look_"));
  EXPECT_EQ(Manager().addNrtLut(L"CLIP01", L"Look", other), 0);
  EXPECT_EQ(Lut(L"_CLIP01_Look_")->length(), 2);
}

TEST_F(LutRegistry, HostileNrtBlocksAreRefused) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> block;
    const char* log;
  };
  std::vector<Case> cases;
  const auto good = Block(2);
  cases.push_back({"empty", {}, "BNRT parse error 1"});
  cases.push_back({"magic only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8), "BNRT 3D Illegal size"});
  // The table length ends at byte 143, so a complete header takes 144 bytes and this one lacks the
  // last.
  cases.push_back({"header cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 143), "BNRT 3D Illegal size"});
  {
    auto b = good;
    b[0] = 'X';
    cases.push_back({"bad magic", b, "BNRT parse error 1"});
  }
  {
    auto b = good;
    PutBE32(b, 36, 0x0F);
    cases.push_back({"no 3D flag", b, "BNRT don't has 3D "});
  }
  {
    // The block claims more bytes than it has.
    auto b = good;
    // The total in the header still says 256 while 255 bytes are left.
    b.resize(b.size() - 1);
    cases.push_back({"total past the real bytes", b, "BNRT 3D Illegal size"});
  }
  {
    // Table ends one byte past the total length.
    auto b = good;
    // The extra byte keeps the table inside the real data: it ends at 161 + 96 = 257. The header's
    // total is still 256, so it is the claimed length that is exceeded.
    b.push_back(0);
    PutBE32(b, 136, 161);
    cases.push_back({"table one byte past", b, "BNRT 3D Illegal size"});
  }
  {
    // Offset + length wraps in 32 bits to a small number.
    auto b = good;
    // 0xFFFFFFF0 + 96 is 80 in 32 bits, which would look like a table well inside the block.
    PutBE32(b, 136, 0xFFFFFFF0u);
    cases.push_back({"offset wraps", b, "BNRT 3D Illegal size"});
  }
  {
    // N = 2048: N^3 * 12 is 0 in 32 bits, matching a table length of 0.
    auto b = good;
    PutBE32(b, 128, 2048);
    PutBE32(b, 140, 0);
    cases.push_back({"cube size wraps", b, "BNRT 3D Illegal size"});
  }
  {
    auto b = good;
    PutBE32(b, 128, 0);
    PutBE32(b, 140, 0);
    cases.push_back({"edge 0", b, "BNRT 3D Illegal size"});
  }
  {
    // The lengths in this block agree with each other, which leaves the edge as the reason for
    // refusal.
    auto b = Block(67);
    cases.push_back({"edge 67", b, "BNRT 3D Illegal size"});
  }
  {
    auto b = good;
    // Edge 2 needs 8 * 12 = 96 bytes.
    PutBE32(b, 140, 95);
    cases.push_back({"length not n^3 * 12", b, "BNRT 3D Illegal size"});
  }
  {
    auto b = good;
    PutBE32(b, 12, 0xFFFFFFFFu);
    cases.push_back({"huge total", b, "BNRT 3D Illegal size"});
  }

  const std::int32_t live = CLutManager::CLut::LiveCount();
  int k = 0;
  for (const Case& c : cases) {
    LogCapture log;
    // A new clip name for each case, so that a block cannot be refused merely because its name is
    // taken.
    const std::wstring clip = L"C" + std::to_wstring(k++);
    EXPECT_EQ(Manager().addNrtLut(clip, L"L", c.block), corvel::rc::FAIL) << c.what;
    EXPECT_FALSE(Registered(L"_" + clip + L"_L_")) << c.what;
    const std::string text = log.Text();
    EXPECT_NE(text.find(c.log), std::string::npos) << c.what << "\n" << text;
  }
  // Refused blocks leave no object behind, registered or not.
  EXPECT_EQ(CLutManager::CLut::LiveCount(), live);
  // The largest cube a .cube file may have is accepted.
  EXPECT_EQ(Manager().addNrtLut(L"Big", L"L", Block(66)), 0);
}

// ------------------------------------------------------------------ threads

TEST(LutRegistryThreaded, LookupsDuringRegistrations) {
  CLutManager& m = Manager();
  // This test does not use the fixture, so it resets the manager itself.
  m.resetDefault();
  std::atomic<bool> stop{false};
  // Readers only count what they find wrong; the check follows once they have ended.
  std::atomic<long> torn{0};
  std::atomic<long> lookups{0};

  auto reader = [&] {
    while (!stop.load()) {
      CLutManager::LutRef lut;
      if (m.getLut(L"Shared", lut) && lut) {
        // Whole entries only: every value of one registration is the same.
        const float first = lut->data()[0];
        // A sample of every 97th value is enough to meet a mix of two rounds and keeps a pass
        // short, so more lookups fall into the registrations.
        for (int i = 1; i < 65536; i += 97)
          if (lut->data()[i] != first) ++torn;
        if (lut->kind() != 2 || lut->length() != 65536) ++torn;
      }
      CLutManager::LutRef matrix;
      m.getMatrix(5600, L"REC709", matrix);
      // REC709 belongs to the defaults, so it has to be found even while resetDefault runs in the
      // other thread.
      if (!matrix || matrix->kind() != 1) ++torn;
      std::vector<std::wstring> names;
      m.getLutList(&names);
      (void)m.getLutMin(L"Shared");
      (void)m.getLutMax(L"_T_L_");
      std::int32_t type = 0;
      (void)m.getLutType(L"Shared", &type);
      ++lookups;
    }
  };
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) readers.emplace_back(reader);

  const auto block = Block(4);
  for (int round = 0; round < 120; ++round) {
    // The value is the round number, so two registrations of Shared never hold the same table.
    const auto values = Constant(static_cast<float>(round));
    m.add1DLut(L"Shared", round, values.data(), 65536, 0.0f, static_cast<float>(round));
    m.addLut(CLutManager::Table::Lut, L"Extra" + std::to_wstring(round % 5), values.data(), 65536, 2, 0);
    // Removes the name added three rounds earlier: round 3 adds Extra3 and removes Extra0. In the
    // first rounds the name does not exist yet, which covers removal of a missing entry.
    m.removeLut(L"Extra" + std::to_wstring((round + 2) % 5));
    m.addNrtLut(L"T", L"L", block);
    m.removeNrtLut(L"T", L"L");
    // Happens in rounds 59 and 119, so the readers also meet a reset in the middle of the work.
    if (round % 60 == 59) m.resetDefault();
  }
  stop = true;
  // The threads use the local variables by reference, so they must have ended before the counters
  // are read and the function returns.
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0);
  // Without a single lookup the zero above would prove nothing.
  EXPECT_GT(lookups.load(), 0);
}

}  // namespace
