// Shared pieces of the EDL window tests: the window on a running engine
// (the engine's own EDL reader and writer), scripted file dialogs, the
// hand-written lists, the items an import hands on, and the table filled
// from them as the playlist manager fills it.
#pragma once

#include "../table/TableTests.h"
#include "EDL/cedlimport.h"
#include "EDL/edltableitem.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/cengine.h"
#include "GuiTest.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTableWidget>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace edlwindow {

inline QString fixture(const char* name) {
  return QStringLiteral(QM_EDL_WINDOW_TEST_DIR "/fixtures/") + QLatin1String(name);
}

// Answers the window's file dialogs with the queued paths and records what
// each dialog was asked with.
class DialogScript {
 public:
  DialogScript() {
    CEDLImport::setFileDialogHook([this](const CEDLImport::FileDialogRequest& request) {
      requests.append(request);
      return answers.isEmpty() ? QString() : answers.takeFirst();
    });
  }
  ~DialogScript() { CEDLImport::setFileDialogHook({}); }
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  QStringList answers;
  QList<CEDLImport::FileDialogRequest> requests;
};

// One import as the window hands it on.
struct Imported {
  QList<PlaylistItem> items;
  corvel::FRAMEMODE mode = corvel::FRAMEMODE_NONE;
  QString recIn;
  QString path;
};

// The window on a running engine; imports are recorded, new playlists are
// recorded by name, and the table is filled from the last import the way
// the playlist manager fills it.
struct WindowRig {
  WindowRig() {
    window.setEngine(&engine);
    CEDLImport::TreeHooks tree;
    tree.addPlaylist = [this](const QString& name) {
      playlists.append(name);
      return QStringLiteral("PL%1").arg(playlists.size());
    };
    window.setTreeHooks(tree);
    QObject::connect(&window, &CEDLImport::sigAddUnlinkClips, &window,
                     [this](QList<PlaylistItem> items, corvel::FRAMEMODE mode, QString recIn, QString path) {
                       imports.append({items, mode, recIn, path});
                     });
    QObject::connect(&window, &CEDLImport::sigGetRecIn, &window, [this] {
      return imports.isEmpty() ? QStringLiteral("01:00:00:00") : imports.last().recIn;
    });
  }

  // The last import's items become rows, as the manager's row signals make them.
  void fillFromLastImport() {
    QVERIFY(!imports.isEmpty());
    const QList<PlaylistItem>& source = imports.last().items;
    items.clear();
    for (const PlaylistItem& item : source) items.push_back(std::make_unique<PlaylistItem>(item));
    window.slotUpdateEdlRowCount(0, static_cast<int>(items.size()));
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      window.slotUpdateEdlItem(i, items[static_cast<std::size_t>(i)]->edlData, items[static_cast<std::size_t>(i)].get());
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

  CEngine engine;
  CEDLImport window;
  QList<Imported> imports;
  QStringList playlists;
  std::vector<std::unique_ptr<PlaylistItem>> items;
};

// Writes a list of n cuts, 2 seconds each, reels R001.. at 24 frames.
inline void writeCuts(const QString& path, int n) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QByteArray text = "TITLE: MANY\r\nFCM: NON-DROP FRAME\r\n\r\n";
  for (int i = 0; i < n; ++i) {
    const int recIn = 3600 * 24 + i * 48;
    const auto tc = [](int f) {
      return QStringLiteral("%1:%2:%3:%4")
          .arg(f / 86400, 2, 10, QLatin1Char('0'))
          .arg(f / 1440 % 60, 2, 10, QLatin1Char('0'))
          .arg(f / 24 % 60, 2, 10, QLatin1Char('0'))
          .arg(f % 24, 2, 10, QLatin1Char('0'));
    };
    const QString reel = QStringLiteral("R%1").arg(i + 1, 3, 10, QLatin1Char('0'));
    text += QStringLiteral("%1  %2 V     C        %3 %4 %5 %6\r\n* FROM CLIP NAME: %2C001_220101AB.MXF\r\n\r\n")
                .arg(i + 1, 3, 10, QLatin1Char('0'))
                .arg(reel, tc(24 * 600 + i * 48), tc(24 * 602 + i * 48), tc(recIn), tc(recIn + 48))
                .toUtf8();
  }
  QVERIFY(file.write(text) == text.size());
}

}  // namespace edlwindow
