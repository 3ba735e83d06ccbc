/*
 * Fills the format part of a job record. Two tables lead from a video or audio format id to a
 * builder; the video builder sets the format and the output path, the audio builder only its own
 * format, and both add a parameter block where the format has one. A builder returns 0 to accept
 * and -1 to refuse. Some refusals come after the record has been written, so a record is usable
 * only after 0.
 */
#include "ParamBuilders.h"

#include "Console.h"
#include "ValueTables.h"

#include <set>
#include <string>
#include <utility>

namespace {

// The pattern the sequence writer expands with the frame index.
std::wstring SequenceName(const OutputOptions& output, const wchar_t* extension) {
  // With the default delimiter and digits, the name shot and extension dpx give shot.%05d.dpx,
  // which expands to shot.00012.dpx for index 12.
  return output.name + output.delimiter + L"%0" + std::to_wstring(output.digits) + L"d." + extension;
}

// Keeps the low bits only, so 65536 would become 0; sizes have to be settled before they get here.
// Going through unsigned keeps the bit pattern of a negative value.
std::uint16_t Low16(std::int32_t v) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu); }
std::uint8_t Low8(std::int32_t v) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) & 0xFFu); }

}  // namespace

// The map is const, so it offers find and at but not operator[], and looking up an unknown id
// cannot add a null builder.
const std::map<std::int32_t, VideoParamBuilder> VideoParamBuilders = {
    {-1, &BuildNoVideoParam},   {1, &BuildDpxParam},   {3, &BuildExrParam},
    {5, &BuildProresParam},     {6, &BuildVespParam},  {7, &BuildHelvoParam},
    {0x10000, &BuildTrimParam}, {0x20000, &BuildMetaCsvParam},
};

const std::map<std::int32_t, AudioParamBuilder> AudioParamBuilders = {
    {-1, &BuildNoAudioParam},
    {0x100, &BuildBwfParam},
};

std::int32_t BuildNoVideoParam(corvel::TRANSCODE_PARAM& job, const VideoValues&, const OutputOptions& output,
                               const ColorOptions&, const HiddenVideoOptions&, corvel::IClipMeta&) {
  job.video_format = corvel::FORMAT_NONE;
  job.output_path = JoinOutputPath(output.directory, output.name);
  return 0;
}

std::int32_t BuildDpxParam(corvel::TRANSCODE_PARAM& job, const VideoValues& video, const OutputOptions& output,
                           const ColorOptions&, const HiddenVideoOptions& hidden, corvel::IClipMeta&) {
  job.video_format = corvel::FORMAT_TYPE_DPX;
  job.output_path = JoinOutputPath(output.directory, SequenceName(output, L"dpx"));
  corvel::ParamDPX dpx;
  dpx.width = Low16(video.width);
  dpx.height = Low16(video.height);
  dpx.bit_depth = Low8(video.bitDepth);
  dpx.use_12m_tc = hidden.dpxOut12m;
  job.video_param = std::move(dpx);
  return 0;
}

std::int32_t BuildExrParam(corvel::TRANSCODE_PARAM& job, const VideoValues& video, const OutputOptions& output,
                           const ColorOptions&, const HiddenVideoOptions& hidden, corvel::IClipMeta&) {
  job.video_format = corvel::FORMAT_TYPE_EXR;
  job.output_path = JoinOutputPath(output.directory, SequenceName(output, L"exr"));
  corvel::ParamEXR exr;
  exr.width = Low16(video.width);
  exr.height = Low16(video.height);
  exr.bit_depth = Low8(video.bitDepth);
  exr.compression = static_cast<std::uint32_t>(video.exrCompression);
  exr.desqueeze = static_cast<std::uint32_t>(video.desqueeze);
  exr.threads = static_cast<std::uint32_t>(hidden.exrThreads);
  exr.add_metadata = hidden.exrMetadata;
  // The source clip and its first frame are filled in once the frame range
  // is known (SetExrSource).
  exr.application = "Tarnwick";
  exr.version = kTarnwickVersion;
  job.video_param = std::move(exr);
  return 0;
}

std::int32_t BuildProresParam(corvel::TRANSCODE_PARAM&, const VideoValues&, const OutputOptions&,
                              const ColorOptions&, const HiddenVideoOptions&, corvel::IClipMeta&) {
  // ProRes keeps its table entry so that the request ends in this message instead of a failed
  // lookup; the record is not touched.
  PrintFailure("not supported");
  return -1;
}

std::int32_t BuildVespParam(corvel::TRANSCODE_PARAM& job, const VideoValues& video, const OutputOptions& output,
                            const ColorOptions& colour, const HiddenVideoOptions&, corvel::IClipMeta&) {
  // Keyed by class text and bit depth together, because 444HQ exists in both depths: 10 bits give
  // 3 and 12 bits give 4.
  static const std::map<std::pair<std::wstring, std::int32_t>, std::uint32_t> profiles = {
      {{L"422LITE", 10}, 0}, {{L"422SQ", 10}, 1}, {{L"444SQ", 10}, 2}, {{L"444HQ", 10}, 3}, {{L"444HQ", 12}, 4},
  };
  const std::wstring path = JoinOutputPath(output.directory, output.name + L".mxf");
  corvel::ParamVesp vesp;
  if (const auto hit = profiles.find({video.profile, video.bitDepth}); hit != profiles.end())
    vesp.profile = hit->second;
  vesp.bake_flag = IsLogOrHdrOutput(colour);
  job.video_format = corvel::FORMAT_TYPE_VESP;
  job.output_path = path;
  job.video_param = vesp;
  // The single accepted size. The record is already filled when another size is refused.
  if (video.width == 1920 && video.height == 1080) return 0;
  PrintFailure("this resolution is not supported");
  return -1;
}

