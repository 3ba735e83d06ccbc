/*
 * Connects the playlist tree, the storyboard view and the clip browser to the playlist manager,
 * and keeps no state of its own. The manager and the tree first get pointers to their partners,
 * then user actions travel as signals from the tree to the manager and results travel back. With a
 * browser present, its insert signals also reach the manager and the view gets a callback that
 * lists clip paths.
 */
#include "EDL/playlistboard.h"

#include "ClipBrowser/cclipbrowser.h"
#include "EDL/graphview.h"
#include "Engine/Playlist/playlistmanager.h"
#include "EDL/playlisttreewidget.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"

#include <QPointer>

// Connections are not made unique, so a second call would run each slot twice per signal.
void connectPlaylistBoard(PlaylistManager& manager, PlaylistTreeWidget& tree, GraphView& view,
                          CClipBrowser* clipBrowser) {
  manager.setGraphView(&view);
  tree.setPlaylistManager(&manager);
  PlaylistManager* m = &manager;
  PlaylistTreeWidget* t = &tree;
  // Direct, because slotAddPlaylist returns the playlist's id and a queued call cannot hand a
  // return value back to the emitter.
  QObject::connect(t, &PlaylistTreeWidget::sigAddPlaylist, m, &PlaylistManager::slotAddPlaylist,
                   Qt::DirectConnection);
  QObject::connect(t, &PlaylistTreeWidget::sigShowPlaylist, m, &PlaylistManager::slotShowPlaylist);
  QObject::connect(t, &PlaylistTreeWidget::sigShowFolder, m, &PlaylistManager::slotShowFolder);
  QObject::connect(t, &PlaylistTreeWidget::sigUpdatePlaylistName, m, &PlaylistManager::slotUpdatePlaylistName);
  QObject::connect(t, &PlaylistTreeWidget::sigChangePLParent, m, &PlaylistManager::slotChangePLParent);
  QObject::connect(t, &PlaylistTreeWidget::sigDuplicatePL, m, &PlaylistManager::slotDuplicatePL);
  QObject::connect(t, &PlaylistTreeWidget::sigRemovePlaylist, m, &PlaylistManager::slotRemovePlaylist);
  QObject::connect(t, &PlaylistTreeWidget::sigRemovePlaylists, m, &PlaylistManager::slotRemovePlaylists);
  QObject::connect(t, &PlaylistTreeWidget::sigPlayPl, m, &PlaylistManager::slotPlay);
  QObject::connect(t, &PlaylistTreeWidget::sigClearPlayPos, m, &PlaylistManager::slotClearPlayPos);
  QObject::connect(t, &PlaylistTreeWidget::sigSave, m, &PlaylistManager::save);
  QObject::connect(m, &PlaylistManager::sigAddPlaylist, t, &PlaylistTreeWidget::slotAddPlaylist,
                   Qt::DirectConnection);
  QObject::connect(m, &PlaylistManager::sigShowPlaylistTree, t, &PlaylistTreeWidget::slotShowPlaylistTree);
  QObject::connect(m, &PlaylistManager::sigSetLastFolderId, t, &PlaylistTreeWidget::slotSetLastFolderId);
  if (clipBrowser != nullptr) {
    manager.clipBrowser = clipBrowser;
    // The browser's two insert commands add clips to the current playlist.
    QObject::connect(clipBrowser, &CClipBrowser::sigInsertBinItem, m, &PlaylistManager::slotInsertBinItem);
    QObject::connect(clipBrowser, &CClipBrowser::sigInsertMXFItem, m, &PlaylistManager::slotInsertMXFItem);
    // The callback may outlive the browser. The QPointer turns null when the browser is destroyed,
    // and the list is then empty.
    view.listedClipPaths = [browser = QPointer<CClipBrowser>(clipBrowser)] {
      QStringList paths;
      if (browser == nullptr) return paths;
      QList<CClipDataNotifier*> clips;
      browser->getAllClipData(clips);
      for (const CClipDataNotifier* clip : clips) paths.append(clip->clipPath());
      return paths;
    };
  }
}
