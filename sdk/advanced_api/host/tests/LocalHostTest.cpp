// The local host: media tests of StructureExists, structures opened and
// closed, host mode, EDL import and export, the object lists and DeleteAll.
#include "host/LocalHost.h"

#include <fendrel/Clip.h>
#include "ClipTree.h"
#include "FakeDriveTree.h"
#include "HostTestSupport.h"
#include <fendrel/RawDevelopment.h>
#include <fendrel/Structure.h>
#include <fendrel/ImageGenerator.h>
#include "TestSupport.h"
#include "host/HostPaths.h"
#include "nrt/XMLParser.h"
#include "platform/os/Drive.h"
#include "transcode/FakeClip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace corvel;
using host_test::CopyProResMxf;
using host_test::Touch;

namespace {

// Preset for Answer::code that no expectation in these tests names, so a code that was never
// filled in shows up as a failure.
constexpr RESULT kUnset = 0x7777;

// Collects what one StructureExists call wrote. The flags start at -1, so a 0 read afterwards
// proves that the call stored it.
struct Answer {
  RESULT code = kUnset;
  bool exists = false;
  bool single = false;
  std::int32_t flags = -1;
};

// Runs StructureExists with all three outputs connected. Since single is preset to true, a false
// afterwards was written by the call, while a true may mean either that it was set or that it was
// left alone.
Answer Exists(CLocalHost& host, const fs::path& path, std::int32_t kind = 4) {
  Answer a;
  a.single = true;  // shows where single is left alone
  a.code = host.StructureExists(path.wstring().c_str(), kind, &a.exists, &a.single, &a.flags);
  return a;
}

class LocalHost : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!CXMLParser::IsInitialized()) CXMLParser::OneTimeInitialize();
  }
  void RequireMxf() {
    if (host_test::ProResMxf().empty()) GTEST_SKIP() << "ffmpeg cannot make the MXF fixture";
  }
  // Declared before the host, so the host is destroyed first and the folder it worked on is
  // removed after it.
  testsupport::TempDir dir_;
  CLocalHost host_{nullptr};
};

// The output for exists is required, while the one for single may be null. A null path has its own
// code, and exists is cleared even then, which is why it starts as true.
TEST_F(LocalHost, StructureExistsArguments) {
  bool exists = true;
  std::int32_t flags = 9;
  EXPECT_EQ(host_.StructureExists(dir_.path().wstring().c_str(), 4, nullptr, nullptr, &flags), rc::INVALID_ARG);
  EXPECT_EQ(host_.StructureExists(nullptr, 4, &exists, nullptr, &flags), rc::NULL_PATH);
  EXPECT_FALSE(exists);

  // A path that does not exist and an empty folder both answer NO_MEDIA. The flags are still
  // written, as 0.
  const Answer missing = Exists(host_, dir_ / "missing");
  EXPECT_EQ(missing.code, rc::NO_MEDIA);
  EXPECT_FALSE(missing.exists);
  EXPECT_EQ(missing.flags, 0);

  fs::create_directory(dir_ / "empty");
  const Answer empty = Exists(host_, dir_ / "empty");
  EXPECT_EQ(empty.code, rc::NO_MEDIA);
  EXPECT_FALSE(empty.exists);

  const auto lines = host_test::LogLines([&] { Exists(host_, dir_ / "missing"); });
  EXPECT_TRUE(host_test::HasLine(lines, "<CLocalHost::StructureExists> <File not exist: " + (dir_ / "missing").string()));
}

// A folder is single when it holds one clip and nothing but what belongs to it: C0001.MXF with its
// sidecar C0001M01.XML qualifies. One further entry of any use or none, here notes.txt, clears
// single but leaves the result and the flags as they were.
TEST_F(LocalHost, FolderWithOneClipIsASingleUnit) {
  RequireMxf();
  const fs::path f = dir_ / "C0001";
  ASSERT_TRUE(CopyProResMxf(f / "C0001.MXF"));
  Touch(f / "C0001M01.XML");
  Answer a = Exists(host_, f);
  EXPECT_EQ(a.code, rc::OK);
  EXPECT_TRUE(a.exists);
  EXPECT_TRUE(a.single);
  EXPECT_EQ(a.flags, media::MXF);

  // A trailing "/" is dropped before the test.
  Answer slash;
  // Here single starts as false, so the true checked below must come from the call.
  EXPECT_EQ(host_.StructureExists((f.wstring() + L"/").c_str(), 4, &slash.exists, &slash.single, &slash.flags),
            rc::OK);
  EXPECT_TRUE(slash.single);

  Touch(f / "notes.txt");
  a = Exists(host_, f);
  EXPECT_EQ(a.code, rc::OK);
  EXPECT_FALSE(a.single);
  EXPECT_EQ(a.flags, media::MXF);

  // The MXF file itself.
  a = Exists(host_, f / "C0001.MXF");
  EXPECT_EQ(a.code, rc::OK);
  EXPECT_FALSE(a.single);
  EXPECT_EQ(a.flags, media::MXF);
}

