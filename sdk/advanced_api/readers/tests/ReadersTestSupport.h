// Helpers of the format reader tests: log capture, the independent tools,
// MXF fixtures written with the MXF kit's driver and writer, coded ANC data
// elements, hand-built KLV files, and a small clip for the frame reader.
#pragma once

#include "grvn/AcquisitionMetadataModel.h"
#include "grvn/Driver.h"
#include "grvn/KLVWriter.h"
#include "readers/K90RawReader.h"

#include <boost/property_tree/ptree.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace readers_test {

using Bytes = std::vector<std::uint8_t>;

// Runs an engine logger into a temporary file for the life of the object.
class LogCapture {
 public:
  explicit LogCapture(int level = 2);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // Stops the logger and answers every line written (without the time).
  std::vector<std::string> Lines();
  // True when a line holds the text.
  bool Has(const std::string& text);
  int Count(const std::string& text);

 private:
  std::filesystem::path dir_;
  std::filesystem::path path_;
  bool stopped_ = false;
  std::vector<std::string> lines_;
};

// Output and status of a shell command (standard error dropped).
std::pair<int, std::string> Run(const std::string& command);
// ffmpeg -y with the arguments; true when it succeeded.
bool Ffmpeg(const std::string& args);
boost::property_tree::ptree Ffprobe(const std::filesystem::path& file, const std::string& args);

Bytes ReadBytes(const std::filesystem::path& p);
void WriteBytes(const std::filesystem::path& p, const Bytes& bytes);
// Open file descriptors of this process.
int CountOpenFds();

// A data element carrying the coded sets as ANC packets (8-bit, split
// between items).
Bytes EncodeAncElement(const std::vector<std::shared_ptr<MetadataRoot>>& sets);
// A user-defined set with the identifier and dark properties by local tag.
std::shared_ptr<UserDefinedAcquisitionMetadata> MakeUserSet(const std::map<std::uint16_t, Bytes>& properties);

// --- files written with the kit's driver -------------------------------------------------------

struct KitClip {
  std::shared_ptr<GRVNDefaultMetadata> metadata = std::make_shared<GRVNDefaultMetadata>();
  int frames = 3;
  // Per frame; default bytes of the frame number when empty.
  std::function<Bytes(int)> picture;
  std::function<Bytes(int, std::uint32_t)> sound;  // per frame and channel
  std::function<Bytes(int)> data;                  // ANC element per frame; none when empty
  // Further data elements written after the frame's own.
  std::function<std::vector<Bytes>(int)> extraData;
  bool systemItem = false;
  std::function<std::array<std::uint8_t, 17>(int)> systemRecord;
  // Element numbers as cameras write them: picture 0, sound channels from 0.
  bool cameraElementNumbers = false;
};

// Picture bytes of a frame (n) of a chunk (c): a pattern the reads check.
Bytes PatternBytes(std::size_t size, std::uint32_t seed);
// The first n bytes.
inline Bytes Head(const Bytes& bytes, std::size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)); }

// Writes the clip; returns the file position of each content package.
std::vector<std::uint64_t> WriteKitMxf(const std::filesystem::path& path, const KitClip& clip);

// A K90 RAW clip as the camera writes it: 4096x2160 RAW essence, a system
// item whose user time stamp is the BCD time code of the frame (start + n,
// 24 fps), `channels` sound elements numbered from 0.
KitClip K90Clip(int frames, std::uint32_t channels, std::uint32_t startFrame, std::uint32_t seed);
Bytes K90Picture(int frame, std::uint32_t seed);
Bytes K90Sound(int frame, std::uint32_t channel, std::uint32_t seed);
// The SMPTE 12M BCD word of a frame count at 24 fps (frames, seconds,
// minutes, hours from the low byte).
std::uint32_t Bcd24(std::uint32_t frames);

// --- hand-built KLV files ----------------------------------------------------------------------------

// Appends KLV packets with long-form BER lengths of the given size (the
// first byte included: 4 is 0x83 and three bytes).
class KlvFile {
 public:
  KlvFile& Packet(const KLVKey& key, const Bytes& value, int berSize = 4);
  // A packet with a raw length field (for hostile lengths).
  KlvFile& RawPacket(const KLVKey& key, const Bytes& lengthField, const Bytes& value);
  KlvFile& Raw(const Bytes& bytes);
  std::uint64_t Size() const { return bytes_.size(); }
  const Bytes& Data() const { return bytes_; }

 private:
  Bytes bytes_;
};

// --- a clip for the frame reader ------------------------------------------------------------------------

class FakeClip : public IK90ClipSource {
 public:
  std::int32_t state = 1;
  std::wstring path;
  std::vector<Chunk> chunks;
  std::optional<MxfPosInf> posInf;
  std::uint32_t duration = 0;
  std::uint32_t startFrame = 0;

  std::int32_t GetClipState(std::int32_t* out) override {
    *out = state;
    return 0;
  }
  std::int32_t GetClipName(std::wstring* out) override {
    *out = path;
    return 0;
  }
  std::int32_t GetChunkList(std::vector<Chunk>* out) override {
    *out = chunks;
    return 0;
  }
  const MxfPosInf* GetPosInf() override { return posInf ? &*posInf : nullptr; }
  std::uint32_t GetDurationFrames() override { return duration; }
  std::uint32_t GetStartFrame() override { return startFrame; }
};

}  // namespace readers_test
