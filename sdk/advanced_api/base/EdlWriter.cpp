#include "base/EdlWriter.h"

#include "base/EdlReader.h"

#include <fendrel/Log.h>

#include "platform/os/Text.h"

#include <atomic>
#include <cerrno>
#include <cwctype>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 false positive: -Wrestrict inside std::string for a one-character literal + std::string.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

using platform::os::WideToUtf8;

namespace corvel {

using Common::CTimecodeHelper;

namespace {

constexpr const char* kLineEnd = "\r\n";

bool EndsWithEdl(const std::wstring& path) {
  if (path.size() < 4) return false;
  static constexpr wchar_t kExt[] = L".EDL";
  for (std::size_t i = 0; i < 4; ++i) {
    const wchar_t c = path[path.size() - 4 + i];
    if (static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))) != kExt[i]) return false;
  }
  return true;
}

std::string PadRight(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string PadLeft(std::string s, std::size_t width, char fill) {
  if (s.size() < width) s.insert(0, width - s.size(), fill);
  return s;
}

// Undoes the reader's cut-at-the-middle and reverse-speed source points so
// that the event's times are those of the list. false when a speed or a
// duration does not convert.
bool AdjustTimes(std::vector<EDL_EVENT>& events, std::size_t i, FRAMEMODE mode, float a) {
  EDL_EVENT& p = events[i];
  CTimecode t1 = edl::ReadTime(p.sourceIn, mode);
  CTimecode t2 = edl::ReadTime(p.sourceOut, mode);
  CTimecode t3 = edl::ReadTime(p.recordIn, mode);
  CTimecode t4 = edl::ReadTime(p.recordOut, mode);

  float g = a;
  if (!p.speed.empty()) {
    const std::optional<float> speed = edl::ParseSpeed(p.speed);
    if (!speed) return false;
    // A speed of 0 reads as the nominal rate (the reader's rule), so it is
    // undone with the nominal rate too.
    g = *speed == 0.0f ? a : *speed;
  }

  // Transition out of p: the outgoing event ends where the transition begins.
  if (i + 1 < events.size() && !events[i + 1].transition.empty()) {
    const std::optional<std::int32_t> duration = edl::ParseDuration(events[i + 1].transition);
    if (!duration) return false;
    const std::int32_t h = *duration / 2;
    const std::optional<std::int32_t> f = edl::ScaleFrames(h, g, a);
    if (!f) return false;
    if (*f < 0) {
      edl::Shift(t1, -static_cast<std::int64_t>(*f));
      p.sourceIn = edl::WriteTime(t1);
    } else {
      edl::Shift(t2, -static_cast<std::int64_t>(*f));
      p.sourceOut = edl::WriteTime(t2);
    }
    edl::Shift(t4, -static_cast<std::int64_t>(h));
    p.recordOut = edl::WriteTime(t4);
  }

  // Transition into p (also for the first event): the incoming event starts
  // where the transition begins.
  if (!p.transition.empty()) {
    const std::optional<std::int32_t> duration = edl::ParseDuration(p.transition);
    if (!duration) return false;
    const std::int32_t o = *duration / 2;  // the reader's half, also for an odd duration
    const std::optional<std::int32_t> u = edl::ScaleFrames(o, g, a);
    if (!u) return false;
    if (*u < 0) {
      edl::Shift(t2, -static_cast<std::int64_t>(*u));
      p.sourceOut = edl::WriteTime(t2);
    } else {
      edl::Shift(t1, -static_cast<std::int64_t>(*u));
      p.sourceIn = edl::WriteTime(t1);
    }
    edl::Shift(t3, -static_cast<std::int64_t>(o));
    p.recordIn = edl::WriteTime(t3);
  }

  // Reverse speed: source points as the list writes them, forwards from the
  // entry's source in.
  if (g < 0) {
    const std::optional<std::int32_t> n = edl::ScaleFrames((t4 - t3).GetFrame(), -g, a);
    if (!n) return false;
    t1 = t2;
    edl::Shift(t1, -1);
    t2 = t1;
    edl::Shift(t2, *n);
    p.sourceIn = edl::WriteTime(t1);
    p.sourceOut = edl::WriteTime(t2);
  }
  return true;
}

std::string EventLine(const EDL_EVENT& p) {
  std::string s = WideToUtf8(p.eventNumber);
  s += "  ";
  s += WideToUtf8(p.reel);
  s += ' ';
  s += PadRight(WideToUtf8(p.track), 5);
  s += ' ';
  s += PadRight(WideToUtf8(p.editType), 4);
  s += p.transition.empty() ? std::string("    ") : " " + PadLeft(WideToUtf8(p.transition), 3, '0');
  for (const std::wstring* t : {&p.sourceIn, &p.sourceOut, &p.recordIn, &p.recordOut}) {
    s += ' ';
    s += WideToUtf8(*t);
  }
  return s;
}

// The zero-length outgoing event of a transition pair.
std::string FromLine(const EDL_EVENT& p, const EDL_EVENT& prev) {
  std::string s = WideToUtf8(p.eventNumber);
  s += "  ";
  s += WideToUtf8(prev.reel);
  s += ' ';
  s += PadRight("V", 5);
  s += ' ';
  s += PadRight("C", 4);
  s += "    ";
  const std::string out = WideToUtf8(prev.sourceOut);
  const std::string recordOut = WideToUtf8(prev.recordOut);
  for (const std::string* t : {&out, &out, &recordOut, &recordOut}) {
    s += ' ';
    s += *t;
  }
  return s;
}

std::string SpeedLine(const EDL_EVENT& p, const EDL_EVENT& owner, const std::wstring& time) {
  std::string s = PadRight("M2", p.eventNumber.size());
  s += "  ";
  s += WideToUtf8(owner.reel);
  s += ' ';
  s += PadLeft(WideToUtf8(owner.speed), 11, ' ');
  s.append(16, ' ');
  s += WideToUtf8(time);
  return s;
}

void AppendLine(std::string& out, const std::string& line) {
  out += line;
  out += kLineEnd;
}

void AppendBlock(std::string& out, const std::vector<EDL_EVENT>& events, std::size_t i) {
  const EDL_EVENT& p = events[i];
  const bool pair = !p.transition.empty() && i > 0;
  if (pair) AppendLine(out, FromLine(p, events[i - 1]));
  AppendLine(out, EventLine(p));
  if (pair && !events[i - 1].speed.empty()) {
    AppendLine(out, SpeedLine(p, events[i - 1], events[i - 1].sourceOut));
  }
  if (!p.speed.empty()) AppendLine(out, SpeedLine(p, p, p.sourceIn));
  if (!pair) {
    if (!p.clipName.empty()) AppendLine(out, "* FROM CLIP NAME: " + WideToUtf8(p.clipName));
  } else {
    if (!events[i - 1].clipName.empty()) AppendLine(out, "* FROM CLIP NAME: " + WideToUtf8(events[i - 1].clipName));
    if (!p.clipName.empty()) AppendLine(out, "* TO CLIP NAME: " + WideToUtf8(p.clipName));
  }
  out += kLineEnd;
}

// Writes bytes to a new file beside target and renames it over target, so a
// failed write leaves an existing target whole.
RESULT ReplaceFile(const std::filesystem::path& target, const std::string& bytes) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  static std::atomic<unsigned> counter{0};
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                     std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp");
    do {
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    CRV_LOG(1, "CEDLCoder::Write : File Open Error");
    return rc::FAIL;
  }
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    CRV_LOG(1, "CEDLCoder::Write : File Write Error");
    return rc::FAIL;
  }
  return rc::OK;
}

}  // namespace

