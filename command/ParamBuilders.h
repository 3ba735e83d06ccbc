// The writer-parameter builders of the output formats, reached by format id
// through VideoParamBuilders and AudioParamBuilders.
#pragma once

#include "JobSetup.h"
#include "OptionGroups.h"

#include <fendrel/Clip.h>
#include <fendrel/TranscodeParam.h>

#include <cstdint>
#include <map>

// A video builder: sets the job's video format id, output path and writer
// parameters; 0 when the job is ready, -1 (after its message, if any) when
// the format or its settings are refused.
using VideoParamBuilder = std::int32_t (*)(corvel::TRANSCODE_PARAM& job, const VideoValues& video,
                                           const OutputOptions& output, const ColorOptions& colour,
                                           const HiddenVideoOptions& hidden, corvel::IClipMeta& meta);
// An audio builder: sets the audio format id and parameters; returns 0.
using AudioParamBuilder = std::int32_t (*)(corvel::TRANSCODE_PARAM& job, const AudioOptions& audio,
                                           std::int32_t channelCount);

extern const std::map<std::int32_t, VideoParamBuilder> VideoParamBuilders;
extern const std::map<std::int32_t, AudioParamBuilder> AudioParamBuilders;

std::int32_t BuildNoVideoParam(corvel::TRANSCODE_PARAM&, const VideoValues&, const OutputOptions&,
                               const ColorOptions&, const HiddenVideoOptions&, corvel::IClipMeta&);
std::int32_t BuildDpxParam(corvel::TRANSCODE_PARAM&, const VideoValues&, const OutputOptions&, const ColorOptions&,
                           const HiddenVideoOptions&, corvel::IClipMeta&);
std::int32_t BuildExrParam(corvel::TRANSCODE_PARAM&, const VideoValues&, const OutputOptions&, const ColorOptions&,
                           const HiddenVideoOptions&, corvel::IClipMeta&);
std::int32_t BuildProresParam(corvel::TRANSCODE_PARAM&, const VideoValues&, const OutputOptions&,
                              const ColorOptions&, const HiddenVideoOptions&, corvel::IClipMeta&);
std::int32_t BuildVespParam(corvel::TRANSCODE_PARAM&, const VideoValues&, const OutputOptions&, const ColorOptions&,
                            const HiddenVideoOptions&, corvel::IClipMeta&);
std::int32_t BuildHelvoParam(corvel::TRANSCODE_PARAM&, const VideoValues&, const OutputOptions&,
                             const ColorOptions&, const HiddenVideoOptions&, corvel::IClipMeta&);
std::int32_t BuildTrimParam(corvel::TRANSCODE_PARAM&, const VideoValues&, const OutputOptions&, const ColorOptions&,
                            const HiddenVideoOptions&, corvel::IClipMeta&);
std::int32_t BuildMetaCsvParam(corvel::TRANSCODE_PARAM&, const VideoValues&, const OutputOptions&,
                               const ColorOptions&, const HiddenVideoOptions&, corvel::IClipMeta&);
std::int32_t BuildNoAudioParam(corvel::TRANSCODE_PARAM&, const AudioOptions&, std::int32_t);
std::int32_t BuildBwfParam(corvel::TRANSCODE_PARAM&, const AudioOptions&, std::int32_t channelCount);

// The channel-pair mask of a BWF job: one bit per source pair, limited to
// eight pairs, and the pairs the options select.
std::uint8_t BwfChannelPairs(std::int32_t channelCount, std::int32_t optionMask);
