/*
 * Writes small MXF clips from a KitClip description and builds the byte blocks that go into them.
 * WriteKitMxf steps a KitSource through the frames, the driver takes each frame's buffers from it,
 * and FixtureFilter alters the resulting KLV stream on its way to the real writer. These helpers
 * hold a reference to the KitClip, not a copy, so the clip has to outlive the write.
 * RecordingCodecClip and K90Clip return ready descriptions whose callbacks yield repeatable bytes,
 * and callers may replace fields before writing.
 */
#include "KitClip.h"

#include "grvn/AcquisitionMetadataModel.h"
#include "grvn/AncPackets.h"
#include "grvn/KLVWriter.h"
#include "grvn/Writer.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Matches the fixed part of an MXF essence element key. Byte 7, the registry version, is skipped,
// and bytes 12 to 15 are left to the caller, which reads the item type from byte 12 (0x15 picture,
// 0x16 sound, 0x17 data) and the element number from byte 15.
bool IsEssenceKey(const KLVKey& k) {
  return k[0] == 0x06 && k[1] == 0x0E && k[2] == 0x2B && k[3] == 0x34 && k[4] == 0x01 && k[5] == 0x02 &&
         k[6] == 0x01 && k[8] == 0x0D && k[9] == 0x01 && k[10] == 0x03 && k[11] == 0x01;
}

// The index as the clip asks: none, or entries changed.
class FixtureIndex : public MXFIndexHandler {
 public:
  FixtureIndex(std::shared_ptr<MXFIndexHandler> next, const KitClip& clip) : next_(std::move(next)), clip_(clip) {}
  void startIndexTable() override {
    if (!clip_.noIndex) next_->startIndexTable();
  }
  void endIndexTable() override {
    if (!clip_.noIndex) next_->endIndexTable();
  }
  // The segment arrives const, so the callback edits a copy. It gets the position in the whole
  // clip, not in the segment: entry 2 of a segment starting at 100 is passed as 102.
  void indexSegment(const MXFIndexTableSegment& segment) override {
    if (clip_.noIndex) return;
    MXFIndexTableSegment copy = segment;
    if (clip_.indexEntry)
      for (std::size_t i = 0; i < copy.indexEntries.size(); ++i)
        clip_.indexEntry(copy.indexStartPosition + static_cast<std::int64_t>(i), copy.indexEntries[i]);
    next_->indexSegment(copy);
  }

 private:
  std::shared_ptr<MXFIndexHandler> next_;
  const KitClip& clip_;
};

class FixtureStructure : public MXFStructureHandler {
 public:
  FixtureStructure(std::shared_ptr<MXFStructureHandler> next, const KitClip& clip)
      : next_(std::move(next)), clip_(clip) {}
  void startStream() override { next_->startStream(); }
  void endStream(bool complete) override { next_->endStream(complete); }
  void partition(const KLVKey& key, const MXFPartitionPack& pack, std::uint64_t packEnd) override {
    MXFPartitionPack copy = pack;
    // Without this the partition pack would still announce the index that FixtureIndex drops.
    if (clip_.noIndex) {
      copy.indexByteCount = 0;
      copy.indexSID = 0;
    }
    next_->partition(key, copy, packEnd);
  }
  void randomIndexPack(const std::vector<MXFRIPEntry>& entries) override { next_->randomIndexPack(entries); }

 private:
  std::shared_ptr<MXFStructureHandler> next_;
  const KitClip& clip_;
};

// Renumbers essence elements as cameras do, adds further data elements,
// changes or drops the index and notes where each content package starts.
class FixtureFilter : public GRVNDefaultWriterFilter {
 public:
  FixtureFilter(std::shared_ptr<GRVNWriter> next, const KitClip& clip)
      : GRVNDefaultWriterFilter(std::move(next)), clip_(clip) {}

  std::shared_ptr<MXFIndexHandler> getIndexHandler() override {
    return std::make_shared<FixtureIndex>(next().getIndexHandler(), clip_);
  }
  std::shared_ptr<MXFStructureHandler> getStructureHandler() override {
    return std::make_shared<FixtureStructure>(next().getStructureHandler(), clip_);
  }

  // WriteKitMxf sets this before each frame and the first content package key clears it, so later
  // elements of the same frame add no further start.
  bool newPackage = false;
  std::vector<std::uint64_t> starts;

