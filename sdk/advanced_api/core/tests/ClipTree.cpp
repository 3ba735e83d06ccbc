/*
 * Builds the clips and folder contents that tests read back: MXF files, their sidecars, edit
 * lists, card indexes, LUT blocks and short image or movie files. WriteMxf fills in the metadata,
 * wraps it in a Source and lets the driver take one frame at a time from it, with the ancillary
 * data coded per frame. WriteSidecar reads an MXF file that must already have been written.
 * UmidText and WriteMxf derive the UMID from a seed in the same way, so a test can name a clip in
 * an edit list without opening it. A listener that records notifications and a clip path reader
 * serve the checking side.
 */
#include "ClipTree.h"

#include "TestSupport.h"

#include "grvn/AcquisitionMetadataModel.h"
#include "grvn/AncPackets.h"
#include "grvn/Driver.h"
#include "grvn/MetadataRoot.h"
#include "grvn/UserDefinedAcquisitionMetadata.h"
#include "grvn/DriverMetadata.h"
#include "grvn/Writer.h"
#include "nrt/NrtMeta.h"
#include "readers/MxfMeta.h"

#include <platform/os/Text.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace clip_tree {

std::wstring W(const fs::path& p) { return platform::os::Utf8ToWide(p.string()); }

namespace {

// Byte i is seed * 16 + i, cut to 8 bits: seed 2 gives 0x20, 0x21 and so on. Seeds that differ by
// 16 give the same number, so distinct clips need seeds that differ within 0 to 15.
InstanceUID UmidNumber(std::uint8_t seed) {
  InstanceUID number{};
  for (std::size_t i = 0; i < number.size(); ++i) number[i] = static_cast<std::uint8_t>(seed * 16 + i);
  return number;
}

// ANC data element of one frame with the given user-defined sets.
Bytes UserSetsAnc(const std::vector<MxfClip::UserSet>& sets) {
  Bytes out;
  // No sets still means an array, just one with no packets, so the frame keeps its data element.
  if (sets.empty()) {
    grvn::writeAncPacketArray(out, grvn::AncPacketList{}, true);
    return out;
  }
  std::vector<std::shared_ptr<MetadataRoot>> objects;
  for (const MxfClip::UserSet& s : sets) {
    auto set = UserDefinedAcquisitionMetadata::create();
    set->setUDAMSetIdentifier(KLVKey(s.identifier));
    // An empty value leaves the item out, which gives a set that has an identifier only.
    if (!s.moire.empty()) set->setDarkProperty(grvn::darkPropertyKeyForTag(0xE11D), s.moire);
    objects.push_back(set);
  }
  std::vector<std::vector<std::uint8_t>> coded;
  // The objects are first coded into byte blocks, the blocks are packed into packets, and the
  // packets are written as one array; each stage feeds the next.
  createMXFAcquisitionMetadataModelCoder()->encodeSets(coded, objects);
  grvn::AncPacketList packets;
  grvn::packAcquisitionSets(packets, coded, 9, 1, 4, 1);
  grvn::writeAncPacketArray(out, packets, true);
  return out;
}

// ANC data element of one frame: a camera-specific set with the LED-wall
// moire alert item (none for code 0).
Bytes MoireAnc(std::uint8_t code) {
  // Code 0 stands for a frame without the item and yields the empty array, not a set holding a
  // zero.
  if (code == 0) return UserSetsAnc({});
  return UserSetsAnc({{CameraSetId(0x00), {code}}});
}

// Frame supplier for the driver. The getters return the current frame's buffers, so nextEditUnit
// has to run before they are used. User sets take precedence: if both lists are given, the moire
// codes are ignored. It never reports an end, so the caller decides how many frames there are.
class Source : public GRVNSource {
 public:
  Source(std::shared_ptr<GRVNDefaultMetadata> metadata, std::vector<std::uint8_t> moire,
         std::vector<std::vector<MxfClip::UserSet>> userSets)
      : metadata_(std::move(metadata)), moire_(std::move(moire)), userSets_(std::move(userSets)) {}
  std::shared_ptr<GRVNDefaultMetadata> getMetadata() override { return metadata_; }
  bool nextEditUnit() override {
    ++frame_;
    // A new buffer is made for each frame, so one handed out earlier keeps its bytes if it is
    // still held.
    picture_ = std::make_shared<GRVNDefaultBuffer>();
    // The 64 bytes all carry the frame number, so frame 3 is filled with 3 and frames can be told
    // apart until the value wraps at 256.
    const Bytes p(64, static_cast<std::uint8_t>(frame_));
    picture_->assign(p.data(), p.data() + p.size());
    // With neither list given the data buffer stays null, which matches the flag WriteMxf puts in
    // the metadata.
    data_.reset();
    if (!userSets_.empty()) {
      const std::size_t f = static_cast<std::size_t>(frame_);
      // Frames past the end of the list get no sets. With two entries, frame 2 and later carry the
      // empty array.
      const Bytes anc = UserSetsAnc(f < userSets_.size() ? userSets_[f] : std::vector<MxfClip::UserSet>{});
      data_ = std::make_shared<GRVNDefaultBuffer>();
      data_->assign(anc.data(), anc.data() + anc.size());
    } else if (!moire_.empty()) {
      const std::uint8_t code = static_cast<std::size_t>(frame_) < moire_.size() ? moire_[static_cast<std::size_t>(frame_)] : 0;
      // A frame without metadata still carries an (empty) data element.
      const Bytes anc = MoireAnc(code);
      data_ = std::make_shared<GRVNDefaultBuffer>();
      data_->assign(anc.data(), anc.data() + anc.size());
    }
    return true;
  }
  std::shared_ptr<GRVNSourceBuffer> getPictureBuffer() override { return picture_; }
  std::shared_ptr<GRVNSourceBuffer> getDataBuffer() override { return data_; }

