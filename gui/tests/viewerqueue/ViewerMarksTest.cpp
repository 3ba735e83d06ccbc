// The viewer's marks on the assembled program: set at the play position by
// the viewer's buttons and the control panel's keys, dragged on the
// timeline; the In and Out boxes show them and the jump keys cue them. What
// they mark is what a Viewer export writes (its frames, their timecodes and
// the task's range, read back by oiiotool) and, with one playlist item
// shown, the item's range in the playlist. The previous/next keys step
// through the clip browser's clips and through the items of a playlist on
// the timeline.
#include "FakeHub.h"
#include "GuiExport.h"
#include "GuiMedia.h"
#include "QuillmarSession.h"
#include "ViewerQueueTests.h"

#include "ClipBrowser/cclipbrowser.h"
#include "ClipBrowser/cclipitem.h"
#include "ClipBrowser/ccliplistview.h"
#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/cviewslider.h"
#include "CommonUi/ctimecodebox.h"
#include "CommonUi/customcontrols.h"
#include "EDL/cedlimport.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/Playlist/playlistmanager.h"
#include "EDL/playlisttreewidget.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"
#include "Engine/taskdatanotifier.h"
#include "Engine/taskmanager.h"
#include "Engine/TaskManager/taskexecutor.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/cuidelegate.h"
#include "TaskQueue/exportwidget.h"
#include "cmainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QToolButton>
#include <QTest>

#include <functional>
#include <vector>

using guitest::QuillmarSession;

