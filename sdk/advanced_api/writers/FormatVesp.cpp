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
#include "writers/MxfSound.h"
#include "writers/VespFormatTables.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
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
  f.chromaLayout = profile <= 1 ? 2 : 1;
  f.colorModel = profile <= 1 ? 1 : 0;
  f.writerFlag = 1;
  f.aspect = 0.0f;
  f.width = 1920;
  f.height = 1080;
  return f;
}

mp4enc::Mp4EncSettings vespEncoderSettings() {
  static const char kEmpty[] = "";
  mp4enc::Mp4EncSettings s{};
  const std::int32_t head[6] = {8, 0, 16, -1, 1, 1};
  std::copy(std::begin(head), std::end(head), std::begin(s.head));
  s.mode = 11;
  s.name = kEmpty;
  return s;
}

}  // namespace

void CFormatVesp::EncoderDeleter::operator()(mp4enc::Mp4EncAPI* encoder) const { destroyMP4encAPI(encoder); }

std::unique_ptr<IFormat> CreateFormatVesp() { return std::unique_ptr<IFormat>(new (std::nothrow) CFormatVesp()); }

CFormatVesp::CFormatVesp() = default;

CFormatVesp::~CFormatVesp() {
  // An unfinished file stays as far as it was written.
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
  encoder_.reset(createMP4encAPI());
  videoFormat_ = vespVideoFormat(profile_);
  if (target == nullptr) return rc::INVALID_ARG;
  outputPath_ = target->path;
  const std::filesystem::path path(target->path);
  const std::wstring name = path.filename().wstring();
  const std::size_t percent = name.rfind(L'%');
  if (name.empty() || percent == std::wstring::npos) return rc::OK;
  if (name.find(L'd', percent) == std::wstring::npos) return rc::INVALID_ARG;
  outputPath_ = (path.parent_path() / (name.substr(0, percent) + L".mxf")).wstring();
  return rc::OK;
}

RESULT CFormatVesp::Initialize(IGraphProperty* property) {
  try {
    if (property == nullptr) return rc::FAIL;
    property->GetWord(&option_);
    frameCount_ = static_cast<std::int64_t>(property->GetFrameCount());
    corvel::IClip* clip = property->GetClip();
    if (clip == nullptr) return rc::FAIL;
    corvel::IClipMeta* meta = nullptr;
    if (clip->GetClipMeta(&meta) != rc::OK || meta == nullptr) return rc::FAIL;
    corvel::FRAMEMODE mode = corvel::FRAMEMODE_NONE;
    if (meta->GetFrameMode(&mode) != rc::OK) return rc::FAIL;
    frameMode_ = mode;
    corvel::CTimecode start;
    if (meta->GetStartTimecode(&start) != rc::OK) return rc::FAIL;
    start.Offset(static_cast<std::int32_t>(property->GetStartFrame()));
    startTimecode_ = static_cast<std::int32_t>(start.GetFrame());

    channelCount_ = 0;
    std::int32_t channels = 0;
    if (meta->GetNumOfAudioChannel(&channels) != rc::OK) return rc::FAIL;
    channelCount_ = static_cast<std::uint32_t>(std::max(channels, 0));
    audioTracks_.clear();
    if (meta->GetAudioTracks(&audioTracks_) != rc::OK) return rc::FAIL;

    std::wstring clipSourceName;
    std::wstring fileName;
    if (meta->GetSourcePackageName(&clipSourceName) != rc::OK) return rc::FAIL;
    if (clip->GetClipName(&fileName) != rc::OK) return rc::FAIL;
    sourcePackageName_ = helvoSourcePackageName(clipSourceName, fileName);

    static const ColorParam kDefaultColour{};
    const ColorParam* colour = property->GetTranscodeParam();
    colourIndex_ = selectOutputColourIndex(colour != nullptr ? *colour : kDefaultColour, bakeFlag_);

    corvel::VIDEO_FORMAT video;
    if (meta->GetVideoFormat(&video) == rc::OK) {
      corvel::CLIP_INFO info;
      if (meta->GetClipInfo(0, &info) == rc::OK) anc_.Setup(static_cast<std::int32_t>(video.cameraFamily), 16, 4, info);
    }
    anc_.Build(colourIndex_);
    return rc::OK;
  } catch (const std::exception&) {
    return rc::FAIL;
  }
}

RESULT CFormatVesp::GetFrameSize(std::uint64_t* bytes) {
  if (bytes == nullptr) return rc::FAIL;
  *bytes = 0;
  return rc::OK;
}

