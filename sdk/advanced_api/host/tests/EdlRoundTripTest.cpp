// Edit decision lists through the local host's EDL import and export:
// import, export, import gives the same events, and a second export writes
// the same bytes as the first.
#include "host/LocalHost.h"

#include "EdlRoundTrips.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<EDL_EVENT> Imported(corvel::ILocalHost& host, const fs::path& path, corvel::FRAMEMODE mode) {
  std::vector<EDL_EVENT> events;
  EXPECT_EQ(host.ImportEDL(path.wstring().c_str(), mode, &events), corvel::rc::OK) << path;
  return events;
}

void ExpectSameEvents(const std::vector<EDL_EVENT>& a, const std::vector<EDL_EVENT>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    EXPECT_EQ(a[i].eventNumber, b[i].eventNumber);
    EXPECT_EQ(a[i].reel, b[i].reel);
    EXPECT_EQ(a[i].track, b[i].track);
    EXPECT_EQ(a[i].editType, b[i].editType);
    EXPECT_EQ(a[i].transition, b[i].transition);
    EXPECT_EQ(a[i].speed, b[i].speed);
    EXPECT_EQ(a[i].sourceIn, b[i].sourceIn);
    EXPECT_EQ(a[i].sourceOut, b[i].sourceOut);
    EXPECT_EQ(a[i].recordIn, b[i].recordIn);
    EXPECT_EQ(a[i].recordOut, b[i].recordOut);
    EXPECT_EQ(a[i].clipName, b[i].clipName);
  }
}

}  // namespace

TEST(EdlRoundTrip, ListsReadBackTheSameThroughTheHost) {
  CLocalHost local(nullptr);
  corvel::ILocalHost& host = local;
  for (const edlroundtrip::List& list : edlroundtrip::kLists) {
    SCOPED_TRACE(list.name);
    testsupport::TempDir dir;
    fs::create_directories(dir / "first");
    fs::create_directories(dir / "second");
    testsupport::WriteFile(dir / "in.edl", list.text);

    const std::vector<EDL_EVENT> first = Imported(host, dir / "in.edl", list.mode);
    ASSERT_FALSE(first.empty());
    // A transition becomes a cut that leaves no record frame out.
    for (std::size_t i = 1; i < first.size(); ++i) {
      if (!first[i].transition.empty()) {
        EXPECT_EQ(first[i].recordIn, first[i - 1].recordOut) << i;
      }
    }

    // Both exports carry the same file name, which is the list's title.
    ASSERT_EQ(host.ExportEDL((dir / "first" / "list.edl").wstring().c_str(), list.mode, &first), corvel::rc::OK);
    const std::string bytes = testsupport::ReadFile(dir / "first" / "list.edl");
    for (std::size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1)) {
      ASSERT_TRUE(at > 0 && bytes[at - 1] == '\r') << "line end without CR at " << at;
    }

    // The export holds the list's own entries: no speed moved onto another
    // event, no transition point moved.
    EXPECT_EQ(edlroundtrip::Entries(bytes), edlroundtrip::Entries(list.text));

    const std::vector<EDL_EVENT> second = Imported(host, dir / "first" / "list.edl", list.mode);
    ExpectSameEvents(first, second);
    ASSERT_EQ(host.ExportEDL((dir / "second" / "list.edl").wstring().c_str(), list.mode, &second), corvel::rc::OK);
    EXPECT_EQ(testsupport::ReadFile(dir / "second" / "list.edl"), bytes);
  }
}

// The two faults the lists above were made for, as a reader sees them.
TEST(EdlRoundTrip, SpeedAndOddDissolveLandOnTheirEvents) {
  CLocalHost local(nullptr);
  testsupport::TempDir dir;
  const auto read = [&](const char* name) {
    for (const edlroundtrip::List& list : edlroundtrip::kLists) {
      if (std::string(list.name) != name) continue;
      testsupport::WriteFile(dir / "in.edl", list.text);
      return Imported(local, dir / "in.edl", list.mode);
    }
    ADD_FAILURE() << name;
    return std::vector<EDL_EVENT>();
  };
  // The outgoing clip's M2 entry after a same-reel pair leaves the incoming
  // event at normal speed.
  const std::vector<EDL_EVENT> sameReel = read("same-reel dissolve, speed on the outgoing side");
  ASSERT_EQ(sameReel.size(), 2u);
  EXPECT_EQ(sameReel[0].speed, L"048.0");
  EXPECT_EQ(sameReel[1].speed, L"");
  EXPECT_EQ(sameReel[1].sourceIn, L"10:00:10:12");
  EXPECT_EQ(sameReel[1].sourceOut, L"10:00:12:00");
  // 25 frames: each side takes 12, and the cut falls on one record frame.
  const std::vector<EDL_EVENT> odd = read("25-frame dissolve at 25");
  ASSERT_EQ(odd.size(), 3u);
  EXPECT_EQ(odd[0].sourceOut, L"10:00:04:12");
  EXPECT_EQ(odd[0].recordOut, L"01:00:04:12");
  EXPECT_EQ(odd[1].sourceIn, L"14:00:00:12");
  EXPECT_EQ(odd[1].recordIn, L"01:00:04:12");
  EXPECT_EQ(odd[0].clipName, L"TR01C001_AB.MXF");
  EXPECT_EQ(odd[1].clipName, L"TR02C002_CD.MXF");
}