// The first argument of SetSequenceSupport is a set of bits that decides which frame kinds count
// as media, and each call replaces the set before it. The same folders are asked again after each
// change, with no file touched in between.
TEST_F(LocalHost, SequenceFramesCountOnlyForTheirKinds) {
  const fs::path f = dir_ / "seq";
  for (int i = 1; i <= 3; ++i) Touch(f / ("frame_000" + std::to_string(i) + ".dpx"));
  Answer a = Exists(host_, f);
  EXPECT_EQ(a.code, rc::OK);
  EXPECT_TRUE(a.exists);
  EXPECT_FALSE(a.single);
  EXPECT_EQ(a.flags, media::DPX);

  ASSERT_EQ(host_.SetSequenceSupport(2, false), rc::OK);  // TIFF only
  a = Exists(host_, f);
  EXPECT_EQ(a.code, rc::NO_MEDIA);
  EXPECT_FALSE(a.exists);
  EXPECT_EQ(a.flags, 0);

  // The TIFF and the OpenEXR frame share a folder, so the answer shows which kinds are on: 2 gives
  // TIFF, 5 gives OPENEXR and 7 gives both.
  const fs::path t = dir_ / "tif";
  Touch(t / "frame_0001.tif");
  Touch(t / "frame_0001.exr");
  a = Exists(host_, t);
  EXPECT_EQ(a.flags, media::TIFF);
  ASSERT_EQ(host_.SetSequenceSupport(5, false), rc::OK);
  a = Exists(host_, t);
  EXPECT_EQ(a.flags, media::OPENEXR);
  ASSERT_EQ(host_.SetSequenceSupport(7, false), rc::OK);
  a = Exists(host_, t);
  EXPECT_EQ(a.flags, media::TIFF | media::OPENEXR);
}

// The scan adds up the kinds it meets and stops at the first MXF clip. What it reports for a mixed
// folder therefore depends on the order in which the entries are listed.
TEST_F(LocalHost, FlagsCollectKindsUntilAnMxfClip) {
  RequireMxf();
  const fs::path f = dir_ / "mixed";
  Touch(f / "A.MOV");
  ASSERT_TRUE(CopyProResMxf(f / "B.MXF"));
  std::vector<std::wstring> order;
  std::vector<std::uint32_t> attributes;
  // Reads the listing order through GetPathChild2, because it is not fixed. If A.MOV comes first,
  // both kinds are expected; if B.MXF comes first, the scan ends before it reaches the MOV.
  GetPathChild2(f.wstring(), order, attributes);
  ASSERT_EQ(order.size(), 2u);
  const bool movFirst = HasFileExt(order[0], L".MOV");

  const Answer a = Exists(host_, f);
  EXPECT_EQ(a.code, rc::OK);
  EXPECT_FALSE(a.single);
  EXPECT_EQ(a.flags, movFirst ? media::QUICKTIME | media::MXF : media::MXF);

  // Without flags the first media entry answers.
  bool exists = false;
  bool single = true;
  EXPECT_EQ(host_.StructureExists(f.wstring().c_str(), 4, &exists, &single, nullptr), rc::OK);
  EXPECT_TRUE(exists);
  EXPECT_FALSE(single);

  // A folder of MOV files only keeps collecting to the end.
  const fs::path m = dir_ / "movs";
  Touch(m / "A.MOV");
  Touch(m / "B.mov");
  // With no MXF clip in the folder nothing ends the scan early, so these flags are the same in
  // whatever order the three files are listed.
  Touch(m / "C.dpx");
  const Answer b = Exists(host_, m);
  EXPECT_EQ(b.code, rc::OK);
  EXPECT_EQ(b.flags, media::QUICKTIME | media::DPX);
}

// The same unreadable file is asked about before and after C0009.rsv appears beside it, so the
// recovery file alone turns NO_MEDIA into OK. The folder that holds both then counts as media as
// well.
TEST_F(LocalHost, UnreadableMxfWithRecoveryFileCounts) {
  const fs::path f = dir_ / "rec";
  Touch(f / "C0009.mxf", "half written");
  Answer a = Exists(host_, f / "C0009.mxf");
  EXPECT_EQ(a.code, rc::NO_MEDIA);
  Touch(f / "C0009.rsv");
  a = Exists(host_, f / "C0009.mxf");
  EXPECT_EQ(a.code, rc::OK);
  EXPECT_EQ(a.flags, media::MXF);
  a = Exists(host_, f);
  EXPECT_EQ(a.code, rc::OK);
  EXPECT_EQ(a.flags, media::MXF);
  EXPECT_FALSE(a.single);  // the recovery file is a third entry beside the clip
}

