/*
 * Decodes one frame of a clip into a four-byte BGRX image. DecoderForCodec sorts codecs into three
 * routes: DecRaw reads and develops camera RAW, while DecQuarro and DecSeq read finished planes
 * and pass them through a shared colour conversion. The caller supplies the reader; the generator
 * supplies the clip access hooks, the scale, one CRawSdk and the lock that guards it. A null
 * result means failure, and a frame number past the end is clamped to the last frame in the two
 * routes that are not RAW.
 */
#include "pipeline/ImageDecode.h"

#include <fendrel/Clip.h>
#include <fendrel/Log.h>
#include <fendrel/MediaFormat.h>
#include "mxf/K90RawReader.h"
#include "pipeline/ImageGenerator.h"
#include "platform/os/Text.h"
#include "playback/QuarroReader.h"
#include "rawdev/RawFormatCode.h"
#include "rawdev/RawSdk.h"
#include "sequence/SeqReader.h"
#include "sequence/SeqReaderBuf.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using namespace corvel;
using platform::os::WideToUtf8;

namespace {

constexpr std::int32_t kSeqThreads = 4;

// A neutral setting: gains are 1 and the optional steps are switched off. The asc_cdl values are
// slope 1, offset 0, power 1 and saturation 1, which leave a pixel unchanged. Codes 7 and 2 for
// colour and range are the ones the transcode log names REC709 and LEGAL.
ColorParam MakeDefaultColorParam() {
  ColorParam c;
  c.input_color = 7;
  c.input_gamma = 0;
  c.input_range = 2;
  c.input_invootf = 0;
  c.ict_gain_enable = false;
  c.ict_gain0 = c.ict_gain1 = c.ict_gain2 = 1.0f;
  c.ict_wb_enable = false;
  c.ict_wb_camtype = 4;
  c.ict_kelvin_from = 3200;
  c.ict_kelvin_to = 3200;
  c.ict_tint_from = 0;
  c.ict_tint_to = 0;
  c.ict_vp_enable = false;
  c.ict_vp_kelvin = 6500;
  c.ict_vp_blend = 1.0f;
  c.ict_vp_meta_kelvin = 6500;
  c.ict_vp_meta_blend = 1.0f;
  c.ict_sharpness = 0;
  c.ict_color = 7;
  c.ict_lut_enable = false;
  c.ict_lut_data_enable = false;
  c.cdl_enable = false;
  const float cdl[10] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  std::memcpy(c.asc_cdl, cdl, sizeof cdl);
  c.oct_lut_enable = false;
  c.hdr_enable = false;
  c.elzone_enable = false;
  c.force_apply = false;
  return c;
}

// Kelvin and auto-white-balance mode of a decode.
struct WhiteBalance {
  // These values stand when the clip gives none. WhiteBalanceOf replaces kelvin only with a
  // positive reading, so a hook that reports 0 leaves 5500, and replaces autoMode only when the
  // metadata call succeeds.
  std::uint32_t kelvin = 5500;
  std::uint32_t autoMode = 255;
};

WhiteBalance WhiteBalanceOf(CImageGenerator& generator, IClip* clip, IClipMeta* meta) {
  WhiteBalance wb;
  std::int32_t kelvin = 0;
  const ImageClipAccess& access = generator.ClipAccess();
  if (access.whiteBalance != nullptr && access.whiteBalance(clip, &kelvin) && kelvin > 0)
    wb.kelvin = static_cast<std::uint32_t>(kelvin);
  std::int32_t mode = 0;
  if (meta->GetAutoWhiteBalanceMode(&mode) == rc::OK) wb.autoMode = static_cast<std::uint32_t>(mode);
  return wb;
}

std::wstring ClipPathOf(CImageGenerator& generator, IClip* clip) {
  // The generator's hook is asked first and the clip itself second. The string is cleared in
  // between so that text left by a hook that returned false cannot mix with the clip's answer. If
  // the clip gives nothing either, the result is empty.
  std::wstring path;
  const ImageClipAccess& access = generator.ClipAccess();
  if (access.clipPath != nullptr && access.clipPath(clip, &path)) return path;
  path.clear();
  clip->GetClipPath(&path);
  return path;
}

tolvane_dev::RawDevBuffer OneBuffer(void* data, std::uint32_t size, std::uint32_t pitch) {
  // The braces zero the planes that are not set, so the SDK sees one plane and no stray pointers
  // in the others.
  tolvane_dev::RawDevBuffer b{};
  b.plane[0] = data;
  b.size[0] = size;
  b.pitch[0] = pitch;
  return b;
}

// The planes a reader buffer describes, with their true byte sizes.
tolvane_dev::RawDevBuffer PlanesOf(const RawFrameDesc& desc) {
  tolvane_dev::RawDevBuffer b{};
  for (int i = 0; i < 3; ++i) {
    b.plane[i] = desc.planes[i].pointer;
    // A missing plane gets size 0 even if the descriptor holds a leftover byte count, so size and
    // pointer agree.
    b.size[i] = desc.planes[i].pointer != nullptr ? desc.planes[i].validBytes : 0;
    b.pitch[i] = desc.planes[i].pitch;
  }
  return b;
}

// Wraps developed pixels in an image; logs under `method` when that fails.
std::unique_ptr<CImageObject> MakeImage(const char* method, const std::wstring& path, const ImageShape& shape,
                                        ImagePixels pixels, std::uint32_t size, std::uint32_t frame) {
  // Running out of memory is turned into a null result here, so for the image object itself the
  // decoders need only one kind of failure check.
  std::unique_ptr<CImageObject> image;
  try {
    image = std::make_unique<CImageObject>();
  } catch (const std::bad_alloc&) {
    CRV_LOG(1, "<%s> <Failed to create CImageObject>", method);
    return nullptr;
  }
  if (image->SetData(path.c_str(), shape, std::move(pixels), size, frame, CImageObject::kPixelFormatBgrx) !=
      rc::OK) {
    CRV_LOG(1, "<%s> <Failed to initialize CImageObject>", method);
    return nullptr;
  }
  return image;
}

// Closes the RAW reader's files when the decode leaves.
struct CloseK90Files {
  CK90RawReader& reader;
  ~CloseK90Files() { reader.CloseFiles(); }
};

struct CloseQuarro {
  CQuarroReader& reader;
  ~CloseQuarro() { reader.Close(); }
};

// Codecs whose frames DecRaw may read in part. Codecs 5 to 8 and 13 also take the RAW route but
// are left out, so their frames are read whole.
bool PartialCodec(std::uint32_t codec) { return codec == 11 || codec == 12 || (codec >= 14 && codec <= 17); }

}  // namespace

