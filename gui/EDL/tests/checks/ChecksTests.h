// Shared helpers of the EDL check and reel-link dialog tests: clip objects
// over fake engine clips with a given codec, state, range and picture size,
// and timecode texts.
#pragma once

#include "Engine/Playlist/edlclipchecks.h"
#include "Engine/Playlist/playlistmanager.h"
#include "Engine/cclipdatanotifier.h"
#include "FakeEngine.h"

#include <fendrel/Timecode.h>

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace edltest {

constexpr corvel::FRAMEMODE k24 = corvel::FRAMEMODE_24;

struct ClipSpec {
  QString name = QStringLiteral("A001C002_220101AB.MXF");
  int type = 5;
  std::int32_t state = corvel::CLIP_STATE_SINGLE;
  std::uint32_t start = 86400;  // 01:00:00:00 at 24
  std::uint32_t frames = 100;
  corvel::FRAMEMODE mode = k24;
  int width = 4096;
  int height = 2160;
  bool highFrameRate = false;
};

// Clip objects and their fake engine clips, alive together.
class ClipRig {
 public:
  CClipDataNotifier* clip(const ClipSpec& spec) {
    m_engine.push_back(std::make_unique<fakes::FakeClip>(spec.name.toStdWString()));
    fakes::FakeClip& engine = *m_engine.back();
    engine.meta->codec = static_cast<std::uint32_t>(spec.type);
    engine.meta->highFrameRate = spec.highFrameRate;
    engine.state = spec.state;
    m_clips.push_back(std::make_unique<CClipDataNotifier>());
    CClipDataNotifier* clip = m_clips.back().get();
    clip->setIClip(&engine);
    clip->setFileName(spec.name);
    clip->setClipPath(QStringLiteral("/media/") + spec.name);
    METADATE meta;
    meta.startTimecode = corvel::CTimecode(spec.start, spec.mode);
    meta.durationTimecode = corvel::CTimecode(spec.frames, spec.mode);
    meta.width = spec.width;
    meta.height = spec.height;
    clip->setMetadata(meta);
    clip->setTimecodeSource(1);
    return clip;
  }

 private:
  std::vector<std::unique_ptr<fakes::FakeClip>> m_engine;
  std::vector<std::unique_ptr<CClipDataNotifier>> m_clips;
};

// The checks wired to a playlist's drop condition as the manager keeps it.
struct CheckRig {
  CheckRig() {
    checks.getDropCondition = [this](DropCondition& c) {
      ++gets;
      if (hasPlaylist) c = stored;
    };
    checks.setDropCondition = [this](DropCondition c) {
      ++sets;
      if (hasPlaylist) stored = c;
    };
  }
  EdlClipChecks checks;
  DropCondition stored;
  bool hasPlaylist = true;
  int gets = 0;
  int sets = 0;
  ClipRig clips;
};

inline QStringList messagesOf(const QList<errorInfoList>& errors) {
  QStringList messages;
  for (const auto& e : errors) messages.append(e.message);
  return messages;
}

}  // namespace edltest
