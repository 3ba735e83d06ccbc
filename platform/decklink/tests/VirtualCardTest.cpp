/*
 * Drives the virtual SDI card through the same interfaces an application uses and checks what it
 * answers and what it writes. Each card test builds a VirtualSdiCard from configuration text
 * first, since the driver loads only when its configuration is there, then creates an iterator,
 * takes a card and queries it for its other interfaces. The output tests enable a mode, fill a
 * frame and display it, then read the card's stream files or their index back and compare them
 * with what was sent. Objects go in reverse order of declaration, so the interface pointers are
 * released before the card set-up they depend on.
 */
#include <decklink/DeckLinkAPI.h>

#include "Tools.h"
#include "VirtualSdiCard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using testsupport::VirtualSdiCard;

// Releases an interface pointer at scope end.
template <class T>
struct Ref {
  // Holds one counted reference or null. Keep a single Ref for each reference: a copy would
  // release it a second time.
  T* p = nullptr;
  ~Ref() {
    // Null is an ordinary state here: a refused query or the end of an iterator leaves the Ref
    // empty.
    if (p != nullptr) p->Release();
  }
  // There is no null check, so the tests assert the call that fills a Ref before they use it.
  T* operator->() const { return p; }
  // Lets a Ref be passed where the interfaces take a T**. The old pointer is overwritten without a
  // release, so hand over an empty Ref.
  T** operator&() { return &p; }
  explicit operator bool() const { return p != nullptr; }
};

// Nothing ties iid to T; the caller must name the id that belongs to the pointer type, since the
// cast hides a mismatch.
template <class T>
HRESULT Query(IUnknown* from, REFIID iid, T** to) {
  return from->QueryInterface(iid, reinterpret_cast<void**>(to));
}

HRESULT MakeIterator(IDeckLinkIterator** it) {
  return CoCreateInstance(CLSID_CDeckLinkIterator, nullptr, CLSCTX_ALL, IID_IDeckLinkIterator,
                          reinterpret_cast<void**>(it));
}

// The n-th card of a fresh iterator.
HRESULT Card(int n, IDeckLink** card) {
  // Released on return, while the card handed out keeps its own reference and stays usable.
  Ref<IDeckLinkIterator> it;
  HRESULT hr = MakeIterator(&it);
  if (FAILED(hr)) return hr;
  // Calls Next n + 1 times and drops the card of the pass before. For n = 1 the first pass fetches
  // card 0, the second releases it and fetches card 1. *card must be null on entry, or the first
  // pass would release whatever it holds.
  for (int i = 0; i <= n; ++i) {
    if (*card != nullptr) {
      (*card)->Release();
      *card = nullptr;
    }
    hr = it->Next(card);
    // The end of the list is S_FALSE, which FAILED does not catch. It becomes E_FAIL here, so an n
    // past the last card fails the caller's assertion.
    if (hr != S_OK) return E_FAIL;
  }
  return S_OK;
}

// An application allocator that records what the card asks for.
class TestAllocator final : public IDeckLinkMemoryAllocator {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The counts are fixed because the object lives on the test's stack. A reference held by the
  // output does not keep it alive, so the tests take the allocator off the output before they end.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT AllocateBuffer(std::uint32_t size, void** buffer) override {
    // Recorded before the failure branch, so refused requests are listed as well.
    asked.push_back(size);
    if (fail) {
      *buffer = nullptr;
      // With failCode left at S_OK this reports success with a null buffer, the empty allocation
      // one test needs.
      return failCode;
    }
    // One block serves all requests, so a new allocation overwrites or moves the last one. A test
    // may have just one allocated frame alive at a time.
    block.assign(size, 0);
    *buffer = block.data();
    return S_OK;
  }
  HRESULT ReleaseBuffer(void* buffer) override {
    // Notes the pointer without freeing anything; the block stays until the next allocation, so
    // its address can still be compared after the release.
    released.push_back(buffer);
    return S_OK;
  }
  HRESULT Commit() override { return S_OK; }
  HRESULT Decommit() override { return S_OK; }

  std::vector<std::uint32_t> asked;
  std::vector<void*> released;
  std::vector<unsigned char> block;
  bool fail = false;
  HRESULT failCode = S_OK;
};