 private:
  std::shared_ptr<GRVNDefaultMetadata> metadata_;
  std::vector<std::uint8_t> moire_;
  std::vector<std::vector<MxfClip::UserSet>> userSets_;
  // Starts before the first frame, so the first nextEditUnit makes frame 0 current.
  int frame_ = -1;
  std::shared_ptr<GRVNDefaultBuffer> picture_;
  std::shared_ptr<GRVNDefaultBuffer> data_;
};

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Succeeds only if the command exits with status 0. Its output is discarded to keep the test log
// readable.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

// The code goes into byte 11, so identifiers for different codes differ in that byte alone.
std::array<std::uint8_t, 16> CameraSetId(std::uint8_t code) {
  return {0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x50, 0x00, code, 0xF0, 0xC0, 0x11, 0x81};
}

std::array<std::uint8_t, 16> PostureSetId() {
  return {0x85, 0x10, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x51, 0x5E, 0x1A, 0x19, 0x33, 0xF9, 0x11, 0xE0};
}

// Sets the four common fields; the others keep their defaults and can be changed by the caller
// before WriteMxf.
MxfClip Mxf(Essence essence, std::uint8_t umidSeed, std::uint32_t startFrame, int frames) {
  MxfClip clip;
  clip.essence = essence;
  clip.umidSeed = umidSeed;
  clip.startFrame = startFrame;
  clip.frames = frames;
  return clip;
}

void WriteMxf(const fs::path& path, const MxfClip& clip) {
  auto m = std::make_shared<GRVNDefaultMetadata>();
  // K90 and K70 share essence format 5 and are told apart by display size and profile.
  switch (clip.essence) {
    case Essence::K90:
      m->setEssenceFormat(5);
      m->setDisplaySize({4096, 2160});
      m->setProfileAndLevel(0x310);
      break;
    case Essence::K70:
      m->setEssenceFormat(5);
      m->setDisplaySize({6048, 4032});
      m->setProfileAndLevel(0x410);
      break;
    case Essence::VQRL:
      m->setEssenceFormat(10);
      m->setDisplaySize({4096, 3024});
      m->setProfileAndLevel(0x501);
      break;
    case Essence::ProRes:
      m->setEssenceFormat(8);
      m->setDisplaySize({3840, 2160});
      m->setProfileAndLevel(4);
      break;
  }
  m->setProgressive(true);
  m->setEditRate({24000, 1001});
  m->setCreationDate({2024, 5, 1, 10, 20, 30, 0});
  m->setLastModifiedDate({2024, 5, 1, 10, 20, 30, 0});
  m->setMaterialPackageUID(grvn::makeBasicUMID(0x0F, UmidNumber(clip.umidSeed)));
  // The package name is the file name without its extension, so the name on disk and the one in
  // the metadata agree.
  m->setSourcePackageName(platform::os::Utf8ToWide(path.stem().string()));
  m->setStartTimecode(clip.startFrame);
  if (!clip.luts.empty()) m->setTavrinBNRTLutData(clip.luts);
  // A header duration below -1 means the real frame count is used. From -1 upwards the value is
  // stored as given, which lets a test write a header that disagrees with the frames.
  m->setDuration(clip.headerDuration < -1 ? clip.frames : clip.headerDuration);
  // Must be true exactly when Source delivers data buffers, so it tests the same two lists.
  m->setANCData(!clip.moire.empty() || !clip.userSets.empty());

  auto stream = std::make_shared<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (!*stream) throw std::runtime_error("cannot create " + path.string());
  auto source = std::make_shared<Source>(m, clip.moire, clip.userSets);
  auto driver = createGRVNDriver(source, nullptr);
  driver->attachWriter(createGRVNWriter(stream));
  for (int i = 0; i < clip.frames; ++i) {
    // The source moves on first, so that frame 0 is current at the first write.
    source->nextEditUnit();
    driver->writeEditUnit();
  }
  // The file is finished while the stream is still open, since closing first would leave nowhere
  // for the last bytes to go.
  driver->finishFile();
  stream->close();
}

// Gives the UMID as upper-case hex, two digits per byte, equal to the one WriteMxf stores for the
// same seed.
std::wstring UmidText(std::uint8_t seed) {
  const UMID umid = grvn::makeBasicUMID(0x0F, UmidNumber(seed));
  std::wstring text;
  wchar_t hex[4];
  for (std::uint8_t b : umid.bytes) {
    std::swprintf(hex, 4, L"%02X", static_cast<unsigned>(b));
    text += hex;
  }
  return text;
}

bool WriteSidecar(const fs::path& mxf, const fs::path& sidecar) {
  CMxfMeta reader;
  // A result of 0 means the clip could not be read, and no sidecar is written then.
  if (reader.ReadMeta(W(mxf), 0) == 0) return false;
  CNrtMeta meta;
  return meta.Write(W(sidecar), &reader, false);
}

// Writes one reference per UMID in the order given, with the take's own UMID on the root element.
// The text is inserted unescaped, so it should be plain hex as UmidText returns it.
void WriteSmil(const fs::path& path, const std::wstring& takeUmid, const std::vector<std::wstring>& umids) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<smil xmlns=\"urn:schemas-professionalDisc:edl\" umid=\"" +
                    platform::os::WideToUtf8(takeUmid) + "\"><head/><body><par>";
  for (const std::wstring& umid : umids)
    xml += "<ref src=\"urn:smpte:umid:" + platform::os::WideToUtf8(umid) + "\"/>";
  xml += "</par></body></smil>";
  testsupport::WriteFile(path, xml);
}

