/*
 * Builds the media files and side files the clip tests run on, and records what a structure
 * reports back. A test fills an MxfClip, and WriteMxf turns it into header metadata plus one
 * callback each for picture and ANC data, which the test kit calls per frame while writing the
 * file. Sidecars are then derived from such a file, while the SMIL and card index texts are put
 * together by hand. DPX and MOV files come from external tools, and their makers return false when
 * the tool is missing. The listener shares its records between threads under one lock.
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
#include "mxf/MxfMeta.h"

#include <platform/os/Text.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 false positive: -Wrestrict inside std::string for a one-character literal + std::string.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace clip_tree {

std::wstring W(const fs::path& p) { return platform::os::Utf8ToWide(p.string()); }

namespace {

InstanceUID UmidNumber(std::uint8_t seed) {
  InstanceUID number{};
  // Each byte is cut to 8 bits, so seed 1 gives 0x10, 0x11 and so on. Seeds that differ by 16 give
  // the same number, since 16 * 16 wraps to 0.
  for (std::size_t i = 0; i < number.size(); ++i) number[i] = static_cast<std::uint8_t>(seed * 16 + i);
  return number;
}

// ANC data element of one frame with the given user-defined sets (an
// element without packets for none).
Bytes UserSetsAnc(const std::vector<MxfClip::UserSet>& sets) {
  std::vector<std::shared_ptr<MetadataRoot>> objects;
  for (const MxfClip::UserSet& s : sets) {
    std::map<std::uint16_t, Bytes> items;
    // An empty level still writes the set, only without this item. That differs from a frame with
    // no set at all.
    if (!s.moire.empty()) items.emplace(0xE11D, s.moire);
    objects.push_back(testsupport::UserSet(KLVKey(s.identifier), items));
  }
  return testsupport::EncodeAncElement(objects);
}

// ANC data element of one frame: a camera-specific set with the LED-wall
// moire alert item (none for code 0).
Bytes MoireAnc(std::uint8_t code) {
  // Code 0 cannot be used to write a level of 0; a set with such a level has to be given through
  // userSets.
  if (code == 0) return UserSetsAnc({});
  return UserSetsAnc({{CameraSetId(0x00), {code}}});
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Only exit status 0 counts as success, and the output of the tool is discarded.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

std::array<std::uint8_t, 16> CameraSetId(std::uint8_t code) { return testsupport::CameraSpecificId(code).bytes; }

std::array<std::uint8_t, 16> PostureSetId() { return testsupport::PostureId().bytes; }

// The remaining fields keep their defaults, and the caller sets alert levels or user sets on the
// returned clip before writing it.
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
  // The dates are fixed so that the content does not depend on when the test runs.
  m->setCreationDate({2024, 5, 1, 10, 20, 30, 0});
  m->setLastModifiedDate({2024, 5, 1, 10, 20, 30, 0});
  // UmidText passes the same arguments, so the text it gives for a seed names the clip written
  // here with that seed.
  m->setMaterialPackageUID(grvn::makeBasicUMID(0x0F, UmidNumber(clip.umidSeed)));
  m->setSourcePackageName(platform::os::Utf8ToWide(path.stem().string()));
  m->setStartTimecode(clip.startFrame);
  if (!clip.luts.empty()) m->setTavrinBNRTLutData(clip.luts);
  testsupport::KitClip kit;
  kit.metadata = m;
  kit.frames = clip.frames;
  // Values below -1 leave the kit's own default in place, while -1 itself is passed on.
  if (clip.headerDuration >= -1) kit.headerDuration = clip.headerDuration;
  // Each picture is 64 bytes filled with its frame number, so frames can be told apart up to 256
  // of them.
  kit.picture = [](int frame) { return Bytes(64, static_cast<std::uint8_t>(frame)); };
  // User sets win over plain alert levels when both are given. With neither, no data callback is
  // set.
  if (!clip.userSets.empty()) {
    kit.data = [sets = clip.userSets](int frame) {
      const auto n = static_cast<std::size_t>(frame);
      // Frames past the end of the list get an element without packets, so the list may be shorter
      // than the clip.
      return UserSetsAnc(n < sets.size() ? sets[n] : std::vector<MxfClip::UserSet>{});
    };
  } else if (!clip.moire.empty()) {
    // A frame without metadata still carries an (empty) data element.
    kit.data = [moire = clip.moire](int frame) {
      const auto n = static_cast<std::size_t>(frame);
      return MoireAnc(n < moire.size() ? moire[n] : 0);
    };
  }
  testsupport::WriteKitMxf(path, kit);
}

std::wstring UmidText(std::uint8_t seed) {
  const UMID umid = grvn::makeBasicUMID(0x0F, UmidNumber(seed));
  std::wstring text;
  // Room for two hex digits and the terminator. The padded format keeps a byte such as 0x0F at two
  // digits.
  wchar_t hex[4];
  for (std::uint8_t b : umid.bytes) {
    std::swprintf(hex, 4, L"%02X", static_cast<unsigned>(b));
    text += hex;
  }
  return text;
}

bool WriteSidecar(const fs::path& mxf, const fs::path& sidecar) {
  CMxfMeta reader;
  // Returns false before anything is written when the media file does not read.
  if (reader.ReadMeta(W(mxf), 0) == 0) return false;
  CNrtMeta meta;
  return meta.Write(W(sidecar), &reader, false);
}

void WriteSmil(const fs::path& path, const std::wstring& takeUmid, const std::vector<std::wstring>& umids) {
  // The texts go into the attributes without escaping, so they must not hold XML special
  // characters. The hex digits from UmidText meet this.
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

bool MakeDpxSequence(const fs::path& folder, const std::string& name, int count, int width, int height) {
  if (!testsupport::HaveTool("oiiotool")) return false;
  fs::create_directories(folder);
  const fs::path first = folder / (name + "_0001.dpx");
  // Only the first image is rendered. The others are copies of it under the following numbers, so
  // all frames of the sequence look the same.
  if (!Shell("oiiotool --pattern constant:color=0.2,0.4,0.6 " + std::to_string(width) + "x" + std::to_string(height) +
             " 3 -d uint10 -o " + Quote(first)))
    return false;
  char number[16];
  for (int i = 2; i <= count; ++i) {
    std::snprintf(number, sizeof number, "_%04d.dpx", i);
    fs::copy_file(first, folder / (name + number), fs::copy_options::overwrite_existing);
  }
  return true;
}

bool MakeMov(const fs::path& path, int width) {
  if (!testsupport::HaveTool("ffmpeg")) return false;
  // 0.2 s at 25 frames per second gives 5 frames. The height is fixed at 54 and only the width
  // varies.
  return Shell("ffmpeg -y -f lavfi -i testsrc=size=" + std::to_string(width) +
               "x54:rate=25 -t 0.2 -c:v prores_ks " + Quote(path));
}

corvel::RESULT RecordingListener::NotifyStateChanged(corvel::CResult* result, std::uint32_t) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_results.push_back(result);
  // The state is taken at the time of the call, because the result object may change later. A null
  // result is recorded as -1.
  m_states.push_back(result != nullptr ? static_cast<int>(result->GetState()) : -1);
  m_cond.notify_all();
  return 0;
}

int RecordingListener::Calls() {
  std::lock_guard<std::mutex> lock(m_lock);
  return static_cast<int>(m_results.size());
}

std::vector<corvel::CResult*> RecordingListener::Results() {
  std::lock_guard<std::mutex> lock(m_lock);
  // Returns a copy made under the lock, so the caller can go through it while further calls
  // arrive.
  return m_results;
}

std::vector<int> RecordingListener::States() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_states;
}

bool RecordingListener::WaitCalls(int n) {
  std::unique_lock<std::mutex> lock(m_lock);
  // Calls that came in before the wait count too, so a notification cannot be missed. False means
  // the time ran out first.
  return m_cond.wait_for(lock, testsupport::kWorkWait, [&] { return static_cast<int>(m_results.size()) >= n; });
}

std::vector<std::wstring> ClipPaths(corvel::IStructure& structure) {
  std::vector<corvel::IClip*> clips;
  structure.GetClipList(&clips);
  std::vector<std::wstring> paths;
  for (corvel::IClip* clip : clips) {
    // A fresh text per clip keeps the paths in list order, and a call that writes nothing leaves
    // an empty entry instead of the previous path.
    std::wstring path;
    clip->GetClipPath(&path);
    paths.push_back(path);
  }
  return paths;
}

}  // namespace clip_tree
