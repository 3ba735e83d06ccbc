// The image generator's three decoders: RAW MXF clips (DecRaw), codec clips
// through the file-I/O reader (DecQuarro) and image sequences (DecSeq). Each
// reads one frame with its reader, develops or colour-converts it with the
// generator's CRawSdk into 32-bit BGRx pixels and wraps them in a
// CImageObject. Decoders never throw; every failure yields null after its
// log line, with the pixel memory freed.
#pragma once

#include <fendrel/ColorParam.h>
#include <fendrel/EdlParam.h>
#include "pipeline/ImageObject.h"

#include <cstdint>
#include <memory>

class CImageGenerator;
class CK90RawReader;
class CQuarroReader;
class CSeqReader;

namespace corvel {
class IClip;
}

// The colour settings of a non-RAW decode that names none: Rec.709 input and
// output, legal range, every grade off.
const ColorParam& DefaultImageColorParam();

// Development codes of an EDL_PARAM: anamorphic factor 125, 130, 150, 165,
// 180, 200 -> 1..6, else 0; flip 2, 3, 4 -> 2, 1, 3, else 0.
std::uint32_t AnamorphicCode(std::uint32_t factor);
std::uint32_t FlipCode(std::int32_t flip);

// Which decoder serves a codec type.
enum class ImageDecoderKind { kRaw, kSequence, kFileIo };
ImageDecoderKind DecoderForCodec(std::uint32_t codecType);

std::unique_ptr<CImageObject> DecRaw(CImageGenerator& generator, corvel::IClip* clip, std::uint32_t frame,
                                     CK90RawReader& reader, const corvel::EDL_PARAM& param);
std::unique_ptr<CImageObject> DecQuarro(CImageGenerator& generator, corvel::IClip* clip, std::uint32_t frame,
                                        CQuarroReader& reader, const corvel::EDL_PARAM& param);
std::unique_ptr<CImageObject> DecSeq(CImageGenerator& generator, corvel::IClip* clip, std::uint32_t frame,
                                     CSeqReader& reader, const corvel::EDL_PARAM& param);