// Two cards. A mode line gives name, four-character code, width, height, frame duration, time
// scale and pixel formats, so "1 25" is 25 frames a second. The first card answers its settings;
// the second has "none" for several, which makes those queries fail, and a link value outside the
// named ones.
constexpr const char* kSmallCard =
    "[card]\n"
    "model = Test Card A\n"
    "connections = 3\n"
    "audio = 8\n"
    "444 = on\n"
    "links = dual\n"
    "mode = small25 sm25 128 4 1 25 v210,r210\n"
    "mode = small50 sm50 128 4 1 50 v210\n"
    "[card]\n"
    "model = none\n"
    "audio = none\n"
    "444 = none\n"
    "links = 0x1234\n"
    "mode = tiny24 ti24 48 2 1001 24000 2vuy\n";

// Builds 4:2:2 test planes: full-size p0, and p1 and p2 at half width, rounded up for an odd w.
// The different step sizes make swapped planes or shifted samples show up in a comparison.
testsupport::Planes10 Ramp422(int w, int h) {
  testsupport::Planes10 p;
  const int cw = (w + 1) / 2;
  // Stays within 64 to 940: the remainder is at most 876. Sample 125 is 64 + 875 = 939, and sample
  // 126 wraps to 64 + 5 = 69.
  for (int i = 0; i < w * h; ++i) p.p0.push_back(static_cast<std::uint16_t>(64 + (i * 7) % 877));
  for (int i = 0; i < cw * h; ++i) {
    p.p1.push_back(static_cast<std::uint16_t>(64 + (i * 13) % 897));
    p.p2.push_back(static_cast<std::uint16_t>(960 - (i * 5) % 897));
  }
  return p;
}

TEST(VirtualCard, NoDriverWithoutItsVariable) {
  const char* old = std::getenv("QUILLMAR_SDI_VIRTUAL_CARD");
  // With the variable set in the environment a driver could load and the expectations below would
  // mean nothing, so the test stops here.
  ASSERT_EQ(old, nullptr) << "the test runs without the card's variable";
  Ref<IDeckLinkIterator> it;
  EXPECT_EQ(MakeIterator(&it), REGDB_E_CLASSNOTREG);
  EXPECT_FALSE(it);
  CoInitialize(nullptr);
  CoUninitialize();
}

TEST(VirtualCard, BadConfigurationLoadsNoDriver) {
  // Each text has one kind of entry the card does not take: a cut-off mode line, an unknown
  // failure name, an unknown key, an unknown pixel format and a bad 444 value. The whole driver
  // must then stay out, not just the bad entry.
  for (const char* body : {"[card]\nmode = m x 10\n", "[card]\nfail = smoke\n", "colour = blue\n",
                           "[card]\nmode = a 23ps 1920 1080 1001 24000 yuv9\n", "[card]\n444 = maybe\n"}) {
    VirtualSdiCard card(body);
    Ref<IDeckLinkIterator> it;
    EXPECT_EQ(MakeIterator(&it), REGDB_E_CLASSNOTREG) << body;
  }
}

