/*
 * Writes selected planes of an audio buffer to one Broadcast Wave file each. Open picks the planes
 * and the base path, Initialize works out the time reference, and Process does the writing. The
 * files map links them: its keys give the planes and file names, and its begun and finished flags
 * tell which files may still grow and which are reported as unfinished. The sizes are known only
 * at the end, so PatchSizes stores them over the header's zeros, either at the last frame or when
 * open files are closed early.
 */
#include "writers/FormatBWF.h"

#include <fendrel/Clip.h>
#include <fendrel/Log.h>
#include <fendrel/MediaFormat.h>
#include <fendrel/Timecode.h>
#include "base/PathUtils.h"
#include "writers/ByteOrder.h"
#include "writers/OutputFile.h"

#include <boost/format.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

namespace fs = std::filesystem;
using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

// The per-file buffer: a frame adds a few kilobytes to each file.
constexpr std::size_t kFileBuffer = 0x40000;

// Only '/' separates folders; a path without one is returned whole.
std::wstring FileNameOf(const std::wstring& path) {
  const std::size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  if (folder.back() == L'/') return folder + name;
  return folder + L'/' + name;
}

// Planes count from 0 and names from 1: plane 0 gives "_01.wav", plane 7 "_08.wav".
std::wstring PlaneSuffix(int plane) { return (boost::wformat(L"_%02d.wav") % (plane + 1)).str(); }

}  // namespace

// A failed allocation gives an empty pointer instead of an exception.
std::unique_ptr<IFormat> CreateFormatBWF() { return std::unique_ptr<IFormat>(new (std::nothrow) CFormatBWF()); }

CFormatBWF::CFormatBWF() = default;

CFormatBWF::~CFormatBWF() {
  std::lock_guard lock(mutex);
  CloseUnfinished();
}

RESULT CFormatBWF::Open(const boost::any* param, const WRITER_TARGET* target) {
  std::lock_guard lock(mutex);
  if (param != nullptr) {
    // The pointer form of any_cast yields null for another held type instead of throwing.
    if (const auto* p = boost::any_cast<corvel::ParamBWF>(param)) {
      channelMask = static_cast<std::uint8_t>(p->channel_pairs & 0xFF);
      files.clear();
      for (int i = 0; i < 8; ++i) {
        // A mask of 0x05 selects planes 0 and 2, hence "_01.wav" and "_03.wav". The streams keep a
        // pointer to failureCause, so it has to outlive them.
        if ((channelMask >> i) & 1) files[i].stream = std::make_shared<COutputFile>(&failureCause);
      }
    }
  }
  if (target == nullptr) return rc::INVALID_ARG;
  basePath = target->path;
  // PlaneSuffix brings its own underscore, so "take_" becomes "take_01.wav" and not
  // "take__01.wav". A path of one character is left alone.
  if (basePath.size() > 1 && (basePath.back() == L'-' || basePath.back() == L'_')) basePath.pop_back();
  return rc::OK;
}

RESULT CFormatBWF::Initialize(IGraphProperty* property) {
  if (property == nullptr) return rc::FAIL;
  std::lock_guard lock(mutex);
  property->GetWord(&option);
  frameCount = static_cast<std::int64_t>(property->GetFrameCount());
  corvel::IClip* clip = property->GetClip();
  if (clip == nullptr) return rc::FAIL;
  corvel::IClipMeta* meta = nullptr;
  if (clip->GetClipMeta(&meta) != rc::OK || meta == nullptr) return rc::FAIL;

  corvel::CTimecode tc;
  meta->GetStartTimecode(&tc);
  tc.Offset(static_cast<std::int32_t>(property->GetStartFrame()));
  corvel::AUDIO_FORMAT audio;
  const bool hasAudio = meta->GetAudioFormat(&audio) == rc::OK;
  // Files to write for a clip without sound would stay without samples:
  // the job stops here, before any output of it is written.
  if (!hasAudio && !files.empty()) {
    CRV_LOG(1, "<CFormatBWF::Initialize> <The clip has no audio>");
    return rc::INVALID_ARG;
  }
  const std::uint64_t rate = hasAudio ? audio.samplingRate : 0;

  // The low 30 bits hold the nominal rate. With bit 30 clear the true rate is the nominal one
  // times 1000/1001.
  const std::uint32_t mode = tc.GetFrameMode();
  std::uint64_t num = mode & 0x3FFFFFFFu;
  std::uint64_t den = 1;
  // The fraction num/den avoids floating point, and adding num / 2 rounds to the nearest sample.
  // Frame 30 at nominal 30 and 48000 Hz: (30 * 48000 * 1001 + 15000) / 30000 = 48048 samples,
  // which is 1.001 seconds.
  if ((mode & 0x40000000u) == 0) {
    num *= 1000;
    den = 1001;
  }
  // Without a frame rate there is no time to count from.
  timeReference = num == 0 ? 0 : (std::uint64_t{tc.GetFrame()} * rate * den + num / 2) / num;
  return rc::OK;
}

