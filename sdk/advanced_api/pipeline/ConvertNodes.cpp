/*
 * Takes frames from an input edge, converts them and puts the results on the output edge: pictures
 * through a converter object, sound by joining mono planes into stereo pairs. A picture node must
 * be used in order: Initialize creates the converter, NegotiateFormat fixes the output format,
 * SetFormat adds the input format and prepares the device, and then Process runs for each frame.
 * SetBufferPool also relies on the negotiated output format. The mutex guards the converter
 * between Process and Finalize, while the pool pointer is atomic so that Cancel can reach a
 * Process that is waiting for a buffer.
 */
#include "pipeline/ConvertNodes.h"

#include <fendrel/Clip.h>
#include <fendrel/Log.h>
#include "pipeline/ConverterTables.h"
#include "pipeline/ReaderNodes.h"

#include <algorithm>
#include <cstring>
#include <string>

using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

// While this is null no clip counts as an engine clip, and CNodeConvertRaw::SetFormat refuses
// every clip.
std::atomic<EngineClipWhiteBalance> g_clipWhiteBalance{nullptr};

bool InSet(const std::wstring& name, std::initializer_list<const wchar_t*> set) {
  return std::any_of(set.begin(), set.end(), [&](const wchar_t* s) { return name == s; });
}

// The clip facts the set-up reads.
struct ClipFacts {
  corvel::IClipMeta* meta = nullptr;
  // 255 is also what ReadClipFacts falls back to when the mode cannot be read, and 5500 below
  // applies when no engine query answers.
  std::int32_t autoMode = 255;
  std::uint32_t kelvin = 5500;
  bool engineClip = false;
};

// Fails only when the clip or its metadata is missing; the other facts fall back to defaults. The
// metadata pointer in the result is used later by the RAW set-up.
bool ReadClipFacts(IGraphProperty* property, ClipFacts* out) {
  corvel::IClip* clip = property != nullptr ? property->GetClip() : nullptr;
  if (clip == nullptr || clip->GetClipMeta(&out->meta) != rc::OK || out->meta == nullptr) return false;
  if (out->meta->GetAutoWhiteBalanceMode(&out->autoMode) != rc::OK) out->autoMode = 255;
  std::int32_t kelvin = 0;
  // Loads the pointer once, so the null test and the call use the same function even if another
  // thread replaces it in between.
  if (const EngineClipWhiteBalance query = g_clipWhiteBalance.load(); query != nullptr && query(clip, &kelvin)) {
    out->engineClip = true;
    out->kelvin = static_cast<std::uint32_t>(kelvin);
  }
  // Must follow the query, because it overrides the answer: a clip reporting 3200 keeps 3200 in
  // mode 0 or 255 but gets 5000 in mode 1.
  if (out->autoMode != 0 && out->autoMode != 255) out->kelvin = 5000;
  return true;
}

// Fills in an aspect mode only when none is chosen and the scaling is not off with marker. It
// changes the setting it is given, so it has to run before SetGeometry and SetOutputSize read that
// setting. The height test avoids a division by zero; 1920 x 1080 passes about 1.78 on.
void DefaultAspect(corvel::FramingSetting* framing, const VideoFrameFormat& output) {
  if (framing->aspect != corvel::ASPECT_MODE_OFF || framing->scaling == corvel::SCALING_MODE_OFF_WITH_MARKER) return;
  if (output.height == 0) return;
  framing->aspect = DefaultAspectMode(static_cast<double>(output.width) / static_cast<double>(output.height));
}

}  // namespace

void SetEngineClipWhiteBalance(EngineClipWhiteBalance query) { g_clipWhiteBalance.store(query); }

// ---------------------------------------------------------------- base

RESULT CNodeConvertBase::Begin(IGraphProperty* property, std::shared_ptr<ITolvane> converter) {
  // No device work happens here; InitDevice waits until SetFormat knows both formats.
  if (property == nullptr) return rc::FAIL;
  m_property = property;
  m_converter = std::move(converter);
  return rc::OK;
}

RESULT CNodeConvertBase::Finalize() {
  // Waits for a conversion in progress. A Process that gets the lock afterwards finds no converter
  // and fails with -99 instead of using a destroyed one.
  std::lock_guard lock(m_mutex);
  m_converter.reset();
  return rc::OK;
}

