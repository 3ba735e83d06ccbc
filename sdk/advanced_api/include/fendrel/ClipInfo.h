// The clip-information record: everything the engine knows about one clip's
// descriptive metadata (dates, time codes, video and audio format, device and
// camera, user-entered names and marks, recording mode, acquisition metadata,
// ASC CDL grade, embedded LUT). The metadata model of a clip holds two of them
// (0: what the clip's media file says, 1: what its NRT sidecar says) and
// callers receive copies by value, so the member order is part of the
// engine's programming interface: members are never reordered.
//
// Each group of fields that one sidecar element fills starts with its present
// flag, set only when that element was read without error; `bValid` is set
// last, after a complete read of the record's source.
#pragma once

#include "MediaFormat.h"
#include "Time.h"
#include "Timecode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace corvel {

// Pixel aspect ratio of the stored picture (sidecar VideoLayout pixelAspect).
enum PIXEL_ASPECT : std::int32_t {
  PIXEL_ASPECT_UNKNOWN = 0,
  PIXEL_ASPECT_1_1 = 1,     // "1:1"
  PIXEL_ASPECT_1_25_1 = 2,  // "1.25:1"
  PIXEL_ASPECT_1_3_1 = 3,   // "1.3:1"
  PIXEL_ASPECT_1_5_1 = 4,   // "1.5:1"
  PIXEL_ASPECT_1_65_1 = 5,  // "1.65:1"
  PIXEL_ASPECT_1_8_1 = 6,   // "1.8:1"
  PIXEL_ASPECT_2_1 = 7,     // "2:1"
};

// ASC CDL grade: ten single-precision values in the order of the colour
// parameters' CDL block. In a CLIP_INFO the value 0x00800000 (FLT_MIN) marks
// a value that was not set.
struct ColorCorrection {
  float slope[3] = {0.0f, 0.0f, 0.0f};   // red, green, blue
  float offset[3] = {0.0f, 0.0f, 0.0f};  // red, green, blue
  float power[3] = {0.0f, 0.0f, 0.0f};   // red, green, blue
  float saturation = 0.0f;
};

static_assert(std::is_standard_layout_v<ColorCorrection>);
static_assert(offsetof(ColorCorrection, slope) == 0);
static_assert(offsetof(ColorCorrection, offset) == 12);
static_assert(offsetof(ColorCorrection, power) == 24);
static_assert(offsetof(ColorCorrection, saturation) == 36);
static_assert(sizeof(ColorCorrection) == 40, "ten 32-bit floats");

// One audio channel of a clip.
struct AUDIO_CHANNEL_INFO {
  std::wstring port;        // AudioRecPort port ("MXF" for the media file)
  std::wstring audioCodec;  // "LPCM" or "Non LPCM"
  std::wstring trackDst;    // AudioRecPort trackDst
  std::uint8_t bitDepth = 0;        // bits per sample
  std::uint32_t samplingRate = 0;   // Hz
  // AES3 channel-status bytes of the channel as the media file states them;
  // all zero for a channel read from the sidecar.
  std::array<std::uint8_t, 24> channelStatus{};
};

static_assert(sizeof(AUDIO_CHANNEL_INFO::channelStatus) == 24);

// One audio track as the clip reports it to players and writers.
struct AUDIO_TRACK_INFO {
  std::uint8_t trackIndex = 0;   // 0-based
  std::uint32_t codecKind = 0;   // 1 LPCM, 2 other
  std::uint8_t bitsPerSample = 0;
  std::uint32_t trackKind = 0;   // written as 3
  std::uint8_t channelStatus[24] = {};
};

static_assert(std::is_standard_layout_v<AUDIO_TRACK_INFO>);
static_assert(offsetof(AUDIO_TRACK_INFO, trackIndex) == 0);
static_assert(offsetof(AUDIO_TRACK_INFO, codecKind) == 4);
static_assert(offsetof(AUDIO_TRACK_INFO, bitsPerSample) == 8);
static_assert(offsetof(AUDIO_TRACK_INFO, trackKind) == 12);
static_assert(offsetof(AUDIO_TRACK_INFO, channelStatus) == 16);
static_assert(sizeof(AUDIO_TRACK_INFO) == 40);