RESULT CFormatBWF::GetFrameSize(std::uint64_t* bytes) {
  if (bytes == nullptr) return rc::FAIL;
  *bytes = 0;
  return rc::OK;
}

RESULT CFormatBWF::GetBaseName(std::wstring* name) {
  if (name == nullptr) return rc::INVALID_ARG;
  name->clear();
  return rc::OK;
}

RESULT CFormatBWF::SetDirectory(const std::wstring& folder) {
  std::lock_guard lock(mutex);
  // Swaps the folder and keeps the file name. Full paths are formed at frame 0, so a later call
  // does not move files already begun.
  basePath = Join(folder, FileNameOf(basePath));
  return rc::OK;
}

bool CFormatBWF::IsOutputFile(const std::wstring& name) {
  std::lock_guard lock(mutex);
  const std::wstring stem = FileNameOf(basePath);
  // Expects a bare file name. The stem must match first, then the rest must be the suffix of a
  // selected plane, so "take_03.wav" is refused when plane 2 is not selected.
  if (name.size() < stem.size() || name.compare(0, stem.size(), stem) != 0) return false;
  const std::wstring rest = name.substr(stem.size());
  for (const auto& [plane, file] : files) {
    if (rest == PlaneSuffix(plane)) return true;
  }
  return false;
}

std::uint32_t CFormatBWF::GetKind() { return 2; }
std::uint32_t CFormatBWF::GetParallelCount() { return 1; }
RESULT CFormatBWF::GetVideoFormat(VideoFrameFormat*) { return rc::OK; }

std::wstring CFormatBWF::PlaneFileName(int plane) const { return basePath + PlaneSuffix(plane); }

std::vector<int> CFormatBWF::Planes() const {
  std::vector<int> planes;
  for (const auto& [plane, file] : files) planes.push_back(plane);
  return planes;
}

void CFormatBWF::GetUnfinishedOutput(std::vector<std::wstring>* paths) {
  if (paths == nullptr) return;
  std::lock_guard lock(mutex);
  for (const auto& [plane, file] : files) {
    // Appends to the list without clearing it.
    if (file.begun && !file.finished) paths->push_back(file.path);
  }
}

std::array<std::uint8_t, CFormatBWF::kHeaderSize> CFormatBWF::BuildHeader(const AudioFrameFormat& format) const {
  // Starts as zeros, so the two sizes and the bext texts that are not set below stay empty.
  std::array<std::uint8_t, kHeaderSize> h{};
  std::uint8_t* p = h.data();
  std::memcpy(p + 0, "RIFF", 4);
  std::memcpy(p + 8, "WAVE", 4);
  std::memcpy(p + 12, "fmt ", 4);
  PutLE32(p + 16, 16);
  PutLE16(p + 20, 1);
  PutLE16(p + 22, format.channels);
  PutLE32(p + 24, format.sampleRate);
  // Bytes per second: 48000 Hz with 6-byte blocks gives 288000.
  PutLE32(p + 28, format.sampleRate * format.blockSize);
  PutLE16(p + 32, format.blockSize);
  PutLE16(p + 34, format.bitsPerSample);
  std::memcpy(p + 36, "bext", 4);
  // 602 is the bext length without coding history: its data starts at 44 and ends at 646, where
  // the data chunk begins. That chunk's 8-byte head brings the header to 654.
  PutLE32(p + 40, 602);
  PutLE32(p + 382, static_cast<std::uint32_t>(timeReference));
  PutLE32(p + 386, static_cast<std::uint32_t>(timeReference >> 32));
  PutLE16(p + 390, 1);
  std::memcpy(p + 646, "data", 4);
  return h;
}

