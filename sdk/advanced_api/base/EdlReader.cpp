#include "base/EdlReader.h"

#include <fendrel/Log.h>

#include "platform/os/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

namespace corvel {

using Common::CTimecodeHelper;

namespace edl {

namespace {

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; }

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// ASCII copy of text made of [+-0-9.] only; nothing when another character occurs.
std::optional<std::string> Ascii(std::wstring_view s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t c : s) {
    if (!((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.')) return std::nullopt;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace

std::int32_t ReaderRate(FRAMEMODE mode) {
  switch (mode) {
    case FRAMEMODE_23_976:
    case FRAMEMODE_24:
      return 24;
    case FRAMEMODE_25:
      return 25;
    case FRAMEMODE_29_97:
    case FRAMEMODE_29_97_DF:
      return 30;
    case FRAMEMODE_47_952:
      return 48;
    case FRAMEMODE_50:
      return 50;
    case FRAMEMODE_59_94:
    case FRAMEMODE_59_94_DF:
      return 60;
    default:
      return 0;
  }
}

std::optional<float> ParseSpeed(std::wstring_view text) {
  const std::optional<std::string> s = Ascii(Trim(text));
  if (!s || s->empty()) return std::nullopt;
  std::string_view v = *s;
  const bool negative = v.front() == '-';
  if (v.front() == '+' || v.front() == '-') v.remove_prefix(1);
  // Plain decimal notation: digits with at most one point, at least one digit.
  std::size_t digits = 0, points = 0;
  for (char c : v) {
    if (c == '.') ++points;
    else if (c >= '0' && c <= '9') ++digits;
    else return std::nullopt;
  }
  if (digits == 0 || points > 1) return std::nullopt;
  float value = 0.0f;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

std::optional<std::int32_t> ParseDuration(std::wstring_view text) {
  const std::optional<std::string> s = Ascii(Trim(text));
  if (!s || s->empty()) return std::nullopt;
  std::string_view v = *s;
  if (v.front() == '+') {
    v.remove_prefix(1);
    if (v.empty() || v.front() == '+' || v.front() == '-') return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, 10);
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return value;
}

std::optional<std::int32_t> ScaleFrames(std::int64_t frames, float speed, float rate) {
  const float x = static_cast<float>(frames) * speed / rate;
  if (!std::isfinite(x) || std::fabs(x) >= 2147483648.0f) return std::nullopt;
  return static_cast<std::int32_t>(std::trunc(x));
}

CTimecode ReadTime(std::wstring_view text, FRAMEMODE mode) {
  CTimecode t(0, mode);
  std::wstring label(text);
  // "hh:mm:ss;ff" is the usual way of writing a drop-frame label; it names
  // the same label as "hh:mm.ss:ff".
  for (wchar_t& c : label) {
    if (c == L';' || c == L',') c = L':';
  }
  if (!t.SetString(label, false)) t = CTimecode(0, mode);
  return t;
}

void Shift(CTimecode& t, std::int64_t n) {
  FRAMEMODE m = t.GetFrameMode();
  CTimecodeHelper::ValidateFrameMode(m);
  const std::int64_t day = CTimecodeHelper::DayValue(m);
  t.Offset(static_cast<std::int32_t>(n % day));
}

std::wstring WriteTime(const CTimecode& t) { return t.GetString(true, false); }

}  // namespace edl

namespace {

constexpr std::size_t kTimeLength = 11;

// Frames of an 11-character time field (characters 10 and 11, optional sign,
// digits only); 0 for a field of another length; nothing when not a number.
std::optional<std::int32_t> FramesOf(const std::wstring& field) {
  if (field.size() != kTimeLength) return 0;
  const wchar_t c0 = field[9];
  const wchar_t c1 = field[10];
  const auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  if (!digit(c1)) return std::nullopt;
  if (digit(c0)) return (c0 - L'0') * 10 + (c1 - L'0');
  if (c0 == L'+') return c1 - L'0';
  if (c0 == L'-') return -(c1 - L'0');
  return std::nullopt;
}

bool FramesAreNumbers(const EDL_EVENT& e) {
  for (const std::wstring* f : {&e.sourceIn, &e.sourceOut, &e.recordIn, &e.recordOut}) {
    if (!FramesOf(*f)) return false;
  }
  return true;
}

// Columns are separated by blanks, by tabs or by both.
std::vector<std::string_view> SplitAtSpaces(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t end = line.find_first_of(" \t", pos);
    const std::size_t stop = end == std::string_view::npos ? line.size() : end;
    if (stop > pos) tokens.push_back(line.substr(pos, stop - pos));
    pos = stop + 1;
  }
  return tokens;
}

// Two time labels that name the same label: the drop-frame separators ";",
// "," and "." read as ":".
bool SameTime(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  const auto plain = [](wchar_t c) { return c == L';' || c == L',' || c == L'.' ? L':' : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (plain(a[i]) != plain(b[i])) return false;
  }
  return true;
}

bool EndsWithEdl(const std::wstring& path) {
  if (path.size() < 4) return false;
  static constexpr wchar_t kExt[] = L".EDL";
  for (std::size_t i = 0; i < 4; ++i) {
    const wchar_t c = path[path.size() - 4 + i];
    if (static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))) != kExt[i]) return false;
  }
  return true;
}

// One line of the list; 0 or the code that ends the read.
class LineReader {
 public:
  LineReader(CEDLParser& parser, FRAMEMODE mode, std::vector<EDL_EVENT>& list)
      : m_parser(parser), m_mode(mode), m_list(list) {}

  RESULT Read(std::string_view line) {
    std::vector<std::string_view> tokens = SplitAtSpaces(line);
    if (tokens.empty()) return rc::OK;
    // "*FROM" reads as "*" followed by "*FROM".
    if (tokens[0].size() > 2 && tokens[0].front() == '*') tokens.insert(tokens.begin(), std::string_view("*"));
    if (tokens[0] == "M2") return SpeedLine(tokens);
    if (tokens[0] == "*") return CommentLine(tokens, line);
    return EventLine(tokens);
  }

 private:
  static std::wstring Wide(std::string_view token) { return platform::os::Utf8ToWide(token); }

  RESULT EventLine(const std::vector<std::string_view>& tokens) {
    if (tokens.size() < 4) return rc::OK;
    const std::string_view edit = tokens[3];
    const bool transition = edit == "D" || (edit != "K" && edit.front() == 'W');
    EDL_EVENT e;
    e.eventNumber = Wide(tokens[0]);
    e.reel = Wide(tokens[1]);
    e.track = Wide(tokens[2]);
    e.editType = Wide(edit);

    int times = 0;
    for (std::size_t i = 4; i < tokens.size(); ++i) {
      if (i == 4 && transition) {
        // A duration column that does not read (left blank, so that this is
        // already the source in) counts as 0 and the event stays.
        std::optional<std::int32_t> duration = edl::ParseDuration(Wide(tokens[i]));
        if (!duration || *duration < 0) duration = 0;
        if (m_list.empty()) {
          // The list opens with a transition (the writer writes a first
          // event's transition so, without a from-line): it is the event's
          // own, into it from before the list.
          e.transition = std::to_wstring(*duration);
        } else if (m_list.back().eventNumber == e.eventNumber) {
          // Recorded on the first line of the pair; MergeTransitions moves it on.
          m_list.back().transition = std::to_wstring(*duration);
        }
      }
      if (tokens[i].size() != kTimeLength) continue;
      const std::wstring time = Wide(tokens[i]);
      switch (times++) {
        case 0: e.sourceIn = time; break;
        case 1: e.sourceOut = time == e.sourceIn ? std::wstring() : time; break;
        case 2: e.recordIn = time; break;
        default: {
          e.recordOut = time;
          if (!FramesAreNumbers(e)) {
            CRV_LOG(1, "CEDLParser::ParseCMX3600 : frame count is not a number");
            return rc::FAIL;
          }
          if (m_parser.CheckFrameCount(m_mode, e) != rc::OK) {
            CRV_LOG(1, "CEDLParser::ParseCMX3600 : over Frame Count");
            return rc::EDL_FRAME_RANGE;
          }
          m_list.push_back(std::move(e));
          return rc::OK;
        }
      }
    }
    return rc::OK;
  }

  RESULT SpeedLine(const std::vector<std::string_view>& tokens) {
    if (tokens.size() < 4) return rc::OK;
    if (m_list.empty()) {
      CRV_LOG(1, "CEDLParser::ParseCMX3600 : Vector is empty at M2 event");
      return rc::FAIL;
    }
    const std::wstring reel = Wide(tokens[1]);
    EDL_EVENT& last = m_list.back();
    if (last.reel == reel) {
      // A transition from a reel to itself names the reel on both lines of
      // the pair: the entry's timecode, the source point where the speed
      // begins, tells the outgoing clip's entry (written at its out point,
      // the from-event's source in) from the incoming clip's.
      if (m_list.size() >= 2) {
        EDL_EVENT& before = m_list[m_list.size() - 2];
        const std::wstring entry = Wide(tokens[3]);
        if (before.reel == reel && before.eventNumber == last.eventNumber && before.sourceOut.empty() &&
            SameTime(entry, before.sourceIn) && !SameTime(entry, last.sourceIn)) {
          before.speed = Wide(tokens[2]);
          return rc::OK;
        }
      }
      last.speed = Wide(tokens[2]);
      return rc::OK;
    }
    if (m_list.size() < 2) {
      CRV_LOG(1, "CEDLParser::ParseCMX3600 : Vector is empty at M2 event");
      return rc::FAIL;
    }
    EDL_EVENT& before = m_list[m_list.size() - 2];
    if (before.reel == reel) before.speed = Wide(tokens[2]);
    return rc::OK;
  }

  RESULT CommentLine(const std::vector<std::string_view>& tokens, std::string_view line) {
    if (tokens.size() < 5) return rc::OK;
    std::string_view kind = tokens[1];
    if (!kind.empty() && kind.front() == '*') kind.remove_prefix(1);
    if ((kind != "FROM" && kind != "TO" && kind != "KEY") || tokens[2] != "CLIP" || tokens[3] != "NAME:") {
      return rc::OK;
    }
    // The name is the rest of the line, as the writer writes it: a clip's
    // file name may hold blanks.
    std::string_view rest = line.substr(static_cast<std::size_t>(tokens[3].data() - line.data()) + tokens[3].size());
    rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
    rest.remove_suffix(rest.size() - (rest.find_last_not_of(" \t") + 1));
    const std::wstring name = Wide(rest);
    if (kind == "FROM") {
      if (m_list.empty()) {
        CRV_LOG(1, "CEDLParser::ParseCMX3600 : Vector is empty at Clip Name Proc2");
        return rc::FAIL;
      }
      EDL_EVENT& last = m_list.back();
      if (last.editType == L"C") {
        last.clipName = name;
        return rc::OK;
      }
      // The FROM name of a transition names the outgoing clip, on the line
      // before the transition line. An event of its own that is no cut (a
      // key, or a dissolve written without its from-line, as the writer
      // writes a first event) is not the second line of a pair: the name is
      // its own.
      if (m_list.size() >= 2 && m_list[m_list.size() - 2].eventNumber == last.eventNumber) {
        m_list[m_list.size() - 2].clipName = name;
      } else {
        last.clipName = name;
      }
      return rc::OK;
    }
    if (m_list.empty()) {
      CRV_LOG(1, "CEDLParser::ParseCMX3600 : Vector is empty at Clip Name Proc3");
      return rc::FAIL;
    }
    m_list.back().clipName = name;
    return rc::OK;
  }

  CEDLParser& m_parser;
  FRAMEMODE m_mode;
  std::vector<EDL_EVENT>& m_list;
};

}  // namespace

RESULT CEDLParser::Parse(const wchar_t* path, FRAMEMODE mode, std::vector<EDL_EVENT>* list) {
  if (path == nullptr || list == nullptr) return rc::INVALID_ARG;
  try {
    if (EndsWithEdl(path)) {
      const RESULT r = ParseCMX3600(path, mode, list);
      if (r != rc::OK) {
        list->clear();
        return r;
      }
    }
    // Other lists (.xml, .fcpxml, .aaf) are not read.
    return list->empty() ? rc::FAIL : rc::OK;
  } catch (const std::bad_alloc&) {
    list->clear();
    return rc::OUT_OF_MEMORY;
  } catch (...) {
    list->clear();
    return rc::FAIL;
  }
}

RESULT CEDLParser::ParseCMX3600(const wchar_t* path, FRAMEMODE mode, std::vector<EDL_EVENT>* list) {
  if (list == nullptr || path == nullptr) return rc::INVALID_ARG;
  std::ifstream file(std::filesystem::path(platform::os::WideToUtf8(path)), std::ios::binary);
  if (!file.is_open()) {
    CRV_LOG(1, "CEDLParser::Parse : File Open Error");
    return rc::FAIL;
  }
  // The file's events are read and worked out on their own: events the list
  // already holds belong to earlier files, and neither take this file's
  // speed, name and transition entries nor go through its passes again.
  std::vector<EDL_EVENT> events;
  LineReader reader(*this, mode, events);
  std::string line;
  while (std::getline(file, line)) {
    // The line end: LF, or CR LF, and then one more trailing CR, as text-mode
    // reading of the list always did.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const RESULT r = reader.Read(line);
    if (r != rc::OK) return r;
  }
  if (file.bad()) {
    CRV_LOG(1, "CEDLParser::ParseCMX3600 : read error");
    return rc::FAIL;
  }
  file.close();
  RESULT r = MergeTransitions(&events);
  if (r == rc::OK) r = ApplySpeedAndTransitions(mode, &events);
  if (r != rc::OK) return r;
  list->insert(list->end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
  return rc::OK;
}

RESULT CEDLParser::CheckFrameCount(FRAMEMODE mode, const EDL_EVENT& event) {
  const std::int32_t rate = edl::ReaderRate(mode);
  if (rate == 0) return rc::FAIL;
  for (const std::wstring* f : {&event.sourceIn, &event.sourceOut, &event.recordIn, &event.recordOut}) {
    const std::optional<std::int32_t> frames = FramesOf(*f);
    if (!frames || *frames >= rate) return rc::FAIL;
  }
  return rc::OK;
}

RESULT CEDLParser::MergeTransitions(std::vector<EDL_EVENT>* list) {
  if (list == nullptr) return rc::INVALID_ARG;
  std::vector<EDL_EVENT>& events = *list;
  const std::size_t n = events.size();
  std::vector<bool> dropped(n);
  for (std::size_t i = 0; i < n; ++i) dropped[i] = events[i].sourceOut.empty();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (dropped[i] || !dropped[i + 1] || events[i].reel != events[i + 1].reel) continue;
    // The duration of the dropped from-event goes to the incoming event.
    for (std::size_t j = i + 2; j < n; ++j) {
      if (!dropped[j]) {
        events[j].transition = events[i + 1].transition;
        break;
      }
    }
  }
  std::vector<EDL_EVENT> kept;
  kept.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!dropped[i]) kept.push_back(std::move(events[i]));
  }
  events = std::move(kept);
  return rc::OK;
}

