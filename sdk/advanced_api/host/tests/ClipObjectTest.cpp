// The clip object: slot order of the exported interfaces, clip states,
// frame timing, timecodes, argument checks, sidecar generation and Flush,
// and the per-frame moire alert reads.
#include "ClipTree.h"
#include "LogCapture.h"

#include "host/ClipObject.h"
#include "nrt/NrtMeta.h"
#include "readers/K70RawNrtMeta.h"
#include "mxf/MxfMeta.h"

#include <fendrel/ColorParam.h>

#include <cstdlib>
#include <cstring>

namespace {

using namespace clip_tree;

// ---- slot order of the exported interfaces ----------------------------------------------------------

// The vtable entry of a virtual member function (Itanium C++ ABI: the
// pointer holds 1 + the entry's byte offset).
template <class F>
std::size_t Entry(F f) {
  // Rep mirrors the two words of a member function pointer. With 8-byte pointers, entry 3 is
  // stored as 3 * 8 + 1 = 25, and (25 - 1) / 8 gives 3 back.
  struct Rep {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  };
  // The copy below is valid only when a member pointer has exactly this size, so an ABI with
  // another layout stops the build here.
  static_assert(sizeof(F) == sizeof(Rep));
  Rep rep;
  std::memcpy(&rep, &f, sizeof rep);
  return (rep.ptr - 1) / sizeof(void*);
}
// Slot n of an interface rooted at IBase: slot 1 (the destructor) takes two
// entries, so slot n >= 2 is entry n + 1.
template <class F>
std::size_t Slot(F f) {
  return Entry(f) - 1;
}

// Callers reach these methods by position in the vtable, so a virtual method added, removed or
// moved shifts every later slot. Not every method is listed, but a change in a gap still shows at
// the next one checked. IsAvailable, for example, sits at entry 3 and so at slot 2.
TEST(ClipInterfaces, SlotOrder) {
  using corvel::IClip;
  using corvel::IClipMeta;
  using corvel::IStructure;
  using corvel::IStructureOperator;
  EXPECT_EQ(Slot(&IClip::IsAvailable), 2u);
  EXPECT_EQ(Slot(&IClip::GetOwner), 5u);
  EXPECT_EQ(Slot(&IClip::GetClipState), 6u);
  EXPECT_EQ(Slot(&IClip::GetClipName), 10u);
  EXPECT_EQ(Slot(&IClip::GetClipPath), 13u);
  EXPECT_EQ(Slot(&IClip::GetNrtXmlPath), 16u);
  EXPECT_EQ(Slot(&IClip::GetClipSize), 20u);
  EXPECT_EQ(Slot(&IClip::GetChunkList), 23u);
  EXPECT_EQ(Slot(&IClip::Release), 26u);
  EXPECT_EQ(Slot(&IClip::SetAvailable), 29u);
  EXPECT_EQ(Slot(&IClipMeta::SetDescription), 9u);
  EXPECT_EQ(Slot(&IClipMeta::SetMarkIn), 11u);
  EXPECT_EQ(Slot(&IClipMeta::SetMarkOut), 15u);
  EXPECT_EQ(Slot(&IClipMeta::GetIndexPicture), 18u);
  EXPECT_EQ(Slot(&IClipMeta::SetIndexPicture), 20u);
  EXPECT_EQ(Slot(&IClipMeta::GetFrameMode), 29u);
  EXPECT_EQ(Slot(&IClipMeta::GetDurationTimecode), 31u);
  EXPECT_EQ(Slot(&IClipMeta::GetAspectRatio), 42u);
  EXPECT_EQ(Slot(&IClipMeta::SetAspectRatio), 43u);
  EXPECT_EQ(Slot(&IClipMeta::GetVideoFormat), 53u);
  EXPECT_EQ(Slot(&IClipMeta::GetAudioTracks), 58u);
  EXPECT_EQ(Slot(&IClipMeta::IsHighFrameRate), 63u);
  EXPECT_EQ(Slot(&IClipMeta::GetClipInfo), 66u);
  EXPECT_EQ(Slot(&IClipMeta::GetDefaultColorParam), 69u);
  EXPECT_EQ(Slot(&IClipMeta::SetCircle), 71u);
  EXPECT_EQ(Slot(&IClipMeta::SetShot), 81u);
  EXPECT_EQ(Slot(&IClipMeta::SetAscCdl), 82u);
  EXPECT_EQ(Slot(&IClipMeta::GenerateNrtXML), 88u);
  EXPECT_EQ(Slot(&IClipMeta::GetMoireAlertList), 91u);
  EXPECT_EQ(Slot(&IClipMeta::DeleteMoireAlertReader), 94u);
  EXPECT_EQ(Slot(&IClipMeta::Flush), 96u);
  EXPECT_EQ(Slot(&IStructure::GetHost), 3u);
  EXPECT_EQ(Slot(&IStructure::GetOperator), 8u);
  EXPECT_EQ(Slot(&IStructure::GetClip), 10u);
  EXPECT_EQ(Slot(&IStructure::GetClipList), 11u);
  EXPECT_EQ(Slot(&IStructure::If_DeleteInvalidClipAll), 13u);
  EXPECT_EQ(Slot(&IStructure::DeleteOperator), 15u);
  EXPECT_EQ(Slot(&IStructureOperator::AddStateListener), 3u);
  EXPECT_EQ(Slot(&IStructureOperator::WaitOperation), 5u);
  EXPECT_EQ(Slot(&IStructureOperator::Update), 7u);
  EXPECT_EQ(Slot(&IStructureOperator::DeleteClips), 11u);
  EXPECT_EQ(Slot(&IStructureOperator::SetSequenceSupport), 17u);
  // The listener is measured in raw entries, not slots: its first method is at entry 0, so no
  // destructor entries come before it.
  EXPECT_EQ(Entry(&corvel::IStateListener::NotifyStateChanged), 0u);
  EXPECT_EQ(Entry(&corvel::IStateListener::NotifyProgress), 2u);
}

// ---- clips without metadata ---------------------------------------------------------------------------

TEST(Clip, StateByKindAndChunks) {
  struct Case {
    std::int32_t kind;
    std::vector<std::wstring> chunkPaths;
    std::int32_t state;
  };
  // An empty chunk path stands for a missing chunk. It turns kind 2 into state 32, but leaves kind
  // 64 at 64. Kind 0 without chunks reports 2, so the state is not simply the kind.
  const Case cases[] = {
      {1, {}, 1},
      {64, {L"/a_000.mxf", L""}, 64},
      {2, {L"/a_000.mxf", L"/a_001.mxf", L"/a_002.mxf"}, 2},
      {2, {L"/a_000.mxf", L"", L"/a_002.mxf"}, 32},
      {0, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CClip clip(L"/media/T0001.smi", L"", c.kind, nullptr);
    ChunkList chunks;
    for (const std::wstring& p : c.chunkPaths) chunks.push_back(ChunkRecord{L"umid", p, {}, {}, 0, 0});
    clip.SetChunkData(&chunks);
    // The start value is none of the expected states, so an output left unwritten would fail the
    // comparison below.
    std::int32_t state = -1;
    EXPECT_EQ(clip.GetClipState(&state), rc::OK);
    EXPECT_EQ(state, c.state);
  }
}

TEST(Clip, FrameTimingOfTheEditRate) {
  struct Case {
    std::int32_t numerator;
    std::int32_t denominator;
    std::int32_t fps;
    std::int32_t period;
  };
  // The period is in microseconds with the fraction cut off: 1001 / 24000 s is 41708.33 and gives
  // 41708, and 1001 / 30000 s gives 33366. The value 41666 is expected for a zero numerator or
  // denominator, and also for 1000/1, where the plain division would give 1000. A zero denominator
  // still yields a frame rate: 25000/0 gives 25.
  const Case cases[] = {
      {24000, 1001, 24, 41708}, {30000, 1001, 30, 33366}, {50, 1, 50, 20000},
      {1000, 1, 1000, 41666},   {0, 0, 0, 41666},         {25000, 0, 25, 41666},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
    CClip clip(L"/media/C0001.MXF", L"", 1, nullptr);
    const MXFRational rate{c.numerator, c.denominator};
    clip.SetParameters(&rate);
    EXPECT_EQ(clip.GetFramesPerSecond(), c.fps);
    EXPECT_EQ(clip.GetFramePeriod(), c.period);
    EXPECT_EQ(clip.GetEditRate().numerator, c.numerator);
  }
  // A clip built without a path starts with the edit rate 24000/1001 but 0 frames per second and
  // the period 41666. The three values therefore do not follow from each other until SetParameters
  // is called.
  CClip player(nullptr);
  EXPECT_EQ(player.GetKind(), 0);
  EXPECT_EQ(player.GetFramesPerSecond(), 0);
  EXPECT_EQ(player.GetFramePeriod(), 41666);
  EXPECT_EQ(player.GetEditRate().numerator, 24000);
  EXPECT_EQ(player.GetEditRate().denominator, 1001);
  EXPECT_EQ(player.GetWhiteBalance(), 5500);
}

TEST(Clip, ArgumentsAndClipsWithoutMetadata) {
  CClip clip(L"C:\\media\\A001C003.MXF", L"", 1, nullptr);
  void* out = nullptr;
  for (std::int32_t id : {6, 10, 15}) {
    EXPECT_EQ(clip.QueryInterface(id, &out), rc::OK);
    // The expected address goes through IClipMeta first, because a base class of an object may lie
    // at another address than the object itself, and a void pointer loses that difference.
    EXPECT_EQ(out, static_cast<void*>(static_cast<corvel::IClipMeta*>(&clip)));
  }
  out = nullptr;
  EXPECT_EQ(clip.QueryInterface(13, &out), rc::NO_INTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(clip.QueryInterface(6, nullptr), rc::INVALID_ARG);

  std::wstring text = L"untouched";
  EXPECT_EQ(clip.GetClipPath(&text), rc::OK);
  // The path was given with backslashes and is reported with forward ones.
  EXPECT_EQ(text, L"C:/media/A001C003.MXF");
  EXPECT_EQ(clip.GetClipName(&text), rc::OK);
  EXPECT_EQ(text, L"A001C003.MXF");
  text = L"untouched";
  // A clip without a sidecar leaves the caller's text as it was. GetClipSize below behaves
  // differently: it fails too, but sets its output to 0.
  EXPECT_EQ(clip.GetNrtXmlPath(&text), rc::NOT_FOUND);
  EXPECT_EQ(text, L"untouched");
  std::uint64_t size = 7;
  EXPECT_EQ(clip.GetClipSize(&size), rc::FAIL);
  EXPECT_EQ(size, 0u);

  corvel::IClip& handle = clip;
  EXPECT_EQ(handle.Reserved25(), rc::OK);
  EXPECT_EQ(handle.Reserved3(), rc::FAIL);
  // Release must not destroy the object: the clip is a local variable and is used again right
  // after this call.
  EXPECT_EQ(handle.Release(), rc::OK);
  EXPECT_EQ(handle.SetUnavailable(), rc::OK);
  // Starts as true so that the false below can only come from the call, after SetUnavailable.
  bool available = true;
  EXPECT_EQ(handle.IsAvailable(&available), rc::OK);
  EXPECT_FALSE(available);

  // Null outputs, then the missing model.
  corvel::CTimecode tc;
  corvel::CLIP_INFO info;
  std::int32_t value = 0;
  // The clip has no metadata model, yet a null argument answers INVALID_ARG and not FAIL, so
  // arguments are checked before the model is looked for.
  EXPECT_EQ(clip.GetStartTimecode(nullptr), rc::INVALID_ARG);
  EXPECT_EQ(clip.GetClipInfo(0, nullptr), rc::INVALID_ARG);
  EXPECT_EQ(clip.SetDescription(nullptr), rc::INVALID_ARG);
  EXPECT_EQ(clip.GetTimecodeAt(0, nullptr), rc::INVALID_ARG);
  EXPECT_EQ(clip.GetDefaultColorParam(0, nullptr), rc::INVALID_ARG);
  EXPECT_EQ(clip.GetStartTimecode(&tc), rc::FAIL);
  EXPECT_EQ(clip.GetClipInfo(0, &info), rc::FAIL);
  EXPECT_EQ(clip.SetDescription(L"x"), rc::FAIL);
  EXPECT_EQ(clip.SetPixelAspect(corvel::PIXEL_ASPECT_1_1), rc::FAIL);
  EXPECT_EQ(clip.GenerateNrtXML(), rc::FAIL);
  EXPECT_EQ(clip.Flush(), rc::FAIL);
  // This getter works without a model, unlike the calls around it.
  EXPECT_EQ(clip.GetFixedValue(&value), rc::OK);
  EXPECT_EQ(value, 1);
  ColorParam colour{};
  EXPECT_EQ(clip.GetDefaultColorParam(0, &colour), rc::FAIL);
  corvel::MOIRE_ALERT_READER* reader = nullptr;
  // The argument is the address of the caller's pointer. Both a null address and an address
  // holding null are refused, so a second delete through the same variable is an error and not a
  // double free.
  EXPECT_EQ(clip.DeleteMoireAlertReader(&reader), rc::INVALID_ARG);
  EXPECT_EQ(clip.DeleteMoireAlertReader(nullptr), rc::INVALID_ARG);
  EXPECT_EQ(clip.ReadNextMoireAlert(nullptr, &text), rc::INVALID_ARG);
  EXPECT_EQ(clip.CreateMoireAlertReader(nullptr, &text), rc::INVALID_ARG);
  EXPECT_EQ(clip.GetMoireAlertList(nullptr), rc::INVALID_ARG);
}

// ---- clips read from MXF files ------------------------------------------------------------------------

class ClipFile : public StructureTest {
 protected:
  // A clip as the MXF adder builds it (kind 1, sidecar when present).
  std::unique_ptr<CClip> Load(const fs::path& mxf, std::int32_t kind = 1, const fs::path& sidecar = {}) {
    // ReadMeta returns 0 on failure. The reader is needed only while the model is filled from
    // frame 0.
    CMxfMeta reader;
    EXPECT_NE(reader.ReadMeta(W(mxf), 0), 0u);
    auto meta = std::make_unique<CK70RawNrtMeta>();
    EXPECT_TRUE(meta->Read(corvel::METADATATYPE_MXF, W(mxf), &reader));
    if (!sidecar.empty()) {
      // The sidecar is read into the same model after the media file, so the order of the two
      // reads matters wherever both carry a value.
      EXPECT_TRUE(meta->Read(corvel::METADATATYPE_NRT_XML, W(sidecar), nullptr));
    }
    MXFRational rate{0, 0};
    meta->GetMXFRational(rate);
    auto clip = std::make_unique<CClip>(W(mxf), sidecar.empty() ? L"" : W(sidecar), kind, nullptr);
    // The clip takes over the model here, so everything needed from it, such as the edit rate, has
    // to be fetched before this line.
    clip->SetNrtMeta(std::move(meta));
    clip->SetParameters(&rate);
    return clip;
  }
  // A failed IsModified call reads as false, since its result code is dropped.
  static bool Modified(CClip& clip) {
    bool modified = false;
    clip.IsModified(&modified);
    return modified;
  }
  // An empty text means that the clip currently has no sidecar path.
  static std::wstring SidecarOf(CClip& clip) {
    std::wstring path;
    return clip.GetNrtXmlPath(&path) == rc::OK ? path : L"";
  }
};

TEST_F(ClipFile, TimecodesAndSize) {
  const fs::path mxf = dir_ / "C0001.MXF";
  WriteMxf(mxf, Mxf(Essence::K70, 1, 1000, 5));
  auto clip = Load(mxf);
  EXPECT_EQ(clip->GetStartFrame(), 1000);
  EXPECT_EQ(clip->GetDurationFrames(), 5);
  // The last frame is inclusive: 1000 + 5 - 1 = 1004.
  EXPECT_EQ(clip->GetLastFrame(), 1004);
  corvel::CTimecode start;
  ASSERT_EQ(clip->GetStartTimecode(&start), rc::OK);
  corvel::CTimecode at;
  ASSERT_EQ(clip->GetTimecodeAt(0, &at), rc::OK);
  EXPECT_EQ(at, start);
  ASSERT_EQ(clip->GetTimecodeAt(4, &at), rc::OK);
  EXPECT_EQ(at.GetFrame(), 1004u);
  EXPECT_EQ(at.GetFrameMode(), start.GetFrameMode());
  // Index 5 is the first one past the five frames. The largest unsigned value is tried as well,
  // because it would pass as -1 in a signed comparison and wrap to 999 if added to the start in 32
  // bits.
  EXPECT_EQ(clip->GetTimecodeAt(5, &at), rc::INVALID_ARG);
  EXPECT_EQ(clip->GetTimecodeAt(0xFFFFFFFFu, &at), rc::INVALID_ARG);
  std::uint64_t size = 0;
  ASSERT_EQ(clip->GetClipSize(&size), rc::OK);
  EXPECT_EQ(size, fs::file_size(mxf));
  // The validator refuses a file that is not a frame-wrapped RAW clip.
  CClip text(W(dir_ / "note.txt"), L"", 1, nullptr);
  // The file is written only after the clip was built, so the constructor does not need it. It is
  // GetPosInf that has to refuse the content.
  Touch(dir_ / "note.txt", "text");
  EXPECT_EQ(text.GetPosInf(), nullptr);
}

TEST_F(ClipFile, GenerateNrtXmlWritesOnlyForSingleFileClips) {
  const fs::path mxf = dir_ / "A001C003.MXF";
  WriteMxf(mxf, Mxf(Essence::K70, 3));
  // The media file is readable and the same as in the passing case below, so the kind alone causes
  // the refusal.
  for (std::int32_t kind : {2, 64}) {
    auto other = Load(mxf, kind);
    EXPECT_EQ(other->GenerateNrtXML(), rc::FAIL);
    EXPECT_FALSE(fs::exists(dir_ / "A001C003M01.xml"));
  }
  auto clip = Load(mxf);
  ASSERT_EQ(clip->GenerateNrtXML(), rc::OK);
  const fs::path sidecar = dir_ / "A001C003M01.xml";
  ASSERT_TRUE(fs::exists(sidecar));
  // The clip was loaded without a sidecar, so it must take on the path of the one it has just
  // generated.
  EXPECT_EQ(SidecarOf(*clip), W(sidecar));
  // The check for well-formed XML runs only where xmllint is installed. Without it the test still
  // passes on the other checks.
  if (testsupport::HaveTool("xmllint")) {
    EXPECT_EQ(std::system(("xmllint --noout '" + sidecar.string() + "' >/dev/null 2>&1").c_str()), 0);
  }
  corvel::CLIP_INFO info;
  EXPECT_EQ(clip->GetClipInfo(1, &info), rc::OK);
}

TEST_F(ClipFile, GenerateNrtXmlReplacesTheSidecarOrKeepsItWhole) {
  const fs::path mxf = dir_ / "A001C004.MXF";
  WriteMxf(mxf, Mxf(Essence::K70, 3));
  const fs::path sidecar = dir_ / "a001c004m01.XML";  // another case on disk
  ASSERT_TRUE(WriteSidecar(mxf, sidecar));
  auto clip = Load(mxf, 1, sidecar);
  ASSERT_EQ(clip->SetDescription(L"edited on set"), rc::OK);
  ASSERT_EQ(clip->Flush(), rc::OK);
  // The edit has to be on disk at this point, otherwise its absence after the regeneration would
  // prove nothing.
  ASSERT_NE(testsupport::ReadFile(sidecar).find("edited on set"), std::string::npos);

  // Regenerated from the media file under its own name: the edit is gone.
  ASSERT_EQ(clip->GenerateNrtXML(), rc::OK);
  EXPECT_EQ(testsupport::ReadFile(sidecar).find("edited on set"), std::string::npos);
  // A second file under the standard spelling would leave two sidecars for one clip on a
  // case-sensitive disk.
  EXPECT_FALSE(fs::exists(dir_ / "A001C004M01.xml"));
  EXPECT_EQ(SidecarOf(*clip), W(sidecar));

  // A media file that no longer reads: the old sidecar stays whole.
  const std::string before = testsupport::ReadFile(sidecar);
  // The damage is done after loading, so the clip still has a model. The failure shows that
  // GenerateNrtXML reads the media file again.
  testsupport::WriteFile(mxf, "damaged");
  EXPECT_EQ(clip->GenerateNrtXML(), rc::FAIL);
  EXPECT_EQ(testsupport::ReadFile(sidecar), before);
  EXPECT_EQ(SidecarOf(*clip), W(sidecar));
}

TEST_F(ClipFile, FlushKeepsEditsWhenTheSidecarCannotBeUsed) {
  const fs::path mxf = dir_ / "A001C005.MXF";
  WriteMxf(mxf, Mxf(Essence::K70, 3));
  const fs::path sidecar = dir_ / "A001C005M01.xml";
  ASSERT_TRUE(WriteSidecar(mxf, sidecar));
  const std::string good = testsupport::ReadFile(sidecar);
  auto clip = Load(mxf, 1, sidecar);

  // Nothing queued: the model's failure, and the sidecar is looked up again
  // by the next Flush.
  EXPECT_EQ(clip->Flush(), rc::FAIL);
  EXPECT_EQ(SidecarOf(*clip), L"");

  // A sidecar that does not read: the edits stay queued.
  ASSERT_EQ(clip->SetScene(L"Scene 12"), rc::OK);
  ASSERT_EQ(clip->SetTake(L"Take 3"), rc::OK);
  testsupport::WriteFile(sidecar, "<NonRealTimeMeta");
  // Only the sign is checked, as the exact failure code is not part of the rule. The unreadable
  // file must also stay as it is and not be replaced by a new sidecar.
  EXPECT_LT(clip->Flush(), 0);
  EXPECT_TRUE(Modified(*clip));
  EXPECT_EQ(testsupport::ReadFile(sidecar), "<NonRealTimeMeta");

  // Once the sidecar is back, the same edits are written.
  testsupport::WriteFile(sidecar, good);
  // No setter is called again before this Flush, so the scene and take it writes can only come
  // from the queue kept by the failed one.
  ASSERT_EQ(clip->Flush(), rc::OK);
  EXPECT_FALSE(Modified(*clip));
  const std::string written = testsupport::ReadFile(sidecar);
  EXPECT_NE(written.find("Scene 12"), std::string::npos);
  EXPECT_NE(written.find("Take 3"), std::string::npos);
  // The path that the first Flush emptied is set again.
  EXPECT_EQ(SidecarOf(*clip), W(sidecar));
}

TEST_F(ClipFile, FlushCreatesAMissingSidecar) {
  const fs::path mxf = dir_ / "A001C006.MXF";
  WriteMxf(mxf, Mxf(Essence::K70, 3));
  auto clip = Load(mxf);
  // The clip has neither a sidecar path nor a file on disk, so Flush has to create the file before
  // it can write the reel into it.
  ASSERT_EQ(clip->SetReel(L"R7"), rc::OK);
  ASSERT_EQ(clip->Flush(), rc::OK);
  const fs::path sidecar = dir_ / "A001C006M01.xml";
  ASSERT_TRUE(fs::exists(sidecar));
  EXPECT_NE(testsupport::ReadFile(sidecar).find("R7"), std::string::npos);
}

TEST_F(ClipFile, MoireAlertLevelsFrameByFrame) {
  const fs::path plain = dir_ / "P0001.MXF";
  WriteMxf(plain, Mxf(Essence::K90, 1, 0, 3));
  corvel::MOIRE_ALERT_LIST none;
  // A clip without alert data answers OK with an empty list, not an error.
  EXPECT_EQ(Load(plain)->GetMoireAlertList(&none), rc::OK);
  EXPECT_TRUE(none.empty());

  const fs::path mxf = dir_ / "M0001.MXF";
  MxfClip withAlerts = Mxf(Essence::K90, 2, 0, 4);
  // One code per frame: 1 reads as Low, 0 writes no set at all, 4 reads as High, and 9 has no name
  // and comes back as its number. The list therefore skips frame 1 but keeps the frame numbers of
  // the others.
  withAlerts.moire = {1, 0, 4, 9};
  WriteMxf(mxf, withAlerts);
  auto clip = Load(mxf);
  corvel::MOIRE_ALERT_LIST alerts;
  ASSERT_EQ(clip->GetMoireAlertList(&alerts), rc::OK);
  EXPECT_EQ(alerts, (corvel::MOIRE_ALERT_LIST{{0, L"Low"}, {2, L"High"}, {3, L"9"}}));

  corvel::MOIRE_ALERT_READER* reader = nullptr;
  std::wstring text;
  // Creating the reader already delivers the text of frame 0, so the first ReadNextMoireAlert
  // returns frame 1.
  ASSERT_EQ(clip->CreateMoireAlertReader(&reader, &text), rc::OK);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(text, L"Low");
  EXPECT_EQ(clip->ReadNextMoireAlert(reader, &text), rc::OK);  // frame 1 has none
  EXPECT_EQ(text, L"");
  EXPECT_EQ(clip->ReadNextMoireAlert(reader, &text), rc::OK);
  EXPECT_EQ(text, L"High");
  EXPECT_EQ(clip->ReadNextMoireAlert(reader, &text), rc::OK);
  EXPECT_EQ(text, L"9");
  {
    testsupport::LogCapture log;
    // This is the fifth read of a four-frame clip. The exception is logged inside the call and
    // turned into a result code, so it does not reach the caller, and the reader can still be
    // deleted afterwards.
    EXPECT_EQ(clip->ReadNextMoireAlert(reader, &text), rc::INVALID_ARG);  // past the end
    EXPECT_TRUE(log.Has("<CClip::ReadNextMoireAlert> <exception")) << log.Text();
  }
  EXPECT_EQ(clip->DeleteMoireAlertReader(&reader), rc::OK);
  // Deleting also clears the caller's pointer.
  EXPECT_EQ(reader, nullptr);
}

// Which sets give a frame its moire alert: only the camera-specific ones, the
// first that carries the item deciding; a frame without such a set answers 0
// and the empty text.
TEST_F(ClipFile, MoireAlertComesFromTheFirstCameraSpecificSet) {
  using Set = MxfClip::UserSet;
  struct Case {
    const char* what;
    std::vector<Set> sets;
    std::wstring text;
  };
  // The index of a case is also its frame number. In the case where a two-byte level comes first,
  // the first set carries the item and ends the search. Its value gives no text, and the valid
  // level 4 in the second set is not consulted.
  const Case cases[] = {
      {"a posture set only", {{PostureSetId(), {4}}}, L""},
      {"a posture set before a camera set", {{PostureSetId(), {4}}, {CameraSetId(0x01), {3}}}, L"Middle"},
      {"two camera sets with different levels", {{CameraSetId(0x00), {1}}, {CameraSetId(0x0C), {4}}}, L"Low"},
      {"a camera set without the item, then one with it", {{CameraSetId(0x02), {}}, {CameraSetId(0x09), {2}}},
       L"Out of Range"},
      {"a set of an unknown camera code", {{CameraSetId(0x05), {4}}}, L""},
      {"no set", {}, L""},
      {"a two-byte level", {{CameraSetId(0x00), {0, 4}}}, L""},
      {"a two-byte level decides before a good one", {{CameraSetId(0x00), {0, 4}}, {CameraSetId(0x01), {4}}}, L""},
      {"a level the table does not name", {{CameraSetId(0x06), {5}}}, L"5"},
  };
  // The clip gets exactly one frame per case, so a new case needs no other change here, only a
  // look at the expected list at the end.
  MxfClip file = Mxf(Essence::K90, 3, 0, static_cast<int>(std::size(cases)));
  for (const Case& c : cases) file.userSets.push_back(c.sets);
  const fs::path mxf = dir_ / "M0002.MXF";
  WriteMxf(mxf, file);
  auto clip = Load(mxf);

  corvel::MOIRE_ALERT_READER* reader = nullptr;
  // The first frame expects an empty text, so this value shows that the text is cleared and not
  // just left alone.
  std::wstring text = L"untouched";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    // Frame 0 comes from creating the reader and each later frame from one further read, which
    // keeps the reader in step with the index.
    const corvel::RESULT result =
        i == 0 ? clip->CreateMoireAlertReader(&reader, &text) : clip->ReadNextMoireAlert(reader, &text);
    EXPECT_EQ(result, rc::OK);
    EXPECT_EQ(text, cases[i].text);
    // The same frame is read directly as well, so the clip's reader and the static function must
    // agree on each case.
    CMxfMeta frame;
    ASSERT_NE(frame.ReadMeta(W(mxf), static_cast<std::int64_t>(i)), 0u);
    std::wstring direct = L"untouched";
    EXPECT_EQ(CNrtMeta::GetMoireAlertFromMXF(frame, &direct), rc::OK);
    EXPECT_EQ(direct, cases[i].text);
    // A null output is accepted here, unlike in the clip's own calls.
    EXPECT_EQ(CNrtMeta::GetMoireAlertFromMXF(frame, nullptr), rc::OK);
  }
  EXPECT_EQ(clip->DeleteMoireAlertReader(&reader), rc::OK);

  corvel::MOIRE_ALERT_LIST alerts;
  ASSERT_EQ(clip->GetMoireAlertList(&alerts), rc::OK);
  // Frames 0 and 4 to 7 have an empty text and are left out, while frame 8 stays in with its bare
  // number.
  EXPECT_EQ(alerts, (corvel::MOIRE_ALERT_LIST{{1, L"Middle"}, {2, L"Low"}, {3, L"Out of Range"}, {8, L"5"}}));
}

}  // namespace
