// A kind player for tests: it records every setting, readiness and
// lifecycle call it receives in a journal shared with the test, answers its
// codec type from the clip it was readied with, and can deliver frames to
// its capture through the engine's own stages (FakeFramePipeline).
// RecordingFactories registers it in the facade's factory table for all
// three kinds and restores the previous entries when it goes.
// Header-only: included by test programs that link the engine.
#pragma once

#include <fendrel/Clip.h>
#include <fendrel/ColorParam.h>
#include <fendrel/Player.h>
#include "playback/PlayerFactory.h"
#include "players/FakeFramePipeline.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace players_test {

// Lines "<kind> <operation> <value>" in call order, shared by every player
// of one test.
class Journal {
 public:
  // The line is taken by value and moved in while the mutex is held, so players called from
  // several threads cannot mix their lines. The order kept is the order in which the calls got the
  // lock.
  void Add(std::string line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
  }
  // Returns a copy made under the lock, so the test can walk it while players go on adding lines.
  std::vector<std::string> Lines() {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }
  // Drops the lines so far. Players keep their pointer to this same journal, so what they do next
  // is recorded from an empty start.
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// Seq leaves the switch and shares the return behind it, which also gives a value outside the
// three enumerators a text.
inline const char* KindText(PlayerKind kind) {
  switch (kind) {
    case PlayerKind::Raw:
      return "RAW";
    case PlayerKind::Quarro:
      return "Quarro";
    case PlayerKind::Seq:
      break;
  }
  return "Seq";
}

// Setters and lifecycle calls go through Log, which adds the journal line and returns 0. Clip and
// capture are plain pointers that are neither counted nor deleted here, so the test must keep both
// alive while the player may use them. The player's own fields have no lock; the journal alone is
// guarded.
class RecordingPlayer final : public corvel::IPlayer {
 public:
  // The journal must not be null, because Log uses it at once to write the Create line.
  RecordingPlayer(PlayerKind kind, std::shared_ptr<Journal> journal) : m_kind(kind), m_journal(std::move(journal)) {
    Log("Create", "");
  }
  // The pipeline is dropped by hand so that whatever its destruction does comes before the Delete
  // line. Left to the member's own destructor, it would go after that line.
  ~RecordingPlayer() override {
    m_pipeline.reset();
    Log("Delete", "");
  }

  PlayerKind Kind() const { return m_kind; }
  // Develops one frame and hands it to the capture set last; false without
  // capture or free buffer.
  bool DeliverFrame(std::int32_t number, std::uint8_t fill) {
    if (m_capture == nullptr) return false;
    // The pipeline is built at the first delivery and then kept. From there on SetVideoCapture
    // passes each new capture to it, so the two places together keep it on the current one.
    if (!m_pipeline) {
      m_pipeline = std::make_unique<FakeFramePipeline>();
      m_pipeline->SetCapture(m_capture);
    }
    return m_pipeline->Deliver(number, fill);
  }