const ColorParam& DefaultImageColorParam() {
  // Built on the first call, which the language makes safe across threads, and kept until the
  // program ends. ResolveColour relies on that lifetime when it stores the address in
  // ConvertSetup.
  static const ColorParam value = MakeDefaultColorParam();
  return value;
}

std::uint32_t AnamorphicCode(std::uint32_t factor) {
  // Matches exact values only: 180 gives 5, but 179 gives 0, as does a factor of 100 or 0.
  switch (factor) {
    case 125: return 1;
    case 130: return 2;
    case 150: return 3;
    case 165: return 4;
    case 180: return 5;
    case 200: return 6;
    default: return 0;
  }
}

std::uint32_t FlipCode(std::int32_t flip) {
  // The codes do not follow the order of the cases: vertical is 1 and horizontal is 2. Unknown
  // flips become 0.
  switch (flip) {
    case FLIP_TYPE_HORIZONTAL: return 2;
    case FLIP_TYPE_VERTICAL: return 1;
    case FLIP_TYPE_ROTATIONAL: return 3;
    default: return 0;
  }
}

ImageDecoderKind DecoderForCodec(std::uint32_t codec) {
  // Codecs 9, 10, 18, 19 and those above 22 fall through to the file-I/O reader, as does 0. A new
  // RAW codec must be added here and, if it can be read in part, in PartialCodec too.
  if ((codec >= 5 && codec <= 8) || (codec >= 11 && codec <= 17)) return ImageDecoderKind::kRaw;
  if (codec >= 20 && codec <= 22) return ImageDecoderKind::kSequence;
  return ImageDecoderKind::kFileIo;
}

