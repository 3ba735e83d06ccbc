// Shared helpers of the playlist tests: items of a given length, clip
// objects whose file exists, and timecodes.
#pragma once

#include "EDL/playlist.h"
#include "Engine/cclipdatanotifier.h"

#include <fendrel/Timecode.h>

#include <QFile>
#include <QString>

#include <memory>

namespace pltest {

constexpr corvel::FRAMEMODE kMode = corvel::FRAMEMODE_24;

inline corvel::CTimecode tc(std::uint32_t frame) { return corvel::CTimecode(frame, kMode); }

inline PlaylistItem itemOf(std::uint32_t in, std::uint32_t out, const QString& reel = QString()) {
  PlaylistItem item;
  item.inPoint = tc(in);
  item.outPoint = tc(out);
  item.clipName = reel;
  return item;
}

// A clip object whose clip file exists (an empty file at path).
inline std::unique_ptr<CClipDataNotifier> clipAt(const QString& path) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.close();
  auto clip = std::make_unique<CClipDataNotifier>();
  clip->setClipPath(path);
  return clip;
}

}  // namespace pltest
