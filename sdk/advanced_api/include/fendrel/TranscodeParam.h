// The export job record: what a caller hands to ITranscoder::Prepare to
// describe one export (which video and audio outputs, where, with which
// colour processing, debayer quality and framing), the numbering of the output
// formats and the per-format writer settings that travel inside the record in
// typed holders.
//
// The caller owns the record; the engine reads it only during Prepare. A
// holder (boost::any) owns the value it holds. A writer recognises its
// parameter record by the held type; a holder that is empty or holds another
// type leaves the writer at its built-in defaults. The record types carry the
// engine's export attribute so that a holder filled by a caller of the engine
// library is recognised inside it.
//
// Field order is part of the programming interface: members are never
// reordered.
#pragma once

#include "ColorParam.h"
#include "FendrelExport.h"

#include <boost/any.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace corvel {

// Output format ids of TRANSCODE_PARAM::video_format and audio_format. The
// FORMAT_TYPE names are the texts under which the GUI stores the ids.
enum FORMAT_TYPE : std::uint32_t {
  FORMAT_TYPE_DPX = 1,          // DPX sequence (ParamDPX)
  FORMAT_TYPE_TIFF = 2,         // TIFF sequence (ParamTIF)
  FORMAT_TYPE_EXR = 3,          // OpenEXR sequence (ParamEXR)
  FORMAT_TYPE_DNXHD = 4,        // no writer: treated as no video output
  FORMAT_TYPE_PRORES = 5,       // ".mov" (ParamProres)
  FORMAT_TYPE_VESP = 6,         // studio-profile MXF (ParamVesp)
  FORMAT_TYPE_HELVO = 7,        // recording-codec MXF with H.264 video (ParamHelvo)
  FORMAT_TYPE_TAVRINHELVO = 8,  // recording-codec MXF, parallel encoder (ParamHelvo)
  FORMAT_TYPE_BWF = 0x100,      // Broadcast WAV files, audio only (ParamBWF in audio_param)
  FORMAT_TYPE_MXF = 0x10000,    // MXF trim of a RAW clip (ParamTrim)
};

// video_format of a metadata CSV export (ITranscoder::CSV_MODE in video_param).
constexpr std::uint32_t FORMAT_METADATA_CSV = 0x20000;
// video_format / audio_format when no such output is wanted.
constexpr std::uint32_t FORMAT_NONE = 0xFFFFFFFFu;

// Debayer quality and lens-distortion correction.
struct FENDREL_API DebayerSetting {
  enum : std::uint32_t { QUALITY_STANDARD = 0, QUALITY_HIGH = 1, QUALITY_NONE = 2 };

  std::uint32_t quality = 0;  // "STANDARD", "HIGH", "NONE"
  bool dist_correction = false;
};

// De-squeeze factor codes of FramingSetting::anamorphic and ParamEXR::desqueeze.
enum DEANA_TYPE : std::uint32_t {
  DEANA_OFF = 0,
  DEANA_125 = 1,  // x1.25
  DEANA_13 = 2,   // x1.3
  DEANA_15 = 3,   // x1.5
  DEANA_165 = 4,  // x1.65
  DEANA_18 = 5,   // x1.8
  DEANA_20 = 6,   // x2.0
};

enum ASPECT_MODE : std::uint32_t {
  ASPECT_MODE_OFF = 0,
  ASPECT_MODE_4_3 = 1,
  ASPECT_MODE_13_9 = 2,
  ASPECT_MODE_14_9 = 3,
  ASPECT_MODE_15_9 = 4,
  ASPECT_MODE_16_9 = 5,
  ASPECT_MODE_17_9 = 6,
  ASPECT_MODE_9_16 = 7,
  ASPECT_MODE_1_1 = 8,
  ASPECT_MODE_143_1 = 9,
  ASPECT_MODE_166_1 = 10,
  ASPECT_MODE_185_1 = 11,
  ASPECT_MODE_2_1 = 12,
  ASPECT_MODE_22_1 = 13,
  ASPECT_MODE_235_1 = 14,
  ASPECT_MODE_239_1 = 15,
};