  // Order matters here: the start is noted before the element is written, so it is the offset of
  // the element's key, and extras follow the clip's own data element. Extras go straight to
  // next(), because sending them through this method would count them as data elements and trigger
  // more extras.
  void writeKLV(const KLVKey& key, const std::uint8_t* data, std::uint64_t length) override {
    if (newPackage && grvn::isContentPackageKey(key)) {
      starts.push_back(tell());
      newPackage = false;
    }
    KLVKey k = key;
    const bool essence = IsEssenceKey(key);
    if (essence && clip_.cameraElementNumbers) {
      if (k[12] == 0x15) k[15] = 0;
      // Sound elements 1, 2, 3 become 0, 1, 2; the test for zero keeps the byte from wrapping to
      // 255.
      if (k[12] == 0x16 && k[15] > 0) k[15] = static_cast<std::uint8_t>(k[15] - 1);
    }
    next().writeKLV(k, data, length);
    if (essence && k[12] == 0x17) {
      if (clip_.extraData)
        for (const Bytes& extra : clip_.extraData(dataFrame_)) next().writeKLV(k, extra.data(), extra.size());
      if (clip_.extraElements)
        for (const auto& [extraKey, extra] : clip_.extraElements(dataFrame_))
          next().writeKLV(extraKey, extra.data(), extra.size());
      ++dataFrame_;
    }
  }

 private:
  const KitClip& clip_;
  // Counts data elements passed through, which equals the frame number only while each frame
  // carries exactly one.
  int dataFrame_ = 0;
};

class KitSource : public GRVNSource {
 public:
  explicit KitSource(const KitClip& clip) : clip_(clip) {}

  std::shared_ptr<GRVNDefaultMetadata> getMetadata() override { return clip_.metadata; }
  bool hasSystemItem() override { return clip_.systemItem; }
  bool pokeXml() override { return clip_.poke; }
  GRVNElementKeys getElementKeys() override {
    GRVNElementKeys keys;
    keys.picture = clip_.pictureKey;
    return keys;
  }
  GRVNPackageMetadata getPackageMetadata() override {
    return clip_.packageMetadata ? clip_.packageMetadata(frame_) : GRVNPackageMetadata{};
  }
  // Has to run before the frame's getters, which all read frame_; starting at -1 makes the first
  // frame 0. Fresh buffers are made each time, so one handed out earlier keeps its bytes. It does
  // not end by itself: the loop in WriteKitMxf sets the length.
  bool nextEditUnit() override {
    ++frame_;
    picture_ = std::make_shared<GRVNDefaultBuffer>();
    const Bytes p = clip_.picture ? clip_.picture(frame_) : Bytes(100, static_cast<std::uint8_t>(frame_));
    picture_->assign(p.data(), p.data() + p.size());
    // A clip without a data callback leaves this null, and getDataBuffer returns it so.
    data_.reset();
    if (clip_.data) {
      data_ = std::make_shared<GRVNDefaultBuffer>();
      const Bytes d = clip_.data(frame_);
      data_->assign(d.data(), d.data() + d.size());
    }
    return true;
  }
  std::array<std::uint8_t, 17> getSystemRecord() override {
    return clip_.systemRecord ? clip_.systemRecord(frame_) : std::array<std::uint8_t, 17>{};
  }
  std::shared_ptr<GRVNSourceBuffer> getPictureBuffer() override { return picture_; }
  // Made on request for the current frame. Without a sound callback it is 48 bytes that each hold
  // the channel number.
  std::shared_ptr<GRVNSourceBuffer> getSoundBuffer(std::uint32_t channel) override {
    auto b = std::make_shared<GRVNDefaultBuffer>();
    const Bytes s = clip_.sound ? clip_.sound(frame_, channel) : Bytes(48, static_cast<std::uint8_t>(channel));
    b->assign(s.data(), s.data() + s.size());
    return b;
  }
  std::shared_ptr<GRVNSourceBuffer> getDataBuffer() override { return data_; }

 private:
  const KitClip& clip_;
  int frame_ = -1;
  std::shared_ptr<GRVNDefaultBuffer> picture_;
  std::shared_ptr<GRVNDefaultBuffer> data_;
};

