/*
 * Carries the steps that single-file MXF exports have in common, leaving picture coding and file
 * set-up to derived classes. Initialize gathers the clip's facts into members; Process checks the
 * buffers, runs SetUpFrameZero on frame 0 and hands each frame to WriteFrame. Derived classes
 * build those two steps from BeginFile, WriteEditUnit and FinishFile or FlushFile, which share
 * stream_ and driver_. The flags fileBegun_ and fileFinished_ decide whether the output is
 * reported as unfinished.
 */
#include "writers/MxfExportFormat.h"

#include <fendrel/Clip.h>
#include <fendrel/ColorParam.h>
#include <fendrel/MediaFormat.h>

#include "grvn/Writer.h"
#include "writers/ExportClip.h"
#include "writers/HelvoEncoderSettings.h"
#include "writers/HelvoSource.h"
#include "writers/MxfSound.h"

#include "base/PathUtils.h"
#include "platform/os/PathText.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

using corvel::RESULT;
namespace rc = corvel::rc;

CMxfExportFormat::CMxfExportFormat(std::uint16_t ancLine) : anc_{ancLine} {}

CMxfExportFormat::~CMxfExportFormat() = default;

RESULT CMxfExportFormat::Initialize(IGraphProperty* property) {
  try {
    if (property == nullptr) return rc::FAIL;
    ExportClip facts;
    const RESULT read = readExportClip(*property, facts);
    // Option word and frame count are stored before the result is tested, so they are set even
    // when the read fails; the other facts are taken only on success.
    option_ = facts.option;
    frameCount_ = facts.frameCount;
    channelCount_ = 0;
    if (read != rc::OK) return rc::FAIL;
    frameMode_ = facts.mode;
    startTimecode_ = facts.startTimecode;
    // Must come before ArrangeChannels, whose overrides find the clip's tracks in channelRecords_.
    channelRecords_ = std::move(facts.tracks);
    ArrangeChannels(facts.channels);
    corvel::IClip* clip = facts.clip;
    corvel::IClipMeta* meta = facts.meta;

    std::wstring clipSourceName;
    std::wstring fileName;
    if (meta->GetSourcePackageName(&clipSourceName) != rc::OK) return rc::FAIL;
    if (clip->GetClipName(&fileName) != rc::OK) return rc::FAIL;
    sourcePackageName_ = helvoSourcePackageName(clipSourceName, fileName);

    static const ColorParam kDefaultColour{};
    const ColorParam* colour = property->GetTranscodeParam();
    colourIndex_ = selectOutputColourIndex(colour != nullptr ? *colour : kDefaultColour, bakeFlag_);

    corvel::VIDEO_FORMAT video;
    if (meta->GetVideoFormat(&video) == rc::OK) SetUpPackets(*meta, video);
    // Needs the colour index chosen above. A video format that cannot be read does not fail the
    // call: SetUpPackets is skipped and the build still runs.
    anc_.Build(colourIndex_);
    return rc::OK;
  } catch (const std::exception&) {
    return rc::FAIL;
  }
}

RESULT CMxfExportFormat::GetFrameSize(std::uint64_t* bytes) {
  if (bytes == nullptr) return rc::FAIL;
  *bytes = 0;
  return rc::OK;
}

RESULT CMxfExportFormat::Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) {
  // The casts also give null for a null entry, so missing buffers are refused here before they are
  // dereferenced below.
  if (buffers.size() < 2 || dynamic_cast<IBufVideo*>(buffers[0]) == nullptr ||
      dynamic_cast<IBufAudio*>(buffers[1]) == nullptr) {
    return rc::FAIL;
  }
  try {
    if (frame == 0) {
      const RESULT r = SetUpFrameZero();
      // The set-up's own code is passed on, so a file that could not be opened stays distinct from
      // a write failure.
      if (r != rc::OK) return r;
    }
    return WriteFrame(frame, *buffers[0], *buffers[1]);
  } catch (const std::exception&) {
    return rc::WRITE_FAILED;
  }
}

RESULT CMxfExportFormat::BeginFile() {
  // Cleared first so that, if the open fails without setting errno, the failure text is not built
  // from an older error.
  errno = 0;
  auto file = std::make_shared<std::ofstream>(platform::os::PathFromWide(outputPath_),
                                              std::ios::out | std::ios::binary | std::ios::trunc);
  if (!*file) {
    failureCause_.Set(OutputFolderFailureText(FolderOfPathText(outputPath_), errno));
    return rc::OUTPUT_OPEN;
  }
  stream_ = file;
  // Set only after a successful open, so a file that was never made is not listed as unfinished
  // output.
  fileBegun_ = true;
  return rc::OK;
}

void CMxfExportFormat::WriteEditUnit(tavrin::HelvoSource& source, IBuf& audio, std::int64_t frame) {
  AudioFrameFormat format;
  if (auto* a = dynamic_cast<IBufAudio*>(&audio)) a->GetFormat(&format);
  fillSoundElements(source.soundBuffers(), channelCount_, audio, format, frame, frameMode_);
  std::vector<std::uint8_t> anc;
  writeAncDataElement(anc, anc_.packets(), true);
  source.dataBuffer()->assign(anc.data(), anc.data() + anc.size());
  // The driver takes the essence from the source's buffers, so sound and ANC are filled above and
  // the picture must already be in place when this is called.
  if (source.nextEditUnit()) driver_->writeEditUnit();
}

RESULT CMxfExportFormat::FinishFile() {
  driver_->finishFile();
  return FlushFile();
}

RESULT CMxfExportFormat::FlushFile() {
  stream_->flush();
  // A stream's failure state persists, so a write that failed on an earlier frame is also noticed
  // here, and the file then stays listed as unfinished.
  fileFinished_ = static_cast<bool>(*stream_);
  return fileFinished_ ? rc::OK : rc::WRITE_FAILED;
}

RESULT CMxfExportFormat::GetBaseName(std::wstring* name) {
  if (name == nullptr) return rc::INVALID_ARG;
  *name = platform::os::WideFromPath(platform::os::PathFromWide(outputPath_).stem());
  return rc::OK;
}

// Swaps the folder and keeps the file name. Call it before BeginFile: an open stream stays at the
// old path, while GetUnfinishedOutput would name the new one.
RESULT CMxfExportFormat::SetDirectory(const std::wstring& folder) {
  outputPath_ = platform::os::WideFromPath(platform::os::PathFromWide(folder) /
                                           platform::os::PathFromWide(outputPath_).filename());
  return rc::OK;
}

bool CMxfExportFormat::IsOutputFile(const std::wstring& name) {
  return name == platform::os::WideFromPath(platform::os::PathFromWide(outputPath_).filename());
}

void CMxfExportFormat::GetUnfinishedOutput(std::vector<std::wstring>* paths) {
  if (paths != nullptr && fileBegun_ && !fileFinished_) paths->push_back(outputPath_);
}
