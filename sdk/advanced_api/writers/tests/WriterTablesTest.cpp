// The writer tables the host installs: each id makes its writer, of the
// kind the graphs are chosen by.
#include "pipeline/Format.h"
#include "writers/FormatBWF.h"
#include "writers/FormatDPX.h"
#include "writers/FormatEXR.h"
#include "writers/FormatHelvoH264.h"
#include "writers/FormatHelvoParallel.h"
#include "writers/FormatProres.h"
#include "writers/FormatTIF.h"
#include "writers/FormatVesp.h"
#include "writers/WriterTables.h"

#include <gtest/gtest.h>

#include <map>

TEST(WriterTables, EveryWriterUnderItsId) {
  // The video table starts with a stray entry: WriterTables must replace what it is given, or 99
  // would show up in the ids below.
  std::vector<WriterTableEntry> video{{99, nullptr}}, audio;
  WriterTables(&video, &audio);
  std::vector<std::uint64_t> ids;
  for (const auto& e : video) ids.push_back(e.id);
  // The order is checked too, and it is not numeric: 3 comes before 2 and 6 before 5.
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 3, 2, 6, 5, 7, 8}));
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0].id, 0x100u);

  // Maps id to expected kind; at() throws for an id that is not listed, which fails the test.
  const std::map<std::uint64_t, std::uint32_t> kinds = {{1, 1}, {2, 1}, {3, 1}, {5, 3}, {6, 3}, {7, 3}, {8, 3}};
  for (const auto& e : video) {
    SCOPED_TRACE(e.id);
    const std::unique_ptr<IFormat> w = e.factory();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetKind(), kinds.at(e.id));
    // The parallel writer takes at least two frames at once.
    if (e.id == 8) {
      EXPECT_GE(w->GetParallelCount(), 2u);
    } else {
      EXPECT_EQ(w->GetParallelCount(), 1u);
    }
  }
  // Makes a new writer on each call. An unknown id gives null, which dynamic_cast passes on as
  // null, so the check fails without a crash.
  auto make = [&video](std::uint64_t id) -> std::unique_ptr<IFormat> {
    for (const auto& e : video)
      if (e.id == id) return e.factory();
    return nullptr;
  };
  EXPECT_NE(dynamic_cast<CFormatDPX*>(make(1).get()), nullptr);
  EXPECT_NE(dynamic_cast<CFormatEXR*>(make(3).get()), nullptr);
  EXPECT_NE(dynamic_cast<CFormatTIF*>(make(2).get()), nullptr);
  EXPECT_NE(dynamic_cast<CFormatVesp*>(make(6).get()), nullptr);
  // Id 5 is checked against the IFormatVA interface only, not a concrete class.
  EXPECT_NE(dynamic_cast<IFormatVA*>(make(5).get()), nullptr);
  // Ids 7 and 8 make two distinct classes that share a name; the leading :: picks the global one.
  EXPECT_NE(dynamic_cast<::CFormatHelvo*>(make(7).get()), nullptr);
  EXPECT_NE(dynamic_cast<tavrin::parallel::CFormatHelvo*>(make(8).get()), nullptr);
  const std::unique_ptr<IFormat> bwf = audio[0].factory();
  EXPECT_NE(dynamic_cast<CFormatBWF*>(bwf.get()), nullptr);
  EXPECT_NE(dynamic_cast<IFormatA*>(bwf.get()), nullptr);
  EXPECT_EQ(bwf->GetKind(), 2u);
}
