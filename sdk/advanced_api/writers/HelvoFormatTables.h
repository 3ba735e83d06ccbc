// Recording-codec format tables: the recording format id (0-32) of a picture
// size, frame rate and codec class; per id the encoder's format code, the
// bytes of one coded picture and the picture description of the MXF header;
// the encoder colour profiles and colour labels of the output colour index;
// and the set-up of a writer's source and header metadata.
//
// The maps are built once on first use and only read afterwards. A lookup
// that must find its key throws std::out_of_range "invalid map<K, T> key".
#pragma once

#include "fendrel/ClipInfo.h"
#include "grvn/MetadataRoot.h"
#include "metadata/WriterTables.h"

#include <cstdint>
#include <string>
#include <vector>

class GRVNDefaultMetadata;
struct GRVNGOPDescription;

namespace tavrin {
class HelvoSource;
}

struct HelvoPictureFormat {
  std::uint32_t width;
  std::uint32_t height;
  MXFRational aspectRatio;
  MXFRational editRate;
  std::uint32_t progressive;
  std::uint8_t level;  // AVC level number (41 = 4.1)
  bool pokeXml;        // the NRT XML is poked into the header partition (1920x1080)

  friend bool operator==(const HelvoPictureFormat&, const HelvoPictureFormat&) = default;
};

struct HelvoEncoderProfile {
  std::uint32_t code;
  bool flag;
  std::uint32_t param1;
  std::uint32_t param2;
  std::uint32_t param3;

  friend bool operator==(const HelvoEncoderProfile&, const HelvoEncoderProfile&) = default;
};

struct HelvoPictureSize {
  std::uint32_t width;
  std::uint32_t height;
};

// The FRAMEMODE without its drop-frame bit.
constexpr std::uint32_t helvoRateCode(std::uint32_t frameMode) { return frameMode & 0x7FFFFFFFu; }

// Codec class 1 (class 480) selects its own map; every other value the map of
// the other classes. Throws for a combination neither holds.
std::int32_t lookupHelvoFormatId(HelvoPictureSize size, std::uint32_t rateCode, std::uint32_t codecClass);
// Throw for an id outside 0-32.
std::int32_t helvoEncoderFormatCode(std::int32_t formatId);
std::int32_t helvoFrameByteSize(std::int32_t formatId);
HelvoPictureFormat lookupHelvoPictureFormat(std::int32_t formatId);
// Bits per second: nominal rate (the rate code without bits 31 and 30) x
// bytes per frame x 8, in 32-bit arithmetic. Throws as helvoFrameByteSize.
std::uint32_t helvoBitRate(std::int32_t formatId, std::uint32_t frameMode);
// Never throws: an unknown colour index gives {1, !writerFlag, 0, 0, 0}.
HelvoEncoderProfile lookupHelvoEncoderProfile(std::int32_t colourIndex, std::uint32_t writerFlag);
// The colour label row of the index (row 0 outside 0-8).
inline const ColourLabelTriple& helvoColourLabels(std::int32_t colourIndex) { return colourLabelTriple(colourIndex); }

// The fixed product UID of the files the recording-codec writers make.
extern const InstanceUID kHelvoProductUID;

// The picture coding of every MXF file the export writers make: intra only,
// one picture per GOP; `studioProfile` marks the studio-profile coding.
GRVNGOPDescription intraGOPDescription(bool studioProfile);

// The product identification every file the system writes carries, with
// `versionString` as the writer's version text.
void setKarmasterProduct(GRVNDefaultMetadata& metadata, const wchar_t* versionString);

// Where the header's channel status list comes from: the kit's fixed channel
// status data (the recording-codec writers), or bytes 16-39 of the writer's
// channel record of each channel (the H.264 writer; a channel without a
// record gets 0x85 and 23 zero bytes, as a padding record holds).
enum class HelvoChannelStatus { KitFixed, ChannelRecords };

// The sound and timing items of a writer's header: channel count, 24-bit
// quantization, the channel status list of each channel, ANC present, drop
// frame, start timecode, origin 0 and the duration.
void setSoundAndTiming(GRVNDefaultMetadata& metadata, std::uint32_t channelCount, HelvoChannelStatus channelStatus,
                       const std::vector<corvel::AUDIO_TRACK_INFO>& channelRecords, bool dropFrame,
                       std::int32_t startTimecode, std::int64_t duration);

// Creates the source's picture, sound (one per channel) and data buffers and
// its header metadata for the format id; false (the buffers made) when the
// id has no picture format.
bool setupHelvoSourceMetadata(tavrin::HelvoSource& source, std::int32_t formatId, std::int32_t startTimecode,
                              bool dropFrame, std::uint32_t channelCount, std::uint32_t bitRate,
                              const std::vector<corvel::AUDIO_TRACK_INFO>& channelRecords,
                              const std::wstring& sourcePackageName, std::int32_t colourIndex,
                              HelvoChannelStatus channelStatus = HelvoChannelStatus::KitFixed);
