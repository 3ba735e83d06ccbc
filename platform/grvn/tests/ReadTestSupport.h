// Helpers of the kit's reading tests: running the independent tools, a
// handler that records what a reader delivers, and a small writer of OP1a
// fixtures built from the kit's encode primitives.
#pragma once

#include "grvn/HeaderMetadata.h"
#include "grvn/KLVHandlers.h"
#include "grvn/KLVWriter.h"
#include "grvn/RandomReader.h"

#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace grvntest {

struct CommandResult {
  int status = -1;
  std::string out;
};
// Runs a shell command and captures its standard output (standard error is
// discarded).
CommandResult run(const std::string& command);
// Runs ffmpeg with the arguments (quiet, overwrite); fails the test when it
// does not succeed.
void ffmpeg(const std::string& args);
// ffprobe -v error -of json <args> <file>
boost::property_tree::ptree ffprobe(const std::filesystem::path& file, const std::string& args);

std::vector<std::uint8_t> readBytes(const std::filesystem::path& p);
void writeBytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes);
std::shared_ptr<std::istream> openFile(const std::filesystem::path& p);

// Records every callback of a reader.
struct RecordingHandler : GRVNDefaultHandler {
  struct Element {
    KLVKey key;
    std::vector<std::uint8_t> value;
    bool data = false;
  };
  std::shared_ptr<MetadataRoot> root;
  std::string xml;
  std::vector<MXFIndexTableSegment> segments;
  std::vector<Element> elements;
  std::vector<std::vector<std::uint8_t>> systemElements;
  std::vector<std::int64_t> packagesStarted, packagesEnded;
  bool acceptAll = true;

  void model(const std::shared_ptr<MetadataRoot>& r) override { root = r; }
  void xmlMetadata(const std::uint8_t* d, std::size_t n) override { xml.assign(reinterpret_cast<const char*>(d), n); }
  void indexSegment(const MXFIndexTableSegment& s) override { segments.push_back(s); }
  void startContentPackage(std::int64_t u) override { packagesStarted.push_back(u); }
  void endContentPackage(std::int64_t u) override { packagesEnded.push_back(u); }
  void systemElement(const KLVKey&, const std::uint8_t* d, std::size_t n) override {
    systemElements.emplace_back(d, d + n);
  }
  bool filter(const KLVKey& key) override {
    pending = key;
    return acceptAll;
  }
  void element(const KLVKey& key, const std::uint8_t* d, std::size_t n) override {
    elements.push_back({key, std::vector<std::uint8_t>(d, d + n), false});
  }
  void dataElement(const std::uint8_t* d, std::size_t n) override {
    elements.push_back({pending, std::vector<std::uint8_t>(d, d + n), true});
  }
  KLVKey pending;
};

// A small OP1a frame-wrapped file: header partition with header metadata
// (preface, identification, content storage, material and file packages with
// timecode, picture and optional sound tracks, CDCI or multiple descriptor,
// essence container data), one body partition of content packages (picture
// element, optional sound element, optional data element), optional footer
// with a VBE index and optional random index pack.
struct FixtureOptions {
  int frames = 4;
  std::uint32_t kag = 1;
  std::vector<std::uint32_t> pictureSizes;  // per frame; default 1000 + 10 * n
  bool sound = false;                       // one 24-bit 48 kHz channel, AES3 descriptor
  bool data = false;                        // one ANC data element per frame
  bool footer = true;
  bool index = true;                        // VBE index segment in the footer
  bool rip = true;
  bool closedHeader = true;
  std::int64_t duration = -2;  // -2: the frame count
  MXFRational editRate{25, 1};
  std::int64_t startTimecode = 90000;
  bool dropFrame = false;
  std::string nrtXML;
  std::vector<MXFDataStream> luts;
  // Extra dark items of the picture descriptor: label and bytes (dynamic
  // tags from 0xFF00 down).
  std::vector<std::pair<KLVKey, std::vector<std::uint8_t>>> darkDescriptorItems;
  // Changes the index segment before it is coded (hostile fixtures).
  std::function<void(MXFIndexTableSegment&)> editIndex;
};

struct Fixture {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint64_t> packagePositions;  // file position of each content package
  std::uint64_t bodyPartition = 0;
  std::uint64_t footerPartition = 0;  // 0 without footer
  std::vector<std::vector<std::uint8_t>> pictures, sounds, data;
  // Instance UIDs of some sets, for hostile edits.
  InstanceUID pictureTrackUID{}, pictureSequenceUID{}, pictureClipUID{};
  std::uint64_t primerPosition = 0;
};

Fixture buildFixture(const FixtureOptions& o);

inline const KLVKey kPictureElementKey = grvn::makeGCEssenceElementKey(0x15, 0x01, 0x05, 0x01);
inline const KLVKey kSoundElementKey = grvn::makeGCEssenceElementKey(0x16, 0x01, 0x03, 0x01);
inline const KLVKey kDataElementKey = grvn::makeGCEssenceElementKey(0x17, 0x01, 0x02, 0x01);

}  // namespace grvntest