enum SCALING_MODE : std::uint32_t {
  SCALING_MODE_OFF = 0,
  SCALING_MODE_OFF_WITH_MARKER = 1,
  SCALING_MODE_ENTIRE = 2,
  SCALING_MODE_CROP = 3,
  SCALING_MODE_ENTIRE_WITH_MARKER = 4,
};

enum MARKER_INTENSITY : std::uint32_t { MARKER_INTENSITY_LOW = 0, MARKER_INTENSITY_HIGH = 1 };
enum MARKER_MASK : std::uint32_t { MARKER_MASK_OFF = 0, MARKER_MASK_HALF = 1, MARKER_MASK_BLACK = 2 };

// Flip, de-squeeze, aspect, scaling and frame-marker settings. The names are
// the keys under which the GUI stores them in its task file.
struct FENDREL_API FramingSetting {
  std::uint32_t flip = 0;        // FLIP_TYPE (MediaFormat.h)
  std::uint32_t anamorphic = 0;  // DEANA_TYPE
  std::uint32_t aspect = 0;      // ASPECT_MODE
  std::uint32_t scaling = 0;     // SCALING_MODE
  std::uint32_t thickness = 2;   // frame-marker line thickness
  std::uint32_t intensity = 1;   // MARKER_INTENSITY
  std::uint32_t mask = 1;        // MARKER_MASK
};

// ---- per-format parameter records (plain values; width and height are the
// output picture size in pixels)

struct FENDREL_API ParamDPX {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t bit_depth = 0;  // 10, 12 or 16
  std::wstring reel_name;      // written as narrow text, at most 32 bytes
  bool use_12m_tc = false;     // how timecodes above 30 frames per second are written
};

enum TIFF_COMPRESSION : std::uint32_t {
  TIFF_UNCOMPRESS = 0,
  TIFF_LZW = 1,
  TIFF_PACKBIT = 2,
  TIFF_DEFLATE = 3,
  TIFF_ADOBE_DEFLATE = 4,
};

struct FENDREL_API ParamTIF {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t bit_depth = 0;
  std::uint32_t compression = 0;  // TIFF_COMPRESSION
};

enum EXR_COMPRESSION : std::uint32_t {
  EXR_UNCOMPRESS = 0,
  EXR_RLE = 1,
  EXR_ZIPS = 2,
  EXR_ZIP = 3,
  EXR_PIZ = 4,
  EXR_PXR24 = 5,
  EXR_B44 = 6,
  EXR_B44A = 7,
  EXR_DWAA = 8,
  EXR_DWAB = 9,
};

struct FENDREL_API ParamEXR {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t bit_depth = 0;     // 16 (half float) or 32 (float)
  std::uint32_t compression = 0;  // EXR_COMPRESSION
  std::uint32_t desqueeze = 0;    // DEANA_TYPE; non-zero declares square pixels
  std::uint32_t threads = 0;      // encoder threads
  bool add_metadata = false;      // per-frame camera metadata as header attributes
  std::wstring source_path;       // the source clip, read for that metadata
  std::uint32_t source_frame = 0; // clip frame of the first output frame
  std::string application;        // "Quillmar" or "Tarnwick"
  std::string version;            // the calling program's version text
};

enum PRORES_PROFILE : std::uint32_t {
  PRORES_422_PROXY = 0,
  PRORES_422_LT = 1,
  PRORES_422 = 2,
  PRORES_422_HQ = 3,
  PRORES_4444 = 4,
  PRORES_4444_XQ = 5,
};

struct FENDREL_API ParamProres {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t profile = 0;        // PRORES_PROFILE
  std::uint32_t format_select = 0;  // the programs pass 0
  bool bake_flag = false;
};

enum VESP_PROFILE : std::uint32_t {
  VESP_422_LITE = 0,
  VESP_422_SQ = 1,
  VESP_444_SQ = 2,
  VESP_444_HQ = 3,
  VESP_444_HQ12 = 4,
};

struct FENDREL_API ParamVesp {
  std::uint32_t profile = 0;  // VESP_PROFILE
  bool bake_flag = false;
};