TEST_F(LocalHost, SingleFilesByKind) {
  struct Case {
    const char* name;
    RESULT code;
    std::int32_t flags;
  };
  // Each file holds just the "x" that Touch writes by default. MOV, DPX and OpenEXR files still
  // count, so they are taken by name and file type, while junk.MXF fails because an MXF file must
  // be readable or have a recovery file.
  const Case cases[] = {
      {"A.mov", rc::OK, media::QUICKTIME},  {"f_0001.DPX", rc::OK, media::DPX},
      {"f_0001.exr", rc::OK, media::OPENEXR}, {"f_0001.tif", rc::NO_MEDIA, 0},  // TIFF is off by default
      {"notes.txt", rc::NO_MEDIA, 0},       {"T0001.SMI", rc::NO_MEDIA, 0},      // no sidecar, no chunks
      {"junk.MXF", rc::NO_MEDIA, 0},
  };
  for (const Case& c : cases) {
    Touch(dir_ / c.name);
    const Answer a = Exists(host_, dir_ / c.name);
    EXPECT_EQ(a.code, c.code) << c.name;
    EXPECT_EQ(a.exists, c.code == rc::OK) << c.name;
    // The preset of true tells the two cases apart: for media the call writes false, otherwise it
    // leaves single alone. The flags are written in both cases.
    if (c.code == rc::OK) {
      EXPECT_FALSE(a.single) << c.name;
    } else {
      EXPECT_TRUE(a.single) << c.name;  // not written
    }
    EXPECT_EQ(a.flags, c.flags) << c.name;
  }
}

// The smallest complete take: the sidecar, chunk 000 and a list whose first UMID is built from the
// chunk's own seed. Without any one of them the answer would be NO_MEDIA.
TEST_F(LocalHost, TakeListFileIsMedia) {
  Touch(dir_ / "T0001M01.XML", "<NonRealTimeMeta/>");
  clip_tree::MxfClip chunk;
  chunk.essence = clip_tree::Essence::K70;
  clip_tree::WriteMxf(dir_ / "T0001_000.mxf", chunk);
  clip_tree::WriteSmil(dir_ / "T0001.SMI", clip_tree::UmidText(40), {clip_tree::UmidText(chunk.umidSeed)});
  const Answer a = Exists(host_, dir_ / "T0001.SMI");
  EXPECT_EQ(a.code, rc::OK);
  EXPECT_FALSE(a.single);
  EXPECT_EQ(a.flags, media::SMIL);
}

// Kinds 32 and 64 ask for a card, so a folder with a good clip is not enough: the index must be
// one or two levels above it. The steps build on one another, moving the index from the
// grandparent to the parent and then removing the clip.
TEST_F(LocalHost, CardKindsNeedTheCardIndexAboveTheFolder) {
  RequireMxf();
  const fs::path card = dir_ / "card";
  // Gives the folder a parent, XDROOT, and a grandparent, card, the two places where the index is
  // looked for.
  const fs::path clips = card / "XDROOT" / "Clip";
  ASSERT_TRUE(CopyProResMxf(clips / "C0001.MXF"));
  Touch(clips / "C0001M01.XML");

  // The clip and its sidecar are already there, so the missing index is the reason for NO_MEDIA.
  for (std::int32_t kind : {32, 64}) {
    const Answer a = Exists(host_, clips, kind);
    EXPECT_EQ(a.code, rc::NO_MEDIA) << kind;
    EXPECT_FALSE(a.exists) << kind;
  }
  // Other kinds list the folder itself.
  EXPECT_EQ(Exists(host_, clips, 15).flags, media::MXF);

  // An index the reader does not accept in the grandparent (any case of its
  // name): the folder's MXF files decide.
  Touch(card / "vantorix.XML", "<MediaProfile/>");
  for (std::int32_t kind : {32, 64}) {
    const Answer a = Exists(host_, clips, kind);
    EXPECT_EQ(a.code, rc::OK) << kind;
    EXPECT_TRUE(a.single) << kind;
    EXPECT_EQ(a.flags, media::MXF) << kind;
  }
  // The same in the parent.
  fs::rename(card / "vantorix.XML", card / "XDROOT" / "VANTORIX.xml");
  EXPECT_EQ(Exists(host_, clips, 32).code, rc::OK);
  // Index present, no MXF clip in the folder.
  fs::remove(clips / "C0001.MXF");
  EXPECT_EQ(Exists(host_, clips, 32).code, rc::NO_MEDIA);
}