void CNodeConvertBase::Cancel() {
  // Takes no lock, so it does not wait for a running conversion. A Process blocked in the pool
  // wakes with an empty buffer and returns 1.
  if (IBufPool* pool = m_pool.load()) pool->Cancel();
}

bool CNodeConvertBase::GetFormat(VideoFrameFormat* out) {
  if (out != nullptr) *out = m_output;
  return true;
}

// Turns a request for legal range into full range when the chosen output is one of the listed log
// curves. The change goes both to the caller's record and to m_output, so the two agree.
bool CNodeConvertBase::NegotiateFormat(VideoFrameFormat* format) {
  if (format == nullptr) return false;
  if (format->writerFlag == 1 && m_property != nullptr) {
    if (const ColorParam* c = m_property->GetTranscodeParam()) {
      bool log = false;
      // Only the first enabled path counts. With hdr_enable set and another hdr_out_name, an
      // ict_lut_name of Q-Log3 does not make the output log.
      if (c->hdr_enable) {
        log = InSet(c->hdr_out_name, {L"Q-Log3"});
      } else if (c->oct_lut_enable) {
        log = InSet(c->oct_lut_name, {L"QGamut1/3.QLog2_709", L"QGamut3Cine/3.QLog2_709"});
      } else {
        log = InSet(c->ict_lut_name, {L"Q-Log2", L"Q-Log3", L"QGamut1/3.QLog2_709", L"QGamut3Cine/3.QLog2_709"});
      }
      if (log) format->writerFlag = 0;
    }
  }
  m_output = *format;
  return true;
}

void CNodeConvertBase::SetBufferPool(IBufPool* pool) {
  m_pool.store(pool);
  // For a CBufVideoPool this waits until every buffer is back, so the caller must not hold one. A
  // null pool gives a null cast, and Process then allocates a picture for each frame.
  if (auto* video = dynamic_cast<IBufVideo*>(pool)) video->SetFormat(m_output);
}

// failCodeText is used as a format string with one int argument, so it needs exactly one matching
// conversion such as %d.
bool CNodeConvertBase::SetUpColourOnly(const VideoFrameFormat* format, const char* failText,
                                       const char* failCodeText) {
  if (format == nullptr) return false;
  m_input = *format;
  ClipFacts facts;
  if (!ReadClipFacts(m_property, &facts)) return false;
  corvel::FramingSetting* framing = m_property->GetFramingSetting();
  const ColorParam* colour = m_property->GetTranscodeParam();
  auto* converter = dynamic_cast<CConvertCodec*>(m_converter.get());
  if (converter != nullptr && framing != nullptr && colour != nullptr) {
    converter->SetInputSize(m_input);
    // Without a code source the converter keeps the code bits it already has.
    if (m_codeSource != nullptr) converter->SetCodeBits(m_codeSource->GetCodeBits());
    converter->SetInputFormat(m_input, *colour);
    converter->SetColorSetup(converter->SetColorParam(m_output, *colour, facts.kelvin));
    DefaultAspect(framing, m_output);
    converter->SetGeometry(m_output, *framing, *colour);
    converter->SetOutputSize(m_output, *framing);
    converter->SetOutputFormat(m_output, *colour);
  }
  // The set-up calls above are not checked one by one; IsReady gives the verdict for them
  // together. It stands last so that it is not called on a null converter.
  if (converter == nullptr || framing == nullptr || colour == nullptr || !converter->IsReady()) {
    CRV_LOG(1, "%s", failText);
    return false;
  }
  const RESULT r = converter->InitDevice();
  if (r != rc::OK) {
    CRV_LOG(1, failCodeText, static_cast<int>(r));
    return false;
  }
  return true;
}

