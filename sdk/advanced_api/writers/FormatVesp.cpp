/*
 * Codes each picture into an element of fixed length and passes it with the frame's sound to a
 * single MXF file. Open picks the picture format, creates the encoder and settles the path;
 * SetUpFrameZero starts the encoder, the file and the source, writer and driver chain; WriteFrame
 * then fills the source's picture buffer and writes one edit unit per call. WriteFrame fails until
 * SetUpFrameZero has made the source, and again after Close, which drops the encoder. The file is
 * finished with the last frame, not by Close.
 */
#include "writers/FormatVesp.h"

#include <fendrel/Clip.h>
#include <fendrel/ColorParam.h>
#include <fendrel/Log.h>
#include <fendrel/MediaFormat.h>
#include <fendrel/Timecode.h>

#include "grvn/Writer.h"
#include "metadata/AncAcquisitionPackets.h"
#include "mp4enc/Mp4Encoder.h"
#include "writers/HelvoEncoderSettings.h"
#include "writers/VespFormatTables.h"

#include "platform/os/PathText.h"

#include <algorithm>
#include <filesystem>
#include <new>

using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

// The picture the writer asks of the converter, by profile: 16-bit samples,
// 4:2:2 Y'CbCr for profiles 0 and 1, 4:4:4 RGB for 2-4, legal range.
VideoFrameFormat vespVideoFormat(std::uint32_t profile) {
  VideoFrameFormat f;
  f.bits = 16;
  f.sampleKind = 0;
  // A profile above 4 also gets the RGB layout here; it is refused only in SetUpFrameZero, where
  // it has no format code.
  f.chromaLayout = profile <= 1 ? 2 : 1;
  f.colorModel = profile <= 1 ? 1 : 0;
  f.writerFlag = 1;
  f.aspect = 0.0f;
  f.width = 1920;
  f.height = 1080;
  return f;
}

mp4enc::Mp4EncSettings vespEncoderSettings() {
  // Static, because the returned settings carry a pointer to it.
  static const char kEmpty[] = "";
  mp4enc::Mp4EncSettings s{};
  const std::int32_t head[6] = {8, 0, 16, -1, 1, 1};
  std::copy(std::begin(head), std::end(head), std::begin(s.head));
  s.mode = 11;
  s.name = kEmpty;
  return s;
}

}  // namespace

// The encoder comes from createMP4encAPI and has to go back through its matching function. The
// header only declares the type, so the body stands here.
void CFormatVesp::EncoderDeleter::operator()(mp4enc::Mp4EncAPI* encoder) const { destroyMP4encAPI(encoder); }

std::unique_ptr<IFormat> CreateFormatVesp() { return std::unique_ptr<IFormat>(new (std::nothrow) CFormatVesp()); }

CFormatVesp::CFormatVesp() : CMxfExportFormat(16) {}

CFormatVesp::~CFormatVesp() {
  // An unfinished file stays as far as it was written; the driver goes
  // first, while the stream is open, and leaves its header open and
  // incomplete with the edit units written.
  driver_.reset();
  writer_.reset();
  source_.reset();
  stream_.reset();
  encoder_.reset();
}

RESULT CFormatVesp::Open(const boost::any* param, const WRITER_TARGET* target) {
  if (param != nullptr) {
    if (const auto* p = boost::any_cast<corvel::ParamVesp>(param)) {
      profile_ = p->profile;
      bakeFlag_ = p->bake_flag;
    }
  }
  // The result is not tested here; a null encoder makes SetUpFrameZero fail.
  encoder_.reset(createMP4encAPI());
  videoFormat_ = vespVideoFormat(profile_);
  if (target == nullptr) return rc::INVALID_ARG;
  outputPath_ = target->path;
  const std::filesystem::path path = platform::os::PathFromWide(target->path);
  const std::wstring name = platform::os::WideFromPath(path.filename());
  // The last '%' counts, and the 'd' may stand anywhere after it: "A001_%07d.mxf" becomes
  // "A001_.mxf" in the same folder. A name without '%' keeps the path as given.
  const std::size_t percent = name.rfind(L'%');
  if (name.empty() || percent == std::wstring::npos) return rc::OK;
  if (name.find(L'd', percent) == std::wstring::npos) return rc::INVALID_ARG;
  const std::filesystem::path file = platform::os::PathFromWide(name.substr(0, percent) + L".mxf");
  outputPath_ = platform::os::WideFromPath(path.parent_path() / file);
  return rc::OK;
}