  corvel::RESULT QueryInterface(std::int32_t, void**) override { return corvel::rc::NOT_PROVIDED; }
  // Without a clip the caller's pointer is still written, as null, along with NOT_PREPARED.
  corvel::RESULT GetCurrentClip(corvel::IClip** clip) override {
    if (clip == nullptr) return corvel::rc::INVALID_ARG;
    *clip = m_clip;
    return m_clip != nullptr ? 0 : corvel::rc::NOT_PREPARED;
  }
  corvel::RESULT GetCurrentFrame(std::int32_t*) override { return corvel::rc::NOT_PREPARED; }
  corvel::RESULT GetCurrentTimecode(corvel::CTimecode*) override { return corvel::rc::NOT_PREPARED; }
  corvel::RESULT GetSpeed(float*) override { return corvel::rc::NOT_PREPARED; }
  // std::to_string prints a float with six decimals, so a speed of 1 is recorded as "SetSpeed
  // 1.000000".
  corvel::RESULT SetSpeed(float speed) override { return Log("SetSpeed", std::to_string(speed)); }
  corvel::RESULT GetPlayState(std::int32_t* state) override {
    // The state follows from the clip alone: Play, Cueup and Stop are recorded but do not change
    // it.
    if (state != nullptr) *state = m_clip != nullptr ? corvel::PLAY_STATE_READY : corvel::PLAY_STATE_NONE;
    return 0;
  }
  corvel::RESULT IsBusy(bool* busy) override {
    if (busy != nullptr) *busy = false;
    return 0;
  }
  corvel::RESULT GetVideoScale(std::int32_t*, corvel::VIDEO_SCALE*) override { return 0; }
  corvel::RESULT SetVideoScale(std::int32_t type, const corvel::VIDEO_SCALE*) override {
    return Log("SetVideoScale", std::to_string(type));
  }
  // Writes five groups parted by blanks, with "-" for a null pointer, so a test can tell a setting
  // left out from one that is zero. With nothing but displayOutput given and true, a Seq player
  // records "Seq SetDisplaySetting - - - - 1".
  corvel::RESULT SetDisplaySetting(corvel::VIDEO_SCALE* scale, std::int32_t* anamorphic,
                                   corvel::DEBAYER_SETTING* debayer, corvel::MARKER_LINE* marker,
                                   bool* displayOutput) override {
    std::string v = scale != nullptr ? std::to_string(scale->width) + "x" + std::to_string(scale->height) + "/" +
                                           std::to_string(scale->markerAspect) + "/" +
                                           std::to_string(scale->markerTarget)
                                     : "-";
    v += " " + (anamorphic != nullptr ? std::to_string(*anamorphic) : "-");
    v += " " + (debayer != nullptr ? std::to_string(debayer->quality) : "-");
    v += " " + (marker != nullptr ? std::to_string(marker->thickness) + "," + std::to_string(marker->intensity) +
                                        "," + std::to_string(marker->mask)
                                  : "-");
    v += " " + (displayOutput != nullptr ? std::to_string(*displayOutput) : "-");
    return Log("SetDisplaySetting", v);
  }
  corvel::RESULT GetMediaPriority(std::int32_t*) override { return 0; }
  corvel::RESULT SetMediaPriority(std::int32_t priority) override {
    return Log("SetMediaPriority", std::to_string(priority));
  }
  corvel::RESULT SetStateListener(corvel::IPlayStateListener* listener) override {
    return Log("SetStateListener", listener != nullptr ? "set" : "null");
  }
  // The stamp alone is recorded; the parameter list leaves no trace in the journal.
  corvel::RESULT SetEDLParameters(const std::vector<corvel::EDL_PARAM>*, std::uint32_t stamp) override {
    return Log("SetEDLParameters", std::to_string(stamp));
  }
  corvel::RESULT GetAudioChannelMix(void*) override { return corvel::rc::NOT_PROVIDED; }
  corvel::RESULT SetAudioChannelMix(void*) override { return corvel::rc::NOT_PROVIDED; }
  corvel::RESULT EnableFrameMetadata(bool enable) override {
    return Log("EnableFrameMetadata", std::to_string(enable));
  }
  corvel::RESULT GetCurrentFrameMetadata() override { return 0; }
  // Reads the codec once and keeps it, so GetCodecType need not ask the clip again. A null clip
  // records "Ready 0" and leaves the player without a clip.
  corvel::RESULT Ready(corvel::IClip* clip, bool) override {
    m_clip = clip;
    m_codec = Codec(clip);
    return Log("Ready", std::to_string(m_codec));
  }
  corvel::RESULT ReadyClips(const std::vector<corvel::IClip*>& clips, const std::vector<corvel::EDIT_RANGE>&,
                            const std::vector<corvel::EDL_PARAM>&, bool, std::int32_t stamp) override {
    // The first clip that is not null becomes the current one. If there is none, the earlier clip
    // and codec stay as they were.
    for (corvel::IClip* c : clips) {
      if (c != nullptr) {
        m_clip = c;
        m_codec = Codec(c);
        break;
      }
    }
    // The count is the length of the list, null entries included: three entries with stamp 7 give
    // "ReadyClips 3 7".
    return Log("ReadyClips", std::to_string(clips.size()) + " " + std::to_string(stamp));
  }
  corvel::RESULT UpdateReady(bool) override { return corvel::rc::NOT_PREPARED; }
  corvel::RESULT CancelReady(bool) override { return corvel::rc::NOT_PREPARED; }
  // Forgets the clip but not m_codec; the old codec is not handed out, since GetCodecType looks at
  // the clip first. The call is recorded, yet the result is NOT_PREPARED whether or not a clip was
  // held.
  corvel::RESULT UnReady() override {
    m_clip = nullptr;
    Log("UnReady", "");
    return corvel::rc::NOT_PREPARED;
  }
  corvel::RESULT PlayAll() override { return Log("PlayAll", ""); }
  corvel::RESULT Play(std::int32_t first, std::int32_t last) override {
    return Log("Play", std::to_string(first) + " " + std::to_string(last));
  }
  corvel::RESULT Cueup(std::int32_t frame, bool) override { return Log("Cueup", std::to_string(frame)); }
  corvel::RESULT Stop(bool) override { return Log("Stop", ""); }
  corvel::RESULT InitializeAudioOutput(void*) override { return corvel::rc::NOT_PROVIDED; }
  corvel::RESULT GetVideoCapture(corvel::IVideoCapture** capture) override {
    if (capture != nullptr) *capture = m_capture;
    return 0;
  }
  // If no pipeline exists yet, storing the pointer is enough, as DeliverFrame hands it over when
  // it builds one. Null is passed on too and makes later deliveries return false.
  corvel::RESULT SetVideoCapture(corvel::IVideoCapture* capture) override {
    m_capture = capture;
    if (m_pipeline) m_pipeline->SetCapture(capture);
    return Log("SetVideoCapture", capture != nullptr ? "set" : "null");
  }
  // Of the colour settings, input_gamma alone stands in the line, followed by the stamp.
  corvel::RESULT SetColorSetting(const ColorParam* colour, std::uint32_t stamp) override {
    return Log("SetColorSetting",
               (colour != nullptr ? std::to_string(colour->input_gamma) : std::string("null")) + " " +
                   std::to_string(stamp));
  }
  corvel::RESULT SetDebayerSetting(const corvel::DEBAYER_SETTING* debayer) override {
    return Log("SetDebayerSetting", debayer != nullptr ? std::to_string(debayer->quality) : "null");
  }
  corvel::RESULT SetFlipType(corvel::FLIP_TYPE flip) override {
    return Log("SetFlipType", std::to_string(static_cast<int>(flip)));
  }
  corvel::RESULT SetSharpness(std::int32_t sharpness) override {
    return Log("SetSharpness", std::to_string(sharpness));
  }
  corvel::RESULT SetLoopMode(bool loop) override {
    m_loop = loop;
    return Log("SetLoopMode", std::to_string(loop));
  }
  corvel::RESULT GetLoopMode(bool* loop) override {
    if (loop != nullptr) *loop = m_loop;
    return 0;
  }
  corvel::RESULT GetEffectiveArea(corvel::EFFECTIVE_AREA*) override { return corvel::rc::NOT_PREPARED; }
  corvel::RESULT GetCodecType(std::int32_t* codec) override {
    if (codec == nullptr) return corvel::rc::INVALID_ARG;
    if (m_clip == nullptr) return corvel::rc::NOT_PREPARED;
    *codec = m_codec;
    return 0;
  }
  corvel::RESULT CancelByClip(corvel::IClip* clip) override {
    // The line is written first, because the comparison needs the clip that the next step may
    // drop. With no clip held, a null argument counts as "current".
    Log("CancelByClip", clip == m_clip ? "current" : "other");
    if (clip == m_clip) m_clip = nullptr;
    return 0;
  }
  corvel::RESULT SetPlayerOptions(std::uint8_t options) override {
    return Log("SetPlayerOptions", std::to_string(options));
  }
  corvel::RESULT Initialize(std::uint64_t value) override { return Log("Initialize", std::to_string(value)); }
  corvel::RESULT Finalize() override { return Log("Finalize", ""); }