RESULT CFormatVesp::SetUpFile() {
  // A profile outside 0-4 or a rate without a column has no code: no file.
  const auto code = vespEncoderFormatCode(profile_, frameMode_);
  if (!code) return rc::FAIL;
  const mp4enc::Mp4EncSettings settings = vespEncoderSettings();
  if (encoder_ == nullptr || encoder_->Initialize(*code, &settings, 0) != 0) return rc::FAIL;
  encoderReady_ = true;

  auto file = std::make_shared<std::ofstream>(std::filesystem::path(outputPath_),
                                              std::ios::out | std::ios::binary | std::ios::trunc);
  if (!*file) return rc::OUTPUT_OPEN;
  stream_ = file;
  fileBegun_ = true;

  source_ = std::make_shared<VespSource>(frameCount_);
  const bool dropFrame = corvel::Common::CTimecodeHelper::IsDFmode(static_cast<corvel::FRAMEMODE>(frameMode_));
  setupVespSourceMetadata(*source_, *code, startTimecode_, dropFrame, channelCount_, sourcePackageName_, colourIndex_);
  writer_ = createGRVNWriter(stream_);
  driver_ = createGRVNDriver(source_, nullptr);
  driver_->attachWriter(writer_);
  frameBytes_ = vespFrameBytes(*code, frameMode_);
  return rc::OK;
}

RESULT CFormatVesp::Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) {
  if (buffers.size() < 2 || dynamic_cast<IBufVideo*>(buffers[0]) == nullptr ||
      dynamic_cast<IBufAudio*>(buffers[1]) == nullptr) {
    return rc::FAIL;
  }
  try {
    if (frame == 0) {
      const RESULT r = SetUpFile();
      if (r != rc::OK) return r;
    }
    if (source_ == nullptr || !encoderReady_) return rc::FAIL;

    // Picture: A, B, C = Y, Cb, Cr for Y'CbCr, G, B, R (planes 1, 2, 0) for
    // RGB. The element is always frame bytes long; after the coded picture
    // it holds zero bytes.
    IBuf& video = *buffers[0];
    static constexpr int kYcbcrOrder[3] = {0, 1, 2};
    static constexpr int kRgbOrder[3] = {1, 2, 0};
    const int* order = videoFormat_.colorModel == 1 ? kYcbcrOrder : kRgbOrder;
    GRVNDefaultBuffer& picture = *source_->pictureBuffer();
    picture.setLength(frameBytes_);
    std::uint32_t coded = frameBytes_;
    const std::int32_t result = encoder_->Encode(
        video.GetPlane(order[0]), static_cast<std::uint32_t>(video.GetPlaneSize(order[0])), video.GetPlane(order[1]),
        static_cast<std::uint32_t>(video.GetPlaneSize(order[1])), video.GetPlane(order[2]),
        static_cast<std::uint32_t>(video.GetPlaneSize(order[2])), picture.data(), &coded, 0, 0, false);
    if (result != 0) {
      CRV_LOG(1, "<CFormatVesp::Process> <Enc error:%d>", result);
      return rc::FAIL;
    }
    if (coded < frameBytes_) std::fill(picture.data() + coded, picture.data() + frameBytes_, std::uint8_t{0});

    AudioFrameFormat format;
    dynamic_cast<IBufAudio*>(buffers[1])->GetFormat(&format);
    fillSoundElements(source_->soundBuffers(), channelCount_, *buffers[1], format, static_cast<std::int64_t>(frame),
                      frameMode_);
    std::vector<std::uint8_t> anc;
    writeAncDataElement(anc, anc_.packets(), true);
    source_->dataBuffer()->assign(anc.data(), anc.data() + anc.size());
    if (source_->nextEditUnit()) driver_->writeEditUnit();

    if (static_cast<std::int64_t>(frame) + 1 == frameCount_) {
      driver_->finishFile();
      stream_->flush();
      fileFinished_ = static_cast<bool>(*stream_);
      if (!fileFinished_) return rc::WRITE_FAILED;
    }
    return rc::OK;
  } catch (const std::exception&) {
    return rc::WRITE_FAILED;
  }
}

RESULT CFormatVesp::Close() {
  encoder_.reset();
  encoderReady_ = false;
  return rc::OK;
}

RESULT CFormatVesp::GetBaseName(std::wstring* name) {
  if (name == nullptr) return rc::INVALID_ARG;
  *name = std::filesystem::path(outputPath_).stem().wstring();
  return rc::OK;
}

RESULT CFormatVesp::SetDirectory(const std::wstring& folder) {
  outputPath_ = (std::filesystem::path(folder) / std::filesystem::path(outputPath_).filename()).wstring();
  return rc::OK;
}

bool CFormatVesp::IsOutputFile(const std::wstring& name) {
  return name == std::filesystem::path(outputPath_).filename().wstring();
}

void CFormatVesp::GetUnfinishedOutput(std::vector<std::wstring>* paths) {
  if (paths != nullptr && fileBegun_ && !fileFinished_) paths->push_back(outputPath_);
}

RESULT CFormatVesp::GetVideoFormat(VideoFrameFormat* format) {
  if (format == nullptr) return rc::INVALID_ARG;
  *format = videoFormat_;
  return rc::OK;
}