enum HELVO_CLASS : std::uint32_t { HELVO_CLASS300 = 0, HELVO_CLASS480 = 1 };

struct FENDREL_API ParamHelvo {
  std::uint32_t class_ = 0;  // HELVO_CLASS (the record's "class" field)
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool bake_flag = false;
};

struct FENDREL_API ParamBWF {
  // Bit i (0..7) selects channels 2i+1 and 2i+2; each set bit gives one WAV
  // file, the base name followed by "_%02d.wav" with i+1.
  std::uint32_t channel_pairs = 0;
};

struct FENDREL_API ParamTrim {
  std::int32_t nrt_slot = -1;     // saved clip-information key to restore; -1 none
  std::uint32_t frame_mode = 0;   // FRAMEMODE of the rewritten clip; 0 keeps the source's
  std::uint32_t regen_mode = 0;   // regeneration mode of the RAW MXF source
};

// One export job.
struct FENDREL_API TRANSCODE_PARAM {
  std::uint32_t video_format = 0;  // FORMAT_TYPE, FORMAT_METADATA_CSV or FORMAT_NONE
  // Full path of the output file. Image sequences carry a printf-style number
  // field before the extension ("clip_%07d.dpx").
  std::wstring output_path;
  std::uint64_t start_number = 0;  // first number of sequence file names
  ColorParam color_param;
  DebayerSetting debayer;
  bool export_cdl = false;  // also write "<base name>.cdl" in the output folder
  boost::any video_param;   // the video writer's Param... record (or CSV_MODE)
  std::uint32_t audio_format = 0;  // FORMAT_TYPE_BWF or FORMAT_NONE
  boost::any audio_param;          // ParamBWF
  FramingSetting framing;
};

// The field order of the records (offsets of this build; the caller and the
// engine are built with the same compiler).
static_assert(offsetof(DebayerSetting, dist_correction) == 4);
static_assert(sizeof(FramingSetting) == 28);
static_assert(offsetof(FramingSetting, mask) == 24);
static_assert(offsetof(ParamDPX, reel_name) > offsetof(ParamDPX, bit_depth));
static_assert(offsetof(ParamDPX, use_12m_tc) > offsetof(ParamDPX, reel_name));
static_assert(offsetof(ParamTIF, compression) == 8);
static_assert(offsetof(ParamEXR, compression) == 8);
static_assert(offsetof(ParamEXR, add_metadata) == 20);
static_assert(offsetof(ParamEXR, source_path) > offsetof(ParamEXR, add_metadata));
static_assert(offsetof(ParamEXR, source_frame) > offsetof(ParamEXR, source_path));
static_assert(offsetof(ParamEXR, version) > offsetof(ParamEXR, application));
static_assert(offsetof(ParamProres, bake_flag) == 12);
static_assert(offsetof(ParamVesp, bake_flag) == 4);
static_assert(offsetof(ParamHelvo, width) == 4 && offsetof(ParamHelvo, bake_flag) == 8);
static_assert(offsetof(ParamTrim, regen_mode) == 8);
static_assert(offsetof(TRANSCODE_PARAM, video_format) == 0);
static_assert(offsetof(TRANSCODE_PARAM, output_path) < offsetof(TRANSCODE_PARAM, start_number));
static_assert(offsetof(TRANSCODE_PARAM, start_number) < offsetof(TRANSCODE_PARAM, color_param));
static_assert(offsetof(TRANSCODE_PARAM, color_param) < offsetof(TRANSCODE_PARAM, debayer));
static_assert(offsetof(TRANSCODE_PARAM, debayer) < offsetof(TRANSCODE_PARAM, export_cdl));
static_assert(offsetof(TRANSCODE_PARAM, export_cdl) < offsetof(TRANSCODE_PARAM, video_param));
static_assert(offsetof(TRANSCODE_PARAM, video_param) < offsetof(TRANSCODE_PARAM, audio_format));
static_assert(offsetof(TRANSCODE_PARAM, audio_format) < offsetof(TRANSCODE_PARAM, audio_param));
static_assert(offsetof(TRANSCODE_PARAM, audio_param) < offsetof(TRANSCODE_PARAM, framing));

}  // namespace corvel