TEST(VirtualCard, EnumeratesCardsModesAndSettings) {
  // The api line stands before the first [card] because it belongs to the driver, not to one card.
  VirtualSdiCard card(std::string("api = 11.2.3\n") + kSmallCard);
  Ref<IDeckLinkIterator> it;
  ASSERT_EQ(MakeIterator(&it), S_OK);
  Ref<IDeckLinkAPIInformation> info;
  ASSERT_EQ(Query(it.p, IID_IDeckLinkAPIInformation, &info), S_OK);
  std::int64_t v = 0;
  ASSERT_EQ(info->GetInt(BMDDeckLinkAPIVersion, &v), S_OK);
  // 11, 2 and 3 fill the top three bytes as 0B, 02 and 03; the lowest byte stays 0.
  EXPECT_EQ(v, 0x0B020300);

  Ref<IDeckLink> a, b, none;
  ASSERT_EQ(it->Next(&a), S_OK);
  ASSERT_EQ(it->Next(&b), S_OK);
  EXPECT_EQ(it->Next(&none), S_FALSE);
  EXPECT_FALSE(none);

  BSTR name;
  ASSERT_EQ(a->GetModelName(&name), S_OK);
  EXPECT_EQ(name, "Test Card A");
  EXPECT_TRUE(FAILED(b->GetModelName(&name)));

  Ref<IDeckLinkAttributes> attrA, attrB;
  ASSERT_EQ(Query(a.p, IID_IDeckLinkAttributes, &attrA), S_OK);
  ASSERT_EQ(Query(b.p, IID_IDeckLinkAttributes, &attrB), S_OK);
  ASSERT_EQ(attrA->GetInt(BMDDeckLinkVideoOutputConnections, &v), S_OK);
  // SDI (1) plus HDMI (2).
  EXPECT_EQ(v, 3);
  ASSERT_EQ(attrA->GetInt(BMDDeckLinkMaximumAudioChannels, &v), S_OK);
  EXPECT_EQ(v, 8);
  EXPECT_TRUE(FAILED(attrB->GetInt(BMDDeckLinkMaximumAudioChannels, &v)));

  Ref<IDeckLinkConfiguration> cfgA, cfgB;
  ASSERT_EQ(Query(a.p, IID_IDeckLinkConfiguration, &cfgA), S_OK);
  ASSERT_EQ(Query(b.p, IID_IDeckLinkConfiguration, &cfgB), S_OK);
  bool flag = false;
  ASSERT_EQ(cfgA->GetFlag(bmdDeckLinkConfig444SDIVideoOutput, &flag), S_OK);
  EXPECT_TRUE(flag);
  EXPECT_TRUE(FAILED(cfgB->GetFlag(bmdDeckLinkConfig444SDIVideoOutput, &flag)));
  ASSERT_EQ(cfgA->GetInt(bmdDeckLinkConfigSDIOutputLinkConfiguration, &v), S_OK);
  EXPECT_EQ(v, bmdLinkConfigurationDualLink);
  ASSERT_EQ(cfgB->GetInt(bmdDeckLinkConfigSDIOutputLinkConfiguration, &v), S_OK);
  // A number that is no named link configuration comes through unchanged.
  EXPECT_EQ(v, 0x1234);
  // Written and read back, to show that the card stores the setting.
  ASSERT_EQ(cfgB->SetInt(bmdDeckLinkConfigSDIOutputLinkConfiguration, bmdLinkConfigurationQuadLink), S_OK);
  ASSERT_EQ(cfgB->GetInt(bmdDeckLinkConfigSDIOutputLinkConfiguration, &v), S_OK);
  EXPECT_EQ(v, bmdLinkConfigurationQuadLink);

  Ref<IDeckLinkOutput> out;
  ASSERT_EQ(Query(a.p, IID_IDeckLinkOutput, &out), S_OK);
  Ref<IDeckLinkDisplayModeIterator> modes;
  ASSERT_EQ(out->GetDisplayModeIterator(&modes), S_OK);
  std::vector<std::string> names;
  for (;;) {
    // A new Ref for each pass releases the mode before the next one is fetched and gives Next an
    // empty pointer to fill.
    Ref<IDeckLinkDisplayMode> m;
    if (modes->Next(&m) != S_OK) break;
    BSTR n;
    m->GetName(&n);
    BMDTimeValue d = 0;
    BMDTimeScale s = 0;
    m->GetFrameRate(&d, &s);
    names.push_back(n + " " + std::to_string(m->GetWidth()) + "x" + std::to_string(m->GetHeight()) + " " +
                    std::to_string(s) + "/" + std::to_string(d));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"small25 128x4 25/1", "small50 128x4 50/1"}));
  // Starts as the opposite of the first expected answer, and each later call expects a change from
  // the one before. A call that left the value untouched would fail the check.
  BMDDisplayModeSupport support = bmdDisplayModeSupported;
  // The mode exists but lists only v210, so the format alone causes the refusal.
  ASSERT_EQ(out->DoesSupportVideoMode(FourCC("sm50"), bmdFormat10BitRGB, 0, &support, nullptr), S_OK);
  EXPECT_EQ(support, bmdDisplayModeNotSupported);
  ASSERT_EQ(out->DoesSupportVideoMode(FourCC("sm25"), bmdFormat10BitRGB, 0, &support, nullptr), S_OK);
  EXPECT_EQ(support, bmdDisplayModeSupported);
  ASSERT_EQ(out->DoesSupportVideoMode(FourCC("none"), bmdFormat10BitRGB, 0, &support, nullptr), S_OK);
  EXPECT_EQ(support, bmdDisplayModeNotSupported);
}