std::int32_t BuildHelvoParam(corvel::TRANSCODE_PARAM& job, const VideoValues& video, const OutputOptions& output,
                             const ColorOptions& colour, const HiddenVideoOptions&, corvel::IClipMeta& meta) {
  static const std::map<std::wstring, std::uint32_t> classes = {{L"100", 0}, {L"300", 0}, {L"480", 1}};
  static const std::set<PictureSize> exact24 = {{4096, 2160}, {2048, 1080}};
  static const std::set<PictureSize> others = {{4096, 2160}, {3840, 2160}, {2048, 1080}, {1920, 1080}};
  const std::wstring path = JoinOutputPath(output.directory, output.name + L".mxf");
  const bool flag = IsLogOrHdrOutput(colour);
  const auto cls = classes.find(video.profile);
  // video.profile holds the recording class; an unlisted one is refused before the record changes,
  // without a message.
  if (cls == classes.end()) return -1;
  corvel::ParamHelvo helvo;
  helvo.class_ = cls->second;
  helvo.width = Low16(video.width);
  helvo.height = Low16(video.height);
  helvo.bake_flag = flag;
  job.video_format = corvel::FORMAT_TYPE_HELVO;
  job.output_path = path;
  job.video_param = helvo;
  corvel::FRAMEMODE mode = corvel::FRAMEMODE_NONE;
  meta.GetFrameMode(&mode);
  // For this one mode only 4096x2160 and 2048x1080 pass; any other mode also allows 3840x2160 and
  // 1920x1080. mode starts as FRAMEMODE_NONE, so if the call writes nothing the wider list
  // applies.
  const auto& sizes = static_cast<std::uint32_t>(mode) == 0x40000018u ? exact24 : others;
  if (sizes.count(PictureSize{video.width, video.height}) != 0) return 0;
  PrintFailure("this resolution is not supported");
  return -1;
}

std::int32_t BuildTrimParam(corvel::TRANSCODE_PARAM& job, const VideoValues& video, const OutputOptions& output,
                            const ColorOptions&, const HiddenVideoOptions& hidden, corvel::IClipMeta& meta) {
  std::uint32_t codec = 0;
  meta.GetVideoCodec(&codec);
  // Checked before the first write to job, so a refused codec leaves the record as it was.
  if (codec == 20 || codec == 22) {
    PrintFailure("this codec is not supported");
    return -1;
  }
  job.video_format = corvel::FORMAT_TYPE_MXF;
  job.output_path = JoinOutputPath(output.directory, output.name + L".mxf");
  // changeFps is a frame mode bit pattern held in a signed int; the cast keeps every bit, and 0
  // still means the source's rate.
  job.video_param = corvel::ParamTrim{-1, static_cast<std::uint32_t>(video.changeFps),
                                      static_cast<std::uint32_t>(hidden.regenMode)};
  return 0;
}

std::int32_t BuildMetaCsvParam(corvel::TRANSCODE_PARAM& job, const VideoValues&, const OutputOptions& output,
                               const ColorOptions&, const HiddenVideoOptions&, corvel::IClipMeta&) {
  // This format needs no parameter block; FillJob has already set the CSV mode from the dump mode.
  job.video_format = corvel::FORMAT_METADATA_CSV;
  job.output_path = JoinOutputPath(output.directory, output.name + L".csv");
  return 0;
}

std::int32_t BuildNoAudioParam(corvel::TRANSCODE_PARAM& job, const AudioOptions&, std::int32_t) {
  job.audio_format = corvel::FORMAT_NONE;
  return 0;
}

std::uint8_t BwfChannelPairs(std::int32_t channelCount, std::int32_t optionMask) {
  // Rounds up, so a last single channel still counts as a pair. Six channels give 3 pairs and the
  // bits 0x07; an option mask of 5 then leaves 0x05, channels 1-2 and 5-6.
  const std::int32_t pairs = (channelCount + 1) / 2;
  // Eight or more pairs select every pair; none (or a negative count) none.
  const std::uint32_t all = pairs >= 8 ? 0xFFu : pairs <= 0 ? 0u : ((1u << pairs) - 1u);
  return static_cast<std::uint8_t>(all & (static_cast<std::uint32_t>(optionMask) & 0xFFu));
}

std::int32_t BuildBwfParam(corvel::TRANSCODE_PARAM& job, const AudioOptions& audio, std::int32_t channelCount) {
  job.audio_format = corvel::FORMAT_TYPE_BWF;
  corvel::ParamBWF bwf;
  // Pairs the clip does not have are dropped without an error: mask 8 with two channels leaves 0,
  // and the builder still returns 0.
  bwf.channel_pairs = BwfChannelPairs(channelCount, audio.channelMask);
  job.audio_param = bwf;
  return 0;
}