void WriteCardIndex(const fs::path& path, const std::vector<Material>& materials) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MediaProfile xmlns=\"http://example.com/ns/mediaprofile\">"
      "<Properties><System systemKind=\"card\"/></Properties><Contents>";
  for (const Material& m : materials) {
    xml += "<Material type=\"" + m.type + "\" videoType=\"" + m.videoType + "\" fps=\"23.98p\" uri=\"" + m.uri +
           "\"/>";
  }
  xml += "</Contents></MediaProfile>";
  testsupport::WriteFile(path, xml);
}

// Lays out a 144-byte header, the name padded to a multiple of 16, then a table of 2 * 2 * 2
// entries of 12 bytes. A 5-letter name takes 16 bytes, so the table starts at 160 and the block is
// 256 bytes long. The offset and length arguments are only stored in the header and do not affect
// this layout.
Bytes LutBlock(const std::string& name, std::uint32_t offset, std::uint32_t length) {
  const std::uint32_t n = 2;
  const std::size_t nameAt = 144;
  const std::size_t table = nameAt + ((name.size() + 15) / 16) * 16;
  const std::size_t bytes = std::size_t{n} * n * n * 12;
  Bytes b(table + bytes, 0);
  // Stores a 32-bit value with the highest byte first, whatever the byte order of the machine.
  auto put = [&b](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  std::memcpy(b.data(), "TAVRBCUB", 8);
  put(12, static_cast<std::uint32_t>(b.size()));
  put(16, offset);
  put(20, length);
  put(36, 0x10);
  put(128, n);
  put(136, static_cast<std::uint32_t>(table));
  put(140, static_cast<std::uint32_t>(bytes));
  std::memcpy(b.data() + nameAt, name.data(), name.size());
  // Writes 24 four-byte values, which fill the 96 bytes of the table exactly.
  for (std::size_t i = 0; i < std::size_t{n} * n * n * 3; ++i) put(table + 4 * i, 0x3F000000u);
  return b;
}

// Renders one frame and copies it for the rest, so the files differ only in their number. Returns
// false if the tool is absent or fails, which lets a test skip.
bool MakeDpxSequence(const fs::path& folder, const std::string& name, int count, int width, int height) {
  if (!testsupport::HaveTool("oiiotool")) return false;
  fs::create_directories(folder);
  const fs::path first = folder / (name + "_0001.dpx");
  if (!Shell("oiiotool --pattern constant:color=0.2,0.4,0.6 " + std::to_string(width) + "x" + std::to_string(height) +
             " 3 -d uint10 -o " + Quote(first)))
    return false;
  char number[16];
  // Starts at 2 because frame 1 is the rendered file itself.
  for (int i = 2; i <= count; ++i) {
    std::snprintf(number, sizeof number, "_%04d.dpx", i);
    fs::copy_file(first, folder / (name + number), fs::copy_options::overwrite_existing);
  }
  return true;
}

bool MakeMov(const fs::path& path, int width) {
  if (!testsupport::HaveTool("ffmpeg")) return false;
  // At 25 frames per second, 0.2 seconds makes five frames. The -y option overwrites an existing
  // file instead of asking.
  return Shell("ffmpeg -y -f lavfi -i testsrc=size=" + std::to_string(width) +
               "x54:rate=25 -t 0.2 -c:v prores_ks " + Quote(path));
}

void Touch(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  testsupport::WriteFile(path, text);
}

// Records the state at the moment of the call, because the result object may move on before a test
// looks at it. A null result is recorded with state -1, and both lists grow together under the
// lock so their indexes match.
corvel::RESULT RecordingListener::NotifyStateChanged(corvel::CResult* result, std::uint32_t) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_results.push_back(result);
  m_states.push_back(result != nullptr ? static_cast<int>(result->GetState()) : -1);
  m_cond.notify_all();
  return 0;
}

int RecordingListener::Calls() {
  std::lock_guard<std::mutex> lock(m_lock);
  return static_cast<int>(m_results.size());
}

// Returns a copy made under the lock, so the caller can walk it while further notifications
// arrive.
std::vector<corvel::CResult*> RecordingListener::Results() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_results;
}

std::vector<int> RecordingListener::States() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_states;
}

bool RecordingListener::WaitCalls(int n) {
  std::unique_lock<std::mutex> lock(m_lock);
  // The condition is tested before waiting, so calls that have already arrived count. If fewer
  // than n arrive within 20 seconds the result is false and the test does not hang.
  return m_cond.wait_for(lock, std::chrono::seconds(20), [&] { return static_cast<int>(m_results.size()) >= n; });
}

std::vector<std::wstring> ClipPaths(corvel::IStructure& structure) {
  std::vector<corvel::IClip*> clips;
  structure.GetClipList(&clips);
  std::vector<std::wstring> paths;
  for (corvel::IClip* clip : clips) {
    // Declared inside the loop so that one clip's path cannot carry over to the next.
    std::wstring path;
    clip->GetClipPath(&path);
    paths.push_back(path);
  }
  return paths;
}

}  // namespace clip_tree