TEST(VirtualCard, FramesWrapTheAllocatorsMemoryAndGoOutAsV210ThatFfmpegDecodes) {
  QM_REQUIRE_TOOL("ffmpeg");
  VirtualSdiCard card(kSmallCard);
  Ref<IDeckLink> a;
  ASSERT_EQ(Card(0, &a), S_OK);
  Ref<IDeckLinkOutput> out;
  ASSERT_EQ(Query(a.p, IID_IDeckLinkOutput, &out), S_OK);
  TestAllocator alloc;
  ASSERT_EQ(out->SetVideoOutputFrameMemoryAllocator(&alloc), S_OK);
  ASSERT_EQ(out->EnableVideoOutput(FourCC("sm25"), 0), S_OK);
  // An output that is already on has to be disabled before it can be enabled again.
  EXPECT_EQ(out->EnableVideoOutput(FourCC("sm25"), 0), E_ACCESSDENIED);

  // 128 pixels need three v210 groups of 48, at 128 bytes each: 384 bytes a row.
  const int w = 128, h = 4, row = 384;
  std::vector<testsupport::Planes10> shown;
  for (int f = 0; f < 3; ++f) {
    Ref<IDeckLinkMutableVideoFrame> frame;
    ASSERT_EQ(out->CreateVideoFrame(w, h, row, bmdFormat10BitYUV, 0, &frame), S_OK);
    ASSERT_EQ(alloc.asked.back(), static_cast<std::uint32_t>(row * h));
    void* bytes = nullptr;
    ASSERT_EQ(frame->GetBytes(&bytes), S_OK);
    // The frame must use the application's buffer itself, not a copy of it.
    EXPECT_EQ(bytes, alloc.block.data());
    testsupport::Planes10 p = Ramp422(w, h);
    // Shifts the luma by 20 a frame so that the three frames differ. The highest value is 940 + 40
    // = 980, still within 10 bits.
    for (auto& y : p.p0) y = static_cast<std::uint16_t>(y + f * 20);
    const std::string packed = testsupport::PackV210(w, h, p);
    std::memcpy(bytes, packed.data(), packed.size());
    ASSERT_EQ(out->DisplayVideoFrameSync(frame.p), S_OK);
    shown.push_back(p);
    // Released by hand so that the return of the buffer can be checked inside the loop. The
    // pointer is then cleared, or the Ref would release it again.
    frame.p->Release();
    frame.p = nullptr;
    ASSERT_EQ(alloc.released.size(), static_cast<std::size_t>(f + 1));
    EXPECT_EQ(alloc.released.back(), alloc.block.data());
  }
  ASSERT_EQ(out->DisableVideoOutput(), S_OK);
  // alloc is declared after out and so is destroyed first; the output must let go of it before
  // that.
  ASSERT_EQ(out->SetVideoOutputFrameMemoryAllocator(nullptr), S_OK);

  const auto streams = card.Streams();
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].extension(), ".v210");
  std::string header;
  const auto index = VirtualSdiCard::ReadIndex(streams[0], &header);
  EXPECT_EQ(header, "# v210 128x4 25/1 small25");
  ASSERT_EQ(index.size(), 3u);
  for (std::size_t i = 0; i < index.size(); ++i) {
    EXPECT_EQ(index[i].number, i);
    EXPECT_EQ(index[i].bytes, static_cast<std::uint64_t>(row * h));
    EXPECT_EQ(index[i].fourcc, "v210");
    EXPECT_EQ(index[i].checksum.size(), 16u);
    if (i > 0) {
      // Equal times are allowed, since unpaced frames can fall in the same microsecond.
      EXPECT_GE(index[i].micros, index[i - 1].micros);
    }
  }
  EXPECT_NE(index[0].checksum, index[1].checksum);
  EXPECT_EQ(testsupport::CountStreamFrames(streams[0], w, h), 3);
  for (int f = 0; f < 3; ++f) {
    testsupport::Planes10 got;
    ASSERT_TRUE(testsupport::DecodeStreamFrame(streams[0], w, h, f, &got));
    EXPECT_EQ(got.p0, shown[static_cast<std::size_t>(f)].p0) << f;
    EXPECT_EQ(got.p1, shown[static_cast<std::size_t>(f)].p1) << f;
    EXPECT_EQ(got.p2, shown[static_cast<std::size_t>(f)].p2) << f;
  }
}

