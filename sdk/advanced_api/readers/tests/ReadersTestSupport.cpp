/*
 * Gives the reader tests real inputs and observable results: it captures the engine log, runs
 * ffmpeg and ffprobe through the shell, and writes MXF and KLV data. For an MXF clip, WriteKitMxf
 * advances a KitSource frame by frame, the kit's driver reads from it, and FixtureFilter sits
 * between driver and writer to change keys and note positions. Source and filter both hold a
 * reference to the caller's KitClip, so the clip must outlive the write. K90 picture and sound
 * bytes come from a seeded generator, so a test can recompute what it expects.
 */
#include "ReadersTestSupport.h"

#include "Log.h"
#include "TestSupport.h"
#include "grvn/AncPackets.h"
#include "grvn/Writer.h"

#include <boost/property_tree/json_parser.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace readers_test {

// --- logs and tools --------------------------------------------------------------------------------------

namespace {
// The process id keeps parallel test processes apart, and the counter keeps captures within one
// process apart.
fs::path NewTempDir() {
  static int counter = 0;
  fs::path dir = fs::temp_directory_path() /
                 ("readers-log-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  fs::create_directories(dir);
  return dir;
}
}  // namespace

// path_ is built from dir_, which works because dir_ is declared first. A failed start is recorded
// with EXPECT, since ASSERT needs a return and cannot be used in a constructor.
LogCapture::LogCapture(int level) : dir_(NewTempDir()), path_(dir_ / "readers.log") {
  EXPECT_EQ(StartLogger(path_.c_str(), level, nullptr, 64 * 1024, 1), 0);
}

LogCapture::~LogCapture() {
  if (!stopped_) StopLogger();
  std::error_code ec;
  // The error_code overload does not throw on a file system error, which in a destructor would end
  // the program.
  fs::remove_all(dir_, ec);
}

// The first call ends the capture, so the file is complete before it is read; later calls answer
// from the cached lines. Has and Count come through here too, so anything logged after the first
// query is not seen.
std::vector<std::string> LogCapture::Lines() {
  if (!stopped_) {
    StopLogger();
    stopped_ = true;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) {
      // Keeps the text from the first "[" after a space and drops lines without one: "12:00:01 [2]
      // open" becomes "[2] open".
      const auto at = line.find(" [");
      if (at == std::string::npos) continue;
      lines_.push_back(line.substr(at + 1));
    }
  }
  return lines_;
}

bool LogCapture::Has(const std::string& text) { return Count(text) > 0; }

// Counts lines, not occurrences: a line holding the text twice adds one.
int LogCapture::Count(const std::string& text) {
  int n = 0;
  for (const std::string& line : Lines())
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

// The number is the wait status from pclose, not the bare exit code, so compare it with 0 only; -1
// also stands for a pipe that could not be opened.
std::pair<int, std::string> Run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {-1, out};
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  return {::pclose(pipe), out};
}

bool Ffmpeg(const std::string& args) {
  return Run("ffmpeg -hide_banner -loglevel error -nostdin -y " + args).first == 0;
}

// The status is not examined, but output that is not valid JSON, empty output included, makes
// read_json throw. The path is wrapped in single quotes, so it must not contain one.
boost::property_tree::ptree Ffprobe(const fs::path& file, const std::string& args) {
  const auto [status, out] = Run("ffprobe -v error -of json " + args + " '" + file.string() + "'");
  boost::property_tree::ptree tree;
  std::istringstream in(out);
  boost::property_tree::read_json(in, tree);
  return tree;
}

// A file that cannot be opened reads as an empty vector.
Bytes ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& p, const Bytes& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The directory iterator has a descriptor of its own open while it counts, so compare two results
// rather than relying on one absolute number.
int CountOpenFds() {
  int n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
}

// --- ANC elements ------------------------------------------------------------------------------------