// A host keeps at most one open structure for each root text. The test follows one root through
// being opened, refused, closed and opened again, and checks the list order along the way.
TEST_F(LocalHost, CreateStructureRefusesAnOpenRoot) {
  fs::create_directory(dir_ / "A");
  const std::wstring root = (dir_ / "A").wstring();
  IStructure* first = nullptr;
  EXPECT_EQ(host_.CreateStructure(root.c_str(), 4, nullptr), rc::INVALID_ARG);
  EXPECT_EQ(host_.CreateStructure(nullptr, 4, &first), rc::NULL_PATH);
  ASSERT_EQ(host_.CreateStructure(root.c_str(), 4, &first), rc::OK);
  ASSERT_NE(first, nullptr);

  IStructure* second = nullptr;
  // Asking with another kind does not help, because the root alone decides. The output pointer
  // stays null on refusal.
  EXPECT_EQ(host_.CreateStructure(root.c_str(), 32, &second), rc::ALREADY_EXISTS);
  EXPECT_EQ(second, nullptr);

  // The root compares exactly: another case or a trailing slash is another root.
  std::wstring upper = root;
  // Changes the last letter from "A" to "a". No folder of that name was made, so a structure can
  // be opened on a root that does not exist yet.
  upper.back() = L'a';
  IStructure* other = nullptr;
  EXPECT_EQ(host_.CreateStructure(upper.c_str(), 4, &other), rc::OK);
  IStructure* slash = nullptr;
  EXPECT_EQ(host_.CreateStructure((root + L"/").c_str(), 4, &slash), rc::OK);

  std::vector<IStructure*> list;
  EXPECT_EQ(host_.GetStructureList(nullptr), rc::INVALID_ARG);
  EXPECT_EQ(host_.GetStructureList(&list), rc::OK);
  EXPECT_EQ(list, (std::vector<IStructure*>{first, other, slash}));

  // After the first is closed its root opens again.
  EXPECT_EQ(host_.DeleteStructure(first), rc::OK);
  // A pointer the host no longer lists is refused like a stranger's, so deleting twice gives an
  // error code.
  EXPECT_EQ(host_.DeleteStructure(first), rc::INVALID_ARG);
  EXPECT_EQ(host_.DeleteStructure(nullptr), rc::INVALID_ARG);
  EXPECT_EQ(host_.CreateStructure(root.c_str(), 4, &second), rc::OK);
  EXPECT_EQ(host_.GetStructureList(&list), rc::OK);
  // The reopened root comes last, since the list follows the order of creation and not the root's
  // earlier place.
  EXPECT_EQ(list, (std::vector<IStructure*>{other, slash, second}));
}

TEST_F(LocalHost, StructureKindsAndHostMode) {
  struct Case {
    std::int32_t kind;
    std::int32_t stored;
  };
  // 32 and 64 are stored as given and the other values become 4. 96 is 32 and 64 together and is
  // stored as 4 too, so the kind is compared as a whole value and not bit by bit.
  const Case cases[] = {{4, 4}, {15, 4}, {0, 4}, {-1, 4}, {32, 32}, {64, 64}, {96, 4}};
  EXPECT_EQ(host_.SetHostMode(2), rc::INVALID_ARG);
  EXPECT_EQ(host_.SetHostMode(4), rc::OK);
  int n = 0;
  for (const Case& c : cases) {
    // The counter gives each case its own root; a repeated one would be refused with
    // ALREADY_EXISTS.
    const std::wstring root = (dir_ / ("root" + std::to_string(n++))).wstring();
    IStructure* s = nullptr;
    ASSERT_EQ(host_.CreateStructure(root.c_str(), c.kind, &s), rc::OK) << c.kind;
    std::int32_t type = -7;
    EXPECT_EQ(s->GetStructureType(&type), rc::OK);
    EXPECT_EQ(type, c.stored) << c.kind;
    std::wstring stored;
    EXPECT_EQ(s->GetRootPath(&stored), rc::OK);
    EXPECT_EQ(stored, root);
  }
  // The mode cannot change while structures are open, whatever the mode.
  EXPECT_EQ(host_.SetHostMode(4), rc::FAIL);
  // Mode 2 gave INVALID_ARG when nothing was open and gives FAIL now, so open structures are
  // checked before the value is.
  EXPECT_EQ(host_.SetHostMode(2), rc::FAIL);
  // Closes the structures through the host, after which the list is empty and the mode can be set
  // again.
  EXPECT_EQ(host_.DeleteAll(), rc::OK);
  std::vector<IStructure*> list = {nullptr};
  EXPECT_EQ(host_.GetStructureList(&list), rc::OK);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(host_.SetHostMode(4), rc::OK);
}

