// Helpers of the MXF reading tests: file bytes, open descriptors, coded ANC
// elements, hand-built KLV files, and a small clip for the frame reader. The
// MXF files themselves come from the shared fixture writer (MxfFixture.h).
#pragma once

#include "LogCapture.h"
#include "MxfFixture.h"
#include "TestSupport.h"
#include "Tools.h"
#include "grvn/AcquisitionMetadataModel.h"
#include "grvn/KLVWriter.h"
#include "mxf/K90RawReader.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mxf_test {

using namespace testsupport;

Bytes ReadBytes(const std::filesystem::path& p);
void WriteBytes(const std::filesystem::path& p, const Bytes& bytes);
// Open file descriptors of this process.
int CountOpenFds();

// A lens attribute set with the dark properties by local tag.
std::shared_ptr<UserDefinedAcquisitionMetadata> MakeUserSet(const std::map<std::uint16_t, Bytes>& properties);

// The first n bytes.
inline Bytes Head(const Bytes& bytes, std::size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)); }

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

}  // namespace mxf_test