Bytes EncodeAncElement(const std::vector<std::shared_ptr<MetadataRoot>>& sets) {
  std::vector<std::vector<std::uint8_t>> coded;
  createMXFAcquisitionMetadataModelCoder()->encodeSets(coded, sets);
  grvn::AncPacketList packets;
  grvn::packAcquisitionSets(packets, coded, 9, 1, 4, 1);
  Bytes out;
  grvn::writeAncPacketArray(out, packets, true);
  return out;
}

// The map is walked in ascending tag order, so the order in which a test lists the properties has
// no effect.
std::shared_ptr<UserDefinedAcquisitionMetadata> MakeUserSet(const std::map<std::uint16_t, Bytes>& properties) {
  auto set = UserDefinedAcquisitionMetadata::create();
  set->setUDAMSetIdentifier(grvn::makeKey(0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x4F, 0x00, 0x00,
                                          0xF0, 0xC0, 0x11, 0x81));
  for (const auto& [tag, bytes] : properties) set->setDarkProperty(grvn::darkPropertyKeyForTag(tag), bytes);
  return set;
}

// --- kit files ---------------------------------------------------------------------------------------

namespace {

// Byte 7, the version byte of an SMPTE label, is left out, so keys differing only there still
// match. Byte 12 tells the item type, which writeKLV checks itself.
bool IsEssenceKey(const KLVKey& k) {
  return k[0] == 0x06 && k[1] == 0x0E && k[2] == 0x2B && k[3] == 0x34 && k[4] == 0x01 && k[5] == 0x02 &&
         k[6] == 0x01 && k[8] == 0x0D && k[9] == 0x01 && k[10] == 0x03 && k[11] == 0x01;
}

// Renumbers essence elements as cameras do, adds further data elements and
// notes where each content package starts.
class FixtureFilter : public GRVNDefaultWriterFilter {
 public:
  FixtureFilter(std::shared_ptr<GRVNWriter> next, const KitClip& clip)
      : GRVNDefaultWriterFilter(std::move(next)), clip_(clip) {}

  // Raised by WriteKitMxf before each edit unit and dropped at the first content package key, so a
  // unit adds at most one entry to starts.
  bool newPackage = false;
  std::vector<std::uint64_t> starts;

  void writeKLV(const KLVKey& key, const std::uint8_t* data, std::uint64_t length) override {
    if (newPackage && grvn::isContentPackageKey(key)) {
      // Read before the packet is passed on, so this is where its key will begin.
      starts.push_back(tell());
      newPackage = false;
    }
    KLVKey k = key;
    const bool essence = IsEssenceKey(key);
    if (essence && clip_.cameraElementNumbers) {
      // The picture becomes element 0 and sound moves down by one, so 1 to 4 become 0 to 3. A
      // sound number already at 0 is left alone, as subtracting would wrap to 255.
      if (k[12] == 0x15) k[15] = 0;
      if (k[12] == 0x16 && k[15] > 0) k[15] = static_cast<std::uint8_t>(k[15] - 1);
    }
    next().writeKLV(k, data, length);
    // Extra elements reuse the key of the data element just written and go straight to the next
    // writer, so they are not counted as frames. Without a data element there are no extras.
    if (essence && k[12] == 0x17) {
      if (clip_.extraData)
        for (const Bytes& extra : clip_.extraData(dataFrame_)) next().writeKLV(k, extra.data(), extra.size());
      ++dataFrame_;
    }
  }

 private:
  const KitClip& clip_;
  int dataFrame_ = 0;
};

// Holds one current frame: nextEditUnit loads it and the getters serve it, so it has to be called
// before the first unit is written.
class KitSource : public GRVNSource {
 public:
  explicit KitSource(const KitClip& clip) : clip_(clip) {}

