/*
 * Builds QuickTime atom trees in memory, scans them with CMovAtomParser and compares the return
 * code and the fields the parser holds afterwards. Most tests pass bytes through ScanBytes, either
 * from a Clip turned into a movie by Build or from atoms nested by hand when the layout itself is
 * under test. The return code and the fields are separate signals: a bad top-level size gives 1,
 * while damage inside moov still gives 0 and shows only as fields left at their defaults. The last
 * test writes real files and goes through Open, which adds the checks on name and existence.
 */
#include "MovAtomTestBuilder.h"
#include "TestSupport.h"
#include "readers/MovAtomParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

using namespace movtest;

namespace {

// Holding the parser by pointer lets a Scanned be returned by value whatever the parser's own copy
// and move rules are.
struct Scanned {
  int result = 0;
  std::unique_ptr<CMovAtomParser> parser = std::make_unique<CMovAtomParser>();
};

// The stream dies when this returns, so the getters called later must work from what Scan stored.
// The size passed always equals the stream's length, so a mismatch can only come from sizes
// written inside the bytes.
Scanned ScanBytes(const Bytes& bytes) {
  Scanned s;
  std::istringstream in(bytes);
  s.result = s.parser->Scan(in, bytes.size());
  return s;
}

Bytes Moov(const Bytes& children) { return Atom("moov", children); }

}  // namespace