RESULT CNodeConvertBase::Process(const std::uint64_t* frame) {
  if (frame == nullptr) return rc::FAIL;
  IEdge* in = Input(0);
  std::shared_ptr<IBuf> input = in != nullptr ? in->Take(frame) : nullptr;
  std::shared_ptr<IBuf> output;
  if (IBufPool* pool = m_pool.load()) {
    output = AcquireShared(*pool);
    // Returns a code different from FAIL and logs nothing, which lets a caller tell cancellation
    // from a failed conversion.
    if (!output) return 1;  // the pool was cancelled
  } else {
    output = std::make_shared<CBufVideo>(m_output);
  }
  auto* inVideo = dynamic_cast<IBufVideo*>(input.get());
  auto* outVideo = dynamic_cast<IBufVideo*>(output.get());
  bool valid = inVideo != nullptr && outVideo != nullptr;
  if (valid) {
    // Every plane the library reads must be there and large enough.
    const std::int32_t pixel = LibraryPixelFormat(m_input);
    // Chroma layout 0 is RAW, where the picture size does not tell the byte count, so plane 0 only
    // has to exist and hold at least one byte. A need of 0 exempts a plane from the check.
    const PlaneNeeds needs = m_input.chromaLayout == 0 ? PlaneNeeds{{1, 0, 0}}
                                                       : InputPlaneNeeds(pixel, m_input.width, m_input.height);
    for (std::uint32_t p = 0; p < 3 && valid; ++p)
      valid = needs.bytes[p] == 0 || (input->GetPlane(p) != nullptr && input->GetPlaneSize(p) >= needs.bytes[p]);
  }
  if (!valid) {
    CRV_LOG(1, "<CNodeConvertBase::Process> <Invalid buffer>");
    return rc::FAIL;
  }
  std::int32_t r = 0;
  {
    // Lets one conversion run at a time and keeps Finalize from dropping the converter in the
    // middle of it.
    std::lock_guard lock(m_mutex);
    r = m_converter ? m_converter->Process(input.get(), output.get()) : -99;
  }
  if (r != 0) {
    CRV_LOG(1, "<CTavrinDevBase::Process> <Failed to conv: %d>", r);
    return rc::FAIL;
  }
  // A pooled output may still carry an earlier frame's timecode. It has to be replaced before Put,
  // since consumers may read the buffer from then on.
  outVideo->SetTimecode(inVideo->GetTimecode());
  if (IEdge* out = Output(0)) out->Put(frame, std::move(output));
  return rc::OK;
}

// ---------------------------------------------------------------- the three kinds

RESULT CNodeConvertCodec::Initialize(IGraphProperty* property) {
  return Begin(property, std::make_shared<CConvertCodec>());
}

bool CNodeConvertCodec::SetFormat(const VideoFrameFormat* format) {
  return SetUpColourOnly(format, "<CNodeColorConvert::AcitveFormat> <Failed to init>",
                         "<CNodeColorConvert::AcitveFormat> <Failed to init: %d>");
}

RESULT CNodeConvertSeq::Initialize(IGraphProperty* property) {
  return Begin(property, std::make_shared<CConvertSeq>());
}

bool CNodeConvertSeq::SetFormat(const VideoFrameFormat* format) {
  return SetUpColourOnly(format, "<CNodeConvertSeq::AcitveFormat> <Failed to init>",
                         "<CNodeConvertSeq::AcitveFormat> <Failed to init: %d>");
}

RESULT CNodeConvertRaw::Initialize(IGraphProperty* property) {
  return Begin(property, std::make_shared<CConvertRaw>());
}

bool CNodeConvertRaw::SetFormat(const VideoFrameFormat* format) {
  if (format == nullptr) return false;
  m_input = *format;
  ClipFacts facts;
  // Unlike the colour-only set-up, this needs the engine query to have answered; a clip it does
  // not recognise is refused without a log line.
  if (!ReadClipFacts(m_property, &facts) || !facts.engineClip) return false;
  std::uint32_t codec = 0;
  facts.meta->GetVideoCodec(&codec);
  bool highFrameRate = false;
  if (facts.meta->IsHighFrameRate(&highFrameRate) != rc::OK) highFrameRate = false;
  corvel::FramingSetting* framing = m_property->GetFramingSetting();
  const ColorParam* colour = m_property->GetTranscodeParam();
  const corvel::DebayerSetting* debayer = m_property->GetDebayerSetting();
  auto* converter = dynamic_cast<CConvertRaw*>(m_converter.get());
  if (converter != nullptr && framing != nullptr && colour != nullptr && debayer != nullptr) {
    converter->SetInputMode(codec, m_input, highFrameRate);
    converter->SetDebayerQuality(*debayer);
    converter->SetWhiteBalanceMode(facts.autoMode, facts.kelvin);
    converter->SetColorSetup(converter->SetColorParam(m_output, *colour, facts.kelvin));
    // Comes before SetGeometry for the same reason as in SetUpColourOnly: the geometry is computed
    // from the aspect mode.
    DefaultAspect(framing, m_output);
    converter->SetGeometry(m_output, *framing, *colour);
    converter->SetOutputSize(m_output, *framing);
    converter->SetOutputFormat(m_output, *colour);
  }
  if (converter == nullptr || framing == nullptr || colour == nullptr || debayer == nullptr || !converter->IsReady()) {
    CRV_LOG(1, "<CNodeRawDec::AcitveFormat> <Failed to init>");
    return false;
  }
  const RESULT r = converter->InitDevice();
  if (r != rc::OK) {
    CRV_LOG(1, "<CNodeRawDec::AcitveFormat> <Failed to init: %d>", static_cast<int>(r));
    return false;
  }
  // These two are applied only once InitDevice has succeeded, unlike the settings above. The
  // colour pointer is known to be non-null here because the readiness check returned otherwise.
  converter->SetWhiteBalance(*colour, facts.autoMode);
  converter->SetSharpness(colour->ict_sharpness);
  return true;
}

