/*
 * Opens the engine and the clip, then does one job: writes the CDL file, dumps metadata or
 * exports. RunWithEngine drives this and keeps the handles in scope objects, which release the
 * clip before the engine on every return. Export turns the option groups into a job record through
 * the colour set-up, the size and colour checks and the format builders, then runs it in a CTask.
 * A step that refuses ends the run with kExitFailure, so later steps can rely on what earlier ones
 * checked.
 */
#include "ExportRun.h"

#include "ColorSetup.h"
#include "Console.h"
#include "JobSetup.h"
#include "ParamBuilders.h"
#include "ParameterReport.h"
#include "Task.h"
#include "ValueTables.h"

#include "platform/os/Text.h"

#include <fendrel/ClipInfo.h>
#include <fendrel/DisplayMetaList.h>
#include <fendrel/Result.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>
#include <vector>

namespace {

namespace rc = corvel::rc;
using platform::os::WideToUtf8;

constexpr std::uint32_t kInvalidClip = 0x82000016u;

// Releases the engine on every way out.
class EngineScope {
 public:
  // Keeps a reference, not a copy, so the handles released are those the struct holds at the end
  // of the run.
  explicit EngineScope(EngineHandles& engine) : m_engine(engine) {}
  ~EngineScope() { CloseEngine(m_engine); }
  EngineScope(const EngineScope&) = delete;
  EngineScope& operator=(const EngineScope&) = delete;

 private:
  EngineHandles& m_engine;
};

// Must be declared after EngineScope: locals are destroyed in reverse order, and CloseClip needs
// the local host that CloseEngine deletes. The reference lets it see the structure that OpenClip
// stores later.
class ClipScope {
 public:
  explicit ClipScope(ClipHandle& clip) : m_clip(clip) {}
  ~ClipScope() { CloseClip(m_clip); }
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  ClipHandle& m_clip;
};

int Fail(const char* text) {
  PrintFailure(text);
  return kExitFailure;
}

// Mode 1 writes one "name:<tab>value" line per name, mode 2 a single comma-separated line of
// names, and other modes the same line with values. The name list sets the order in all of them,
// so the columns of modes 2 and 3 match.
int Dump(corvel::IClipMeta& meta, int mode) {
  DisplayMetaList rows;
  if (meta.GetDisplayMeta(0, &rows) != 0 || rows.empty()) return Fail("cannot read metadata");
  std::vector<std::wstring> names;
  if (meta.GetMetaNameList(&names) != 0 || names.empty()) return Fail("cannot read metadata list");
  std::string text;
  if (mode == 1) {
    for (const std::wstring& name : names)
      text += WideToUtf8(name) + ":\t" + WideToUtf8(FindDisplayValue(rows, name)) + "\n";
  } else {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i != 0) text += ",";
      text += WideToUtf8(mode == 2 ? names[i] : FindDisplayValue(rows, names[i]));
    }
    text += "\n";
  }
  std::cout << text << std::flush;
  return 0;
}

