/*
 * Drives the assembled program's widgets for the grading tests and turns what they paint back into
 * numbers. Section getters reach the cinema tab's controls; the scope functions show the docks,
 * grab their views and read 8-bit values off the pixels, so showScopes has to succeed before
 * grabScopes gives usable pictures. The playlist functions build on each other: playing creates a
 * playlist, which adds the viewer's clip one item at a time and waits for each. Failures come back
 * as null, false, -1 or an empty value, leaving the assertion to the calling test.
 */
#include "GradingTests.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/chistogram.h"
#include "ClipViewer/cvecscope.h"
#include "ClipViewer/cwaveform.h"
#include "CommonUi/customcontrols.h"
#include "EDL/cedlimport.h"
#include "EDL/playlisttreewidget.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/Playlist/playlistmanager.h"
#include "Engine/cengine.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/parametercinemawidget.h"
#include "Engine/mediaplayer.h"
#include "cmainwindow.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace gradingtest {

namespace {

// Null while the session has no panel; the three section getters pass that null on, so a caller
// can test their result.
ParameterCinemaWidget* cinemaTab(const guitest::QuillmarSession& app) {
  return app.panel() != nullptr ? app.panel()->form().m_cinemaWidget : nullptr;
}

// One fixed pixel format, whatever format the grab arrives in.
QImage shot(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace

ParameterInputWidget* inputSection(const guitest::QuillmarSession& app) {
  return cinemaTab(app) != nullptr ? cinemaTab(app)->m_wiInPutSeting : nullptr;
}

ParameterCDLWidget* cdlSection(const guitest::QuillmarSession& app) {
  return cinemaTab(app) != nullptr ? cinemaTab(app)->m_wiCDL : nullptr;
}

ViewerSettingWidget* viewerSection(const guitest::QuillmarSession& app) {
  return cinemaTab(app) != nullptr ? cinemaTab(app)->m_wiViewSetting : nullptr;
}

bool showScopes(CMainWindow* window) {
  // Floating, each at a size whose plot has a row for every 8-bit code (a
  // lower waveform plot gathers a few codes in a row).
  for (CDockContainer* dock : {window->waveformDock(), window->histogramDock(), window->vecscopeDock()}) {
    dock->show();
    // Floating comes before the resize: a docked panel's size is governed by the main window's
    // layout.
    dock->setFloating(true);
    dock->resize(600, 420);
  }
  return QTest::qWaitFor(
      [&] {
        return window->waveformDisplay()->isPanelVisible() && window->histogramDisplay()->isPanelVisible() &&
               window->vecscopeDisplay()->isPanelVisible();
      },
      guitest::kWaitMs);
}

ScopeShots grabScopes(CMainWindow* window, int view) {
  // Handles pending events first, so that updates already queued reach the views before they are
  // grabbed.
  QCoreApplication::processEvents();
  ScopeShots shots;
  // Any view other than 1 gives the Before side. The cast brings both branches to a common QWidget
  // pointer.
  shots.waveform = shot(view == 1 ? static_cast<QWidget*>(window->waveformDisplay()->afterView())
                                  : window->waveformDisplay()->beforeView());
  shots.histogram = shot(view == 1 ? static_cast<QWidget*>(window->histogramDisplay()->afterView())
                                   : window->histogramDisplay()->beforeView());
  shots.vectorscope = shot(view == 1 ? static_cast<QWidget*>(window->vecscopeDisplay()->afterView())
                                     : window->vecscopeDisplay()->beforeView());
  return shots;
}

QList<int> histogramPeaks(const QImage& histogram) {
  // A peak that reaches the top of the scale lights a column or two just
  // below it; the rest of the curve stays near the bottom line. Row 14 is
  // none of the scale lines.
  QList<int> peaks;
  const int pw = histogram.width() - 12;
  if (pw <= 0 || histogram.height() <= 40) return peaks;
  int runStart = -1;
  // Runs one column past the plot, where lit is forced false, so a run touching the right edge is
  // still closed and recorded.
  for (int x = 6; x <= 6 + pw; ++x) {
    const QColor c = histogram.pixelColor(x, 14);
    const bool lit = x < 6 + pw && std::max({c.red(), c.green(), c.blue()}) >= 100;
    if (lit && runStart < 0) runStart = x;
    if (!lit && runStart >= 0) {
      // x is the first dark column, so the run ends at x - 1. With pw 512 and columns 206 and 207
      // lit, the middle is 206.5 and the value 200.5 * 256 / 512 = 100.25, recorded as 100.
      const double middle = (runStart + x - 1) / 2.0;
      peaks << static_cast<int>(std::lround((middle - 6) * 256.0 / pw));
      runStart = -1;
    }
  }
  return peaks;
}

int waveformLevel(const QImage& waveform, double column) {
  // The trace is drawn at (42, 12), pw x ph, 8-bit value v on the rows
  // y = ph - 1 - row with row * 256 / ph == v; the scale lines are dimmer.
  const int pw = waveform.width() - 48;
  const int ph = waveform.height() - 24;
  if (pw <= 0 || ph <= 0) return -1;
  // column must stay below 1.0: the 48 pixels taken off the width are 42 on the left and 6 on the
  // right, and 1.0 would land just right of the plot.
  const int x = 42 + static_cast<int>(column * pw);
  std::vector<int> levels;
  for (int y = 12; y < 12 + ph; ++y) {
    const QColor c = waveform.pixelColor(x, y);
    if (std::max({c.red(), c.green(), c.blue()}) >= 150)
      levels.push_back(static_cast<int>((static_cast<std::int64_t>(ph - 1 - (y - 12)) * 256) / ph));
  }
  if (levels.empty()) return -1;
  std::sort(levels.begin(), levels.end());
  // The median, so a few stray bright rows don't move the result. An even count takes the upper
  // middle: 99, 100, 101, 102 gives 101.
  return levels[levels.size() / 2];
}

QString colourText(const QColor& colour) {
  return QStringLiteral("%1,%2,%3").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

QString differenceText(const QImage& got, const QImage& expected) {
  return QStringLiteral("got %1x%2, expected %3x%4, largest channel difference %5")
      .arg(got.width())
      .arg(got.height())
      .arg(expected.width())
      .arg(expected.height())
      .arg(guitest::imageDifference(got, expected));
}

QString playlistOfViewerClip(const guitest::QuillmarSession& app, const QString& name, int items) {
  auto* tree = app.window() != nullptr ? qobject_cast<PlaylistTreeWidget*>(app.window()->edlImport()->playlistTree())
                                       : nullptr;
  if (tree == nullptr) return {};
  const QString id = tree->slotAddPlaylist(name);
  QTreeWidgetItem* entry = id.isEmpty() ? nullptr : tree->findTreeItem(id, PlaylistTreeWidget::KindPlaylist);
  if (entry == nullptr) return {};
  tree->setCurrentItem(entry);
  // The add command takes no playlist id, so selecting the tree entry must have made this playlist
  // the manager's current one before any clip is added.
  if (app.engine()->playlistManager()->currentPlaylistId != id) return {};
  for (int count = 1; count <= items; ++count) {
    // count is the total expected so far, not a number to add: for two items the calls wait for
    // size 1, then size 2.
    if (!addViewerClipToPlaylist(app, id, count)) return {};
  }
  return id;
}

// Adds one clip per call; items is the exact total to wait for, so a playlist already holding that
// many or more times out as false. id only selects the playlist watched.
bool addViewerClipToPlaylist(const guitest::QuillmarSession& app, const QString& id, int items) {
  PlaylistManager* playlists = app.engine()->playlistManager();
  app.viewer()->slotAddPlayClipToEdl();
  return QTest::qWaitFor(
      [&] {
        // Looked up afresh on each poll; an unknown id yields a null pointer and the wait goes on.
        const QSharedPointer<Playlist> playlist = playlists->playlists.value(id);
        if (!playlist || playlist->size() != items || playlists->dispatchedCount != 0) return false;
        for (int i = 0; i < items; ++i) {
          if (playlist->item(i)->clip == nullptr) return false;
        }
        return true;
      },
      guitest::QuillmarSession::kDefaultWaitMs);
}

// source must be a bare generator name, since the options are appended to it: "testsrc2" becomes
// "testsrc2=size=1920x1080:rate=24". An existing file is overwritten (-y).
QString writeH264Clip(const QString& file, const QString& source, int frames) {
  const auto [status, out] = guitest::runTool(
      QStringLiteral("ffmpeg"),
      {"-v", "error", "-y", "-f", "lavfi", "-i", source + "=size=1920x1080:rate=24", "-frames:v",
       QString::number(frames), "-c:v", "libx264", "-profile:v", "high422", "-pix_fmt", "yuv422p10le",
       "-x264-params", "keyint=1", "-f", "mxf", file});
  (void)out;
  return status == 0 && QFileInfo::exists(file) ? file : QString();
}

int playWholePlaylist(guitest::QuillmarSession& app, const QString& name, int items) {
  if (playlistOfViewerClip(app, name, items).isEmpty()) return -1;
  auto* play = app.window()->edlImport()->findChild<QPushButton*>(QStringLiteral("m_btnEdlPlay"));
  if (play == nullptr || !QTest::qWaitFor([&] { return play->isEnabled(); }, guitest::kWaitMs)) return -1;
  play->click();
  if (!QTest::qWaitFor([&] { return app.player()->mode() == 2; }, guitest::kWaitMs)) return -1;
  // The player hands out a weak reference; it is held strongly here so the playlist stays alive
  // through the waits below.
  const QSharedPointer<Playlist> playlist = app.player()->playlist().toStrongRef();
  if (!playlist || playlist->size() != items) return -1;
  if (!QTest::qWaitFor([&] { return app.viewer()->isStopped(); }, guitest::kWaitMs) || !app.waitForLatest(1))
    return -1;
  return playlist->framesBefore(1);
}

}  // namespace gradingtest