namespace {

constexpr int kMarkedClipFrames = 8;
// The clip a Viewer export is marked on, and its marks.
constexpr int kExportClipFrames = 10;
constexpr int kExportIn = 3;
constexpr int kExportOut = 6;

// The control panel's action keys.
constexpr std::int32_t kKeyPrevClip = 0x100008;
constexpr std::int32_t kKeyNextClip = 0x100009;
constexpr std::int32_t kKeyJumpOut = 0x100032;
constexpr std::int32_t kKeyMarkIn = 0x100033;
constexpr std::int32_t kKeyMarkOut = 0x100034;
constexpr std::int32_t kKeyStepForward = 0x100012;
constexpr std::int32_t kKeySkipToStart = 0x100021;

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

// A mark label dragged as the mouse does it, a few pixels at a time, until
// the timeline's mark (read by mark) reads target; false when the track's
// end comes first.
bool dragLabelTo(QWidget* label, const std::function<int()>& mark, int target) {
  QPoint global = label->mapToGlobal(QPoint(label->width() / 2, label->height() / 2));
  const int step = mark() < target ? 2 : -2;
  const auto send = [label, &global](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
    const QPointF at = label->mapFromGlobal(global);
    QMouseEvent event(type, at, QPointF(global), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &event);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
  for (int moved = 0; mark() != target && moved < 8000; moved += 2) {
    global.rx() += step;
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
  }
  send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
  return mark() == target;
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

bool connectClientToHub(hubtest::FakeHub& hub, CUiDelegate& client, IHubPanel* panel) {
  client.setPanel(panel);
  client.connectToHub();
  return QTest::qWaitFor([&] { return client.isConnected() && hub.accepted(); }, guitest::kWaitMs);
}

class ViewerMarksTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void marksFollowButtonsKeysAndDrags();
  void viewerExportWritesTheMarkedFrames();
  void playlistItemTakesTheMarks();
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
  // "Dur" beside them: the frames from In to Out, both counted (unmarked,
  // the clip's length).
  CTimecodeBox* durBox = viewer->durationBox();
  QCOMPARE(durBox->frame(), std::uint32_t(kMarkedClipFrames));
  const auto goTo = [&](int frame) {
    viewer->onSkipBackwardBtnClicked();
    for (int i = 0; i < frame; ++i) viewer->onStepForwardBtnClicked(false);
    return viewer->playPosition() == frame;
  };
  // The marks as the timeline, the In, Out and Dur boxes and the jump keys
  // see them.
  const auto marksAre = [&](int in, int out) {
    return viewer->markInFrame() == in && viewer->markOutFrame() == out && timeline->markIn() == in &&
           timeline->markOut() == out && viewer->inBox()->frame() == start + static_cast<std::uint32_t>(in) &&
           viewer->outBox()->frame() == start + static_cast<std::uint32_t>(out) &&
           durBox->frame() == static_cast<std::uint32_t>(out - in + 1);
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

void ViewerMarksTest::viewerExportWritesTheMarkedFrames() {
  QM_QT_REQUIRE_TOOL("oiiotool");
  QuillmarSession::Options options;
  options.frames = kExportClipFrames;
  QuillmarSession app(options);
  QVERIFY2(app.start(), qPrintable(app.failure()));
  CClipViewer* viewer = app.viewer();
  CViewSlider* timeline = viewer->viewSlider();
  const int view = viewer->showMode() == 0 ? 0 : 1;
  QVERIFY(viewer->showMode() == 0 || viewer->showMode() == 1);
  const int last = kExportClipFrames - 1;
  const auto goTo = [&](int frame) {
    viewer->onSkipBackwardBtnClicked();
    for (int i = 0; i < frame; ++i) viewer->onStepForwardBtnClicked(false);
    return viewer->playPosition() == frame;
  };

  // The frames the marks take in, as the viewer shows them.
  std::vector<QImage> shown;
  for (int frame = kExportIn; frame <= kExportOut; ++frame) {
    QVERIFY(goTo(frame));
    QVERIFY2(app.waitForLatest(view, frame), qPrintable(QString("frame %1").arg(frame)));
    shown.push_back(app.frame(view));
  }

  // The control panel's hub, serving on a loopback port of this test.
  hubtest::FakeHub hub;
  CUiDelegate client(hub.port());
  QVERIFY(connectClientToHub(hub, client, app.panel()));

  // The export panel as a user fills it: the viewer's clip to 16-bit DPX at
  // the viewer's size, everything baked in.
  CMainWindow* window = app.window();
  window->exportDock()->show();
  const ExportWidgetForm& f = window->exportWidget()->form();
  QVERIFY(guitest::chooseItem(f.m_comboClipSource, "Viewer"));
  QVERIFY(guitest::chooseItem(f.m_comboFormat, "DPX"));
  f.m_checkExportVideo->setChecked(true);
  QVERIFY2(guitest::chooseItem(f.m_comboResolution, "1/2 *"), "no 1/2 size");
  f.m_radioSpeedOn->setChecked(true);
  QVERIFY(guitest::chooseItem(f.m_comboDepth, "16"));
  QVERIFY(guitest::chooseItem(f.m_comboBake, "ALL"));
  TaskManager* tasks = app.engine()->taskManager();
  const QString readFolder = app.home().path() + "/read";
  QVERIFY(QDir().mkpath(readFolder));

  // Each way of marking sets 3 and 6 on marks that span the clip.
  struct Way {
    const char* name;
    std::function<bool()> mark;
  };
  const std::vector<Way> ways = {
      {"buttons",
       [&] {
         if (!goTo(kExportIn)) return false;
         viewer->markInButton()->click();
         if (!goTo(kExportOut)) return false;
         viewer->markOutButton()->click();
         return true;
       }},
      {"drags",
       [&] {
         return dragLabelTo(timeline->markInLabel(), [&] { return timeline->markIn(); }, kExportIn) &&
                dragLabelTo(timeline->markOutLabel(), [&] { return timeline->markOut(); }, kExportOut);
       }},
      {"hub",
       [&] {
         QByteArray keys = hubtest::action(kKeySkipToStart);
         for (int i = 0; i < kExportIn; ++i) keys += hubtest::action(kKeyStepForward);
         keys += hubtest::action(kKeyMarkIn);
         for (int i = kExportIn; i < kExportOut; ++i) keys += hubtest::action(kKeyStepForward);
         keys += hubtest::action(kKeyMarkOut);
         hub.send(hubtest::block(keys));
         return QTest::qWaitFor(
             [&] { return viewer->markInFrame() == kExportIn && viewer->markOutFrame() == kExportOut; }, guitest::kWaitMs);
       }},
  };
  for (const Way& way : ways) {
    const QString name = QString::fromLatin1(way.name);
    QVERIFY(goTo(last));
    viewer->markOutButton()->click();
    QVERIFY(goTo(0));
    viewer->markInButton()->click();
    QCOMPARE(viewer->markInFrame(), 0);
    QCOMPARE(viewer->markOutFrame(), last);
    QVERIFY2(way.mark(), qPrintable(name));
    QCOMPARE(viewer->markInFrame(), kExportIn);
    QCOMPARE(viewer->markOutFrame(), kExportOut);

    const QString out = app.home().path() + "/export/" + name;
    QVERIFY(QDir().mkpath(out));
    f.m_editExportFilePath->setText(out);
    f.m_editExportFileName->setText(name);
    QVERIFY(f.m_btnExport->isEnabled());
    const qsizetype queued = tasks->executors().size();
    f.m_btnExport->click();
    QVERIFY(QTest::qWaitFor([&] { return tasks->executors().size() > queued; }, guitest::kWaitMs));
    TaskDataNotifier* task = tasks->executors().last()->task();
    QVERIFY(QTest::qWaitFor([&] { return TaskDataNotifier::isFinal(task->state()); },
                            QuillmarSession::kDefaultWaitMs));
    QCOMPARE(task->state(), std::uint32_t(TaskDataNotifier::Succeeded));
    QCOMPARE(task->record().inFrame, std::uint32_t(kExportIn));
    QCOMPARE(task->record().outFrame, std::uint32_t(kExportOut));

    // Exactly the marked frames, each with its own timecode (the clip
    // starts at 01:00:00:00).
    const QStringList files = guitest::filesBelow(out, "*.dpx");
    QCOMPARE(files.size(), kExportOut - kExportIn + 1);
    for (int k = 0; k < files.size(); ++k) {
      QCOMPARE(guitest::imageAttribute(files[k], "dpx:TimeCode"),
               QStringLiteral("01:00:00:%1").arg(kExportIn + k, 2, 10, QLatin1Char('0')));
      const QImage back = guitest::readImage(files[k], readFolder + QString("/%1_%2.png").arg(name).arg(k));
      const int difference = guitest::imageDifference(back, shown[static_cast<std::size_t>(k)]);
      QVERIFY2(difference >= 0 && difference <= 1,
               qPrintable(QString("%1: frame %2 differs by %3").arg(files[k]).arg(kExportIn + k).arg(difference)));
    }
  }
}

void ViewerMarksTest::playlistItemTakesTheMarks() {
  QuillmarSession::Options options;
  options.frames = kExportClipFrames;
  QuillmarSession app(options);
  QVERIFY2(app.start(), qPrintable(app.failure()));
  CClipViewer* viewer = app.viewer();
  const int view = viewer->showMode() == 0 ? 0 : 1;
  const int last = kExportClipFrames - 1;
  const auto goTo = [&](int frame) {
    viewer->onSkipBackwardBtnClicked();
    for (int i = 0; i < frame; ++i) viewer->onStepForwardBtnClicked(false);
    return viewer->playPosition() == frame;
  };
  CClipDataNotifier* demo = app.clip();
  const std::uint32_t start = demo->getStartTimecode(1).GetFrame();
  QVERIFY(goTo(kExportIn));
  QVERIFY(app.waitForLatest(view, kExportIn));
  const QImage firstMarked = app.frame(view);

  // A playlist holding the demo clip, as the viewer's command adds it.
  auto* tree = qobject_cast<PlaylistTreeWidget*>(app.window()->edlImport()->playlistTree());
  QVERIFY(tree != nullptr);
  const QString id = tree->slotAddPlaylist(QStringLiteral("Reel three"));
  QTreeWidgetItem* treeItem = tree->findTreeItem(id, PlaylistTreeWidget::KindPlaylist);
  QVERIFY(treeItem != nullptr);
  tree->setCurrentItem(treeItem);
  PlaylistManager* playlists = app.engine()->playlistManager();
  viewer->slotAddPlayClipToEdl();
  QVERIFY(QTest::qWaitFor(
      [&] {
        const QSharedPointer<Playlist> pl = playlists->playlists.value(id);
        return pl && pl->size() == 1 && pl->hasLinkedClip() && playlists->dispatchedCount == 0;
      },
      QuillmarSession::kDefaultWaitMs));
  const QSharedPointer<Playlist> playlist = playlists->playlists.value(id);
  const QSharedPointer<PlaylistItem> item = playlist->item(0);
  QCOMPARE(playlist->framesBefore(-1), kExportClipFrames);

  // The item alone in the viewer, as a double click on its storyboard tile
  // shows it: the marks set there become its range.
  playlists->slotPlayItem(id, 0);
  QVERIFY(QTest::qWaitFor([&] { return app.player()->mode() == 3 && viewer->markOutFrame() == last; }, guitest::kWaitMs));
  QCOMPARE(viewer->markInFrame(), 0);
  QVERIFY(goTo(kExportIn));
  viewer->markInButton()->click();
  QVERIFY(goTo(kExportOut));
  viewer->markOutButton()->click();
  QCOMPARE(item->inPoint.GetFrame(), start + kExportIn);
  QCOMPARE(item->outPoint.GetFrame(), start + kExportOut + 1);
  QCOMPARE(item->duration(), kExportOut - kExportIn + 1);
  // The clip in the browser keeps its own range.
  QCOMPARE(demo->getInFrame(0), 0U);
  QCOMPARE(demo->getOutFrame(0), last);

  // The whole playlist plays the item's range: four frames, the first of
  // them the clip's frame 3. Marks set on its timeline stay there.
  tree->slotPlay();
  QVERIFY(QTest::qWaitFor([&] { return app.player()->mode() == 2; }, guitest::kWaitMs));
  QCOMPARE(playlist->framesBefore(-1), kExportOut - kExportIn + 1);
  QCOMPARE(viewer->viewSlider()->sliderView()->maximum(), kExportOut - kExportIn);
  QCOMPARE(viewer->durationBox()->frame(), std::uint32_t(kExportOut - kExportIn + 1));
  QVERIFY(app.waitForLatest(view));
  const int difference = guitest::imageDifference(app.frame(view), firstMarked);
  QVERIFY2(difference >= 0 && difference <= 1, qPrintable(QString("differs by %1").arg(difference)));
  viewer->onStepForwardBtnClicked(false);
  viewer->markOutButton()->click();
  QCOMPARE(viewer->markOutFrame(), 1);
  QCOMPARE(item->inPoint.GetFrame(), start + kExportIn);
  QCOMPARE(item->outPoint.GetFrame(), start + kExportOut + 1);

  // Shown alone again, the item brings its marks to the viewer.
  playlists->slotPlayItem(id, 0);
  QVERIFY(QTest::qWaitFor([&] { return app.player()->mode() == 3 && viewer->markOutFrame() == kExportOut; }, guitest::kWaitMs));
  QCOMPARE(viewer->markInFrame(), kExportIn);
  QCOMPARE(viewer->inBox()->frame(), start + kExportIn);
  QCOMPARE(viewer->durationBox()->frame(), std::uint32_t(kExportOut - kExportIn + 1));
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

  // From the middle of the demo clip, marked there as one frame, to the
  // other clip's mark-in: the browser's tile follows and the viewer shows
  // that frame.
  viewer->onSkipBackwardBtnClicked();
  for (int i = 0; i < 3; ++i) viewer->onStepForwardBtnClicked(false);
  QCOMPARE(viewer->playPosition(), 3);
  viewer->markInButton()->click();
  viewer->markOutButton()->click();
  hub.handleAction(toOther);
  QVERIFY(QTest::qWaitFor([&] { return app.clip() == other && viewer->markOutFrame() == 2; }, guitest::kWaitMs));
  QCOMPARE(browser->clipView()->selectionModel()->currentIndex().row(), otherRow);
  QCOMPARE(viewer->playPosition(), viewer->markInFrame());
  QVERIFY(app.waitForLatest(view, viewer->markInFrame()));
  // Past the end of the list nothing changes.
  hub.handleAction(toOther);
  QCoreApplication::processEvents();
  QCOMPARE(app.clip(), other);
  // Back on the demo clip, its marks are where they were set.
  hub.handleAction(toDemo);
  QVERIFY(QTest::qWaitFor([&] { return app.clip() == demo && viewer->markOutFrame() == 3; }, guitest::kWaitMs));
  QCOMPARE(viewer->markInFrame(), 3);
  QCOMPARE(viewer->playPosition(), 3);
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