int Export(OptionSets& sets, bool printParameters, EngineHandles& engine, corvel::IClip* clip,
           corvel::IClipMeta& meta, const corvel::CLIP_INFO& info) {
  const int dumpMode = sets.meta.dumpMode;
  // 1. Format overrides.
  std::int32_t videoFormat = sets.video.videoFormat;
  const std::int32_t audioFormat = sets.audio.audioFormat;
  // Dump modes 4 to 6 run as an export whose video format is replaced, whatever format the user
  // chose.
  if (dumpMode >= 4 && dumpMode <= 6) {
    videoFormat = 0x20000;
  } else if (videoFormat == 0x10000 && audioFormat != -1) {
    // Format 0x10000 is dropped only when an audio format was chosen; with audio at -1 it stays.
    videoFormat = -1;
  }
  // 2-4.
  const int kind = SelectVideoFormat(videoFormat);
  // Overrides and resolved sizes go into this copy. The parsed options stay as given, and FillJob
  // reads from both.
  VideoValues working = CopyVideoValues(sets.video);
  working.videoFormat = videoFormat;
  corvel::VIDEO_FORMAT clipFormat;
  meta.GetVideoFormat(&clipFormat);
  const auto code = static_cast<std::int32_t>(clipFormat.formatCode);

  // 5. Colour set-up and the job checks.
  ColorParam colour = EmptyColorParam();
  // Kind 0 skips the whole block: the job then carries the empty colour record, and the width and
  // height stay as the user gave them.
  if (kind != 0) {
    ColourSource source;
    if (!BuildColorParam(colour, source, sets.color, sets.hiddenColor, working.sharpness, code, info,
                         *engine.rawDevelopment))
      return kExitFailure;
    // Zero sizes must be filled in before CheckOutputSize, which looks for an exact match in its
    // table.
    LargestFrameSize(working, clipFormat);
    if (!CheckOutputSize(working, meta)) return kExitFailure;
    // Comes after BuildColorParam, which is handed `source` to fill; the capture fields read here
    // are its result.
    const std::int32_t sourceColour =
        SourceMaterialCode(code, source.captureGamma, source.capturePrimaries, sets.color.material);
    if (!CheckBakeMode(sourceColour, kind, sets.color.bakeMode)) {
      InvalidParameterText("bake");
      return kExitFailure;
    }
    if (!CheckGradingCombination(sourceColour, sets.color.outputGamut))
      return Fail("invalid <grading> or <color> parameter");
    SetInputTransform(sourceColour, sets.color.invOotf, sets.color.range, colour);
  }

  // 6-7. Job record and the builders.
  corvel::TRANSCODE_PARAM job;
  FillJob(job, sets.video, working, sets.output, colour, dumpMode);
  // Looked up by the overridden format, so a dump mode reaches the builder for 0x20000.
  const auto video = VideoParamBuilders.find(videoFormat);
  if (video == VideoParamBuilders.end()) return Fail("this codec is not supported");
  if (video->second(job, working, sets.output, sets.color, sets.hiddenVideo, meta) != 0) return kExitFailure;
  std::int32_t channels = 0;
  meta.GetNumOfAudioChannel(&channels);
  const auto audio = AudioParamBuilders.find(audioFormat);
  if (audio == AudioParamBuilders.end() || audio->second(job, sets.audio, channels) != 0) return kExitFailure;

  // 8. A Broadcast WAV job whose channel pairs select nothing (a clip
  // without sound, or a choice of channels the clip does not have) writes no
  // file: without pictures, that is a job with nothing to write.
  const auto* bwf = boost::any_cast<corvel::ParamBWF>(&job.audio_param);
  const bool writesAudio =
      job.audio_format != corvel::FORMAT_NONE && !(job.audio_format == corvel::FORMAT_TYPE_BWF && bwf != nullptr &&
                                                   bwf->channel_pairs == 0);
  if (job.video_format == corvel::FORMAT_NONE && !writesAudio)
    return Fail("<video> or <audio> parameter is not set");

  // 9. Frame range.
  const std::optional<TranscodeRange> range = ComputeFrameRange(sets.input, working.changeFps, clip, meta);
  if (!range) return kExitFailure;

  // The OpenEXR writer reads the clip's per-frame metadata from the clip
  // file, counted from the range's first frame.
  if (auto* exr = boost::any_cast<corvel::ParamEXR>(&job.video_param)) {
    std::wstring path;
    // The clip's own path is preferred; the input option stands in when the clip gives none.
    if (clip->GetFilePath(&path) != 0 || path.empty()) path = sets.input.inputPath;
    exr->source_path = path;
    exr->source_frame = static_cast<std::uint32_t>(range->first);
  }

  // 10.
  if (printParameters) PrintParameters(code, job, working.width, working.height, working.bitDepth);

  // 11-12.
  CTask task(engine.localHost, sets.general.display);
  const DuplicationSettings duplication{sets.output.duplication, sets.output.createSubfolder};
  const std::int32_t result = task.Run(job, *range, duplication);
  // Any result of zero or more counts as success and becomes exit status 0.
  if (result >= 0) return 0;
  PrintRunFailure(result, task.UnfinishedOutput(), task.FailureCause());
  return kExitFailure;
}

}  // namespace

void PrintRunFailure(std::int32_t result, const std::wstring& unfinished, const std::wstring& cause) {
  if (!unfinished.empty()) std::cerr << WideToUtf8(unfinished) << std::flush;
  const std::string because = WideToUtf8(cause);
  if (result == kTaskCancelled) {
    PrintFailure("canceled", because);
    return;
  }
  // Result codes are negative when signed, so the cast is needed to match unsigned keys such as
  // 0x82000016.
  const auto text = ErrorMessageTable.find(static_cast<std::uint32_t>(result));
  if (text != ErrorMessageTable.end()) {
    PrintFailure(text->second, because);
    return;
  }
  std::printf("%x\n", static_cast<unsigned>(result));
  // Flushed so that the code is out before the failure line goes to the other stream.
  std::fflush(stdout);
  PrintFailure("", because);
}

// Each step needs the handle from the one before and the first failure stops the chain, leaving
// later handles null. Callers learn the outcome from those nulls, as there is no return value.
void OpenEngine(EngineHandles& engine) {
  engine = EngineHandles{};
  if (Initialize(nullptr, &engine.hostManager) < 0 || engine.hostManager == nullptr) return;
  if (engine.hostManager->CreateLocalHost(&engine.localHost) < 0 || engine.localHost == nullptr) return;
  if (engine.localHost->GetRawDevelopment(&engine.rawDevelopment) < 0 || engine.rawDevelopment == nullptr) return;
  const std::int32_t kind = 0;
  std::vector<std::uint64_t> ids;
  engine.rawDevelopment->GetDeviceList(&kind, &ids);
  // An id with all bits set is not taken as a device. From {-1, 7} the preferred device becomes 7;
  // from {-1} alone nothing is left and preferredDevice stays 0, the same id SelectDevice passes
  // for device 1.
  ids.erase(std::remove(ids.begin(), ids.end(), static_cast<std::uint64_t>(-1)), ids.end());
  if (!ids.empty()) engine.preferredDevice = ids.front();
}