// Clips a synchronous rescan of the structure finds.
std::size_t RescanCount(IStructure* s) {
  IStructureOperator* op = nullptr;
  if (s->GetOperator(&op) != rc::OK) return 0;
  CStructureOperationResult result;
  // The clip list is read right after this call without waiting, which works because Update has
  // finished the scan when it returns.
  EXPECT_EQ(op->Update(false, &result), rc::OK);
  std::vector<IClip*> clips;
  EXPECT_EQ(s->GetClipList(&clips), rc::OK);
  std::size_t available = 0;
  // Counts the clips that report themselves available, so one that stays in the list after its
  // kind was switched off would add nothing.
  for (IClip* c : clips) {
    bool yes = false;
    if (c->IsAvailable(&yes) == rc::OK && yes) ++available;
  }
  return available;
}

// A change of the sequence support must reach a structure that is already open as well as one
// opened afterwards. In both cases the effect is read after a rescan.
TEST_F(LocalHost, SequenceSupportReachesOpenAndNewStructures) {
  if (!testsupport::HaveTool("oiiotool")) GTEST_SKIP() << "oiiotool is not installed";
  const fs::path f = dir_ / "tiff";
  fs::create_directories(f);
  const std::string first = (f / "shot_0001.tif").string();
  ASSERT_EQ(std::system(("oiiotool --pattern constant:color=0.2,0.4,0.6 320x240 3 -d uint8 -o '" + first + "'").c_str()), 0);
  // One generated frame is copied under the next two numbers, so the three files form one
  // sequence, and the expected count is 1 rather than 3.
  fs::copy_file(first, f / "shot_0002.tif");
  fs::copy_file(first, f / "shot_0003.tif");

  IStructure* open = nullptr;
  ASSERT_EQ(host_.CreateStructure(f.wstring().c_str(), 4, &open), rc::OK);
  EXPECT_EQ(RescanCount(open), 0u);  // TIFF is off by default

  ASSERT_EQ(host_.SetSequenceSupport(7, false), rc::OK);
  EXPECT_EQ(RescanCount(open), 1u);

  IStructure* later = nullptr;
  // The trailing slash makes this a different root, so the same folder can be opened while the
  // first structure still holds it.
  ASSERT_EQ(host_.CreateStructure((f.wstring() + L"/").c_str(), 4, &later), rc::OK);
  EXPECT_EQ(RescanCount(later), 1u);

  // 5 lacks the TIFF bit, so the clip found a moment ago is no longer available after the rescan.
  ASSERT_EQ(host_.SetSequenceSupport(5, false), rc::OK);
  EXPECT_EQ(RescanCount(later), 0u);
}

// Ownership is checked per host: the refusal must leave the structure in the list of the host that
// made it.
TEST_F(LocalHost, StructureNotOfThisHostIsRefused) {
  CLocalHost other(nullptr);
  IStructure* s = nullptr;
  ASSERT_EQ(other.CreateStructure(dir_.path().wstring().c_str(), 4, &s), rc::OK);
  EXPECT_EQ(host_.DeleteStructure(s), rc::INVALID_ARG);
  std::vector<IStructure*> list;
  EXPECT_EQ(other.GetStructureList(&list), rc::OK);
  EXPECT_EQ(list.size(), 1u);
}

TEST_F(LocalHost, EdlRoundTripThroughTheHost) {
  EDL_EVENT e;
  e.eventNumber = L"001";
  e.reel = L"A001C003";
  e.track = L"V";
  e.editType = L"C";
  e.sourceIn = L"01:00:00:00";
  e.sourceOut = L"01:00:01:00";
  e.recordIn = L"00:00:00:00";
  e.recordOut = L"00:00:01:00";
  const std::vector<EDL_EVENT> events = {e};
  const std::wstring path = (dir_ / "cut.edl").wstring();

  EXPECT_EQ(host_.ExportEDL(nullptr, FRAMEMODE_25, &events), rc::NULL_PATH);
  EXPECT_EQ(host_.ExportEDL(path.c_str(), FRAMEMODE_25, nullptr), rc::INVALID_ARG);
  // The extension decides whether a format is supported, and the refusal comes before any file is
  // created, as the next check shows.
  EXPECT_EQ(host_.ExportEDL((dir_ / "cut.txt").wstring().c_str(), FRAMEMODE_25, &events), rc::NOT_SUPPORTED);
  EXPECT_FALSE(fs::exists(dir_ / "cut.txt"));
  ASSERT_EQ(host_.ExportEDL(path.c_str(), FRAMEMODE_25, &events), rc::OK);

  std::vector<EDL_EVENT> read;
  EXPECT_EQ(host_.ImportEDL(nullptr, FRAMEMODE_25, &read), rc::NULL_PATH);
  EXPECT_EQ(host_.ImportEDL(path.c_str(), FRAMEMODE_25, nullptr), rc::INVALID_ARG);
  ASSERT_EQ(host_.ImportEDL(path.c_str(), FRAMEMODE_25, &read), rc::OK);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].reel, e.reel);
  EXPECT_EQ(read[0].sourceIn, e.sourceIn);
  EXPECT_EQ(read[0].sourceOut, e.sourceOut);
  EXPECT_EQ(read[0].recordOut, e.recordOut);

  // The list still holds the event from the successful import, so finding it empty shows that a
  // failed import clears it.
  EXPECT_EQ(host_.ImportEDL((dir_ / "missing.edl").wstring().c_str(), FRAMEMODE_25, &read), rc::FAIL);
  EXPECT_TRUE(read.empty());
}