// ---------------------------------------------------------------- DecRaw

std::unique_ptr<CImageObject> DecRaw(CImageGenerator& generator, IClip* clip, std::uint32_t frame,
                                     CK90RawReader& reader, const EDL_PARAM& param) {
  // Clip facts are gathered first, then the SDK is set up for this clip, then the frame is read
  // and developed. A missing clip, metadata or source hook ends the call before a file is opened.
  static const char* kMethod = "CImageGenerator::ThreadWorker";
  IClipMeta* meta = nullptr;
  if (clip == nullptr || clip->GetClipMeta(&meta) != rc::OK || meta == nullptr) return nullptr;
  const ImageClipAccess& access = generator.ClipAccess();
  std::unique_ptr<IK90ClipSource> source = access.k90Source != nullptr ? access.k90Source(clip) : nullptr;
  if (!source || !reader.OpenFileEx(source.get(), 1)) return nullptr;
  // Set up once the open has worked, so each later return closes the files. It is declared after
  // source and is therefore destroyed first, which closes the files while the source still exists.
  CloseK90Files closer{reader};

  bool highFrameRate = false;
  if (meta->IsHighFrameRate(&highFrameRate) != rc::OK) highFrameRate = false;
  VIDEO_FORMAT format;
  if (meta->GetVideoFormat(&format) != rc::OK) return nullptr;
  // The codec decides both the picture format and whether a partial read is tried, so a failed
  // query falls back to the format code instead of giving up.
  std::uint32_t codec = 0;
  if (meta->GetVideoCodec(&codec) != rc::OK) codec = format.formatCode;
  const std::int32_t pictureFormat =
      GetRawFormatCode(codec, format.width, format.height, static_cast<std::uint8_t>(highFrameRate ? 1 : 0));

  // The caller's colour wins, then the clip's own default, then a plain ColorParam. The reset
  // after a failed query drops fields it may have filled in. Unlike the other two decoders, this
  // one does not use DefaultImageColorParam.
  ColorParam clipColour;
  const ColorParam* colour = param.colorParam;
  if (colour == nullptr) {
    if (meta->GetDefaultColorParam(0, &clipColour) != rc::OK) clipColour = ColorParam{};
    colour = &clipColour;
  }
  const WhiteBalance wb = WhiteBalanceOf(generator, clip, meta);
  const std::wstring path = ClipPathOf(generator, clip);

  // The lock is held from DecInitialize through the last DeProcess, because the generator's one
  // CRawSdk is set up for this clip in between. Releasing it earlier would let another decode
  // change the scale, format or colour before this frame is developed.
  std::lock_guard<std::mutex> decodeLock(generator.DecodeLock());
  CRawSdk& sdk = generator.RawSdk();
  const std::int32_t scale = generator.ScaleCode();
  if (sdk.DecInitialize(static_cast<std::uint32_t>(scale), static_cast<std::uint32_t>(pictureFormat), *colour,
                        wb.autoMode, wb.kelvin, AnamorphicCode(param.anamorphic), FlipCode(param.flip)) < 0)
    return nullptr;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t bytes = 0;
  // The picture size comes from the SDK after setup, not from the clip, because scale and
  // anamorphic factor can change it. The allocation below depends on this byte count.
  if (sdk.GetPictureInfo(&width, &height, &bytes) < 0 || bytes == 0) return nullptr;
  ImagePixels pixels = AllocImagePixels(bytes);
  if (!pixels) return nullptr;
  // Four bytes a pixel, so a width of 1920 gives a pitch of 7680.
  const tolvane_dev::RawDevBuffer out = OneBuffer(pixels.get(), bytes, std::uint32_t{width} * 4u);

  bool developed = false;
  // Reads in two steps. The first call asks for 0 extra bytes and yields a record from which the
  // SDK works out how much of the bitstream this scale needs; the second call fetches that much. A
  // smaller picture can thus be developed without loading the whole frame. The same scale must go
  // to DecInitialize and GetBitstreamSize, or the amount read would not fit the decode.
  if (PartialCodec(codec)) {
    K90PartialRead record;
    if (reader.ReadFramePartial(frame, 0, record)) {
      const std::int32_t need = sdk.GetBitstreamSize(record.data(), static_cast<std::uint32_t>(scale));
      if (need > 0 && reader.ReadFramePartial(frame, static_cast<std::uint32_t>(need), record)) {
        const tolvane_dev::RawDevBuffer in =
            OneBuffer(const_cast<std::uint8_t*>(record.data()), static_cast<std::uint32_t>(need), 0);
        developed = sdk.DeProcess(&in, &out) == 0;
      }
    }
  }
  // Reached by codecs without partial reads and by a partial attempt that failed at some step, be
  // it a read, a size of 0 or less, or the development itself. It writes to the same output
  // buffer, so nothing has to be undone first.
  if (!developed) {
    CK90BufItemV item;
    if (!reader.ReadFrame(frame, &item)) return nullptr;
    const tolvane_dev::RawDevBuffer in = OneBuffer(const_cast<std::uint8_t*>(item.m_data), item.m_size, 0);
    developed = sdk.DeProcess(&in, &out) == 0;
    // The item is released before the result is tested, so success and failure both give it back.
    // The SDK input points into it, so it cannot be released sooner.
    item.Release();
    if (!developed) return nullptr;
  }

  ImageShape shape;
  // width and height describe the developed pixels; the source fields keep the clip's own size, so
  // the two pairs can differ.
  shape.width = width;
  shape.height = height;
  shape.sourceWidth = format.width;
  shape.sourceHeight = format.height;
  shape.formatWord = format.frameMode;
  return MakeImage(kMethod, path, shape, std::move(pixels), bytes, frame);
}

