/*
 * Checks the reference-counted buffers that carry video or audio samples: lifetime, accessors,
 * margins, copying and use from several threads. A buffer takes over the data block in its
 * description and any metadata record set on it, and frees both when destroyed. New buffers start
 * at count 0, so a holder calls AddRef first and the Release that goes from 1 to 0 destroys the
 * object. Tests that create buffers on the stack leave them uncounted and let the scope destroy
 * them.
 */
#include <fendrel/DeliverBuffer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

using corvel::CAcquisitionMeta;
using corvel::CAudioDeliverBuffer;
using corvel::CDeliverBuffer;
using corvel::CVideoDeliverBuffer;
using Description = CDeliverBuffer::BUFFER_DESCRIPTION;

namespace {

// An invented address that is only stored and compared: 3 becomes 0x3000. It must not be
// dereferenced.
corvel::IClip* FakeClip(std::uintptr_t n) { return reinterpret_cast<corvel::IClip*>(0x1000 * n); }

// A description that hands over a fresh data block holding 0, 1, 2, ...
Description WithData(std::uint32_t size, std::uint32_t flags = 0) {
  Description d;
  d.flags = flags;
  d.samplePos = -48000;
  d.order = 17;
  d.sampleCount = 1000;
  // Whichever buffer receives the description frees this block, so each result may go to one
  // buffer only.
  d.data = new std::uint8_t[size];
  for (std::uint32_t i = 0; i < size; ++i) d.data[i] = static_cast<std::uint8_t>(i);
  d.dataSize = size;
  d.speed = -2.0f;
  return d;
}

CAcquisitionMeta* NewMeta(std::uint8_t gainByte) {
  // Byte 23 stays zero, so the gain is present and reads as gainByte - 128. The caller gives the
  // record to a buffer, which then owns it.
  std::vector<std::uint8_t> bytes(33, 0);
  bytes[24] = gainByte;
  return new CAcquisitionMeta(bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr);
}

// Reports its own destruction.
class TrackedVideo : public CVideoDeliverBuffer {
 public:
  // The flag must outlive the object, since the destructor writes through the pointer.
  TrackedVideo(bool* destroyed, const Description& d)
      : CVideoDeliverBuffer(FakeClip(1), corvel::VIDEO_FORMAT{}, d), m_destroyed(destroyed) {}
  ~TrackedVideo() override { *m_destroyed = true; }

 private:
  bool* m_destroyed;
};

}  // namespace

TEST(DeliverBuffer, ReleaseAtCountZeroDestroysNothing) {
  bool destroyed = false;
  auto* buffer = new TrackedVideo(&destroyed, WithData(16));
  // A return of 0 does not by itself mean the buffer is gone: with no reference held, the count
  // stays at 0 and nothing is freed. Only the later step from 1 to 0 destroys it.
  EXPECT_EQ(buffer->Release(), 0);
  EXPECT_FALSE(destroyed);
  std::uint32_t size = 0;
  ASSERT_NE(buffer->GetBuffer(&size), nullptr);  // still whole
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(buffer->AddRef(), 1);
  EXPECT_EQ(buffer->Release(), 0);
  EXPECT_TRUE(destroyed);
}

// The last Release frees the buffer with its data block and its metadata
// record (LeakSanitizer reports anything left behind).
TEST(DeliverBuffer, LastReleaseDestroysBufferDataAndMeta) {
  bool destroyed = false;
  auto* buffer = new TrackedVideo(&destroyed, WithData(64));
  buffer->SetAcquisitionMeta(NewMeta(0x90));
  EXPECT_EQ(buffer->AddRef(), 1);
  EXPECT_EQ(buffer->AddRef(), 2);
  EXPECT_EQ(buffer->Release(), 1);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(buffer->Release(), 0);
  EXPECT_TRUE(destroyed);
}