// Players: HostPlayersTest.cpp.
TEST_F(LocalHost, ImageGeneratorsAreMadeListedAndDeleted) {
  EXPECT_EQ(host_.CreateImageGenerator(nullptr), rc::INVALID_ARG);
  IImageGenerator* first = nullptr;
  IImageGenerator* second = nullptr;
  ASSERT_EQ(host_.CreateImageGenerator(&first), rc::OK);
  ASSERT_EQ(host_.CreateImageGenerator(&second), rc::OK);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first, second);
  void* self = nullptr;
  // Asking an object for its own interface gives back the same pointer.
  EXPECT_EQ(first->QueryInterface(IID_IMAGE_GENERATOR, &self), rc::OK);
  EXPECT_EQ(self, static_cast<void*>(first));
  std::vector<IImageGenerator*> generators = {nullptr};
  EXPECT_EQ(host_.GetImageGeneratorList(&generators), rc::OK);
  EXPECT_EQ(generators, (std::vector<IImageGenerator*>{first, second}));
  EXPECT_EQ(host_.GetImageGeneratorList(nullptr), rc::INVALID_ARG);

  // Objects the host does not own.
  std::vector<std::string> lines;
  // The address of an unrelated object serves as a stranger. The host may compare this pointer
  // with its list but must not use it as a generator.
  EXPECT_EQ(host_.DeleteImageGenerator(reinterpret_cast<IImageGenerator*>(&lines)), rc::INVALID_ARG);
  EXPECT_EQ(host_.DeleteImageGenerator(nullptr), rc::INVALID_ARG);

  // A clip going away cancels its queued requests in every generator.
  testsupport::FakeClip clip;
  // Suspended first, so that the request stays queued. Otherwise it could be worked on before
  // CancelByClip runs, and its state would depend on timing.
  ASSERT_EQ(first->Suspend(), rc::OK);
  ImageRequest request{&clip, 0, 4};
  CImageResult queued;
  ASSERT_EQ(first->CreateImage(&request, nullptr, 1, 0, 1, &queued), rc::OK);
  EXPECT_EQ(queued.GetState(), CResult::RESULT_STATE_QUEUED);
  host_.CancelByClip(&clip);
  EXPECT_EQ(queued.GetState(), CResult::RESULT_STATE_CANCELLED);

  EXPECT_EQ(host_.DeleteImageGenerator(first), rc::OK);
  // The generator has left the list, so the same pointer is now refused.
  EXPECT_EQ(host_.DeleteImageGenerator(first), rc::INVALID_ARG);
  EXPECT_EQ(host_.GetImageGeneratorList(&generators), rc::OK);
  EXPECT_EQ(generators, (std::vector<IImageGenerator*>{second}));
  EXPECT_EQ(host_.DeleteAll(), rc::OK);
  EXPECT_EQ(host_.GetImageGeneratorList(&generators), rc::OK);
  EXPECT_TRUE(generators.empty());
}

// The reserved slots must answer with fixed codes: FAIL for the ones called here, except
// Reserved26, which answers OK.
TEST_F(LocalHost, ReservedSlotsAndTheSecondInterface) {
  ILocalHost& h = host_;
  EXPECT_EQ(h.Reserved2(), rc::FAIL);
  EXPECT_EQ(h.Reserved3(), rc::FAIL);
  EXPECT_EQ(h.Reserved4(), rc::FAIL);
  EXPECT_EQ(h.Reserved8(), rc::FAIL);
  EXPECT_EQ(h.Reserved12(), rc::FAIL);
  EXPECT_EQ(h.Reserved26(), rc::OK);

  IHostOperator& op = host_;
  void* out = nullptr;
  EXPECT_EQ(op.QueryInterface(IID_LOCAL_HOST_2, &out), rc::OK);
  // The host has several interface bases whose addresses can differ, so the result is compared
  // with the ILocalHost part and not with the address of the host itself.
  EXPECT_EQ(out, static_cast<ILocalHost*>(&host_));
  const RESULT slots[] = {op.OperatorReserved2(), op.OperatorReserved3(),  op.OperatorReserved4(),
                          op.OperatorReserved5(), op.OperatorReserved6(),  op.OperatorReserved7(),
                          op.OperatorReserved8(), op.OperatorReserved9(),  op.OperatorReserved10(),
                          op.OperatorReserved11()};
  for (RESULT r : slots) EXPECT_EQ(r, rc::FAIL);
}

