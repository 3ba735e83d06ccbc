// The clip browser on the real engine: a folder of three of our coded RAW
// clips shows three tiles in engine order with thumbnails and texts in both
// modes; selection makes a clip current; leaving, coming back and rescanning
// free nothing twice; drags, sub-folders and path lookups; screenshots.
#include "GuiMedia.h"
#include "GuiShots.h"
#include "GuiTest.h"
#include "Tools.h"

#include "ClipBrowser/cclipbrowser.h"
#include "ClipBrowser/cclipitem.h"
#include "ClipBrowser/ccliplistview.h"
#include "ClipBrowser/cclipwidget.h"
#include "ClipBrowser/metadatatableview.h"
#include "ClipBrowser/qtreectrlex.h"
#include "ClipBrowser/showprogressthread.h"
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/commonconstants.h"
#include "CommonUi/modalhook.h"
#include "CommonUi/useritemdelegate.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/ClipListManager/cliplistmanager.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "ParameterSetting/cparametersetting.h"
#include "cmainwindow.h"
#include "cmasterflow.h"

#include <QAction>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

#include <memory>

namespace {

// ms: the sanitizer build scans and develops slowly, and the first
// pictures of a process may wait for the OpenCL runtime to build its
// kernels (its cache lives in the test's own home folder): over a minute
// on a loaded machine.
constexpr int kWait = 180000;

// The payload is a QString written through QDataStream, so the bytes start with a length and hold
// UTF-16, not plain text. They have to be read back by a stream in the same way. Data without this
// format gives an empty array, and the result is then an empty string.
QString readPayload(const QMimeData* data) {
  QByteArray bytes = data->data(QStringLiteral("clip/text"));
  QDataStream stream(&bytes, QIODevice::ReadOnly);
  QString text;
  stream >> text;
  return text;
}

}  // namespace

// setUp() starts the application through CMasterFlow on a folder of three fresh clips, and
// tearDown() destroys it again. The tests reach the engine, the window and the browser through the
// three plain pointers. Scanning, thumbnails and checksum jobs finish later than the call that
// starts them, so their results are polled with a time limit, while results a call must give at
// once are compared directly.
class ClipBrowserTest : public guitest::TestCase {
  Q_OBJECT

  QString m_media;
  // Empty of clips, not of files: setUp() puts a text file here, so that the scan has something to
  // pass over.
  QString m_empty;
  // Borrowed from the CMasterFlow instance, as are the two below; they hold from the end of
  // setUp() until tearDown() destroys that instance.
  CMainWindow* m_window = nullptr;
  CClipBrowser* m_browser = nullptr;
  CEngine* m_engine = nullptr;

  // Gives null when the model has no item at the row. The clip belongs to the current listing, so
  // ask again after a rescan or a change of folder instead of keeping the pointer.
  CClipDataNotifier* clipAt(int row) const {
    CClipItem* item = m_browser->clipModel()->clipItem(row);
    return item != nullptr ? item->clip() : nullptr;
  }