// ---------------------------------------------------------------- DecQuarro / DecSeq

namespace {

// What both non-RAW decoders set up before reading.
struct ConvertSetup {
  IClipMeta* meta = nullptr;
  VIDEO_FORMAT format;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bytes = 0;
  ImagePixels pixels;
  // Borrowed, not owned: it points to the caller's colour or to the static default, and must stay
  // valid until Convert has run.
  const ColorParam* colour = nullptr;
  WhiteBalance wb;
  std::wstring path;
};

bool PrepareConvert(const char* name, IClip* clip, ConvertSetup& s) {
  if (clip == nullptr || clip->GetClipMeta(&s.meta) != rc::OK || s.meta == nullptr) {
    CRV_LOG(1, "<%s> <Cannot get ClipMeta>", name);
    return false;
  }
  if (s.meta->GetVideoFormat(&s.format) != rc::OK) {
    CRV_LOG(1, "<%s> <Cannot get Clip Video format>", name);
    return false;
  }
  return true;
}

bool AllocateOutput(ConvertSetup& s) {
  s.width = s.format.width;
  s.height = s.format.height;
  // The product is formed in 64 bits and then checked, since the size is later passed as 32 bits.
  // 3840 by 2160 gives 33177600 bytes; 40000 by 30000 would give 4800000000, which is above
  // UINT32_MAX and is refused. A zero width or height is refused too.
  const std::uint64_t bytes = std::uint64_t{s.width} * s.height * 4u;
  if (bytes == 0 || bytes > UINT32_MAX) return false;
  s.bytes = static_cast<std::uint32_t>(bytes);
  s.pixels = AllocImagePixels(s.bytes);
  return static_cast<bool>(s.pixels);
}

void ResolveColour(CImageGenerator& generator, IClip* clip, const EDL_PARAM& param, ConvertSetup& s) {
  s.colour = param.colorParam != nullptr ? param.colorParam : &DefaultImageColorParam();
  // Needs s.meta, so PrepareConvert must have succeeded before this is called.
  s.wb = WhiteBalanceOf(generator, clip, s.meta);
  s.path = ClipPathOf(generator, clip);
}

// range: the clip's gamma-class word (2: full-range samples), or 2 for
// frames whose samples are full range whatever the clip's gamma.
std::int32_t Convert(CImageGenerator& generator, const ConvertSetup& s, std::int32_t bitDepth,
                     std::int32_t codecType, std::int32_t range, const tolvane_dev::RawDevBuffer& in,
                     const EDL_PARAM& param, std::int32_t pixelType, std::uint32_t codeBits = 16) {
  // Input and output sizes are passed as the same, so the generator's scale plays no part here as
  // it does in DecRaw. AdjProcess receives every setting in one call, so the lock covers just that
  // call and the file reading before it goes on without it.
  const tolvane_dev::RawDevBuffer out = OneBuffer(s.pixels.get(), s.bytes, s.width * 4u);
  std::lock_guard<std::mutex> decodeLock(generator.DecodeLock());
  return generator.RawSdk().AdjProcess(s.width, s.height, s.width, s.height, bitDepth, codecType, *s.colour,
                                       s.wb.autoMode, s.wb.kelvin, static_cast<std::int32_t>(s.format.colorCode),
                                       range, &in, &out,
                                       AnamorphicCode(param.anamorphic), FlipCode(param.flip), pixelType,
                                       codeBits);
}

ImageShape ShapeOf(const ConvertSetup& s) {
  ImageShape shape;
  shape.width = s.width;
  shape.height = s.height;
  shape.sourceWidth = s.format.width;
  shape.sourceHeight = s.format.height;
  shape.formatWord = s.format.frameMode;
  return shape;
}

void LogNotSucceeded(const char* name, std::int32_t result, const std::wstring& path) {
  CRV_LOG1(3, "<%s><Not succeed %d %s>", name, result, WideToUtf8(path).c_str());
}

}  // namespace