// ---------------------------------------------------------------- audio pairs

RESULT CNodeAudioConvert::Process(const std::uint64_t* frame) {
  if (frame == nullptr) return rc::FAIL;
  IEdge* in = Input(0);
  std::shared_ptr<IBuf> input = in != nullptr ? in->Take(frame) : nullptr;
  auto* audio = dynamic_cast<IBufAudio*>(input.get());
  if (audio == nullptr) {
    CRV_LOG(1, "<CNodeAudioConvert::Process> <Invalid buffer>");
    return rc::FAIL;
  }
  AudioFrameFormat format;
  audio->GetFormat(&format);
  const std::uint32_t samples = audio->GetSampleCount();
  // Pairing works on mono planes only. A sample count of 0 also covers wrapped input without
  // planes or with a zero block size.
  if (format.channels != 1 || samples == 0) return rc::FAIL;
  const std::uint32_t planes = input->GetPlaneCount();
  AudioFrameFormat pairFormat = format;
  pairFormat.channels = 2;
  // A stereo sample takes twice the bytes: 3-byte mono samples give a block size of 6.
  pairFormat.blockSize = static_cast<std::uint16_t>(format.blockSize * 2);
  // An odd last channel is paired with silence.
  auto output = std::make_shared<CBufAudio>((planes + 1) / 2, pairFormat);
  if (!output->SetSampleCount(samples)) return rc::FAIL;
  const std::uint32_t block = format.blockSize;
  for (std::uint32_t i = 0; i < output->GetPlaneCount(); ++i) {
    std::uint8_t* out = output->GetPlane(i);
    if (out == nullptr) return rc::FAIL;
    const std::uint8_t* left = input->GetPlane(2 * i);
    // With 3 input planes there are (3 + 1) / 2 = 2 outputs. For i = 1 the right index would be 3,
    // which is not below 3, so right is null and that side is filled with zeros.
    const std::uint8_t* right = 2 * i + 1 < planes ? input->GetPlane(2 * i + 1) : nullptr;
    const std::uint64_t leftSize = input->GetPlaneSize(2 * i);
    const std::uint64_t rightSize = right != nullptr ? input->GetPlaneSize(2 * i + 1) : 0;
    // Interleaves left and right sample by sample, so out advances by two blocks per turn and ends
    // at the end of the plane that SetSampleCount sized.
    for (std::uint32_t s = 0; s < samples; ++s) {
      const std::uint64_t at = std::uint64_t{s} * block;
      // The count may come from plane 0 alone, so each plane is checked for a whole sample. With
      // 1001 samples of 3 bytes and a plane of 3000 bytes, sample 1000 would end at 3003 and
      // becomes silence.
      if (left != nullptr && at + block <= leftSize) std::memcpy(out, left + at, block);
      else std::memset(out, 0, block);
      out += block;
      if (right != nullptr && at + block <= rightSize) std::memcpy(out, right + at, block);
      else std::memset(out, 0, block);
      out += block;
    }
  }
  if (IEdge* out = Output(0)) out->Put(frame, std::move(output));
  return rc::OK;
}