// Acquisition metadata: group name -> (item name -> value text).
using ACQUISITION_GROUPS = std::map<std::wstring, std::map<std::wstring, std::wstring>>;

struct CLIP_INFO {
  bool bValid = false;  // set last by a complete, successful read
  CTime lastUpdate;     // root lastUpdate, local time

  // Target material.
  std::wstring targetMaterialUmidRef;
  std::wstring targetMaterialStatus;

  CTimecode duration;  // frame count in the clip's frame mode

  // LTC change table.
  std::uint8_t tcFps = 0;  // time-code rate as a whole number
  bool halfStep = false;
  CTimecode ltcStart;
  CTimecode ltcEnd;

  // Creation date.
  CTime creationDate;     // local time
  CTime creationDateRaw;  // as written, with its own zone offset

  // LastUpdate element.
  bool lastUpdateNodePresent = false;
  CTime lastUpdateNode;     // local time
  CTime lastUpdateNodeRaw;  // as written

  std::wstring sourcePackageName;  // MXF source package name

  bool typicalUbitPresent = false;
  std::wstring typicalUbit;

  bool keyFramePresent = false;
  CTimecode keyFrame;  // index picture: start time code plus the KeyFrame count

  // Video format.
  bool videoFormatPresent = false;
  std::wstring videoRecPort;
  std::wstring videoCodecName;     // codec display text made from the codec identifier
  std::wstring videoCodecProfile;  // codec profile text made from the identifier
  std::wstring formatFps;          // for example "23.98p"
  std::wstring cameraType;         // camera type text made from the identifier
  std::wstring captureFps;
  std::wstring recFps;
  std::uint32_t clipBegin = 0;
  std::int32_t pixel = 0;              // picture width
  std::int32_t numOfVerticalLine = 0;  // picture height
  std::wstring aspectRatio;            // for example "16:9"
  PIXEL_ASPECT pixelAspect = PIXEL_ASPECT_UNKNOWN;
  FLIP_TYPE flip = FLIP_TYPE_UNKNOWN;

  // Audio format.
  bool audioFormatPresent = false;
  std::uint16_t numOfChannel = 0;  // announced channel count
  std::vector<AUDIO_CHANNEL_INFO> audioChannels;  // as stored; may be fewer than announced

  bool devicePresent = false;
  std::wstring deviceSerialNo;
  std::wstring deviceModelName;
  std::wstring deviceManufacturer;

  bool cameraPresent = false;
  std::wstring cameraSerialNo;
  std::wstring cameraModelName;
  std::wstring cameraManufacturer;

  bool descriptionPresent = false;
  std::wstring description;

  bool recordingModePresent = false;
  bool cacheRec = false;
  std::wstring recordingModeType;

  bool acquisitionRecordPresent = false;
  ACQUISITION_GROUPS acquisitionGroups;

  // User descriptive metadata.
  bool userDescriptiveMetadataPresent = false;
  std::wstring circle;
  std::wstring project;
  std::wstring directorName;
  std::wstring directorOfPhotographyName;
  std::wstring production;
  std::wstring scene;
  std::wstring cut;
  std::wstring take;
  std::wstring cameraIndex;
  std::wstring reel;
  std::wstring shot;
  CTimecode markIn;   // start time code plus the MarkIn count
  CTimecode markOut;  // start time code plus the MarkOut count

  bool ascCdlPresent = false;  // all ten values set
  ColorCorrection ascCdl;

  std::wstring displayName;  // file name of the clip's media file

  // First LUT data stream of the media file.
  bool lutPresent = false;
  std::wstring lutName;
  std::vector<std::uint8_t> lutData;
};

static_assert(std::is_copy_constructible_v<CLIP_INFO> && std::is_move_constructible_v<CLIP_INFO>);

}  // namespace corvel