// Most significant byte first; the block must already reach at + 4.
void PutBE32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Lays out header, name padded to a multiple of 16, then n x n x n entries of 12 bytes. A 5-letter
// name with n = 2 puts the table at 160 and its 96 bytes end the block at 256. The offset and
// length are stored as given, unchecked against where the name really lies.
Bytes LutBlockWith(const std::string& name, std::uint32_t n, std::uint32_t offset, std::uint32_t length) {
  const std::size_t nameAt = 144;
  const std::size_t table = nameAt + ((name.size() + 15) / 16) * 16;
  const std::size_t bytes = static_cast<std::size_t>(n) * n * n * 12;
  Bytes b(table + bytes, 0);
  std::memcpy(b.data(), "TAVRBCUB", 8);
  PutBE32(b, 12, static_cast<std::uint32_t>(b.size()));
  PutBE32(b, 16, offset);
  PutBE32(b, 20, length);
  PutBE32(b, 36, 0x10);
  PutBE32(b, 128, n);
  PutBE32(b, 136, static_cast<std::uint32_t>(table));
  PutBE32(b, 140, static_cast<std::uint32_t>(bytes));
  std::memcpy(b.data() + nameAt, name.data(), name.size());
  // Fills the table with one repeated word, 24 times for n = 2.
  for (std::size_t i = 0; i < static_cast<std::size_t>(n) * n * n * 3; ++i) PutBE32(b, table + 4 * i, 0x3F000000u);
  return b;
}

}  // namespace

// Returns the file offset of each content package the filter saw. The const clip still has its
// metadata changed through the pointer, and this happens before the driver is created.
std::vector<std::uint64_t> WriteKitMxf(const fs::path& path, const KitClip& clip) {
  // headerDuration lets the header state a length other than the number of frames written.
  clip.metadata->setDuration(clip.headerDuration.value_or(clip.frames));
  clip.metadata->setANCData(static_cast<bool>(clip.data));
  auto stream = std::make_shared<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (!*stream) throw std::runtime_error("cannot create " + path.string());
  std::shared_ptr<GRVNWriter> writer = createGRVNWriter(stream);
  auto filter = std::make_shared<FixtureFilter>(writer, clip);
  auto source = std::make_shared<KitSource>(clip);
  auto driver = createGRVNDriver(source, clip.configuration);
  // The writer returned by chain takes the filter's place in front of the driver; starts are noted
  // only for what it passes on to the filter.
  driver->attachWriter(clip.chain ? clip.chain(filter, stream) : filter);
  for (int i = 0; i < clip.frames; ++i) {
    source->nextEditUnit();
    filter->newPackage = true;
    driver->writeEditUnit();
  }
  // Comes after the last frame and before the close, since the driver still writes to the stream.
  driver->finishFile();
  stream->close();
  return filter->starts;
}

// Given pictures repeat in a cycle, so with three of them frame 4 shows picture 1; the list must
// not be empty. A null pointer selects pattern pictures of 2000 to 2222 bytes, whose size changes
// from frame to frame.
KitClip RecordingCodecClip(int frames, std::uint32_t channels, const std::vector<Bytes>* pictures) {
  KitClip clip;
  clip.frames = frames;
  GRVNDefaultMetadata& m = *clip.metadata;
  m.setEssenceFormat(518);
  m.setEditRate({24000, 1001});
  m.setDisplaySize({3840, 2160});
  m.setComponentDepth(10);
  m.setSubsampling({2, 1});
  m.setProfileAndLevel(0x7A33);
  m.setProfileConstraint(0x10);
  m.setChannelCount(channels);
  clip.systemItem = true;
  if (pictures != nullptr) {
    // Copied so that the callback does not depend on the caller's vector.
    const std::vector<Bytes> copy = *pictures;
    clip.picture = [copy](int n) { return copy[static_cast<std::size_t>(n) % copy.size()]; };
  } else {
    clip.picture = [](int n) { return PatternBytes(2000 + 37 * static_cast<std::size_t>(n % 7), 900u + static_cast<std::uint32_t>(n)); };
  }
  return clip;
}

// Runs a xorshift generator from the seed and keeps the low byte of each step. The same seed gives
// the same bytes, so a reader can recompute what a clip should contain.
Bytes PatternBytes(std::size_t size, std::uint32_t seed) {
  Bytes out(size);
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return out;
}