 private:
  // The conditions run from left to right and each needs the one before: a clip, then its
  // metadata, then the codec. A failure at any step gives 0.
  static std::int32_t Codec(corvel::IClip* clip) {
    corvel::IClipMeta* meta = nullptr;
    std::uint32_t codec = 0;
    if (clip == nullptr || clip->GetClipMeta(&meta) != 0 || meta == nullptr || meta->GetVideoCodec(&codec) != 0) {
      return 0;
    }
    return static_cast<std::int32_t>(codec);
  }
  // Returns 0 so that a caller can pass the result straight on. An empty value adds no trailing
  // blank: "RAW Stop", but "RAW Cueup 12".
  corvel::RESULT Log(const char* operation, const std::string& value) {
    std::string line = std::string(KindText(m_kind)) + " " + operation;
    if (!value.empty()) line += " " + value;
    m_journal->Add(std::move(line));
    return 0;
  }

  const PlayerKind m_kind;
  std::shared_ptr<Journal> m_journal;
  corvel::IClip* m_clip = nullptr;
  // Means something only while m_clip is set.
  std::int32_t m_codec = 0;
  bool m_loop = false;
  corvel::IVideoCapture* m_capture = nullptr;
  std::unique_ptr<FakeFramePipeline> m_pipeline;
};

// Fills the factory table with recording players while it lives; the
// kinds listed in `empty` get no factory. Remembers the players it made.
class RecordingFactories {
 public:
  // Goes through the three kinds in a fixed order and stores what SetPlayerFactory returns for
  // each. A kind found in `empty` has a default-constructed factory put into the table, so the
  // engine's own entry is gone for that kind as well.
  explicit RecordingFactories(std::vector<PlayerKind> empty = {})
      : m_journal(std::make_shared<Journal>()), m_state(std::make_shared<State>()) {
    for (PlayerKind kind : {PlayerKind::Raw, PlayerKind::Quarro, PlayerKind::Seq}) {
      PlayerFactory factory;
      bool skip = false;
      for (PlayerKind e : empty) skip = skip || e == kind;
      if (!skip) {
        // Captures the two shared pointers and not `this`, so the factory and the players it made
        // stay usable after this object is gone.
        factory = [kind, journal = m_journal, state = m_state](CLocalHost*, corvel::IPlayer** out) {
          // The player goes to the caller through `out`. The list keeps a plain pointer and
          // deletes nothing.
          auto* player = new RecordingPlayer(kind, journal);
          {
            std::lock_guard lock(state->mutex);
            state->made.push_back(player);
          }
          *out = player;
          return corvel::RESULT{0};
        };
      }
      m_previous.push_back(SetPlayerFactory(kind, std::move(factory)));
    }
  }
  // Must walk the kinds in the constructor's order, because m_previous is matched by position.
  // Players already made are not touched.
  ~RecordingFactories() {
    int i = 0;
    for (PlayerKind kind : {PlayerKind::Raw, PlayerKind::Quarro, PlayerKind::Seq}) {
      SetPlayerFactory(kind, std::move(m_previous[i++]));
    }
  }
  // A copy would put the previous entries back a second time.
  RecordingFactories(const RecordingFactories&) = delete;
  RecordingFactories& operator=(const RecordingFactories&) = delete;

  Journal& journal() { return *m_journal; }
  // Every player made so far, oldest first (some may be deleted by now).
  std::vector<RecordingPlayer*> Made() {
    std::lock_guard lock(m_state->mutex);
    return m_state->made;
  }

 private:
  // Held by shared pointer because the factories add to it; the mutex covers players made on other
  // threads while the test reads the list.
  struct State {
    std::mutex mutex;
    std::vector<RecordingPlayer*> made;
  };
  std::shared_ptr<Journal> m_journal;
  std::shared_ptr<State> m_state;
  std::vector<PlayerFactory> m_previous;
};

}  // namespace players_test
