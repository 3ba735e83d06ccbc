// Shared pieces of the EDL table tests: a window filled the way the
// playlist manager fills it, clips made without an engine, and recording
// stand-ins for the manager's answers and the linking hooks.
#pragma once

#include "EDL/cedlimport.h"
#include "EDL/edltableitem.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/cclipdatanotifier.h"

#include <QCheckBox>
#include <QTableWidget>
#include <QTest>

#include <memory>
#include <vector>

namespace edltable {

inline corvel::CTimecode tcOf(const char* text, std::uint32_t mode) {
  corvel::CTimecode tc(0, static_cast<corvel::FRAMEMODE>(mode));
  tc.SetString(QString::fromLatin1(text).toStdWString(), false);
  return tc;
}

// A clip known by path and file name whose in timecode carries the mode.
inline std::unique_ptr<CClipDataNotifier> makeClip(const QString& path, std::uint32_t mode = corvel::FRAMEMODE_24) {
  auto clip = std::make_unique<CClipDataNotifier>();
  clip->setClipPath(path);
  clip->setFileName(path.section(QLatin1Char('/'), -1));
  clip->setTimecodeSource(3);
  clip->setEdlMarkIn(tcOf("00:00:00:00", mode));
  METADATE meta;
  meta.startTimecode = corvel::CTimecode(0, static_cast<corvel::FRAMEMODE>(mode));
  clip->setMetadata(meta);
  return clip;
}

inline EdlItemData edlEvent(const QString& reel, const QString& srcIn, const QString& srcOut,
                         std::uint32_t mode = corvel::FRAMEMODE_24, const QString& speed = QString(),
                         const QString& transition = QString()) {
  EdlItemData d;
  d.fileName = reel + QStringLiteral("C001_220101AB.MXF");
  d.reelName = reel;
  d.track = QStringLiteral("V");
  d.edit = transition.isEmpty() ? QStringLiteral("C") : QStringLiteral("D");
  d.speed = speed;
  d.transition = transition;
  d.srcIn = srcIn;
  d.srcOut = srcOut;
  d.frameMode = static_cast<std::int32_t>(mode);
  return d;
}

// The window and the playlist items behind its rows. The record start and
// the unlinked-item lookup answer as the playlist manager does.
struct Rig {
  Rig() {
    QObject::connect(&window, &CEDLImport::sigGetRecIn, &window, [this] { return recIn; });
    QObject::connect(&window, &CEDLImport::sigGetUnlinkClipIndex, &window, [this](const QString& name) {
      lookups.append(name);
      for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        PlaylistItem& item = *items[static_cast<std::size_t>(i)];
        const QString own = window.useClipName() ? item.edlData.fileName : item.edlData.reelName;
        if (item.path.isEmpty() && !item.linkClaimed && own == name) {
          item.linkClaimed = true;
          return i;
        }
      }
      return -1;
    });
  }

  // Inserts and fills the events as unlinked rows, one after another.
  void fill(const QList<EdlItemData>& events) {
    const int at = static_cast<int>(items.size());
    window.slotUpdateEdlRowCount(at, static_cast<int>(events.size()));
    for (int k = 0; k < events.size(); ++k) {
      auto item = std::make_unique<PlaylistItem>();
      item->edlData = events[k];
      items.insert(items.begin() + at + k, std::move(item));
      window.slotUpdateEdlItem(at + k, events[k], items[static_cast<std::size_t>(at + k)].get());
    }
  }

  // Links row i to the clip as the manager does after a link.
  void link(int i, CClipDataNotifier* clip) {
    PlaylistItem* item = items[static_cast<std::size_t>(i)].get();
    item->path = clip->clipPath();
    item->clip = clip;
    window.slotUpdateEdlItem(i, clip, item);
    window.slotUpdateEdlTc(i, clip);
  }

  QString text(int row, int column) const {
    const QTableWidgetItem* cell = window.table()->item(row, column);
    return cell != nullptr ? cell->text() : QStringLiteral("<none>");
  }

  QStringList column(int column) const {
    QStringList out;
    for (int r = 0; r < window.table()->rowCount(); ++r) out.append(text(r, column));
    return out;
  }

  CEDLImport window;
  QString recIn = QStringLiteral("01:00:00:00");
  std::vector<std::unique_ptr<PlaylistItem>> items;
  QStringList lookups;
};

}  // namespace edltable