// Packs a frame count as BCD time code at 24 frames a second, hours in the top byte and frames in
// the lowest, wrapping after 24 hours. 86435 is 01:00:01:11 and gives 0x01000111.
std::uint32_t Bcd24(std::uint32_t frames) {
  auto bcd = [](std::uint32_t v) { return (v / 10) << 4 | (v % 10); };
  const std::uint32_t f = frames % 24, s = frames / 24 % 60, m = frames / 1440 % 60, h = frames / 86400 % 24;
  return bcd(f) | bcd(s) << 8 | bcd(m) << 16 | bcd(h) << 24;
}

Bytes K90Picture(int frame, std::uint32_t seed) {
  return PatternBytes(3000, seed * 100003u + static_cast<std::uint32_t>(frame));
}

// Frames step the seed by 31, so channels 0 to 30 of neighbouring frames never share one.
Bytes K90Sound(int frame, std::uint32_t channel, std::uint32_t seed) {
  return PatternBytes(600, seed * 7919u + static_cast<std::uint32_t>(frame) * 31u + channel + 1u);
}

KitClip K90Clip(int frames, std::uint32_t channels, std::uint32_t startFrame, std::uint32_t seed) {
  KitClip clip;
  clip.frames = frames;
  clip.metadata->setEssenceFormat(5);
  clip.metadata->setProfileAndLevel(0x310);
  clip.metadata->setDisplaySize({4096, 2160});
  clip.metadata->setEditRate({24, 1});
  clip.metadata->setChannelCount(channels);
  clip.metadata->setStartTimecode(startFrame);
  clip.systemItem = true;
  clip.cameraElementNumbers = true;
  clip.picture = [seed](int n) { return K90Picture(n, seed); };
  clip.sound = [seed](int n, std::uint32_t c) { return K90Sound(n, c, seed); };
  clip.systemRecord = [startFrame](int n) {
    std::array<std::uint8_t, 17> r{};
    r[0] = 0x81;
    const std::uint32_t word = Bcd24(startFrame + static_cast<std::uint32_t>(n));
    // Stores the word lowest byte first, so frames come before seconds, minutes and hours. It
    // starts from the same startFrame as the metadata, which keeps both time codes in step.
    for (int i = 0; i < 4; ++i) r[1 + i] = static_cast<std::uint8_t>(word >> (8 * i));
    return r;
  };
  return clip;
}

// With no sets the coder is skipped, but an array of zero packets is still written.
Bytes EncodeAncElement(const std::vector<std::shared_ptr<MetadataRoot>>& sets) {
  grvn::AncPacketList packets;
  if (!sets.empty()) {
    std::vector<std::vector<std::uint8_t>> coded;
    createMXFAcquisitionMetadataModelCoder()->encodeSets(coded, sets);
    grvn::packAcquisitionSets(packets, coded, 9, 1, 4, 1);
  }
  Bytes out;
  grvn::writeAncPacketArray(out, packets, true);
  return out;
}

// An empty map gives a set that carries only its identifier.
std::shared_ptr<UserDefinedAcquisitionMetadata> UserSet(const KLVKey& identifier,
                                                        const std::map<std::uint16_t, Bytes>& items) {
  auto set = UserDefinedAcquisitionMetadata::create();
  set->setUDAMSetIdentifier(identifier);
  for (const auto& [tag, bytes] : items) set->setDarkProperty(grvn::darkPropertyKeyForTag(tag), bytes);
  return set;
}

KLVKey CameraSpecificId(std::uint8_t code) {
  return KLVKey({0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x50, 0x00, code, 0xF0, 0xC0, 0x11, 0x81});
}

KLVKey PostureId() {
  return KLVKey({0x85, 0x10, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x51, 0x5E, 0x1A, 0x19, 0x33, 0xF9, 0x11, 0xE0});
}

KLVKey LensAttributeId() {
  return KLVKey({0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x4F, 0x00, 0x00, 0xF0, 0xC0, 0x11, 0x81});
}

// The 144 has to equal nameAt in LutBlockWith for the field to point at the name.
Bytes LutBlock(const std::string& name, std::uint32_t n) {
  return LutBlockWith(name, n, 144, static_cast<std::uint32_t>(name.size()));
}

// Lets the name field disagree with the block, for instance with an offset past its end; the name
// itself stays at 144.
Bytes LutBlockWithNameField(const std::string& name, std::uint32_t offset, std::uint32_t length) {
  return LutBlockWith(name, 2, offset, length);
}

}  // namespace testsupport
