// The viewer's marks on the assembled program: set at the play position by
// the viewer's buttons and the control panel's keys, dragged on the
// timeline; the In and Out boxes show them and the jump keys cue them. The
// previous/next keys step through the clip browser's clips and through the
// items of a playlist on the timeline.
#include "GuiMedia.h"
#include "QuillmarSession.h"
#include "ViewerQueueTests.h"

#include "ClipBrowser/cclipbrowser.h"
#include "ClipBrowser/cclipitem.h"
#include "ClipBrowser/ccliplistview.h"
#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/cviewslider.h"
#include "CommonUi/ctimecodebox.h"
#include "EDL/cedlimport.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/Playlist/playlistmanager.h"
#include "EDL/playlisttreewidget.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/cuidelegate.h"
#include "cmainwindow.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QtTest/QtTest>

using guitest::QuillmarSession;

namespace {

constexpr int kMarkedClipFrames = 8;

// The control panel's action keys.
constexpr std::int32_t kKeyPrevClip = 0x100008;
constexpr std::int32_t kKeyNextClip = 0x100009;
constexpr std::int32_t kKeyJumpOut = 0x100032;
constexpr std::int32_t kKeyMarkIn = 0x100033;
constexpr std::int32_t kKeyMarkOut = 0x100034;

// A mark label dragged by dx pixels, as the mouse does it.
void dragLabel(QWidget* label, int dx) {
  const QPointF from(label->width() / 2.0, label->height() / 2.0);
  const auto send = [label](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, label->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, from + QPointF(dx / 2.0, 0), Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, from + QPointF(dx, 0), Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, from + QPointF(dx, 0), Qt::LeftButton, Qt::NoButton);
}

// The row of the browser's tile whose clip file has that name (-1: none).
int tileRow(CClipBrowser* browser, const QString& fileName) {
  for (int row = 0; row < browser->clipModel()->rowCount(); ++row) {
    const CClipItem* item = browser->clipModel()->clipItem(row);
    if (item != nullptr && item->clip() != nullptr && item->clip()->getIClip() != nullptr &&
        QFileInfo(item->clip()->clipPath()).fileName().compare(fileName, Qt::CaseInsensitive) == 0)
      return row;
  }
  return -1;
}

CClipDataNotifier* tileClip(CClipBrowser* browser, int row) {
  const CClipItem* item = browser->clipModel()->clipItem(row);
  return item != nullptr ? item->clip() : nullptr;
}

}  // namespace

class ViewerMarksTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void marksFollowButtonsKeysAndDrags();
  void previousAndNextKeysStepThroughClipsAndItems();
};

void ViewerMarksTest::marksFollowButtonsKeysAndDrags() {
  QuillmarSession::Options options;
  options.frames = kMarkedClipFrames;
  QuillmarSession app(options);
  QVERIFY2(app.start(), qPrintable(app.failure()));
  CClipViewer* viewer = app.viewer();
  CViewSlider* timeline = viewer->viewSlider();
  const int view = viewer->showMode() == 0 ? 0 : 1;
  QVERIFY(viewer->showMode() == 0 || viewer->showMode() == 1);
  CUiDelegate hub;
  hub.setPanel(app.panel());
  auto* jumpIn = viewer->findChild<QToolButton*>(QStringLiteral("btnJumpToMarkIn"));
  QVERIFY(jumpIn != nullptr && viewer->markInButton() != nullptr && viewer->markOutButton() != nullptr);

  viewer->onSkipBackwardBtnClicked();
  const std::uint32_t start = viewer->positionBox()->frame();
  const int last = kMarkedClipFrames - 1;
  QCOMPARE(viewer->inBox()->frame(), start);
  QCOMPARE(viewer->outBox()->frame(), start + last);
  const auto goTo = [&](int frame) {
    viewer->onSkipBackwardBtnClicked();
    for (int i = 0; i < frame; ++i) viewer->onStepForwardBtnClicked(false);
    return viewer->playPosition() == frame;
  };
  // The marks as the timeline, the In and Out boxes and the jump keys see
  // them.
  const auto marksAre = [&](int in, int out) {
    return viewer->markInFrame() == in && viewer->markOutFrame() == out && timeline->markIn() == in &&
           timeline->markOut() == out && viewer->inBox()->frame() == start + static_cast<std::uint32_t>(in) &&
           viewer->outBox()->frame() == start + static_cast<std::uint32_t>(out);
  };

  // The viewer's Mark In button at frame 2, the panel's Mark Out key at 5.
  QVERIFY(goTo(2));
  viewer->markInButton()->click();
  QVERIFY(marksAre(2, last));
  QCOMPARE(QString::fromStdWString(viewer->inBox()->timecode().GetString(true, false)),
           QString::fromStdWString(corvel::CTimecode(start + 2, viewer->positionBox()->timecode().GetFrameMode())
                                       .GetString(true, false)));
  QVERIFY(goTo(5));
  hub.handleAction(kKeyMarkOut);
  QVERIFY(marksAre(2, 5));

  // The jump keys cue the new marks and the picture follows.
  viewer->onSkipForwardBtnClicked();
  jumpIn->click();
  QCOMPARE(viewer->playPosition(), 2);
  QVERIFY(app.waitForLatest(view, 2));
  hub.handleAction(kKeyJumpOut);
  QCOMPARE(viewer->playPosition(), 5);
  QVERIFY(app.waitForLatest(view, 5));

  // A mark set on the wrong side of the other one moves that one to the
  // clip's start or end.
  QVERIFY(goTo(1));
  viewer->markOutButton()->click();
  QVERIFY(marksAre(0, 1));
  QVERIFY(goTo(3));
  hub.handleAction(kKeyMarkIn);
  QVERIFY(marksAre(3, last));

  // Drags: the mark-out label to the track's start takes the mark-in with
  // it; the mark-in label to the end takes the mark-out.
  dragLabel(timeline->markOutLabel(), -4000);
  QVERIFY(marksAre(0, 0));
  dragLabel(timeline->markInLabel(), 4000);
  QVERIFY(marksAre(last, last));
  jumpIn->click();
  QCOMPARE(viewer->playPosition(), last);
  QVERIFY(app.waitForLatest(view, last));

  // In "S By S" the labels stay where they are.
  viewer->slotChangeMode(2);
  dragLabel(timeline->markInLabel(), -4000);
  QVERIFY(marksAre(last, last));
  viewer->slotChangeMode(view);
}