TEST(VirtualCard, EachEnabledOutputWritesItsOwnR210StreamThatFfmpegDecodes) {
  QM_REQUIRE_TOOL("ffmpeg");
  VirtualSdiCard card(kSmallCard);
  Ref<IDeckLink> a;
  ASSERT_EQ(Card(0, &a), S_OK);
  Ref<IDeckLinkOutput> out;
  ASSERT_EQ(Query(a.p, IID_IDeckLinkOutput, &out), S_OK);
  const int w = 128, h = 4;
  std::vector<testsupport::Planes10> sent;
  // Each enabling opens a stream of its own, so two runs on one output must leave two files, in
  // the order they were made.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(out->EnableVideoOutput(FourCC("sm25"), 0), S_OK);
    Ref<IDeckLinkMutableVideoFrame> frame;  // the card's own memory
    ASSERT_EQ(out->CreateVideoFrame(w, h, w * 4, bmdFormat10BitRGB, 0, &frame), S_OK);
    testsupport::Planes10 p;
    for (int i = 0; i < w * h; ++i) {
      // The run number shifts this plane by one, so a stream that held the other run's frame would
      // not match.
      p.p0.push_back(static_cast<std::uint16_t>((i * 3 + run) % 1024));
      p.p1.push_back(static_cast<std::uint16_t>(1023 - i % 1024));
      p.p2.push_back(static_cast<std::uint16_t>((i * 11) % 1024));
    }
    const std::string packed = testsupport::PackR210(w, h, p);
    void* bytes = nullptr;
    frame->GetBytes(&bytes);
    std::memcpy(bytes, packed.data(), packed.size());
    ASSERT_EQ(out->DisplayVideoFrameSync(frame.p), S_OK);
    sent.push_back(p);
    ASSERT_EQ(out->DisableVideoOutput(), S_OK);
  }
  const auto streams = card.Streams();
  ASSERT_EQ(streams.size(), 2u);
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(streams[static_cast<std::size_t>(run)].extension(), ".r210");
    testsupport::Planes10 got;
    ASSERT_TRUE(testsupport::DecodeStreamFrame(streams[static_cast<std::size_t>(run)], w, h, 0, &got));
    EXPECT_EQ(got.p0, sent[static_cast<std::size_t>(run)].p0);
    EXPECT_EQ(got.p1, sent[static_cast<std::size_t>(run)].p1);
    EXPECT_EQ(got.p2, sent[static_cast<std::size_t>(run)].p2);
  }
}

TEST(VirtualCard, PacedOutputShowsFramesAtTheModesCadence) {
  VirtualSdiCard card(kSmallCard, /*paced=*/true);
  Ref<IDeckLink> a;
  ASSERT_EQ(Card(0, &a), S_OK);
  Ref<IDeckLinkOutput> out;
  ASSERT_EQ(Query(a.p, IID_IDeckLinkOutput, &out), S_OK);
  ASSERT_EQ(out->EnableVideoOutput(FourCC("sm50"), 0), S_OK);
  Ref<IDeckLinkMutableVideoFrame> frame;
  ASSERT_EQ(out->CreateVideoFrame(128, 4, 384, bmdFormat10BitYUV, 0, &frame), S_OK);
  // The same frame can go out repeatedly, because the call returns only once it has been sent.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(out->DisplayVideoFrameSync(frame.p), S_OK);
  out->DisableVideoOutput();
  const auto index = VirtualSdiCard::ReadIndex(card.Streams().at(0));
  // The check below allows 19900 microseconds against the nominal 20000. It sets no upper bound,
  // so a slow machine does not fail it.
  ASSERT_EQ(index.size(), 4u);
  // 50 frames a second: no frame leaves less than 20 ms after the one before.
  for (std::size_t i = 1; i < index.size(); ++i) EXPECT_GE(index[i].micros - index[i - 1].micros, 19900) << i;
}