// Two hosts get the same pointer, so neither of them owns the object and deleting one host must
// not take it away from the other.
TEST_F(LocalHost, RawDevelopmentIsTheProcessWideObject) {
  IRawDevelopment* a = nullptr;
  IRawDevelopment* b = nullptr;
  EXPECT_EQ(host_.GetRawDevelopment(nullptr), rc::INVALID_ARG);
  ASSERT_EQ(host_.GetRawDevelopment(&a), rc::OK);
  ASSERT_NE(a, nullptr);
  CLocalHost other(nullptr);
  ASSERT_EQ(other.GetRawDevelopment(&b), rc::OK);
  EXPECT_EQ(a, b);
}

// The drive kind is found from the folder to its mount, from the mounted partition to its disk,
// and from there to the disk's names. A fake tree stands in for the system, so no card reader is
// needed.
TEST_F(LocalHost, FolderTypeOfACardReader) {
  testsupport::FakeDriveTree tree(dir_.path());
  // Points the drive lookup at the fake tree while this object lives. It is declared after the
  // tree, so it is gone before the tree is.
  platform::os::ScopedDriveRoots roots(tree.roots());
  tree.AddDisk("sdb", 8, 16, "TAVRIN", "KAR-P6", true);
  const fs::path mount = dir_ / "mnt";
  fs::create_directories(mount / "PRIVATE");
  // The mount belongs to partition 8:17, while the disk was added as 8:16, so the lookup has to
  // get from the partition to its disk.
  tree.AddMount(mount, 8, 17, "exfat", "/dev/sdb1");

  // Preset to a kind that neither lookup should return, so the values checked below must have been
  // written by the call.
  drive::VANTORIX_DRIVE kind = drive::VANTORIX_DRIVE_ZELTO_J2;
  EXPECT_EQ(host_.GetFolderType(nullptr, &kind), rc::NULL_PATH);
  EXPECT_EQ(host_.GetFolderType((mount / "PRIVATE").wstring().c_str(), nullptr), rc::INVALID_ARG);
  EXPECT_EQ(host_.GetFolderType((mount / "PRIVATE").wstring().c_str(), &kind), rc::OK);
  EXPECT_EQ(kind, drive::VANTORIX_DRIVE_KAR_P6);
  kind = drive::VANTORIX_DRIVE_ZELTO_J2;
  // The folder above the mount is on no known drive. That is a valid answer, OK with the kind
  // NONE, and not an error.
  EXPECT_EQ(host_.GetFolderType(dir_.path().wstring().c_str(), &kind), rc::OK);
  EXPECT_EQ(kind, drive::VANTORIX_DRIVE_NONE);
}

}  // namespace