  // Opens the media folder and waits for its three tiles.
  void openMedia() {
    // A failing QVERIFY returns from this helper only, not from the test that called it. That is
    // why callers check QTest::currentTestFailed() right after openMedia(); without it they would
    // go on with rows that are not there.
    QVERIFY(m_browser->selectFolder(m_media));
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->clipModel()->rowCount(), 3, kWait);
  }

  // Moves the current index and replaces the selection in one step. Tests that need several rows
  // call this first and then add rows with QItemSelectionModel::Select, which leaves the current
  // index where it is.
  void select(int row) {
    m_browser->clipView()->selectionModel()->setCurrentIndex(m_browser->clipModel()->index(row, 0),
                                                             QItemSelectionModel::ClearAndSelect);
  }

 protected:
  void setUp() override {
    m_media = home().path() + "/media/CARD";
    m_empty = home().path() + "/media/EMPTY";
    QDir().mkpath(m_media);
    QDir().mkpath(m_empty);
    // The names run against the order of writing: i = 0 writes A001C003.MXF, i = 1 A001C002.MXF
    // and i = 2 A001C001.MXF. The last two arguments differ from clip to clip as well, with 1000,
    // 2000, 3000 and 1, 2, 3.
    for (int i = 0; i < 3; ++i) {
      guimedia::writeBarsClip((m_media + QString("/A001C00%1.MXF").arg(3 - i)).toStdString(), 2, 1000u * (i + 1),
                              static_cast<std::uint32_t>(i + 1));
    }
    QFile text(m_empty + "/notes.txt");
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not media\n");
    // The instance is created and initialised before its window and engine are asked for. The
    // pointers are checked at once because the tests use them without further checks.
    CMasterFlow* flow = CMasterFlow::createInstance();
    flow->init();
    m_window = flow->mainWindow();
    m_engine = flow->engine();
    QVERIFY(m_window != nullptr && m_engine != nullptr && m_engine->localHost() != nullptr);
    m_browser = m_window->clipBrowser();
    m_window->resize(1400, 800);
    m_window->show();
  }

  // The window, browser and engine go with the instance, so the pointers are cleared to keep a
  // later use from reaching freed objects.
  void tearDown() override {
    CMasterFlow::destroyInstance();
    m_window = nullptr;
    m_browser = nullptr;
    m_engine = nullptr;
  }

 private slots:
  // First compares the order of the rows with the engine's own list, then waits for each clip's
  // thumbnail and metadata before reading the texts built from them, and last switches the display
  // mode there and back while watching who holds the tiles.
  void tilesInEngineOrderWithThumbnailsAndTexts() {
    openMedia();
    QVERIFY(!QTest::currentTestFailed());
    // The engine's own order of the folder's clips.
    QList<CClipDataNotifier*> engineClips = m_engine->clipListManager()->getClipList(m_media);
    QCOMPARE(engineClips.size(), 3);
    for (int row = 0; row < 3; ++row) {
      QVERIFY(clipAt(row) != nullptr);
      QCOMPARE(clipAt(row)->clipPath(), engineClips.at(row)->clipPath());
    }
    // getClipList() handed out clip objects of its own for this call, which the test has to
    // delete. They are not the objects behind the rows, hence the comparison by path above and not
    // by pointer.
    qDeleteAll(engineClips);
    for (int row = 0; row < 3; ++row) {
      CClipDataNotifier* clip = clipAt(row);
      QTRY_VERIFY_WITH_TIMEOUT(!clip->thumbnail().isNull(), kWait);
      // The codec is part of the metadata, which may arrive after the thumbnail. Both are awaited
      // before the texts are read, or the codec and resolution lines could still lack their
      // values.
      QTRY_VERIFY_WITH_TIMEOUT(!clip->metadata(1).videoCodec.isEmpty(), kWait);
      CClipItem* item = m_browser->clipModel()->clipItem(row);
      QCOMPARE(item->clipWidget()->caption(), clip->clipName());
      const QStringList texts = item->textClipWidget()->texts();
      QCOMPARE(texts.size(), 12);
      QCOMPARE(texts.first(), clip->clipName());
      QVERIFY2(texts.contains("Date: 2024/05/02 09:08:07"), qPrintable(texts.join(" | ")));
      QVERIFY2(texts.contains("Codec: " + clip->metadata(1).videoCodec), qPrintable(texts.join(" | ")));
      QVERIFY2(texts.contains(QString("Resolution: %1x%2").arg(clip->metadata(1).width).arg(clip->metadata(1).height)),
               qPrintable(texts.join(" | ")));
    }
    // Mode 0 hosts the thumbnail tiles, mode 2 the text tiles; a switch
    // hands the old ones back to their items, alive.
    QCoreApplication::processEvents();
    CClipListView* view = m_browser->clipView();
    CClipItem* first = m_browser->clipModel()->clipItem(0);
    // The view may place its tiles some time after the rows appear, so the widget is polled
    // instead of being compared once.
    QTRY_COMPARE_WITH_TIMEOUT(view->indexWidget(m_browser->clipModel()->index(0, 0)),
                              static_cast<QWidget*>(first->clipWidget()), guitest::kWaitMs);
    // The button goes back and forth between modes 0 and 2: this click leads to 2, the next one
    // back to 0.
    m_browser->modeButton()->click();
    QCOMPARE(m_browser->displayMode(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(view->indexWidget(m_browser->clipModel()->index(0, 0)),
                              static_cast<QWidget*>(first->textClipWidget()), guitest::kWaitMs);
    QVERIFY(first->clipWidget() != nullptr);
    // A Qt item view deletes an index widget when another one replaces it. The tile must therefore
    // be taken out of the view before the switch; a null parent shows that the view no longer owns
    // it, so the item can show it again later.
    QCOMPARE(first->clipWidget()->parent(), nullptr);
    // The cell takes the size of the tile it hosts, so the layout has to be redone with the mode
    // and not just the widget exchanged.
    QCOMPARE(view->visualRect(m_browser->clipModel()->index(0, 0)).size(), first->textClipWidget()->size());
    m_browser->modeButton()->click();
    QCOMPARE(m_browser->displayMode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(view->indexWidget(m_browser->clipModel()->index(0, 0)),
                              static_cast<QWidget*>(first->clipWidget()), guitest::kWaitMs);
    QVERIFY(first->textClipWidget() != nullptr);
  }

  void selectingMakesTheClipCurrent() {
    openMedia();
    QVERIFY(!QTest::currentTestFailed());
    ParameterMng* parameters = m_engine->parameterMng();
    CParameterSetting* panel = m_window->parameterSetting();
    // Count the resets the panel announces: a probe on each holder handed
    // out, connected ahead of the panel (the manager drops a reused
    // holder's connections before handing it out again).
    int resets = 0;
    // Qt calls the slots of a signal in the order they were connected. Taking the panel off and
    // connecting it again after the probe puts the probe first, so it is already listening on the
    // holder when the panel handles the clip and announces its reset.
    QObject::disconnect(parameters, &ParameterMng::sigCurrentClipChanged, panel,
                        &CParameterSetting::slotCurrentClipChanged);
    QObject::connect(parameters, &ParameterMng::sigCurrentClipChanged, this,
                     [&](CClipDataNotifier*, ParameterDataNotifier* holder) {
                       if (holder != nullptr) {
                         // Connecting again on each switch does not count double, because a reused
                         // holder comes with its earlier connections dropped. Three switches thus
                         // give 1, 2 and 3 resets, one each.
                         QObject::connect(holder, &ParameterDataNotifier::sigNotifierDataReseted, this, [&] { ++resets; });
                       }
                     });
    QObject::connect(parameters, &ParameterMng::sigCurrentClipChanged, panel,
                     &CParameterSetting::slotCurrentClipChanged);
    select(1);
    QCOMPARE(parameters->currentClip(), clipAt(1));
    QVERIFY(clipAt(1)->isSelected());
    QCOMPARE(panel->currentClip(), clipAt(1));
    QCOMPARE(resets, 1);
    select(2);
    QVERIFY(!clipAt(1)->isSelected());
    QCOMPARE(parameters->currentClip(), clipAt(2));
    QCOMPARE(panel->currentClip(), clipAt(2));
    QCOMPARE(resets, 2);
    // Going back to a clip that was shown before counts as a full switch: the panel announces its
    // reset again, which brings the count to 3.
    select(1);
    QCOMPARE(resets, 3);
    // Selected rows in row order.
    m_browser->clipView()->selectionModel()->select(m_browser->clipModel()->index(0, 0), QItemSelectionModel::Select);
    // The null entry shows that getSelectedClipData() appends and leaves what the list already
    // holds. Row 0 was selected after row 1, yet it comes first, since the result follows the rows
    // and not the order of the clicks.
    QList<CClipDataNotifier*> selected{nullptr};
    m_browser->getSelectedClipData(selected);
    QCOMPARE(selected, (QList<CClipDataNotifier*>{nullptr, clipAt(0), clipAt(1)}));
  }

  void leavingAndComingBackAndRescanning() {
    openMedia();
    QVERIFY(!QTest::currentTestFailed());
    select(0);
    QVERIFY(m_engine->parameterMng()->currentClip() != nullptr);
    // A folder without media shows nothing, and leaving cleared the clip.
    QVERIFY(m_browser->selectFolder(m_empty));
    QCOMPARE(m_engine->parameterMng()->currentClip(), nullptr);
    // Nothing can be polled here, as zero rows is also the state before a scan reports. The fixed
    // wait gives late clips, such as those of the folder just left, time to show up wrongly.
    QTest::qWait(200);
    QCOMPARE(m_browser->clipModel()->rowCount(), 0);
    // Unlike getSelectedClipData(), getAllClipData() replaces the contents of the list: the null
    // entry put in here is gone afterwards, even when there are no clips to add.
    QList<CClipDataNotifier*> all{nullptr};
    m_browser->getAllClipData(all);
    QVERIFY(all.isEmpty());
    QCOMPARE(m_browser->getAllClipPaths(), QString());
    // Back: the folder's clips again.
    openMedia();
    QVERIFY(!QTest::currentTestFailed());
    select(2);
    // Good for the comparison below only. The rescan drops this object, so afterwards the clips
    // are fetched anew through clipAt().
    CClipDataNotifier* current = clipAt(2);
    QCOMPARE(m_engine->parameterMng()->currentClip(), current);
    // A rescan while a clip is current: the old clip objects go, nothing
    // shows or keeps them.
    m_browser->rescan();
    // The current clip is cleared within the rescan() call itself, before the new listing arrives.
    // If this came later, the parameter manager would point to a clip object that is already gone.
    QCOMPARE(m_engine->parameterMng()->currentClip(), nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->clipModel()->rowCount(), 3, kWait);
    for (int row = 0; row < 3; ++row) QTRY_VERIFY_WITH_TIMEOUT(!clipAt(row)->thumbnail().isNull(), kWait);
    select(1);
    QCOMPARE(m_engine->parameterMng()->currentClip(), clipAt(1));
    // Grab once more: every tile paints its live clip.
    guitest::grabShot(m_window);
  }

  void pathsAndDrags() {
    openMedia();
    QVERIFY(!QTest::currentTestFailed());
    const QString a = clipAt(0)->clipPath();
    const QString b = clipAt(1)->clipPath();
    const QString c = clipAt(2)->clipPath();
    // A separator follows each path, the last one included, so a reader that splits at "|" gets an
    // empty piece at the end.
    QCOMPARE(m_browser->getAllClipPaths(), a + "|" + b + "|" + c + "|");
    // The answer has one entry for each path asked for, in the order asked: row 2, null for the
    // unknown name, row 0. Callers can match results to paths by position but must expect nulls.
    QCOMPARE(m_browser->getClipDataByPaths({c, m_media + "/NOPE.MXF", a}),
             (QList<CClipDataNotifier*>{clipAt(2), nullptr, clipAt(0)}));
    QCOMPARE(m_browser->getClipDataByPaths({}), QList<CClipDataNotifier*>());
    QList<CClipDataNotifier*> all{nullptr};
    m_browser->getAllClipData(all);
    QCOMPARE(all, (QList<CClipDataNotifier*>{clipAt(0), clipAt(1), clipAt(2)}));
    QCOMPARE(m_browser->getMetaSource(), 1);

    CClipModel* model = m_browser->clipModel();
    QCOMPARE(model->mimeTypes(), QStringList{"clip/text"});
    // mimeData() gives a new object that belongs to the caller. In a real drag QDrag takes it
    // over; here the unique_ptr does.
    std::unique_ptr<QMimeData> drag(model->mimeData({model->index(0, 0), model->index(2, 0)}));
    QVERIFY(drag != nullptr);
    QCOMPARE(readPayload(drag.get()), a + "|" + c + "|");
    QCOMPARE(drag->text(), a + "|" + c + "|");
    // selectFolder() also moves the tree's current index, so this is the media folder without any
    // click.
    const QModelIndex folder = m_browser->folderTree()->currentIndex();
    std::unique_ptr<QMimeData> folderDrag(m_browser->folderModel()->mimeData({folder}));
    QVERIFY(folderDrag != nullptr);
    // A folder travels as its bare path without the closing "|", which clip drags do have. The
    // same format name serves both kinds of drag.
    QCOMPARE(readPayload(folderDrag.get()), m_media);
    QCOMPARE(folderDrag->text(), m_media);
  }

  void trackingAnEdlFileSelectsItsFolderAndClip() {
    // Starts in the other folder, so that tracking has to change the folder and cannot just pick a
    // row already listed.
    QVERIFY(m_browser->selectFolder(m_empty));
    const QString target = m_media + "/A001C002.MXF";
    m_browser->slotTrackEdlFile(target);
    QCOMPARE(m_browser->currentFolder(), m_media);
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->clipModel()->rowCount(), 3, kWait);
    // The clip can be selected only after the new folder's listing has come in. Until then the
    // browser remembers the path, and it forgets it once the clip is found, as the empty
    // trackedClip() below shows; otherwise a later listing could jump back to it.
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->parameterMng()->currentClip() != nullptr, guitest::kWaitMs);
    QCOMPARE(m_engine->parameterMng()->currentClip()->clipPath(), target);
    QCOMPARE(m_browser->trackedClip(), QString());
  }

  void subFoldersDepthFirstCaseInsensitive() {
    const QString root = home().path() + "/tree";
    // mkpath() also creates the folders in between, so "c" and ".hidden" exist although they are
    // not named by themselves.
    for (const char* sub : {"b", "A", ".hidden/inner", "c/z", "c/Y/deep"}) QDir().mkpath(root + "/" + sub);
    // A link back to the root: a walk that followed it would go round without end.
    QVERIFY(QFile::link(root, root + "/c/z/loop"));
    // The first entry shows that getAllSubFolders() appends to the caller's list.
    QStringList list{"kept"};
    CClipBrowser::getAllSubFolders(root, list);
    // Each folder is followed by its own sub-folders before its next sibling: c, c/Y, c/Y/deep,
    // then c/z. The root itself, the hidden folder with its contents and the link are left out.
    QCOMPARE(list, (QStringList{"kept", root + "/A", root + "/b", root + "/c", root + "/c/Y", root + "/c/Y/deep",
                                root + "/c/z"}));
    QStringList none;
    CClipBrowser::getAllSubFolders(root + "/missing", none);
    QVERIFY(none.isEmpty());
  }

  void screenshotsInBothModesShowTheBars() {
    openMedia();
    QVERIFY(!QTest::currentTestFailed());
    for (int row = 0; row < 3; ++row) QTRY_VERIFY_WITH_TIMEOUT(!clipAt(row)->thumbnail().isNull(), kWait);
    QCoreApplication::processEvents();
    const QImage window = guitest::grabShot(m_window, "thumbnails");
    QVERIFY(!window.isNull());
    CClipWidget* tile = m_browser->clipModel()->clipItem(0)->clipWidget();
    const QImage image = guitest::grabShot(tile, "tile");
    // Eight bars across the thumbnail: white, yellow, cyan, green, magenta,
    // red, blue, black.
    const QRect area = CClipWidget::thumbnailRect();
    const int y = area.center().y();
    QString seen;
    for (int bar = 0; bar < 8; ++bar) {
      // Samples the middle of each bar, away from the blurred edges. The area is cut into
      // sixteenths and the odd ones taken: with a width of 160, bar 0 is read at 10, bar 1 at 30
      // and bar 7 at 150.
      const QPoint at(area.left() + area.width() * (2 * bar + 1) / 16, y);
      // Collects the colours of all eight bars before any of them is judged, so that a failure
      // message shows the whole row and not just the bar that failed.
      seen += guitest::describePixel(image, at) + " ";
    }
    auto colourAt = [&](int bar) {
      return image.pixelColor(QPoint(area.left() + area.width() * (2 * bar + 1) / 16, y));
    };
    for (int bar = 0; bar < 8; ++bar) {
      const int bits = guimedia::kBarColours[bar];
      const QColor c = colourAt(bar);
      const int channel[3] = {c.red(), c.green(), c.blue()};
      for (int k = 0; k < 3; ++k) {
        // Bit 4 stands for red, 2 for green and 1 for blue, as k runs from 0 to 2 in the order of
        // the channel array. A value of 6 therefore expects red and green on and blue off, which
        // is yellow.
        const bool on = (bits & (4 >> k)) != 0;
        // The limits are wide because the picture is developed and scaled, so the channels do not
        // come out at exactly 0 or 255. A channel from 90 to 110 fails either way, so a washed-out
        // picture does not pass.
        QVERIFY2(on ? channel[k] > 110 : channel[k] < 90, qPrintable(QString("bar %1: %2").arg(bar).arg(seen)));
      }
    }
    m_browser->setDisplayMode(2);
    const QImage text = guitest::grabShot(m_window, "texts");
    QVERIFY(!text.isNull());
    const QImage textTile = guitest::grabShot(m_browser->clipModel()->clipItem(0)->textClipWidget(), "texttile");
    const QRect textArea = CTextClipWidget::thumbnailRect();
    // The middle of the first bar at 1/16 of the width, and below it the middle of the last one at
    // 15/16, by the same rule as for the large tile.
    const QColor white = textTile.pixelColor(QPoint(textArea.left() + textArea.width() / 16, textArea.center().y()));
    const QColor black = textTile.pixelColor(QPoint(textArea.left() + textArea.width() * 15 / 16, textArea.center().y()));
    QVERIFY2(white.lightness() > 150 && black.lightness() < 60,
             qPrintable(guitest::describePixel(textTile, textArea.center())));
  }

  void checksumCommandsWriteResultsAndStates() {
    openMedia();
    QVERIFY(!QTest::currentTestFailed());
    struct Run {
      QString kind, title, text;
    };
    QList<Run> runs;
    commonui::setModalRunHook(
        [&runs](const commonui::ModalRun& run) { runs.append({run.kind, run.title, run.text}); });
    // The hook holds a reference to runs and would outlive it when a failed check returns early.
    // Being declared after runs, this object is destroyed first, so the hook is gone before the
    // list is.
    struct HookReset {
      ~HookReset() { commonui::setModalRunHook({}); }
    } hookReset;
    auto readAll = [](const QString& path) {
      QFile file(path);
      // The marker keeps a file that cannot be opened apart from one that is there but empty.
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    };
    // Triggers a command and waits until its job has ended. The job must count as running as soon
    // as trigger() returns, and the progress dialog exists just as long as the job. The checks
    // inside return from the lambda only, so callers test currentTestFailed() afterwards.
    auto runCommand = [this](QAction* action) {
      action->trigger();
      QVERIFY(m_browser->checksumJobRunning());
      QVERIFY(m_browser->progressDialog() != nullptr);
      QTRY_VERIFY_WITH_TIMEOUT(!m_browser->checksumJobRunning(), kWait);
      QVERIFY(m_browser->progressDialog() == nullptr);
    };

    // Nothing selected: the user is told, nothing runs.
    m_browser->generateMd5Action()->trigger();
    QVERIFY(!m_browser->checksumJobRunning());
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().kind, QString("information"));

    select(0);
    // Adds the second clip and leaves the third out on purpose: the checks below use it to show
    // that a command touches selected clips only.
    m_browser->clipView()->selectionModel()->select(m_browser->clipModel()->index(1, 0), QItemSelectionModel::Select);
    CClipDataNotifier* first = clipAt(0);
    CClipDataNotifier* second = clipAt(1);
    CClipDataNotifier* third = clipAt(2);
    QVERIFY(first->isSelected() && second->isSelected() && !third->isSelected());

    runCommand(m_browser->generateMd5Action());
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(runs.last().kind, QString("modalDialog"));
    // The first flag of checksumFilePath() chooses between the MD5 and the card checksum, the
    // second between the checksum file and the file with the result of a check.
    QVERIFY(QFileInfo::exists(checksumFilePath(first->clipPath(), true, false)));
    QVERIFY(QFileInfo::exists(checksumFilePath(second->clipPath(), true, false)));
    QVERIFY(!QFileInfo::exists(checksumFilePath(third->clipPath(), true, false)));
    // A checksum that has just been written is not yet checked, so the state is unknown and not a
    // match. The third clip, without a checksum file, stays at "no file".
    QCOMPARE(first->md5State(), int(CClipDataNotifier::CHECK_UNKNOWN));
    QCOMPARE(third->md5State(), int(CClipDataNotifier::CHECK_NO_FILE));

    runCommand(m_browser->checkMd5Action());
    QVERIFY(!QTest::currentTestFailed());
    // No error list: the check says what it found.
    QCOMPARE(runs.last().kind, QString("information"));
    QCOMPARE(runs.last().text, QString("2 clip(s) checked: every checksum matches."));
    // The progress dialog was recorded first and the message after it, so the message is the last
    // entry and the dialog the one before.
    QCOMPARE(runs[runs.size() - 2].kind, QString("modalDialog"));
    // The result file holds one line: the clip's full path, two spaces, the kind of checksum, "#"
    // and the outcome, where 1 is a match and -1, further down, a mismatch.
    QCOMPARE(readAll(checksumFilePath(first->clipPath(), true, true)), (first->clipPath() + "  MD5#1\r\n").toUtf8());
    QCOMPARE(first->md5State(), int(CClipDataNotifier::CHECK_MATCH));
    QCOMPARE(second->md5State(), int(CClipDataNotifier::CHECK_MATCH));

    // A checksum file that names another digest: a mismatch, listed.
    QFile wrong(checksumFilePath(second->clipPath(), true, false));
    QVERIFY(wrong.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The form of the line stays valid, with 32 hex digits, two spaces and the file name. The
    // check therefore fails on the digest and not on reading the file.
    wrong.write(QByteArray(32, '0') + "  " + QFileInfo(second->clipPath()).fileName().toUtf8() + "\n");
    wrong.close();
    runCommand(m_browser->checkMd5Action());
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(runs.last().kind, QString("errorList"));
    QCOMPARE(readAll(checksumFilePath(second->clipPath(), true, true)),
             (second->clipPath() + "  MD5#-1\r\n").toUtf8());
    QCOMPARE(second->md5State(), int(CClipDataNotifier::CHECK_MISMATCH));
    QCOMPARE(first->md5State(), int(CClipDataNotifier::CHECK_MATCH));
    // Asked by path, with null as its first argument, the lookup gives the same state that the
    // clip object reports.
    QCOMPARE(readChecksumResult(nullptr, second->clipPath(), true), int(CClipDataNotifier::CHECK_MISMATCH));

    // The card checksum: a .sum file md5sum accepts, its check and a mismatch.
    QM_QT_REQUIRE_TOOL("md5sum");
    runCommand(m_browser->generateSumAction());
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(runs.last().kind, QString("modalDialog"));
    const QString sumFile = checksumFilePath(first->clipPath(), false, false);
    QVERIFY(QFileInfo::exists(sumFile));
    QVERIFY(!QFileInfo::exists(checksumFilePath(third->clipPath(), false, false)));
    QVERIFY(readAll(sumFile).endsWith("  " + QFileInfo(first->clipPath()).fileName().toUtf8() + "\r\n"));
    // The .sum file names the clip without its folder, and md5sum looks names up from where it
    // runs, so the command first changes into that folder.
    const auto [md5sumStatus, md5sumOut] = testsupport::Run(
        "cd '" + QFileInfo(sumFile).path().toStdString() + "' && md5sum -c '" + QFileInfo(sumFile).fileName().toStdString() + "'");
    QVERIFY2(md5sumStatus == 0, md5sumOut.c_str());
    QCOMPARE(first->sumState(), int(CClipDataNotifier::CHECK_UNKNOWN));
    QCOMPARE(third->sumState(), int(CClipDataNotifier::CHECK_NO_FILE));
    runCommand(m_browser->checkSumAction());
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(runs.last().kind, QString("information"));
    QCOMPARE(runs.last().text, QString("2 clip(s) checked: every checksum matches."));
    QCOMPARE(readAll(checksumFilePath(first->clipPath(), false, true)), (first->clipPath() + "  SUM#1\r\n").toUtf8());
    QCOMPARE(first->sumState(), int(CClipDataNotifier::CHECK_MATCH));
    QCOMPARE(second->sumState(), int(CClipDataNotifier::CHECK_MATCH));
    QFile wrongSum(checksumFilePath(second->clipPath(), false, false));
    QVERIFY(wrongSum.open(QIODevice::WriteOnly | QIODevice::Truncate));
    wrongSum.write(QByteArray(32, '0') + "  " + QFileInfo(second->clipPath()).fileName().toUtf8() + "\r\n");
    wrongSum.close();
    runCommand(m_browser->checkSumAction());
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(runs.last().kind, QString("errorList"));
    QCOMPARE(readAll(checksumFilePath(second->clipPath(), false, true)),
             (second->clipPath() + "  SUM#-1\r\n").toUtf8());
    QCOMPARE(second->sumState(), int(CClipDataNotifier::CHECK_MISMATCH));
    QCOMPARE(readChecksumResult(nullptr, second->clipPath(), false), int(CClipDataNotifier::CHECK_MISMATCH));
    // The MD5 results stand apart.
    QCOMPARE(first->md5State(), int(CClipDataNotifier::CHECK_MATCH));
  }

  void standInPanelFollowsPlaylistAndItem() {
    openMedia();
    QVERIFY(!QTest::currentTestFailed());
    ParameterMng* parameters = m_engine->parameterMng();
    CParameterSetting* panel = m_window->parameterSetting();
    auto playlist = QSharedPointer<Playlist>::create("1", "0", "EDL 1", "00:00:00:00");
    playlist->appendItem(PlaylistItem());  // an item without a clip comes first
    PlaylistItem second;
    second.clip = clipAt(2);
    second.paramSettingData.cinema.input.materialColorSelection = "Rec2020";
    playlist->appendItem(second);

    QVERIFY(parameters->setCurrentPlaylist(playlist));
    QCOMPARE(panel->currentClip(), clipAt(2));  // the first item that has a clip
    // Choosing a playlist shows a clip but does not yet choose an item, so there are no item
    // values to edit until setCurPLItem() is called.
    QVERIFY(panel->itemParam() == nullptr);
    QVERIFY(parameters->setCurPLItem(playlist, 1));
    QCOMPARE(panel->currentClip(), clipAt(2));
    // Compares addresses: the panel works on the values stored in the playlist's item and not on a
    // copy. It must therefore let go of them when the playlist goes.
    QCOMPARE(panel->itemParam(), &playlist->item(1)->paramSettingData);
    ParamSettingData values;
    panel->getCurrentParam(values);
    QCOMPARE(values.cinema.input.materialColorSelection, QString("Rec2020"));
    // An index outside the playlist changes nothing.
    QVERIFY(!parameters->setCurPLItem(playlist, 5));
    QCOMPARE(panel->itemParam(), &playlist->item(1)->paramSettingData);

    // A playlist that is gone by the time its switch arrives leaves the
    // panel as it is, without its item's values.
    const QWeakPointer<Playlist> gone = playlist;
    playlist.reset();
    // Both slots are called directly with the expired pointer, the way a queued announcement would
    // reach the panel after its playlist was freed. They have to test the pointer before they use
    // it.
    panel->slotCurPLItemChanged(gone, 1, nullptr);
    panel->slotCurrentPlaylistChanged(gone, nullptr);
    QCOMPARE(panel->currentClip(), clipAt(2));
    QVERIFY(panel->itemParam() == nullptr);
  }

  void binsListAddRenameAndDelete() {
    openMedia();
    QVERIFY(!QTest::currentTestFailed());
    const QStringList clipPaths = {clipAt(0)->clipPath(), clipAt(1)->clipPath(), clipAt(2)->clipPath()};
    struct Run {
      QString kind, text;
    };
    QList<Run> runs;
    int answer = 1;  // what a question is answered with: 1 Yes, 0 No
    // The hook answers the question box from inside, and without that nobody would close it. Since
    // answer is held by reference, setting it later in the test changes the reply to the questions
    // that follow.
    commonui::setModalRunHook([&runs, &answer](const commonui::ModalRun& run) {
      runs.append({run.kind, run.text});
      if (run.kind == "question") {
        auto* box = static_cast<CCustomMessageBox*>(run.widget);
        if (answer == 1) box->slotAccept(); else box->slotReject();
      }
    });
    struct HookReset {
      ~HookReset() { commonui::setModalRunHook({}); }
    } hookReset;
    QTreeCtrlEx* tree = m_browser->binTree();
    const QString root = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + kBinManagerDir);
    QCOMPARE(tree->binRoot(), root);
    // Makes sure that the bins, which are created, renamed and deleted below, lie in the test's
    // own home folder and not among a user's documents.
    QVERIFY(root.startsWith(home().path()));

    QStandardItem* bin = tree->createBin();
    QStandardItem* other = tree->createBin();
    QVERIFY(bin != nullptr && other != nullptr);
    QCOMPARE(bin->text(), QString("New Bin"));
    QCOMPARE(other->text(), QString("New Bin (2)"));
    QVERIFY(QFileInfo(root + "/New Bin/" + kBinClipFile).isFile());

    // Clips dragged from the list (and a folder, which is no clip) dropped on the bin.
    std::unique_ptr<QMimeData> drag(m_browser->clipModel()->mimeData({m_browser->clipModel()->index(2, 0),
                                                                      m_browser->clipModel()->index(0, 0)}));
    // The call returns false although the clips are taken, as the bin's contents below show. The
    // return value is thus no sign of whether the drop worked.
    QVERIFY(!tree->binModel()->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, bin->index()));
    // Holds a new clip, a folder and a clip that is already in the bin. Only the new one is added,
    // at the end: the bin goes from clips 2, 0 to 2, 0, 1.
    std::unique_ptr<QMimeData> more(makeClipDragData(clipPaths.at(1) + "|" + m_media + "|" + clipPaths.at(0) + "|"));
    // The root item stands for the list of bins and is no bin itself, so clips cannot be dropped
    // on it.
    QVERIFY(!tree->binModel()->canDropMimeData(more.get(), Qt::CopyAction, -1, -1, tree->rootItem()->index()));
    tree->binModel()->dropMimeData(more.get(), Qt::CopyAction, -1, -1, bin->index());
    const QStringList binOrder = {clipPaths.at(2), clipPaths.at(0), clipPaths.at(1)};
    QCOMPARE(QTreeCtrlEx::binClips(root + "/New Bin"), binOrder);

    // Pressing the bin lists its clips, in its order, with thumbnails.
    QSignalSpy shown(m_browser, &CClipBrowser::sigSelectedBinChanged);
    tree->setCurrentIndex(bin->index());
    QVERIFY(m_browser->isBinShown());
    // The clip list shows either a folder or a bin. Choosing the bin clears the current folder and
    // the folder tree's current index, and openMedia() further down does the same to the bin tree.
    QVERIFY(m_browser->currentFolder().isEmpty());
    QVERIFY(!m_browser->folderTree()->currentIndex().isValid());
    QCOMPARE(shown.last().first().toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->clipModel()->rowCount(), 3, kWait);
    QList<CClipDataNotifier*> all;
    m_browser->getAllClipData(all);
    QStringList listed;
    for (CClipDataNotifier* clip : all) listed.append(clip->clipPath());
    QCOMPARE(listed, binOrder);
    for (int row = 0; row < 3; ++row) QTRY_VERIFY_WITH_TIMEOUT(!clipAt(row)->thumbnail().isNull(), kWait);
    QVERIFY(!clipAt(0)->metadata(1).videoCodec.isEmpty());
    select(0);
    QCOMPARE(m_browser->metadataTable()->clip(), clipAt(0));

    // "Add to EDL" hands the bin's clips to the playlists.
    QSignalSpy insert(m_browser, &CClipBrowser::sigInsertBinItem);
    tree->addToEdlAction()->trigger();
    QCOMPARE(insert.size(), 1);
    // The signal carries the paths in the bin's own order, so the clips reach the playlists in the
    // order the user sees.
    QCOMPARE(insert.first().first().value<QVector<QString>>(), QVector<QString>(binOrder.begin(), binOrder.end()));

    // A clip taken out of the bin.
    select(1);
    QVERIFY(m_browser->removeFromBinAction()->isEnabled());
    m_browser->removeFromBinAction()->trigger();
    QCOMPARE(QTreeCtrlEx::binClips(root + "/New Bin"), QStringList({clipPaths.at(2), clipPaths.at(1)}));
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->clipModel()->rowCount(), 2, kWait);

    // Renaming: the folder follows; names a folder cannot take, or taken, are refused.
    QVERIFY(tree->binModel()->setData(bin->index(), "  Day 1 "));
    QCOMPARE(bin->text(), QString("Day 1"));
    QVERIFY(QFileInfo(root + "/Day 1/" + kBinClipFile).isFile());
    QCOMPARE(m_browser->shownBinFolder(), root + "/Day 1");
    // A slash, the parent folder, a dot inside the name, no name at all, and the name of the other
    // bin. Each is refused and the old text stays.
    for (const QString name : {"a/b", "..", "x.y", "", "New Bin (2)"}) {
      QVERIFY2(!tree->binModel()->setData(bin->index(), name), qPrintable(name));
      QCOMPARE(bin->text(), QString("Day 1"));
    }
    // The refusal itself comes at once from setData(), but the warning may be shown later, so it
    // is polled.
    QTRY_VERIFY_WITH_TIMEOUT(!runs.isEmpty() && runs.last().kind == "warning", guitest::kWaitMs);

    // A folder takes the list back from the bin, and a bin from the folder.
    openMedia();
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(!m_browser->isBinShown());
    QVERIFY(!tree->currentIndex().isValid());
    QCOMPARE(shown.last().first().toBool(), false);
    tree->setCurrentIndex(bin->index());
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->clipModel()->rowCount(), 2, kWait);

    // A clip list that is not ours: a warning, nothing listed, the file kept.
    const QByteArray hostile = "<!DOCTYPE BinClips [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><BinClips><Clip>&e;</Clip></BinClips>";
    QFile list(root + "/New Bin (2)/" + kBinClipFile);
    QVERIFY(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write(hostile);
    list.close();
    // Emptied so that the count below covers just what choosing this bin brings up.
    runs.clear();
    tree->setCurrentIndex(other->index());
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().kind, QString("warning"));
    // A drop normally rewrites the bin's clip list. With a list that could not be read this would
    // destroy its contents, so the drop must leave the file as it is, byte for byte.
    tree->binModel()->dropMimeData(more.get(), Qt::CopyAction, -1, -1, other->index());
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(list.readAll(), hostile);
    list.close();
    QCOMPARE(m_browser->clipModel()->rowCount(), 0);

    // Deleting: asked first; "No" keeps it; "Yes" takes the bin and empties the list.
    tree->setCurrentIndex(bin->index());
    QTRY_COMPARE_WITH_TIMEOUT(m_browser->clipModel()->rowCount(), 2, kWait);
    answer = 0;
    tree->deleteBinAction()->trigger();
    QVERIFY(QFileInfo::exists(root + "/Day 1"));
    answer = 1;
    tree->deleteBinAction()->trigger();
    QVERIFY(!QFileInfo::exists(root + "/Day 1"));
    // The deleted bin was the one being shown, so the clip list and the shown folder are cleared
    // along with it.
    QCOMPARE(m_browser->clipModel()->rowCount(), 0);
    QVERIFY(m_browser->shownBinFolder().isEmpty());
    QCOMPARE(shown.last().first().toBool(), false);
    // The other bins are read again from their folders.
    tree->reloadBins();
    // Only the second bin still has a folder. It is looked up from the root again, because item
    // pointers from before the reload may no longer hold.
    QCOMPARE(tree->rootItem()->rowCount(), 1);
    QCOMPARE(tree->rootItem()->child(0)->text(), QString("New Bin (2)"));
  }

  void metadataTableShowsAndEditsTheCurrentClip() {
    openMedia();
    QVERIFY(!QTest::currentTestFailed());
    MetadataTableView* table = m_browser->metadataTable();
    QStandardItemModel* model = table->metadataModel();
    QCOMPARE(model->rowCount(), 0);
    select(0);
    CClipDataNotifier* clip = clipAt(0);
    QCOMPARE(table->clip(), clip);
    QVERIFY(model->rowCount() > 0);
    // Only the user items' rows (starred) and the marks are editable.
    for (int row = 0; row < model->rowCount(); ++row) {
      const QString caption = model->item(row, MetadataTableView::kCaptionColumn)->text();
      // The star marks the captions of user items; the two mark rows are editable without one. The
      // column for the media's own values stays closed in all rows.
      const bool editable = caption.startsWith('*') || caption == "Mark In" || caption == "Mark Out";
      QVERIFY2(model->item(row, MetadataTableView::kM01Column)->isEditable() == editable, qPrintable(caption));
      QVERIFY(!model->item(row, MetadataTableView::kMediaColumn)->isEditable());
    }
    const int scene = table->rowOfCaption("*Scene");
    QVERIFY(scene >= 0);
    QStandardItem* cell = model->item(scene, MetadataTableView::kM01Column);
    QCOMPARE(cell->data(UserItemDelegate::kLineByteLimitRole).toInt(), MetadataTableView::kLineByteLimit);
    const int description = table->rowOfCaption("*Description");
    QVERIFY(description >= 0);
    QCOMPARE(model->item(description, MetadataTableView::kM01Column)->data(UserItemDelegate::kTextByteLimitRole).toInt(),
             MetadataTableView::kDescriptionByteLimit);

    // An edit of the M01 cell is written to the clip and read back.
    QSignalSpy changed(clip, &CClipDataNotifier::sigDataChanged);
    // Setting the text counts as an edit and leads to a write. The table then fills the cell from
    // the clip, which must not count as a second edit: one signal, not two.
    cell->setText("S12");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(clip->getMetadataValue("Scene"), QString("S12"));
    QCOMPARE(cell->text(), QString("S12"));
    // A write the clip refuses puts the held value back.
    cell->setText(QString(1000, 'x'));
    QCOMPARE(cell->text(), QString("S12"));
    QCOMPARE(clip->getMetadataValue("Scene"), QString("S12"));
    // A description its column cuts shows whole as the cell's tool tip.
    const QString longDescription = QStringLiteral(
        "Harbour at dawn, wide: fog lifts off the water while two boats leave the pier, the crane moves in slowly "
        "and holds on the lighthouse until the lamp goes out");
    QStandardItem* descriptionCell = model->item(description, MetadataTableView::kM01Column);
    descriptionCell->setText(longDescription);
    QCOMPARE(clip->getMetadataValue("Description"), longDescription);
    // The row has to be in view first, or the point computed next would lie outside the visible
    // part and the tool tip event would hit no cell.
    table->scrollTo(descriptionCell->index());
    const QPoint at = table->visualRect(descriptionCell->index()).center();
    // Sent straight to the viewport, where an item view handles tool tips, so the test depends
    // neither on the mouse nor on the hover delay.
    QHelpEvent help(QEvent::ToolTip, at, table->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(table->viewport(), &help);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), longDescription);
    QToolTip::hideText();
    // A fresh fill shows the written value from the clip's metadata.
    select(1);
    QCOMPARE(table->clip(), clipAt(1));
    select(0);
    QCOMPARE(model->item(table->rowOfCaption("*Scene"), MetadataTableView::kM01Column)->text(), QString("S12"));
    // The mark rows take a timecode through the delegate's cell data. A clip
    // without marks starts them at its start timecode, which the browser
    // reads on a worker: rows filled before it arrived are filled again.
    const auto markCellData = [&](QStandardItem*& cell) -> TimeCodeItemData* {
      const int row = table->rowOfCaption("Mark In");
      if (row < 0) return nullptr;
      cell = model->item(row, MetadataTableView::kM01Column);
      return reinterpret_cast<TimeCodeItemData*>(
          static_cast<quintptr>(cell->data(UserItemDelegate::kTimecodeRole).toLongLong()));
    };
    QStandardItem* markCell = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(markCellData(markCell) != nullptr && markCellData(markCell)->timecode().IsValid(), kWait);
    TimeCodeItemData* data = markCellData(markCell);
    QVERIFY(markCell->isEditable());
    QCOMPARE(data->timecode().GetFrame(), clip->getStartTimecode(2).GetFrame());
    corvel::CTimecode moved = data->timecode();
    moved.SetFrame(moved.GetFrame() + 1);
    // The new timecode goes into the cell's data before the text is set. Setting the text is what
    // reports the edit, and the mark is then taken from that data.
    data->setTimecode(moved);
    QSignalSpy markChanged(clip, &CClipDataNotifier::sigMarkInChanged);
    markCell->setText(QString::fromStdWString(moved.GetString(true, false)));
    QCOMPARE(markChanged.size(), 1);
    // The mark has moved by exactly one frame from the clip's start timecode, where it stood while
    // no mark was set.
    QCOMPARE(clip->getInTimecode(2, false).GetFrame(), moved.GetFrame());
    QCOMPARE(markCell->text(), clip->getMetadataValue("Mark In"));

    // Announcements of other captions change nothing; leaving empties it.
    table->slotDataChanged("*No Such Item", "v");
    QCOMPARE(table->rowOfCaption("*No Such Item"), -1);
    QVERIFY(m_browser->selectFolder(m_empty));
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(table->clip(), nullptr);
  }

  void m01AndMoireJobsOnTheSelectedClip() {
    QM_QT_REQUIRE_TOOL("xmllint");
    openMedia();
    QVERIFY(!QTest::currentTestFailed());
    QStringList kinds;
    commonui::setModalRunHook([&kinds](const commonui::ModalRun& run) { kinds.append(run.kind); });
    struct HookReset {
      ~HookReset() { commonui::setModalRunHook({}); }
    } hookReset;
    select(0);
    CClipDataNotifier* clip = clipAt(0);
    // The spies are in place before the jobs start, so that no announcement is missed.
    QSignalSpy generated(clip, &CClipDataNotifier::sigM01Generated);
    QSignalSpy moire(clip, &CClipDataNotifier::sigMoireAlertLevelsUpdated);

    m_browser->generateM01Action()->trigger();
    QVERIFY(m_browser->checksumJobRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!m_browser->checksumJobRunning(), kWait);
    // The progress dialog is the only window that came up; a failure would have added an entry for
    // its list.
    QCOMPARE(kinds, QStringList({"modalDialog"}));  // no failures listed
    QTRY_COMPARE_WITH_TIMEOUT(generated.size(), 1, guitest::kWaitMs);
    QVERIFY(clip->hasM01());
    const QString stem = QFileInfo(clip->clipPath()).completeBaseName();
    // The file lies beside the clip and takes its name without the extension: A001C001.MXF gives
    // A001C001M01.xml.
    const QStringList sidecars = QDir(m_media).entryList({stem + "M01.xml"}, QDir::Files);
    QCOMPARE(sidecars.size(), 1);
    const std::string lint = testsupport::XmllintErrors((m_media + "/" + sidecars.first()).toStdString());
    QVERIFY2(lint.empty(), lint.c_str());

    m_browser->checkMoireAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!m_browser->checksumJobRunning(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(moire.size(), 1, guitest::kWaitMs);
    QVERIFY(clip->moireChecked());

    // A check the user stops after the first frame still ends the clip's
    // check and announces it.
    ShowProgressThread job(ShowProgressThread::CHECK_MOIRE, QList<CClipDataNotifier*>{clipAt(1)});
    int calls = 0;
    connect(
        &job, &ShowProgressThread::sigSubProgress, &job,
        [&job, &calls](int percent, const QString&) {
          if (percent > 0 && ++calls == 1) job.cancel();
        },
        Qt::DirectConnection);
    // With the direct connection above, the lambda runs in the job's own thread as it reports, so
    // cancel() takes effect before the next frame. A queued call would wait for this thread's
    // event loop, which is blocked in job.wait(). The counter is read only after that wait, when
    // the job's thread is done with it.
    QSignalSpy stopped(clipAt(1), &CClipDataNotifier::sigMoireAlertLevelsUpdated);
    QSignalSpy finished(&job, &ShowProgressThread::sigFinished);
    job.start();
    job.wait();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, guitest::kWaitMs);
    QCOMPARE(finished.first().first().toBool(), true);
    // No further progress above zero was reported after the cancel, so the job stopped at the
    // first frame instead of running to the end.
    QCOMPARE(calls, 1);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.size(), 1, guitest::kWaitMs);
    QVERIFY(clipAt(1)->moireChecked());
  }
};

// These give out plain QObject pointers, so main() can run the three test classes without knowing
// their definitions.
std::unique_ptr<QObject> makeRecoverClipThreadTest();
std::unique_ptr<QObject> makeChecksumJobThreadedTest();
std::unique_ptr<QObject> makeBinXmlFileTest();

int main(int argc, char** argv) {
  // The list holds functions and not finished objects, which leaves it to the runner when each
  // test object is made.
  return guitest::runClasses(argc, argv, {[] { return std::unique_ptr<QObject>(std::make_unique<ClipBrowserTest>()); },
                                          makeRecoverClipThreadTest, makeChecksumJobThreadedTest, makeBinXmlFileTest});
}

#include "ClipBrowserTest.moc"