std::unique_ptr<CImageObject> DecQuarro(CImageGenerator& generator, IClip* clip, std::uint32_t frame,
                                        CQuarroReader& reader, const EDL_PARAM& param) {
  // Runs metadata, output buffer, colour, open, read, convert and wrap in that order. The colour
  // step also fills s.path, which the reader needs.
  static const char* kName = "CImageGenerator::DecQuarro";
  ConvertSetup s;
  if (!PrepareConvert(kName, clip, s)) return nullptr;
  if (!AllocateOutput(s)) return nullptr;
  std::uint32_t codec = 0;
  if (s.meta->GetVideoCodec(&codec) != rc::OK) codec = s.format.formatCode;
  // Codec 18 is taken as 10 bits whatever the clip's format says; other codecs use the recorded
  // depth.
  const std::int32_t bitDepth = codec == 18 ? 10 : s.format.bitDepth;
  ResolveColour(generator, clip, param, s);

  CTimecode duration;
  std::uint32_t frames = 0;
  if (s.meta->GetDurationTimecode(&duration) == rc::OK) frames = duration.GetFrame();
  std::vector<RawChunkRecord> chunks(1);
  chunks[0].path = s.path;
  chunks[0].firstFrame = 0;
  // The last frame is inclusive: 240 frames give 0 to 239. An unknown or zero duration gives 0,
  // which also keeps the unsigned subtraction from wrapping.
  chunks[0].lastFrame = frames > 0 ? static_cast<std::int32_t>(frames - 1) : 0;
  // Declared before the open, so the reader is closed even when OpenChunks fails. The frame buffer
  // is declared later and is therefore destroyed before the reader closes.
  CloseQuarro closer{reader};
  const std::int32_t n = reader.OpenChunks(&chunks);
  if (n < 1) {
    CRV_LOG1(3, "<%s><Failed to open file %d %s>", kName, n, WideToUtf8(s.path).c_str());
    // A count of 0 is no error code, so it is reported as -1.
    LogNotSucceeded(kName, n < 0 ? n : -1, s.path);
    return nullptr;
  }
  // With 100 frames, a request for 120 reads frame 99. The image is labelled with the frame that
  // was read, not the one requested. n is at least 1 here, so n - 1 cannot go below 0.
  const std::uint32_t read = frame >= static_cast<std::uint32_t>(n) ? static_cast<std::uint32_t>(n - 1) : frame;
  CQuarroReaderBuf buffer;
  const std::int32_t got = reader.GetFrame(read, 0xFFFFFFFFu, &buffer);
  if (got < 0) {
    CRV_LOG(3, "<%s><Get Frame %d failed %d>", kName, static_cast<int>(read), got);
    LogNotSucceeded(kName, got, s.path);
    return nullptr;
  }
  // A stream that says it is full range is read so, whatever the clip's
  // metadata says.
  const std::int32_t range = reader.FullRange(0) ? 2 : static_cast<std::int32_t>(s.format.transferKind);
  const std::int32_t result = Convert(generator, s, bitDepth, static_cast<std::int32_t>(codec), range,
                                      PlanesOf(buffer.GetFrameDesc()), param,
                                      static_cast<std::int32_t>(reader.GetPixelType(0)));
  // The planes belong to the buffer, so it is cleaned only after Convert has used them.
  buffer.Clean();
  if (result < 0) {
    LogNotSucceeded(kName, result, s.path);
    return nullptr;
  }
  const std::uint32_t bytes = s.bytes;
  const ImageShape shape = ShapeOf(s);
  return MakeImage(kName, s.path, shape, std::move(s.pixels), bytes, read);
}