  std::shared_ptr<GRVNDefaultMetadata> getMetadata() override { return clip_.metadata; }
  bool hasSystemItem() override { return clip_.systemItem; }
  bool nextEditUnit() override {
    ++frame_;
    picture_ = std::make_shared<GRVNDefaultBuffer>();
    const Bytes p = clip_.picture ? clip_.picture(frame_) : Bytes(100, static_cast<std::uint8_t>(frame_));
    picture_->assign(p.data(), p.data() + p.size());
    // Cleared first, so a clip without a data function answers a null buffer.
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

}  // namespace

// An xorshift generator: equal seeds give equal bytes, and a shorter result is a prefix of a
// longer one. Multiplying by an odd constant keeps different seeds at different starting states.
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

std::vector<std::uint64_t> WriteKitMxf(const fs::path& path, const KitClip& clip) {
  // The clip is const but the metadata it points to is not, so this changes the caller's object
  // and any clip copy sharing it.
  clip.metadata->setDuration(clip.frames);
  if (clip.data) clip.metadata->setANCData(true);
  auto stream = std::make_shared<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  std::shared_ptr<GRVNWriter> writer = createGRVNWriter(stream);
  auto filter = std::make_shared<FixtureFilter>(writer, clip);
  auto source = std::make_shared<KitSource>(clip);
  auto driver = createGRVNDriver(source, nullptr);
  driver->attachWriter(filter);
  for (int i = 0; i < clip.frames; ++i) {
    source->nextEditUnit();
    // Must be set before writeEditUnit, which is when the filter sees the package key.
    filter->newPackage = true;
    driver->writeEditUnit();
  }
  driver->finishFile();
  stream->close();
  return filter->starts;
}

// Example: 1501 frames are 1 minute, 2 seconds and 13 frames, giving 0x00010213. The hour wraps at
// 24.
std::uint32_t Bcd24(std::uint32_t frames) {
  auto bcd = [](std::uint32_t v) { return (v / 10) << 4 | (v % 10); };
  const std::uint32_t f = frames % 24, s = frames / 24 % 60, m = frames / 1440 % 60, h = frames / 86400 % 24;
  return bcd(f) | bcd(s) << 8 | bcd(m) << 16 | bcd(h) << 24;
}

Bytes K90Picture(int frame, std::uint32_t seed) { return PatternBytes(3000, seed * 100003u + static_cast<std::uint32_t>(frame)); }

// Frames are 31 seeds apart, so up to 31 channels never share a seed with the neighbouring frame:
// seed 1, frame 2, channel 3 gives 7919 + 62 + 4 = 7985.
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
  // The functions capture by value, because the clip outlives this call.
  clip.systemRecord = [startFrame](int n) {
    std::array<std::uint8_t, 17> r{};
    r[0] = 0x81;
    const std::uint32_t word = Bcd24(startFrame + static_cast<std::uint32_t>(n));
    // Low byte first: word 0x00010213 fills bytes 1 to 4 with 13 02 01 00.
    for (int i = 0; i < 4; ++i) r[1 + i] = static_cast<std::uint8_t>(word >> (8 * i));
    return r;
  };
  return clip;
}

// --- hand-built KLV ----------------------------------------------------------------------------------

KlvFile& KlvFile::Packet(const KLVKey& key, const Bytes& value, int berSize) {
  // With berSize 4, a 300-byte value gets the length field 83 00 01 2C. berSize must be 2 to 9 and
  // wide enough for the value's size, since higher bytes are not written.
  Bytes field{static_cast<std::uint8_t>(0x80 | (berSize - 1))};
  for (int i = berSize - 2; i >= 0; --i) field.push_back(static_cast<std::uint8_t>(value.size() >> (8 * i)));
  return RawPacket(key, field, value);
}

// The length field is written as given and not compared with the value, so the two may disagree.
KlvFile& KlvFile::RawPacket(const KLVKey& key, const Bytes& lengthField, const Bytes& value) {
  bytes_.insert(bytes_.end(), key.bytes.begin(), key.bytes.end());
  bytes_.insert(bytes_.end(), lengthField.begin(), lengthField.end());
  bytes_.insert(bytes_.end(), value.begin(), value.end());
  return *this;
}

KlvFile& KlvFile::Raw(const Bytes& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

}  // namespace readers_test