TEST(MovAtomParser, ReadsHandBuiltClip) {
  Clip c;
  // Above 2,147,483,647, so the creation time has to stay unsigned all the way through; a signed
  // 32-bit step would turn it negative.
  c.created = 3'600'000'000u;
  c.sounds = {Sound{"sowt", 0, 2, 16, 48000}};
  const auto s = ScanBytes(Build(c));
  const CMovAtomParser& p = *s.parser;
  EXPECT_EQ(s.result, 0);
  // Apart from sound and creation date, the values expected here are the defaults of Clip, and
  // changing those breaks this test. The start frame 86400 is one hour at 24 frames a second (3600
  // * 24).
  EXPECT_EQ(p.Profile(), L"ProRes 422 HQ");
  EXPECT_EQ(p.Width(), 1920u);
  EXPECT_EQ(p.Height(), 1080u);
  EXPECT_EQ(p.VideoTimeScale(), 24000u);
  EXPECT_EQ(p.VideoSampleDuration(), 1001u);
  EXPECT_EQ(p.FrameCount(), 48u);
  EXPECT_EQ(p.StartFrame(), 86400u);
  EXPECT_EQ(p.DropFrame(), 0u);
  EXPECT_EQ(p.UnknownTracks(), 0u);
  EXPECT_EQ(p.AudioChannels(), 2u);
  EXPECT_EQ(p.AudioBitDepth(), 16u);
  EXPECT_EQ(p.AudioSamplingRate(), 48000u);
  EXPECT_EQ(p.CreationDate(), CMovAtomParser::ToDateTime(3'600'000'000u));
}

TEST(MovAtomParser, ProResDescriptionsAndOtherVideo) {
  struct Case {
    const char* fourcc;
    const wchar_t* profile;
    std::uint32_t unknown;
  };
  // Matching is case-sensitive: "APCH" counts as an unknown track although "apch" is known.
  const Case cases[] = {
      {"ap4h", L"ProRes 4444", 0},   {"ap4x", L"ProRes 4444 XQ", 0}, {"apco", L"ProRes 422 Proxy", 0},
      {"apcs", L"ProRes 422 LT", 0}, {"apcn", L"ProRes 422", 0},     {"apch", L"ProRes 422 HQ", 0},
      {"avc1", L"", 1},              {"APCH", L"", 1},
  };
  for (const Case& k : cases) {
    Clip c;
    c.videoFourcc = k.fourcc;
    c.width = 3840;
    c.height = 2160;
    const auto s = ScanBytes(Build(c));
    EXPECT_EQ(s.parser->Profile(), k.profile) << k.fourcc;
    EXPECT_EQ(s.parser->UnknownTracks(), k.unknown) << k.fourcc;
    // The clip carries 3840 in every case, so a width of 0 shows that an unrecognised description
    // contributes nothing, not even its size.
    EXPECT_EQ(s.parser->Width(), k.unknown ? 0u : 3840u) << k.fourcc;
  }
}

TEST(MovAtomParser, SoundDescriptionVersions) {
  struct Case {
    const char* name;
    std::vector<Sound> sounds;
    std::uint32_t channels, bits, rate, unknown;
  };
  // Sound lists fourcc, version, channels, bits and rate, then the channels and bits used by
  // version 2. In the two-track case the channels add up, 4 + 2 = 6, while 24 bits and 96000 come
  // from the second track alone. The oversized channel count is neither clamped nor wrapped: the
  // whole track is dropped and counted as unknown, so its rate stays 0 too.
  const std::vector<Case> cases = {
      {"in24 v0 ignores its sample size", {{"in24", 0, 2, 16, 48000}}, 2, 24, 48000, 0},
      {"in24 v1", {{"in24", 1, 2, 32, 48000}}, 2, 24, 48000, 0},
      {"in24 v2 reports bits per channel", {{"in24", 2, 0, 0, 48000, 2, 32}}, 2, 32, 48000, 0},
      {"sowt v0", {{"sowt", 0, 1, 16, 44100}}, 1, 16, 44100, 0},
      {"lpcm v2 96 kHz", {{"lpcm", 2, 0, 0, 96000, 6, 24}}, 6, 24, 96000, 0},
      {"two lpcm tracks: channels add, last format wins",
       {{"lpcm", 2, 0, 0, 48000, 4, 16}, {"lpcm", 2, 0, 0, 96000, 2, 24}},
       6,
       24,
       96000,
       0},
      {"twos is not recognised", {{"twos", 0, 2, 16, 48000}}, 0, 0, 0, 1},
      {"v2 channel count past what a clip holds", {{"lpcm", 2, 0, 0, 48000, 0xFFFFFFFFu, 24}}, 0, 0, 0, 1},
  };
  for (const Case& k : cases) {
    Clip c;
    c.sounds = k.sounds;
    const auto s = ScanBytes(Build(c));
    EXPECT_EQ(s.parser->AudioChannels(), k.channels) << k.name;
    EXPECT_EQ(s.parser->AudioBitDepth(), k.bits) << k.name;
    EXPECT_EQ(s.parser->AudioSamplingRate(), k.rate) << k.name;
    EXPECT_EQ(s.parser->UnknownTracks(), k.unknown) << k.name;
  }
}

TEST(MovAtomParser, Version2RateIsTruncatedAndOutOfRangeRatesGiveZero) {
  struct Case {
    double rate;
    std::uint32_t expected;
  };
  // Rounding would give 44101 for the first rate, hence the .99. Converting a double that does not
  // fit an unsigned 32-bit integer is undefined in C++, so the range must be tested before the
  // cast. NaN needs its own case because every ordered comparison with it is false, so a check
  // that only rejects "too small" or "too large" lets it through.
  for (const Case k : {Case{44100.99, 44100}, Case{-1.0, 0}, Case{1e12, 0}, Case{std::nan(""), 0}}) {
    // A version-2 sound description written field by field. These fields take 64 bytes, and with
    // the 8-byte atom head that makes the 72 stored just before the rate. The channel count 2
    // follows the rate, and the bit depth 16 comes two fields later.
    const Bytes fixed = Zeros(6) + U16(1) + U16(2) + U16(0) + U32(0) + U16(3) + U16(16) + U16(0xFFFE) + U16(0) +
                        U32(0x00010000) + U32(72) + F64(k.rate) + U32(2) + U32(0x7F000000) + U32(16) + U32(0) +
                        U32(4) + U32(1);
    const Bytes trak =
        Atom("trak", Atom("mdia", Handler("mhlr", "soun") + Atom("minf", Atom("smhd", Zeros(8)) +
                                                                      Atom("stbl", Stsd(Atom("lpcm", fixed))))));
    const auto s = ScanBytes(Moov(trak));
    EXPECT_EQ(s.parser->AudioSamplingRate(), k.expected) << k.rate;
    // An unusable rate zeroes only the rate; the track is still accepted and its channels count.
    EXPECT_EQ(s.parser->AudioChannels(), 2u);
  }
}

TEST(MovAtomParser, TimeStampsToCalendar) {
  struct Case {
    std::uint32_t seconds;
    CMovAtomParser::DateTime expected;
  };
  // Seconds run from the start of 1904, itself a leap year: day 59 is 31 + 28 days on, so 29
  // February, and day 365 is still 31 December. 2082844800 is 24107 days, or 66 * 365 plus 17 leap
  // days. 3029529600 is 35064 days and reaches 2000, which is a leap year because it divides by
  // 400. The extra 3723 seconds are 1 h 2 min 3 s. The last case is the largest 32-bit value, so
  // the arithmetic must not overflow near the top.
  const Case cases[] = {
      {0, {1904, 1, 1, 0, 0, 0}},
      {59 * 86400u, {1904, 2, 29, 0, 0, 0}},                // first leap day
      {365 * 86400u + 86399u, {1904, 12, 31, 23, 59, 59}},  // last second of a leap year
      {2082844800u, {1970, 1, 1, 0, 0, 0}},
      {3029529600u + 59 * 86400u, {2000, 2, 29, 0, 0, 0}},
      {3029529600u + 365 * 86400u + 3723u, {2000, 12, 31, 1, 2, 3}},
      {0xFFFFFFFFu, {2040, 2, 6, 6, 28, 15}},
  };
  for (const Case& k : cases) EXPECT_EQ(CMovAtomParser::ToDateTime(k.seconds), k.expected) << k.seconds;
}

TEST(MovAtomParser, MetadataKeysInBothPlaces) {
  for (const bool udta : {false, true}) {
    Clip c;
    c.metaInUdta = udta;
    c.keys = {{"org.smpte.rdd18.camera.isosensitivity", "800"}, {"com.example.note", "hello"}};
    const auto s = ScanBytes(Build(c));
    // ASSERT rather than EXPECT, because indexing a shorter vector below would be undefined
    // behaviour. It leaves the whole test, so a failure in the first pass also skips the second.
    ASSERT_EQ(s.parser->Keys().size(), 2u) << udta;
    EXPECT_EQ(s.parser->Keys()[0], std::make_pair(std::string("org.smpte.rdd18.camera.isosensitivity"), std::string("800")));
    EXPECT_EQ(s.parser->Keys()[1], std::make_pair(std::string("com.example.note"), std::string("hello")));
    // The walk after the metadata atom still sees the rest of the movie.
    EXPECT_EQ(s.parser->Profile(), L"ProRes 422 HQ");
    EXPECT_EQ(s.parser->StartFrame(), 86400u);
  }
}

TEST(MovAtomParser, KeyTableRules) {
  // The first handler field is four zero bytes here, where the track handlers in other tests put
  // "mhlr"; the metadata must be found all the same.
  const Bytes hdlr = Handler(Zeros(4), "mdta");
  auto scanMeta = [&](const Bytes& body) { return ScanBytes(Moov(Atom("meta", hdlr + body))); };

  // Item indices outside the table are ignored; the value stops at its NUL.
  {
    // The explicit length 7 (2 + 1 + 4) keeps the NUL and the junk in the string; without it the
    // literal would end at "v1". Item indices start at 1, so item 1 fills Keys()[0], and 0 and 2
    // both miss a one-entry table.
    const auto s = scanMeta(Keys({"a.b"}) + Atom("ilst", Item(1, std::string("v1\0junk", 7)) + Item(2, "x") +
                                                             Item(0, "y")));
    ASSERT_EQ(s.parser->Keys().size(), 1u);
    EXPECT_EQ(s.parser->Keys()[0].second, "v1");
  }
  // Only the last key table counts.
  {
    const auto s = scanMeta(Keys({"first"}) + Keys({"second", "third"}));
    ASSERT_EQ(s.parser->Keys().size(), 2u);
    EXPECT_EQ(s.parser->Keys()[0].first, "second");
  }
  // A key size outside 9..127 keeps its position with an empty name.
  {
    const std::string longName(130, 'k');
    // Item 2 has to land on "after". If the overlong key were dropped instead of kept as an empty
    // slot, "after" would become entry 1 and the value would be lost.
    const auto s = scanMeta(Keys({longName, "after"}) + Atom("ilst", Item(2, "2nd")));
    ASSERT_EQ(s.parser->Keys().size(), 2u);
    EXPECT_EQ(s.parser->Keys()[0].first, "");
    EXPECT_EQ(s.parser->Keys()[1], std::make_pair(std::string("after"), std::string("2nd")));
  }
  // An entry shorter than its own 8-byte head ends the table there.
  {
    // An entry's size includes its 8-byte head, so "one" takes 11. The second entry claims 3,
    // which leaves no trustworthy place to look for the third, and "two" is never reached although
    // it is well formed.
    const Bytes keys = Atom("keys", U32(0) + U32(3) + U32(11) + "mdta" + "one" + U32(3) + "mdta" + U32(11) + "mdta" +
                                        "two");
    const auto s = scanMeta(keys);
    ASSERT_EQ(s.parser->Keys().size(), 1u);
    EXPECT_EQ(s.parser->Keys()[0].first, "one");
  }
  // An entry longer than the table ends it too.
  {
    const Bytes keys = Atom("keys", U32(0) + U32(2) + U32(11) + "mdta" + "one" + U32(400) + "mdta" + "two");
    const auto s = scanMeta(keys);
    ASSERT_EQ(s.parser->Keys().size(), 1u);
  }
  // A count the table cannot hold is refused whole.
  {
    // Unlike the two tables above, which keep the entries before the bad one, this yields no key
    // at all, not even the valid "one".
    const Bytes keys = Atom("keys", U32(0) + U32(0xFFFFFFFFu) + U32(11) + "mdta" + "one");
    EXPECT_TRUE(scanMeta(keys).parser->Keys().empty());
  }
}

// Files and trees that are not what they claim: every scan ends, nothing is
// read from outside the atom that holds it.
TEST(MovAtomParser, HostileTrees) {
  // A creation time of one day, 86400 seconds, reads back as 2 January 1904, so a header that was
  // reached can be told from one that was not.
  const Bytes mvhd = Atom("mvhd", HeaderPayload(86400, 86400, 600, 0));
  const CMovAtomParser::DateTime unset{};
  const auto created = [](const CMovAtomParser& p) { return p.CreationDate(); };
  const CMovAtomParser::DateTime day2 = CMovAtomParser::ToDateTime(86400);

  std::string deep = mvhd;
  // With moov outside, the movie header ends up below 13 containers, and the matching case expects
  // the walk to stop before it.
  for (int i = 0; i < 12; ++i) deep = Atom("trak", deep);

  struct Case {
    const char* name;
    Bytes bytes;
    int result;
    std::function<void(const CMovAtomParser&)> check;
  };
  // Results of 1 all come from top-level sizes. Size 0 means "to the end of the file" and is
  // accepted only for the first atom; as a child it ends the walk, so the mvhd behind it stays
  // unread. Cases using mvhd.substr(8) strip the real 8-byte head so that RawAtom can put a false
  // size in its place. A null check means only the result matters.
  const std::vector<Case> cases = {
      {"empty file", "", 0, nullptr},
      {"truncated header", Bytes("\0\0\0", 3), 0, nullptr},
      {"top-level size below its header", RawAtom(4, "moov", mvhd), 1, nullptr},
      {"top-level 64-bit size below its header", RawAtom64(12, "moov", mvhd), 1, nullptr},
      {"top-level atom past the file", RawAtom(0x7FFFFFFF, "moov", mvhd), 1,
       [&](const CMovAtomParser& p) { EXPECT_EQ(created(p), unset); }},
      {"top-level 64-bit size of 2^63", RawAtom64(0x8000000000000000ull, "moov", mvhd), 1, nullptr},
      {"size 0 after the first atom", Atom("free", "") + RawAtom(0, "moov", mvhd), 1, nullptr},
      {"size 0 first runs to the end of the file", RawAtom(0, "moov", mvhd), 0,
       [&](const CMovAtomParser& p) { EXPECT_EQ(created(p), day2); }},
      {"child past its parent", Moov(RawAtom(200, "mvhd", mvhd.substr(8))), 0,
       [&](const CMovAtomParser& p) { EXPECT_EQ(created(p), unset); }},
      {"child below its header", Moov(RawAtom(3, "mvhd", mvhd.substr(8))), 0,
       [&](const CMovAtomParser& p) { EXPECT_EQ(created(p), unset); }},
      {"child 64-bit size huge", Moov(RawAtom64(0xFFFFFFFFFFFFFFF0ull, "mvhd", mvhd.substr(8))), 0, nullptr},
      {"child of size 0", Moov(RawAtom(0, "trak", "") + mvhd), 0,
       [&](const CMovAtomParser& p) { EXPECT_EQ(created(p), unset); }},
      {"trailing padding in a container", Moov(mvhd + Zeros(4)), 0,
       [&](const CMovAtomParser& p) { EXPECT_EQ(created(p), day2); }},
      {"nesting deeper than the path limit", Moov(deep), 0,
       [&](const CMovAtomParser& p) { EXPECT_EQ(created(p), unset); }},
      {"short movie header", Moov(Atom("mvhd", U32(0) + U32(86400))), 0,
       [&](const CMovAtomParser& p) { EXPECT_EQ(created(p), unset); }},
      {"stsd with two entries", Moov(Atom("stbl", Stsd(VisualEntry("apch", 16, 16), 2))), 0,
       [](const CMovAtomParser& p) { EXPECT_EQ(p.Width(), 0u); }},
      {"stsd with a huge count", Moov(Atom("stbl", Stsd(VisualEntry("apch", 16, 16), 0xFFFFFFFFu))), 0,
       [](const CMovAtomParser& p) { EXPECT_EQ(p.Width(), 0u); }},
      {"stsd shorter than its table header", Moov(Atom("stbl", Atom("stsd", U32(0)))), 0, nullptr},
      {"ProRes description shorter than its fixed part",
       Moov(Atom("trak", Atom("vmhd", "") + Stsd(Atom("apch", Zeros(40))))), 0,
       [](const CMovAtomParser& p) { EXPECT_EQ(p.UnknownTracks(), 1u); }},
      {"sound description shorter than its fixed part", Moov(Atom("trak", Atom("smhd", "") + Stsd(Atom("lpcm", Zeros(20))))),
       0, [](const CMovAtomParser& p) { EXPECT_EQ(p.UnknownTracks(), 1u); }},
      {"version-2 sound description cut short", Moov(Atom("trak", Stsd(Atom("lpcm", Zeros(8) + U16(2) + Zeros(30))))), 0,
       [](const CMovAtomParser& p) { EXPECT_EQ(p.AudioChannels(), 0u); }},
      {"stts count larger than its table",
       Moov(Atom("trak", Atom("mdia", Atom("mdhd", HeaderPayload(0, 0, 24, 240)) + Handler("mhlr", "vide") +
                                          Atom("stts", U32(0) + U32(0xFFFFFFFFu) + U32(240) + U32(1))))),
       0, [](const CMovAtomParser& p) { EXPECT_EQ(p.FrameCount(), 240u); }},
      {"time-code sample offset past the file",
       Moov(Atom("trak", Handler("mhlr", "tmcd") + Atom("stco", U32(0) + U32(1) + U32(0xFFFFFFF0u)))), 0,
       [](const CMovAtomParser& p) { EXPECT_EQ(p.StartFrame(), 0u); }},
      {"co64 offset of 2^64-1",
       Moov(Atom("trak", Handler("mhlr", "tmcd") + Atom("co64", U32(0) + U32(1) + U64(~0ull)))), 0,
       [](const CMovAtomParser& p) { EXPECT_EQ(p.StartFrame(), 0u); }},
      {"short handler", Moov(Atom("hdlr", U32(0))), 0, nullptr},
      {"data shorter than its head", Moov(Atom("meta", Keys({"k"}) + Atom("ilst", U32(20) + U32(1) + Atom("data", U32(1))))),
       0, [](const CMovAtomParser& p) {
         // ASSERT_EQ returns from this lambda only, so the loop still goes on to the next case. It
         // also requires the lambda to return void.
         ASSERT_EQ(p.Keys().size(), 1u);
         EXPECT_EQ(p.Keys()[0].second, "");
       }},
      {"item lists nested in item lists", Moov(Atom("ilst", Atom("ilst", Atom("ilst", Atom("ilst", Atom("ilst", "")))))), 0,
       nullptr},
      {"metadata atom holding only its version word", Moov(Atom("meta", U32(0)) + mvhd), 0, nullptr},
  };
  for (const Case& k : cases) {
    const auto s = ScanBytes(k.bytes);
    EXPECT_EQ(s.result, k.result) << k.name;
    if (k.check) {
      // The lambdas do not know their case's name, so the trace adds it to failures raised inside
      // them. The test for null comes first because calling an empty std::function throws.
      SCOPED_TRACE(k.name);
      k.check(*s.parser);
    }
  }
}

// Random damage to a complete clip: each scan must end cleanly (the
// sanitizers watch the reads).
TEST(MovAtomParser, DamagedClipsEndCleanly) {
  Clip c;
  // Two sound versions, a metadata key and pasp are added so that the damage can fall on more of
  // the parser's branches.
  c.sounds = {Sound{"lpcm", 2, 0, 0, 48000, 2, 24}, Sound{"in24", 1, 2, 24, 48000}};
  c.keys = {{"org.smpte.rdd18.camera.whitebalance", "5600"}};
  c.pasp = true;
  const Bytes good = Build(c);
  // The fixed seed repeats the same damage on each run with one standard library. The
  // distributions are implementation-defined, so another library may produce different bytes from
  // the same seed.
  std::mt19937 rng(1234);
  std::uniform_int_distribution<std::size_t> pos(0, good.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 3000; ++i) {
    Bytes bad = good;
    const int flips = 1 + i % 4;
    // The new byte may equal the old one, so a round can leave the clip unchanged.
    for (int f = 0; f < flips; ++f) bad[pos(rng)] = static_cast<char>(byte(rng));
    // Every fifth round also cuts the clip. The position is at most size - 1, so the result is
    // always shorter and may be empty.
    if (i % 5 == 0) bad.resize(pos(rng));
    const auto s = ScanBytes(bad);
    // What a damaged clip should yield is unknown, so only the limits are checked. The channel
    // limit applies to the sum over tracks, not to each one.
    EXPECT_LE(s.parser->AudioChannels(), CMovAtomParser::kMaxChannels);
    EXPECT_LE(s.parser->Keys().size(), CMovAtomParser::kMaxKeys);
  }
}

TEST(MovAtomParser, OpenChecksExtensionAndFile) {
  testsupport::TempDir dir;
  const Bytes clip = Build(Clip{});
  struct Case {
    const char* name;
    bool write;
    int result;
  };
  // Each file written holds the same valid clip, so a -1 can come only from the name. The
  // extension must match exactly apart from case: both "movx" and "mo" fail. The base names
  // differ, so no case overwrites another even where file names ignore case.
  const Case cases[] = {
      {"a.mov", true, 0},  {"b.MOV", true, 0},  {"c.Mov", true, 0},   {"d.mp4", true, -1},
      {"e.movx", true, -1}, {"f.mo", true, -1}, {"noext", true, -1},  {"missing.mov", false, -1},
  };
  for (const Case& k : cases) {
    const auto path = dir / k.name;
    if (k.write) testsupport::WriteFile(path, clip);
    // A new parser for each case, so an empty profile after a refusal cannot be hidden by values
    // from an earlier file.
    CMovAtomParser p;
    EXPECT_EQ(p.Open(path.wstring()), k.result) << k.name;
    EXPECT_EQ(p.Profile(), k.result == 0 ? L"ProRes 422 HQ" : L"") << k.name;
  }
}