std::unique_ptr<CImageObject> DecSeq(CImageGenerator& generator, IClip* clip, std::uint32_t frame,
                                     CSeqReader& reader, const EDL_PARAM& param) {
  // Follows the same steps as DecQuarro, but the reader fills planes allocated here, and the
  // sequence supplies its own range and code bits.
  static const char* kName = "CImageGenerator::DecSeq";
  ConvertSetup s;
  if (!PrepareConvert(kName, clip, s)) return nullptr;
  CRV_LOG1(3, "Clip resolution = %d %d", static_cast<int>(s.format.width), static_cast<int>(s.format.height));
  if (!AllocateOutput(s)) return nullptr;
  ResolveColour(generator, clip, param, s);

  const std::int32_t n = reader.Open(s.path, kSeqThreads);
  if (n < 1) {
    CRV_LOG1(3, "<%s><Failed to open file %d %s>", kName, n, WideToUtf8(s.path).c_str());
    LogNotSucceeded(kName, n < 0 ? n : -1, s.path);
    return nullptr;
  }
  const std::uint32_t read = frame >= static_cast<std::uint32_t>(n) ? static_cast<std::uint32_t>(n - 1) : frame;
  CSeqReaderBuf buffer(kSeqThreads);
  const std::uint32_t frameBytes = reader.GetFrameSize();
  const std::int32_t fileBytes = reader.GetMaxFileSize();
  // GetFrame takes a signed size, so a frame above INT32_MAX bytes is not allocated. That case, a
  // size of 0 and a failed allocation leave planes null and got at -1, and so share the failure
  // path of a bad read. A file size that is not positive is passed as 0.
  std::uint8_t* planes = frameBytes > 0 && frameBytes <= INT32_MAX
                             ? buffer.Allocate(frameBytes, fileBytes > 0 ? static_cast<std::uint32_t>(fileBytes) : 0)
                             : nullptr;
  std::int32_t got = -1;
  if (planes != nullptr) got = reader.GetFrame(read, planes, static_cast<std::int32_t>(frameBytes), &buffer, false);
  if (got < 0) {
    CRV_LOG(3, "<%s><Get Frame %d failed %d>", kName, static_cast<int>(read), got);
    LogNotSucceeded(kName, got, s.path);
    return nullptr;
  }
  // Sequence frames carry the sequence kind's format code (half, float or
  // integer planes), which tells the colour step how to read the planes.
  const std::int32_t codecType = static_cast<std::int32_t>(s.format.formatCode);
  // The levels the samples are read at while no range is chosen, as the
  // player and the export read them; float samples have none (2 as ever).
  constexpr std::int32_t kFullRange = 2;
  const std::int32_t range = seq::RecordedRangeCode(reader.GetRecordedRange(), kFullRange);
  // The pixel type is 0 here, while DecQuarro takes it from its reader. The code bits come from
  // the sequence instead of the default of 16.
  const std::int32_t result =
      Convert(generator, s, s.format.bitDepth, codecType, range, PlanesOf(buffer.GetFrameDesc()), param, 0,
              reader.GetCodeBits());
  if (result < 0) {
    LogNotSucceeded(kName, result, s.path);
    return nullptr;
  }
  const std::uint32_t bytes = s.bytes;
  const ImageShape shape = ShapeOf(s);
  return MakeImage(kName, s.path, shape, std::move(s.pixels), bytes, read);
}