void SelectDevice(EngineHandles& engine, std::int32_t device) {
  if (engine.rawDevelopment == nullptr) return;
  const std::uint64_t processor = 0;
  engine.rawDevelopment->SetDevice(device == 1 ? &processor : &engine.preferredDevice);
}

// Works on a half-opened engine, since a null manager is skipped. Resetting the handles last keeps
// stale pointers from being used afterwards.
void CloseEngine(EngineHandles& engine) {
  if (engine.hostManager != nullptr) engine.hostManager->DeleteLocalHost();
  Finalize();
  engine = EngineHandles{};
}

namespace {

// Why a path made no clip: the engine's reason when it gave one, else what
// the file system says of the path.
std::wstring UnopenedClipCause(const std::wstring& path, const std::wstring& engineReason) {
  if (!engineReason.empty()) return engineReason;
  if (path.empty()) return L"no input path given";
  // With an error_code, status() reports failure instead of throwing.
  std::error_code ec;
  const std::filesystem::path file(WideToUtf8(path));
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  // A missing path can set the error code too, so it is left to the next test, which gives it one
  // fixed text.
  if (ec && status.type() != std::filesystem::file_type::not_found)
    return path + L": " + platform::os::Utf8ToWide(ec.message());
  if (status.type() == std::filesystem::file_type::not_found)
    return path + L": " + platform::os::Utf8ToWide(std::make_error_code(std::errc::no_such_file_or_directory).message());
  return path + L": not a clip this program reads";
}

}  // namespace

// Needs a non-null local host. The handle can be reused, because a structure from an earlier call
// is deleted first; a new structure stays in the handle even when no clip results, for CloseClip
// to delete.
corvel::IClip* OpenClip(ClipHandle& handle, const std::wstring& path, bool dpxIn12m, std::wstring* why) {
  if (handle.structure != nullptr) {
    handle.localHost->DeleteStructure(handle.structure);
    handle.structure = nullptr;
  }
  if (handle.localHost->SetSequenceSupport(5, dpxIn12m) < 0) return nullptr;
  if (handle.localHost->CreateStructure(path.c_str(), 15, &handle.structure) < 0 || handle.structure == nullptr)
    return nullptr;
  corvel::IStructureOperator* op = nullptr;
  if (handle.structure->GetOperator(&op) < 0 || op == nullptr) return nullptr;
  corvel::IClip* clip = nullptr;
  corvel::CStructureOperationResult result;
  if (op->Update(false, &result) >= 0) {
    if (handle.structure->GetClip(path.c_str(), &clip) < 0) clip = nullptr;
  }
  // Reached after a failed update as well as a failed GetClip, so both get a reason.
  if (clip == nullptr && why != nullptr) *why = UnopenedClipCause(path, result.GetErrorString());
  return clip;
}

void CloseClip(ClipHandle& handle) {
  if (handle.localHost != nullptr && handle.structure != nullptr) handle.localHost->DeleteStructure(handle.structure);
  // Nulled so that a second call deletes nothing.
  handle.structure = nullptr;
}

// When several requests are set, the CDL file wins over a dump and a dump over an export, since
// each branch returns.
int RunWithEngine(OptionSets& sets, bool printParameters) {
  // 9. Engine.
  EngineHandles engine;
  OpenEngine(engine);
  // Set up before the null checks, so an engine that opened only partly is closed too.
  EngineScope engineScope(engine);
  if (engine.localHost == nullptr) return Fail("cannot get host");
  SelectDevice(engine, sets.general.device);
  // The interface is fetched again after the device is chosen. Clearing the pointer first means a
  // call that stores nothing is caught by the null test.
  engine.rawDevelopment = nullptr;
  if (engine.localHost->GetRawDevelopment(&engine.rawDevelopment) < 0 || engine.rawDevelopment == nullptr)
    return Fail("cannot get interface");

  // 10. Clip.
  ClipHandle handle{engine.localHost, nullptr};
  ClipScope clipScope(handle);
  std::wstring why;
  corvel::IClip* clip = OpenClip(handle, sets.input.inputPath, sets.hiddenVideo.dpxIn12m, &why);
  corvel::IClipMeta* meta = nullptr;
  if (clip == nullptr || clip->GetClipMeta(&meta) < 0 || meta == nullptr) {
    // Also covers a clip without metadata access; `why` is then empty and only the table's text is
    // printed.
    PrintFailure(ErrorMessageTable.at(kInvalidClip), WideToUtf8(why));
    return kExitFailure;
  }

  // 11.
  corvel::CLIP_INFO info;
  meta->GetClipInfo(0, &info);

  // 12. CDL file.
  if (!sets.meta.cdlExportPath.empty()) {
    if (!info.ascCdlPresent) return Fail("no cdl data");
    if (engine.rawDevelopment->WriteAscCdl(sets.meta.cdlExportPath.c_str(), &info.ascCdl, nullptr) != 0)
      return Fail("cannot write cdl file");
    return 0;
  }
  // 13. Dumps.
  if (sets.meta.dumpMode >= 1 && sets.meta.dumpMode <= 3) return Dump(*meta, sets.meta.dumpMode);
  // 14. Export.
  return Export(sets, printParameters, engine, clip, *meta, info);
}
