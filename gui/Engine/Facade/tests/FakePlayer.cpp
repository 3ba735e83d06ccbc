/*
 * Turns the calls made on a fake player into log text and answers them from fields the suite sets.
 * Most setters here format their arguments and pass them to Call, which logs first and then picks
 * success or failCode. The two getters bypass Call and leave no log entry.
 */
#include "FakePlayer.h"

#include <cstdio>

namespace clipdata {

namespace {
// The longest text, "0xFFFFFFFF", needs 11 bytes with its terminator; zero gives "0x0".
std::string hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}
}  // namespace

// Logged before the failure is chosen, so a suite also sees the attempts that failed.
corvel::RESULT FakePlayer::Call(const std::string& operation, const std::string& value) {
  log.Add(operation + "(" + value + ")");
  return failing.count(operation) != 0 ? failCode : corvel::rc::OK;
}

corvel::RESULT FakePlayer::GetCurrentFrame(std::int32_t* frame) {
  if (frame == nullptr) return corvel::rc::INVALID_ARG;
  *frame = currentFrame;
  return corvel::rc::OK;
}

// Either pointer may be null; the type answered is 0 whatever the scale holds.
corvel::RESULT FakePlayer::GetVideoScale(std::int32_t* type, corvel::VIDEO_SCALE* out) {
  if (type != nullptr) *type = 0;
  if (out != nullptr) *out = scale;
  return corvel::rc::OK;
}

// Logs five groups parted by spaces: scale, anamorphic, debayer, marker, output. Only
// displayOutput may be null; the other four pointers are read unchecked.
corvel::RESULT FakePlayer::SetDisplaySetting(corvel::VIDEO_SCALE* s, std::int32_t* anamorphic,
                                             corvel::DEBAYER_SETTING* debayer, corvel::MARKER_LINE* marker,
                                             bool* displayOutput) {
  std::string v = std::to_string(s->width) + "," + std::to_string(s->height) + "," + std::to_string(s->reduction) +
                  "," + std::to_string(s->markerAspect) + "," + std::to_string(s->markerTarget);
  // Appended piece by piece: GCC 12 warns (-Wrestrict) about
  // "literal" + std::string&& in release builds.
  v += ' ';
  v += std::to_string(*anamorphic) + " " + std::to_string(debayer->quality) + "," +
       std::to_string(debayer->extraParam);
  v += ' ';
  v += std::to_string(marker->thickness) + "," + std::to_string(marker->intensity) + "," +
       std::to_string(marker->mask);
  v += std::string(" ") + (displayOutput != nullptr ? (*displayOutput ? "1" : "0") : "null");
  return Call("SetDisplaySetting", v);
}

corvel::RESULT FakePlayer::SetStateListener(corvel::IPlayStateListener* l) {
  const corvel::RESULT r = Call("SetStateListener", l != nullptr ? "set" : "null");
  // A failed call keeps the former listener, so a suite can tell that nothing was replaced.
  if (r == corvel::rc::OK) listener = l;
  return r;
}

corvel::RESULT FakePlayer::SetVideoCapture(corvel::IVideoCapture* c) {
  const corvel::RESULT r = Call("SetVideoCapture", c != nullptr ? "set" : "null");
  if (r == corvel::rc::OK) capture = c;
  return r;
}

corvel::RESULT FakePlayer::SetEDLParameters(const std::vector<corvel::EDL_PARAM>* params, std::uint32_t stamp) {
  // Recorded even when the call then fails; null and an empty list both count as 0.
  lastEdlParams = params != nullptr ? params->size() : 0;
  return Call("SetEDLParameters", hex(stamp));
}

corvel::RESULT FakePlayer::ReadyClips(const std::vector<corvel::IClip*>& clips,
                                      const std::vector<corvel::EDIT_RANGE>&,
                                      const std::vector<corvel::EDL_PARAM>&, bool, std::int32_t stamp) {
  // The cast shows a negative stamp as its bit pattern: one clip with stamp -1 logs
  // "1,0xFFFFFFFF".
  return Call("ReadyClips", std::to_string(clips.size()) + "," + hex(static_cast<std::uint32_t>(stamp)));
}

corvel::RESULT FakePlayer::Play(std::int32_t first, std::int32_t last) {
  return Call("Play", std::to_string(first) + "," + std::to_string(last));
}

corvel::RESULT FakePlayer::SetColorSetting(const ColorParam* colour, std::uint32_t stamp) {
  // Null leaves the last colour as it was; a colour is kept even when the call fails.
  if (colour != nullptr) lastColor = *colour;
  return Call("SetColorSetting", hex(stamp));
}

}  // namespace clipdata