namespace {

namespace {

// The OpenCL platform libraries installed here (the ICD files name them);
// the ICD loader itself is mapped with libavutil, which needs it.
std::vector<std::string> OpenClPlatformLibraries() {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code passed in, a missing vendors folder gives an empty loop instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator("/etc/OpenCL/vendors", ec)) {
    if (entry.path().extension() != ".icd") continue;
    std::ifstream in(entry.path());
    std::string name;
    // Keeps the file name of the first line, since that line may hold a bare name or a full path.
    // "/usr/lib/libX.so.1" becomes "libX.so.1", which can be found in a mapped path wherever the
    // library was loaded from.
    if (std::getline(in, name) && !name.empty()) names.push_back(fs::path(name).filename().string());
  }
  return names;
}

// Whether any OpenCL platform library is mapped into this process, that is,
// whether OpenCL was started (its platforms enumerated).
bool OpenClStarted(const std::vector<std::string>& platforms) {
  // Linux lists the files mapped into the process here, one mapping a line with the path at its
  // end, so a search for the name within the line is enough.
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    for (const std::string& name : platforms) {
      if (line.find(name) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace

// A host that never developed a frame, created and deleted with a structure
// scanned in between, does not start OpenCL; asking for the RAW development
// object does (so the check would see it). A fresh process, so that no
// earlier test has made the object.
TEST(LocalHostDeathTest, DeletingAHostThatNeverDevelopedDoesNotStartOpenCl) {
  // Without an installed platform OpenClStarted could not answer true and the test would prove
  // nothing. That counts as a failure in CI and as a skip elsewhere.
  const std::vector<std::string> platforms = OpenClPlatformLibraries();
  if (platforms.empty()) {
    if (testsupport::InCi()) FAIL() << "no OpenCL platform is installed";
    GTEST_SKIP() << "no OpenCL platform is installed";
  }
  // The exit code tells which step went wrong in the child process. 2 means OpenCL was mapped
  // before the start, 3 to 8 that a call failed, 1 that the host's life started OpenCL, and 9 that
  // the check could not see it even after GetRawDevelopment. Only 0 passes.
  EXPECT_EXIT(
      {
        if (OpenClStarted(platforms)) std::_Exit(2);
        testsupport::TempDir dir;
        clip_tree::WriteMxf(dir / "C0001.MXF", clip_tree::Mxf(clip_tree::Essence::K70, 1));
        IHostManager* manager = nullptr;
        ILocalHost* host = nullptr;
        if (Initialize(nullptr, &manager) < 0 || manager->CreateLocalHost(&host) < 0) std::_Exit(3);
        IStructure* structure = nullptr;
        IStructureOperator* op = nullptr;
        if (host->CreateStructure(dir.path().wstring().c_str(), 4, &structure) != rc::OK ||
            structure->GetOperator(&op) != rc::OK || op->Update(false, nullptr) != rc::OK)
          std::_Exit(4);
        std::vector<IClip*> clips;
        if (structure->GetClipList(&clips) != rc::OK || clips.size() != 1) std::_Exit(5);
        if (manager->DeleteLocalHost() != rc::OK || Finalize() != rc::OK) std::_Exit(6);
        if (OpenClStarted(platforms)) std::_Exit(1);

        if (Initialize(nullptr, &manager) < 0 || manager->CreateLocalHost(&host) < 0) std::_Exit(7);
        IRawDevelopment* development = nullptr;
        if (host->GetRawDevelopment(&development) != rc::OK || development == nullptr) std::_Exit(8);
        std::_Exit(OpenClStarted(platforms) ? 0 : 9);
      },
      ::testing::ExitedWithCode(0), "");
}

// In each round six threads race to open the same root. One must win and the other five must get
// ALREADY_EXISTS, so the check for an open root and the adding of the new structure have to be one
// step under a lock.
TEST(LocalHostThreaded, ConcurrentOpensOfOneRootMakeOneStructure) {
  testsupport::TempDir dir;
  CLocalHost host(nullptr);
  constexpr int kThreads = 6;
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    const std::wstring root = (dir / ("root" + std::to_string(round))).wstring();
    std::atomic<int> opened{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        IStructure* s = nullptr;
        // Even threads ask for kind 4 and odd ones for 64, so the race is also run between
        // different kinds.
        const RESULT r = host.CreateStructure(root.c_str(), t % 2 == 0 ? 4 : 64, &s);
        if (r == rc::OK) ++opened;
        // Any other code is counted nowhere, which makes one of the two sums below come out too
        // small.
        if (r == rc::ALREADY_EXISTS) ++refused;
        // Readers and setters of the other lists meanwhile.
        std::vector<IStructure*> list;
        host.GetStructureList(&list);
        // Changes the support for the structures while other threads are adding to their list, so
        // the two have to be kept apart.
        host.SetSequenceSupport(t % 2 == 0 ? 5 : 7, false);
        bool exists = false;
        host.StructureExists(root.c_str(), 4, &exists, nullptr, nullptr);
      });
    }
    // The counters are read after all threads have ended, so both sums are final.
    for (auto& th : threads) th.join();
    EXPECT_EQ(opened.load(), 1) << round;
    EXPECT_EQ(refused.load(), kThreads - 1) << round;
  }
  std::vector<IStructure*> list;
  ASSERT_EQ(host.GetStructureList(&list), rc::OK);
  EXPECT_EQ(list.size(), static_cast<std::size_t>(kRounds));

  // Closing from several threads: each structure is deleted exactly once.
  std::atomic<int> deleted{0};
  std::vector<std::thread> closers;
  for (int t = 0; t < kThreads; ++t) {
    // The closers share the copied list and only read it; what shrinks is the host's own. Six
    // threads try all 20 structures, which makes 120 calls, of which 20 may answer OK.
    closers.emplace_back([&] {
      for (IStructure* s : list) {
        if (host.DeleteStructure(s) == rc::OK) ++deleted;
      }
    });
  }
  for (auto& th : closers) th.join();
  EXPECT_EQ(deleted.load(), kRounds);
  ASSERT_EQ(host.GetStructureList(&list), rc::OK);
  EXPECT_TRUE(list.empty());
}

}  // namespace