RESULT CEDLParser::ApplySpeedAndTransitions(FRAMEMODE mode, std::vector<EDL_EVENT>* list) {
  if (list == nullptr) return rc::INVALID_ARG;
  std::int32_t rate = edl::ReaderRate(mode);
  if (rate == 0) {
    FRAMEMODE m = mode;
    CTimecodeHelper::ValidateFrameMode(m);
    rate = CTimecodeHelper::GetFps(m);
  }
  const float a = static_cast<float>(rate);
  std::vector<EDL_EVENT>& events = *list;
  for (std::size_t i = 0; i < events.size(); ++i) {
    EDL_EVENT& e = events[i];
    CTimecode t1 = edl::ReadTime(e.sourceIn, mode);
    CTimecode t2 = edl::ReadTime(e.sourceOut, mode);
    CTimecode t3 = edl::ReadTime(e.recordIn, mode);
    CTimecode t4 = edl::ReadTime(e.recordOut, mode);

    float d = a;
    if (!e.speed.empty()) {
      const std::optional<float> speed = edl::ParseSpeed(e.speed);
      if (!speed) {
        CRV_LOG(1, "CEDLParser::ParseCMX3600 : speed is not a number");
        return rc::FAIL;
      }
      d = *speed;
      const std::int64_t recordFrames = (t4 - t3).GetFrame();
      if (d != 0.0f) {
        const std::optional<std::int32_t> n = edl::ScaleFrames(recordFrames, d < 0 ? -d : d, a);
        if (!n) {
          CRV_LOG(1, "CEDLParser::ParseCMX3600 : speed out of range");
          return rc::FAIL;
        }
        if (d < 0) {
          // Reverse: the entry runs backwards from one frame after its source in.
          t2 = t1;
          edl::Shift(t2, 1);
          t1 = t2;
          edl::Shift(t1, -static_cast<std::int64_t>(*n));
          e.sourceIn = edl::WriteTime(t1);
        } else {
          t2 = t1;
          edl::Shift(t2, *n);
        }
        e.sourceOut = edl::WriteTime(t2);
      } else {
        t2 = (t4 - t3) + t1;
        e.sourceOut = edl::WriteTime(t2);
        d = a;
      }
    }

    // Transition out of this event: it runs half the transition longer.
    if (i + 1 < events.size() && !events[i + 1].transition.empty()) {
      const std::optional<std::int32_t> duration = edl::ParseDuration(events[i + 1].transition);
      if (!duration) {
        CRV_LOG(1, "CEDLParser::ParseCMX3600 : transition duration is not a number");
        return rc::FAIL;
      }
      const std::int32_t h = *duration / 2;
      const std::optional<std::int32_t> f = edl::ScaleFrames(h, d, a);
      if (!f) return rc::FAIL;
      if (*f < 0) {
        edl::Shift(t1, *f);
        e.sourceIn = edl::WriteTime(t1);
      } else {
        edl::Shift(t2, *f);
        e.sourceOut = edl::WriteTime(t2);
      }
      edl::Shift(t4, h);
      e.recordOut = edl::WriteTime(t4);
    }

    // Transition into this event: it starts where the outgoing event now
    // ends, half the transition later. For an odd duration both halves are
    // the shorter one, so that the cut leaves no frame out between the two.
    if (!e.transition.empty()) {
      const std::optional<std::int32_t> duration = edl::ParseDuration(e.transition);
      if (!duration) {
        CRV_LOG(1, "CEDLParser::ParseCMX3600 : transition duration is not a number");
        return rc::FAIL;
      }
      const std::int32_t g = *duration / 2;
      const std::optional<std::int32_t> l = edl::ScaleFrames(g, d, a);
      if (!l) return rc::FAIL;
      if (*l < 0) {
        edl::Shift(t2, *l);
        e.sourceOut = edl::WriteTime(t2);
      } else {
        edl::Shift(t1, *l);
        e.sourceIn = edl::WriteTime(t1);
      }
      edl::Shift(t3, g);
      e.recordIn = edl::WriteTime(t3);
    }
  }
  return rc::OK;
}

}  // namespace corvel