void CFormatVesp::ArrangeChannels(std::int32_t clipChannels) {
  // A negative count becomes 0; the bare cast would turn -1 into 4294967295.
  channelCount_ = static_cast<std::uint32_t>(std::max(clipChannels, 0));
}

void CFormatVesp::SetUpPackets(corvel::IClipMeta& meta, const corvel::VIDEO_FORMAT& video) {
  corvel::CLIP_INFO info;
  // When the clip information cannot be read, the packets are left without setup and no error is
  // passed on.
  if (meta.GetClipInfo(0, &info) == rc::OK) anc_.Setup(static_cast<std::int32_t>(video.cameraFamily), 16, 4, info);
}

RESULT CFormatVesp::SetUpFrameZero() {
  // A profile outside 0-4 or a rate without a column has no code: no file.
  const auto code = vespEncoderFormatCode(profile_, frameMode_);
  if (!code) return rc::FAIL;
  const mp4enc::Mp4EncSettings settings = vespEncoderSettings();
  // The encoder is started before BeginFile, so settings it refuses leave no file behind.
  if (encoder_ == nullptr || encoder_->Initialize(*code, &settings, 0) != 0) return rc::FAIL;
  encoderReady_ = true;

  const RESULT begun = BeginFile();
  if (begun != rc::OK) return begun;

  source_ = std::make_shared<VespSource>(frameCount_);
  const bool dropFrame = corvel::Common::CTimecodeHelper::IsDFmode(static_cast<corvel::FRAMEMODE>(frameMode_));
  // The metadata goes into the source before the driver is created on it.
  setupVespSourceMetadata(*source_, *code, startTimecode_, dropFrame, channelCount_, sourcePackageName_, colourIndex_);
  writer_ = createGRVNWriter(stream_);
  driver_ = createGRVNDriver(source_, nullptr);
  driver_->attachWriter(writer_);
  frameBytes_ = vespFrameBytes(*code, frameMode_);
  return rc::OK;
}

RESULT CFormatVesp::WriteFrame(std::uint64_t frame, IBuf& video, IBuf& audio) {
  if (source_ == nullptr || !encoderReady_) return rc::FAIL;

  // Picture: A, B, C = Y, Cb, Cr for Y'CbCr, G, B, R (planes 1, 2, 0) for
  // RGB. The element is always frame bytes long; after the coded picture
  // it holds zero bytes.
  static constexpr int kYcbcrOrder[3] = {0, 1, 2};
  static constexpr int kRgbOrder[3] = {1, 2, 0};
  const int* order = videoFormat_.colorModel == 1 ? kYcbcrOrder : kRgbOrder;
  GRVNDefaultBuffer& picture = *source_->pictureBuffer();
  picture.setLength(frameBytes_);
  // Goes in as the room in the buffer and is read back as the coded length. With frameBytes_ at
  // 1000 and 900 bytes coded, bytes 900 to 999 are zeroed below.
  std::uint32_t coded = frameBytes_;
  const std::int32_t result = encoder_->Encode(
      video.GetPlane(order[0]), static_cast<std::uint32_t>(video.GetPlaneSize(order[0])), video.GetPlane(order[1]),
      static_cast<std::uint32_t>(video.GetPlaneSize(order[1])), video.GetPlane(order[2]),
      static_cast<std::uint32_t>(video.GetPlaneSize(order[2])), picture.data(), &coded, 0, 0, false);
  // Returning here keeps a picture that failed to code from being written as an edit unit.
  if (result != 0) {
    CRV_LOG(1, "<CFormatVesp::Process> <Enc error:%d>", result);
    return rc::FAIL;
  }
  if (coded < frameBytes_) std::fill(picture.data() + coded, picture.data() + frameBytes_, std::uint8_t{0});

  WriteEditUnit(*source_, audio, static_cast<std::int64_t>(frame));
  if (IsLastFrame(frame)) return FinishFile();
  return rc::OK;
}

RESULT CFormatVesp::Close() {
  encoder_.reset();
  // Cleared with the encoder, so that a later WriteFrame fails instead of calling through a null
  // pointer.
  encoderReady_ = false;
  return rc::OK;
}

// The profile decides this format in Open, so it has to be asked for after that.
RESULT CFormatVesp::GetVideoFormat(VideoFrameFormat* format) {
  if (format == nullptr) return rc::INVALID_ARG;
  *format = videoFormat_;
  return rc::OK;
}