TEST(VirtualCard, RefusesFramesThatDoNotFitTheOutput) {
  VirtualSdiCard card(kSmallCard);
  Ref<IDeckLink> a;
  ASSERT_EQ(Card(0, &a), S_OK);
  Ref<IDeckLinkOutput> out;
  ASSERT_EQ(Query(a.p, IID_IDeckLinkOutput, &out), S_OK);
  Ref<IDeckLinkMutableVideoFrame> good, small, argb;
  // Frames can be created before the output is enabled; displaying them is what needs it on.
  ASSERT_EQ(out->CreateVideoFrame(128, 4, 384, bmdFormat10BitYUV, 0, &good), S_OK);
  EXPECT_EQ(out->DisplayVideoFrameSync(good.p), E_ACCESSDENIED);  // not enabled
  EXPECT_EQ(out->EnableVideoOutput(FourCC("xxxx"), 0), E_INVALIDARG);
  ASSERT_EQ(out->EnableVideoOutput(FourCC("sm50"), 0), S_OK);
  // A valid frame in itself, 48 pixels in one 128-byte group. It is refused at display because its
  // size is not that of the mode.
  ASSERT_EQ(out->CreateVideoFrame(48, 4, 128, bmdFormat10BitYUV, 0, &small), S_OK);
  EXPECT_EQ(out->DisplayVideoFrameSync(small.p), E_INVALIDARG);
  ASSERT_EQ(out->CreateVideoFrame(128, 4, 512, bmdFormat8BitBGRA, 0, &argb), S_OK);
  EXPECT_EQ(out->DisplayVideoFrameSync(argb.p), E_INVALIDARG);  // sm50 is v210 only
  Ref<IDeckLinkMutableVideoFrame> bad;
  // One byte short of the 384 a v210 row of 128 pixels needs.
  EXPECT_EQ(out->CreateVideoFrame(128, 4, 383, bmdFormat10BitYUV, 0, &bad), E_INVALIDARG);
  EXPECT_EQ(out->CreateVideoFrame(0, 4, 384, bmdFormat10BitYUV, 0, &bad), E_INVALIDARG);
  // The row is generous, so the unknown format is the one reason left to refuse.
  EXPECT_EQ(out->CreateVideoFrame(128, 4, 1024, 0x12345678, 0, &bad), E_INVALIDARG);
  EXPECT_FALSE(bad);
  ASSERT_EQ(out->DisplayVideoFrameSync(good.p), S_OK);
  out->DisableVideoOutput();
}

TEST(VirtualCard, InjectedFailures) {
  const std::string modes = "mode = small25 sm25 128 4 1 25 v210,r210\n";
  // The results expected from four calls for one injected failure. In each row exactly one differs
  // from S_OK, which shows that a failure does not spill over into the other calls.
  struct Case {
    const char* fail;
    HRESULT query, iterator, enable, frame;
  } cases[] = {
      {"output", E_NOINTERFACE, S_OK, S_OK, S_OK},
      {"modes", S_OK, E_FAIL, S_OK, S_OK},
      {"enable", S_OK, S_OK, E_FAIL, S_OK},
      {"frame", S_OK, S_OK, S_OK, E_FAIL},
      {"allocator", S_OK, S_OK, S_OK, E_OUTOFMEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail);
    VirtualSdiCard card(std::string("[card]\nfail = ") + c.fail + "\n" + modes);
    Ref<IDeckLink> a;
    ASSERT_EQ(Card(0, &a), S_OK);
    Ref<IDeckLinkOutput> out;
    ASSERT_EQ(Query(a.p, IID_IDeckLinkOutput, &out), c.query);
    // The "output" case yields no interface, so there is nothing further to call.
    if (!out) continue;
    Ref<IDeckLinkDisplayModeIterator> it;
    EXPECT_EQ(out->GetDisplayModeIterator(&it), c.iterator);
    EXPECT_EQ(out->EnableVideoOutput(FourCC("sm25"), 0), c.enable);
    Ref<IDeckLinkMutableVideoFrame> frame;
    EXPECT_EQ(out->CreateVideoFrame(128, 4, 384, bmdFormat10BitYUV, 0, &frame), c.frame);
    // The result is not checked, since in the "enable" case the output never came on.
    out->DisableVideoOutput();
  }
}

TEST(VirtualCard, AFailedOrEmptyAllocationFailsTheFrame) {
  VirtualSdiCard card(kSmallCard);
  Ref<IDeckLink> a;
  ASSERT_EQ(Card(0, &a), S_OK);
  Ref<IDeckLinkOutput> out;
  ASSERT_EQ(Query(a.p, IID_IDeckLinkOutput, &out), S_OK);
  TestAllocator alloc;
  alloc.fail = true;
  out->SetVideoOutputFrameMemoryAllocator(&alloc);
  // The second code is success with a null buffer. That too must end as E_OUTOFMEMORY, not as a
  // frame without memory.
  for (HRESULT code : {E_OUTOFMEMORY, S_OK}) {
    alloc.failCode = code;
    Ref<IDeckLinkMutableVideoFrame> frame;
    EXPECT_EQ(out->CreateVideoFrame(128, 4, 384, bmdFormat10BitYUV, 0, &frame), E_OUTOFMEMORY);
    EXPECT_FALSE(frame);
  }
  // A buffer that was never handed out must not be given back.
  EXPECT_TRUE(alloc.released.empty());
  out->SetVideoOutputFrameMemoryAllocator(nullptr);
}

}  // namespace