void ViewerMarksTest::previousAndNextKeysStepThroughClipsAndItems() {
  QuillmarSession::Options options;
  options.frames = kMarkedClipFrames;
  QuillmarSession app(options);
  // A second clip beside the demo clip.
  guimedia::writeBarsClip((app.clipFolder() + QStringLiteral("/B0002.MXF")).toStdString(), 3, 86400, 5);
  QVERIFY2(app.start(), qPrintable(app.failure()));
  CClipViewer* viewer = app.viewer();
  CClipBrowser* browser = app.window()->clipBrowser();
  const int view = viewer->showMode() == 0 ? 0 : 1;
  CUiDelegate hub;
  hub.setPanel(app.panel());
  QVERIFY(QTest::qWaitFor([&] { return tileRow(browser, QStringLiteral("B0002.MXF")) >= 0; }, guitest::kWaitMs));
  const int demoRow = tileRow(browser, QFileInfo(app.clipPath()).fileName());
  const int otherRow = tileRow(browser, QStringLiteral("B0002.MXF"));
  QVERIFY(demoRow >= 0 && std::abs(demoRow - otherRow) == 1);
  CClipDataNotifier* demo = tileClip(browser, demoRow);
  CClipDataNotifier* other = tileClip(browser, otherRow);
  QCOMPARE(app.clip(), demo);
  const std::int32_t toOther = otherRow > demoRow ? kKeyNextClip : kKeyPrevClip;
  const std::int32_t toDemo = otherRow > demoRow ? kKeyPrevClip : kKeyNextClip;

  // From the middle of the demo clip to the other clip's mark-in: the
  // browser's tile follows and the viewer shows that frame.
  viewer->onSkipBackwardBtnClicked();
  for (int i = 0; i < 3; ++i) viewer->onStepForwardBtnClicked(false);
  QCOMPARE(viewer->playPosition(), 3);
  hub.handleAction(toOther);
  QVERIFY(QTest::qWaitFor([&] { return app.clip() == other && viewer->markOutFrame() == 2; }, guitest::kWaitMs));
  QCOMPARE(browser->clipView()->selectionModel()->currentIndex().row(), otherRow);
  QCOMPARE(viewer->playPosition(), viewer->markInFrame());
  QVERIFY(app.waitForLatest(view, viewer->markInFrame()));
  // Past the end of the list nothing changes.
  hub.handleAction(toOther);
  QCoreApplication::processEvents();
  QCOMPARE(app.clip(), other);
  hub.handleAction(toDemo);
  QVERIFY(QTest::qWaitFor([&] { return app.clip() == demo && viewer->markOutFrame() == kMarkedClipFrames - 1; },
                          guitest::kWaitMs));
  QCOMPARE(viewer->playPosition(), viewer->markInFrame());
  QVERIFY(app.waitForLatest(view, viewer->markInFrame()));

  // A playlist of the demo clip twice on the timeline: the keys go from
  // item start to item start.
  auto* tree = qobject_cast<PlaylistTreeWidget*>(app.window()->edlImport()->playlistTree());
  QVERIFY(tree != nullptr);
  const QString id = tree->slotAddPlaylist(QStringLiteral("Reel two"));
  QTreeWidgetItem* item = tree->findTreeItem(id, PlaylistTreeWidget::KindPlaylist);
  QVERIFY(item != nullptr);
  tree->setCurrentItem(item);
  PlaylistManager* playlists = app.engine()->playlistManager();
  QCOMPARE(playlists->currentPlaylistId, id);
  // One clip at a time: the list takes the next once the last is placed.
  for (int size = 1; size <= 2; ++size) {
    viewer->slotAddPlayClipToEdl();
    QVERIFY(QTest::qWaitFor(
        [&] {
          const QSharedPointer<Playlist> pl = playlists->playlists.value(id);
          return pl && pl->size() == size && pl->hasLinkedClip() && playlists->dispatchedCount == 0;
        },
        QuillmarSession::kDefaultWaitMs));
  }
  tree->slotPlay();
  QVERIFY(QTest::qWaitFor([&] { return app.player()->mode() == 2; }, guitest::kWaitMs));
  const int second = playlists->playlists.value(id)->framesBefore(1);
  QVERIFY(second > 0);
  QCOMPARE(viewer->playPosition(), 0);
  hub.handleAction(kKeyNextClip);
  QCOMPARE(viewer->playPosition(), second);
  hub.handleAction(kKeyNextClip);
  QCOMPARE(viewer->playPosition(), second);
  hub.handleAction(kKeyPrevClip);
  QCOMPARE(viewer->playPosition(), 0);
  hub.handleAction(kKeyPrevClip);
  QCOMPARE(viewer->playPosition(), 0);
}

std::unique_ptr<QObject> makeViewerMarksTest() { return std::make_unique<ViewerMarksTest>(); }

#include "ViewerMarksTest.moc"