TEST(DeliverBuffer, DescriptionAccessors) {
  auto* buffer = new CVideoDeliverBuffer(FakeClip(3), corvel::VIDEO_FORMAT{},
                                         WithData(8, CDeliverBuffer::FLAG_SKIP));
  // Takes the reference that the closing Release gives up; without it that call would leave the
  // buffer allocated.
  buffer->AddRef();
  EXPECT_EQ(buffer->GetClip(), FakeClip(3));
  EXPECT_TRUE(buffer->IsEqualClip(FakeClip(3)));
  EXPECT_FALSE(buffer->IsEqualClip(FakeClip(4)));
  EXPECT_EQ(buffer->GetOrder(), 17u);
  EXPECT_EQ(buffer->GetSamplePos(), -48000);
  EXPECT_EQ(buffer->GetSpeed(), -2.0f);
  EXPECT_TRUE(buffer->IsSkip());
  EXPECT_FALSE(buffer->IsEndOfStream());
  // Changing the end-of-stream flag must leave the others alone, so skip is checked while it is
  // set and the whole flag word after it is cleared.
  buffer->SetEndOfStream(true);
  EXPECT_TRUE(buffer->IsEndOfStream());
  EXPECT_TRUE(buffer->IsSkip());
  buffer->SetEndOfStream(false);
  EXPECT_FALSE(buffer->IsEndOfStream());
  EXPECT_EQ(buffer->GetBufferDescription().flags, CDeliverBuffer::FLAG_SKIP);
  EXPECT_EQ(buffer->GetBuffer(nullptr), buffer->GetBufferDescription().data);

  EXPECT_EQ(buffer->GetAudioChannels(), 0);
  // Starts nonzero to show that asking a video buffer for audio writes a size of 0 as well as
  // returning null.
  std::uint32_t size = 99;
  EXPECT_EQ(buffer->GetAudioBuffer(0, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(buffer->GetAcquisitionMeta(), nullptr);
  buffer->Release();
}

TEST(DeliverBuffer, VideoFormatIsKeptWhole) {
  corvel::VIDEO_FORMAT format;
  format.formatCode = 18;
  format.width = 4096;
  format.height = 2160;
  format.effectiveArea[3] = 4095;
  format.bitDepth = 10;
  format.cameraFamily = 8;
  // An empty description has no data block, so the buffer must report null and size 0 below and
  // still be destroyed normally.
  auto* buffer = new CVideoDeliverBuffer(nullptr, format, Description{});
  buffer->AddRef();
  const corvel::VIDEO_FORMAT& kept = buffer->GetVideoFormat();
  EXPECT_EQ(kept.formatCode, 18u);
  EXPECT_EQ(kept.width, 4096);
  EXPECT_EQ(kept.height, 2160);
  EXPECT_EQ(kept.effectiveArea[3], 4095);
  EXPECT_EQ(kept.bitDepth, 10);
  EXPECT_EQ(kept.cameraFamily, 8u);
  std::uint32_t size = 5;
  EXPECT_EQ(buffer->GetBuffer(&size), nullptr);
  EXPECT_EQ(size, 0u);
  buffer->Release();
}

// A second record replaces the first, which the buffer owned (no leak).
TEST(DeliverBuffer, SettingTheMetaAgainReplacesIt) {
  auto* buffer = new CVideoDeliverBuffer(nullptr, corvel::VIDEO_FORMAT{}, WithData(4));
  buffer->AddRef();
  CAcquisitionMeta* first = NewMeta(0x81);
  buffer->SetAcquisitionMeta(first);
  // Freeing the old record before noticing it is the same one would leave the buffer with a
  // dangling pointer.
  buffer->SetAcquisitionMeta(first);  // the same record again changes nothing
  EXPECT_EQ(buffer->GetAcquisitionMeta(), first);
  buffer->SetAcquisitionMeta(NewMeta(0x82));
  int gain = 0;
  ASSERT_TRUE(buffer->GetAcquisitionMeta()->GetGain(&gain));
  // 0x82 - 0x80 = 2, the second record's gain.
  EXPECT_EQ(gain, 2);
  buffer->Release();
}

TEST(AudioDeliverBuffer, ActualSampleCount) {
  struct Case {
    std::uint32_t flags;
    std::uint32_t samples;
    std::uint32_t margin;
    std::uint32_t actual;
  };
  const std::uint32_t head = CDeliverBuffer::FLAG_HEAD_MARGIN;
  const std::uint32_t tail = CDeliverBuffer::FLAG_TAIL_MARGIN;
  // Each margin flag takes the margin off once: 1000 - 2 * 100 = 800 with both, 900 with one.
  // Margins as large as the samples or larger give 0, as in 100 - 2 * 200, instead of wrapping
  // round in unsigned arithmetic. The last case does the same with the largest possible margin.
  for (const Case c : {Case{head | tail, 1000, 100, 800}, Case{head, 1000, 100, 900},
                       Case{tail, 1000, 100, 900}, Case{0, 1000, 100, 1000},
                       Case{head | tail, 1000, 500, 0}, Case{head | tail, 100, 200, 0},
                       Case{head, 0, 0xFFFFFFFF, 0}}) {
    Description d;
    d.flags = c.flags;
    d.sampleCount = c.samples;
    const CAudioDeliverBuffer buffer(nullptr, corvel::AUDIO_FORMAT{}, d, c.margin);
    EXPECT_EQ(buffer.GetActualSampleCount(), c.actual)
        << c.flags << " " << c.samples << " " << c.margin;
    EXPECT_EQ(buffer.GetSampleCount(), c.samples);
    EXPECT_EQ(buffer.GetMarginSampleCount(), c.margin);
  }
}

TEST(AudioDeliverBuffer, FormatAndFlags) {
  corvel::AUDIO_FORMAT format;
  format.formatTag = 1;
  format.sampleBits = 24;
  format.channelsPerPlane = 1;
  format.channelCount = 8;
  format.samplingRate = 48000;
  format.bytesPerSecond = 48000 * 3 * 8;
  format.bytesPerSample = 3;
  format.bitsPerSample = 24;
  Description d;
  d.flags = CDeliverBuffer::FLAG_REVERSE | CDeliverBuffer::FLAG_TAIL_MARGIN;
  const CAudioDeliverBuffer buffer(nullptr, format, d, 10);
  EXPECT_EQ(buffer.GetChannelCount(), 8);
  EXPECT_EQ(buffer.GetAudioFormat().bitsPerSample, 16);  // forced by the buffer
  EXPECT_EQ(buffer.GetAudioFormat().samplingRate, 48000u);
  // Only the bit depth is overridden; the byte size passed in stays at 3.
  EXPECT_EQ(buffer.GetAudioFormat().bytesPerSample, 3);
  EXPECT_TRUE(buffer.IsReverse());
  EXPECT_FALSE(buffer.IsSilent());
  EXPECT_FALSE(buffer.HasHeadMargin());
  EXPECT_TRUE(buffer.HasTailMargin());
  EXPECT_FALSE(buffer.IsEndOfStream());

  // The same description can serve a second buffer because it carries no data block that both
  // would free.
  d.flags = CDeliverBuffer::FLAG_SILENT | CDeliverBuffer::FLAG_HEAD_MARGIN;
  const CAudioDeliverBuffer silent(nullptr, format, d, 10);
  EXPECT_TRUE(silent.IsSilent());
  EXPECT_TRUE(silent.HasHeadMargin());
  EXPECT_FALSE(silent.IsReverse());
}

// A copy holds its own data block and metadata record and starts with its own
// count: releasing the source to zero leaves the copy whole (no double free).
TEST(DeliverBufferCopy, CopiesOwnTheirDataAndMeta) {
  auto* source = new CVideoDeliverBuffer(FakeClip(2), corvel::VIDEO_FORMAT{}, WithData(32));
  source->SetAcquisitionMeta(NewMeta(0x85));
  source->AddRef();

  auto* copy = new CVideoDeliverBuffer(*source);
  // Starts with a 3-byte block of its own, which the assignment has to free and replace.
  CVideoDeliverBuffer assigned(nullptr, corvel::VIDEO_FORMAT{}, WithData(3));
  assigned = *source;
  ASSERT_NE(copy->GetBuffer(nullptr), source->GetBuffer(nullptr));
  ASSERT_NE(copy->GetAcquisitionMeta(), source->GetAcquisitionMeta());
  ASSERT_NE(assigned.GetBuffer(nullptr), source->GetBuffer(nullptr));
  // From here on the source's memory is gone, so the reads below would fail under a sanitizer if
  // either target still shared it.
  EXPECT_EQ(source->Release(), 0);  // source destroyed with its block and record

  for (CVideoDeliverBuffer* b : {copy, &assigned}) {
    std::uint32_t size = 0;
    const std::uint8_t* data = b->GetBuffer(&size);
    ASSERT_EQ(size, 32u);
    ASSERT_NE(data, nullptr);
    for (std::uint32_t i = 0; i < size; ++i) ASSERT_EQ(data[i], i);
    // The description must point at the new block too, not at the source's.
    EXPECT_EQ(b->GetBufferDescription().data, data);
    EXPECT_EQ(b->GetClip(), FakeClip(2));
    int gain = 0;
    ASSERT_NE(b->GetAcquisitionMeta(), nullptr);
    ASSERT_TRUE(b->GetAcquisitionMeta()->GetGain(&gain));
    // The metadata survives as well: 0x85 - 0x80 = 5.
    EXPECT_EQ(gain, 5);
  }
  EXPECT_EQ(copy->Release(), 0);  // a copy starts at count 0
  EXPECT_EQ(copy->AddRef(), 1);
  EXPECT_EQ(copy->Release(), 0);  // destroyed
}

TEST(DeliverBufferCopy, AssignmentKeepsTheTargetsCount) {
  auto* target = new CAudioDeliverBuffer(nullptr, corvel::AUDIO_FORMAT{}, WithData(8), 0);
  // Two references are taken before the assignment; the closing Releases return 1 and 0, which
  // shows that the source's count of 0 did not overwrite them.
  target->AddRef();
  target->AddRef();
  corvel::AUDIO_FORMAT format;
  format.channelCount = 2;
  const CAudioDeliverBuffer source(FakeClip(9), format, WithData(16, CDeliverBuffer::FLAG_SILENT), 4);
  *target = source;
  EXPECT_EQ(target->GetChannelCount(), 2);
  EXPECT_TRUE(target->IsSilent());
  EXPECT_EQ(target->GetMarginSampleCount(), 4u);
  std::uint32_t size = 0;
  EXPECT_NE(target->GetBuffer(&size), source.GetBuffer(nullptr));
  EXPECT_EQ(size, 16u);
  EXPECT_EQ(target->Release(), 1);
  EXPECT_EQ(target->Release(), 0);
}

// Holders on several threads add and drop references at once; the buffer is
// destroyed exactly once, by the last Release.
TEST(DeliverBufferThreaded, ConcurrentReferencesDestroyOnce) {
  bool destroyed = false;
  auto* buffer = new TrackedVideo(&destroyed, WithData(128));
  // Keeps the count at 1 or more while the threads run. A thread's own AddRef therefore returns at
  // least 2 and its Release at least 1, however the threads interleave, and none of them can
  // destroy the buffer.
  buffer->AddRef();  // the creator's reference
  constexpr int kThreads = 4;
  constexpr int kRounds = 5000;
  std::vector<std::thread> holders;
  for (int t = 0; t < kThreads; ++t) {
    holders.emplace_back([buffer] {
      for (int i = 0; i < kRounds; ++i) {
        EXPECT_GE(buffer->AddRef(), 2);
        EXPECT_GE(buffer->Release(), 1);
      }
    });
  }
  // Joining first makes it sound to read the plain bool, and leaves only the creator's reference
  // for the final Release.
  for (auto& h : holders) h.join();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(buffer->Release(), 0);
  EXPECT_TRUE(destroyed);
}