RESULT CFormatBWF::BeginFiles(const AudioFrameFormat& format) {
  // Values 0 and 2 of duplication both refuse existing files; any other bit allows overwriting.
  const bool overwrite = (option.duplication & ~std::uint32_t{2}) != 0;
  // Every name first: an existing file stops the job before any file is made.
  for (auto& [plane, file] : files) {
    file.path = PlaneFileName(plane);
    std::error_code ec;
    if (!overwrite && fs::exists(ToFsPath(file.path), ec)) return rc::ALREADY_EXISTS;
  }
  const auto header = BuildHeader(format);
  RESULT result = rc::OK;
  for (auto& [plane, file] : files) {
    if (!file.stream->Create(ToFsPath(file.path), !overwrite, kFileBuffer)) {
      // EEXIST from the creation itself gets the same answer as the name check above.
      result = file.stream->Error() == EEXIST ? rc::ALREADY_EXISTS : rc::OUTPUT_OPEN;
      break;
    }
    // Set before the header is written, so a file whose header fails is removed below too.
    file.begun = true;
    if (!file.stream->Write(header.data(), header.size())) {
      result = rc::WRITE_FAILED;
      break;
    }
  }
  if (result != rc::OK) {
    // Nothing of this job stays behind: the files made here are removed.
    for (auto& [plane, file] : files) {
      // A file this call did not create is never begun, so an existing file that caused the
      // failure is not deleted.
      if (!file.begun) continue;
      file.stream->Close();
      std::error_code ec;
      fs::remove(ToFsPath(file.path), ec);
      file.begun = false;
    }
  }
  return result;
}

bool CFormatBWF::PatchSizes(COutputFile& file) {
  const std::uint64_t end = file.Position();
  // The first test keeps the subtractions from wrapping. RIFF counts all but its first 8 bytes:
  // 1000 bytes of samples end at 1654 and give 1646 for RIFF and 1000 for data.
  if (end < kHeaderSize || end - 8 > 0xFFFFFFFFu) return false;
  std::uint8_t riff[4];
  std::uint8_t data[4];
  PutLE32(riff, static_cast<std::uint32_t>(end - 8));
  PutLE32(data, static_cast<std::uint32_t>(end - kHeaderSize));
  return file.WriteAt(4, riff, 4) && file.WriteAt(650, data, 4);
}

RESULT CFormatBWF::Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) {
  IBuf* buffer = buffers.empty() ? nullptr : buffers[0];
  auto* audio = dynamic_cast<IBufAudio*>(buffer);
  if (audio == nullptr) return rc::FAIL;
  std::lock_guard lock(mutex);
  if (frame == 0) {
    AudioFrameFormat format;
    // The format of frame 0 heads every file; later buffers are not compared with it.
    audio->GetFormat(&format);
    if (const RESULT begun = BeginFiles(format); begun != rc::OK) return begun;
  }
  for (auto& [plane, file] : files) {
    // Catches a frame that comes without a successful frame 0 or after the last one.
    if (!file.begun || file.finished) return rc::WRITE_FAILED;
    const auto index = static_cast<std::uint32_t>(plane);
    const std::uint8_t* data = buffer->GetPlane(index);
    const std::uint32_t size = buffer->GetPlaneSize(index);
    // A missing or empty plane adds nothing and is no error.
    if (data != nullptr && size > 0 && !file.stream->Write(data, size)) return rc::WRITE_FAILED;
    // Tested after the write, so the frame that reaches the limit is already in the file when the
    // job fails.
    if (file.stream->Position() >= sizeLimit) {
      CRV_LOG(1, "<CFormatBWF::Process> <File size is over 4GB>");
      return rc::WRITE_FAILED;
    }
  }
  if (static_cast<std::int64_t>(frame) + 1 == frameCount) {
    RESULT result = rc::OK;
    for (auto& [plane, file] : files) {
      const bool patched = PatchSizes(*file.stream);
      // Close stands first in the condition so that it runs even when patching failed; the loop
      // then goes on to complete the other files.
      if (!file.stream->Close() || !patched) {
        result = rc::WRITE_FAILED;
        continue;
      }
      file.finished = true;
    }
    return result;
  }
  return rc::OK;
}

void CFormatBWF::CloseUnfinished() {
  for (auto& [plane, file] : files) {
    if (!file.stream || !file.stream->IsOpen()) continue;
    // The result is ignored because the file is closed either way. It stays unfinished, so it is
    // still reported. The callers hold the mutex.
    PatchSizes(*file.stream);
    file.stream->Close();
  }
}

RESULT CFormatBWF::Close() {
  std::lock_guard lock(mutex);
  CloseUnfinished();
  return rc::OK;
}