RESULT CEDLCoder::Export(const wchar_t* path, FRAMEMODE mode, const std::vector<EDL_EVENT>* list) {
  if (path == nullptr || list == nullptr) return rc::INVALID_ARG;
  try {
    // Other lists (.xml, .fcpxml, .aaf) are not written.
    if (!EndsWithEdl(path)) return rc::NOT_SUPPORTED;
    return Write(path, mode, list);
  } catch (const std::bad_alloc&) {
    return rc::OUT_OF_MEMORY;
  } catch (...) {
    return rc::FAIL;
  }
}

RESULT CEDLCoder::Write(const wchar_t* path, FRAMEMODE mode, const std::vector<EDL_EVENT>* list) {
  if (list == nullptr || path == nullptr) return rc::INVALID_ARG;
  FRAMEMODE validated = mode;
  CTimecodeHelper::ValidateFrameMode(validated);
  const float a = static_cast<float>(CTimecodeHelper::GetFps(validated));

  // The caller's list stays as it is: exporting it again writes the same file.
  std::vector<EDL_EVENT> events(*list);
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (!AdjustTimes(events, i, mode, a)) {
      CRV_LOG(1, "CEDLCoder::Write : speed or transition duration is not a number");
      return rc::FAIL;
    }
  }

  const std::filesystem::path target(platform::os::WideToUtf8(path));
  std::string out;
  out += "TITLE: ";
  out += m_title.empty() ? target.filename().string() : m_title;
  out += kLineEnd;
  out += CTimecodeHelper::IsDFmode(mode) ? "FCM: DROP FRAME" : "FCM: NON-DROP FRAME";
  out += kLineEnd;
  out += kLineEnd;
  for (std::size_t i = 0; i < events.size(); ++i) AppendBlock(out, events, i);
  return ReplaceFile(target, out);
}

}  // namespace corvel
