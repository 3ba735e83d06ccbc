// The EDL window on the assembled program: the "Original EDL" text pane
// shows the file of the list shown and is empty for a folder or a list made
// without a file; whether the storyboard pane shows outlives a restart.
#include "KeptTests.h"

#include "CommonUi/customcontrols.h"
#include "EDL/cedlimport.h"
#include "Engine/Playlist/playlistmanager.h"
#include "EDL/playlisttreewidget.h"
#include "cmainwindow.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidgetItem>

using guitest::QuillmarSession;

namespace {

// Two cuts of made-up reels, CR LF lines as edit systems write them.
constexpr char kEdlText[] =
    "TITLE: KEPT REEL\r\n"
    "FCM: NON-DROP FRAME\r\n"
    "\r\n"
    "001  R001     V     C        01:00:00:00 01:00:01:00 01:00:00:00 01:00:01:00\r\n"
    "002  R002     V     C        02:00:00:00 02:00:01:00 01:00:01:00 01:00:02:00\r\n";

QuillmarSession::Options withoutClip() {
  QuillmarSession::Options options;
  options.openClip = false;
  return options;
}

QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& name) {
  for (int i = 0; parent != nullptr && i < parent->childCount(); ++i) {
    if (parent->child(i)->text(0) == name) return parent->child(i);
  }
  return nullptr;
}

struct EdlDialogReset {
  ~EdlDialogReset() { CEDLImport::setFileDialogHook({}); }
};

}  // namespace

class EdlWindowStateTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void textPaneFollowsTheShownList() {
    QuillmarSession app(withoutClip());
    const QString edlPath = app.home().path() + QStringLiteral("/kept.edl");
    {
      QFile file(edlPath);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QVERIFY(file.write(kEdlText) == qint64(sizeof(kEdlText) - 1));
    }
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CMainWindow* window = app.window();
    window->edlImportDock()->show();
    CEDLImport* edl = window->edlImport();
    auto* tree = qobject_cast<PlaylistTreeWidget*>(edl->playlistTree());
    QVERIFY(tree != nullptr);
    EdlDialogReset reset;
    CEDLImport::setFileDialogHook([&edlPath](const CEDLImport::FileDialogRequest&) { return edlPath; });

    // Import: a list of the file's name, its events and its text.
    edl->importButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(edl->table()->rowCount(), 2, guitest::kWaitMs);
    QVERIFY(edl->textEdit()->toPlainText().startsWith(QStringLiteral("TITLE: KEPT REEL")));
    QTreeWidgetItem* root = tree->rootItem();
    QTreeWidgetItem* imported = childNamed(root, QStringLiteral("kept.edl"));
    QVERIFY(imported != nullptr);

    // A list made in the tree ("Add EDL" on the root) has no file.
    tree->menuRunner = [](QMenu& menu, const QPoint&) -> QAction* {
      for (QAction* action : menu.actions()) {
        if (action->text() == QLatin1String("Add EDL")) return action;
      }
      return nullptr;
    };
    tree->slotShowPlaylistMenu(tree->visualItemRect(root).center());
    QTreeWidgetItem* made = childNamed(root, QStringLiteral("New EDL"));
    QVERIFY(made != nullptr);

    // Each list shows its own file's text, or none.
    struct Step {
      QTreeWidgetItem* item;
      const char* what;
      int rows;
      bool text;
    };
    for (const Step& step : {Step{made, "a list without a file", 0, false}, Step{imported, "the imported list", 2, true},
                             Step{root, "the folder", 0, false}, Step{imported, "the imported list again", 2, true}}) {
      tree->setCurrentItem(step.item);
      QTRY_COMPARE_WITH_TIMEOUT(edl->table()->rowCount(), step.rows, guitest::kWaitMs);
      QVERIFY2(edl->textEdit()->toPlainText().startsWith(QStringLiteral("TITLE: KEPT REEL")) == step.text, step.what);
      if (!step.text) QVERIFY2(edl->textEdit()->toPlainText().isEmpty(), step.what);
    }
    tree->menuRunner = nullptr;
  }

  void storyboardStateOutlivesARestart() {
    QTemporaryDir keeper;
    {
      QuillmarSession app(withoutClip());
      QVERIFY2(app.start(), qPrintable(app.failure()));
      CEDLImport* edl = app.window()->edlImport();
      // Shown at the first start.
      QVERIFY(edl->showPlaylistButton()->isChecked());
      QVERIFY(!edl->storyboardPane()->isHidden());
      edl->showPlaylistButton()->click();
      QVERIFY(!edl->showPlaylistButton()->isChecked());
      QVERIFY(edl->storyboardPane()->isHidden());
      kepttest::closeAndShutDown(app);
      QVERIFY(kepttest::keepDocuments(app, keeper));
    }
    QuillmarSession again(withoutClip());
    QVERIFY(kepttest::restoreDocuments(keeper, again));
    QVERIFY2(again.start(), qPrintable(again.failure()));
    CEDLImport* edl = again.window()->edlImport();
    QVERIFY(!edl->showPlaylistButton()->isChecked());
    QVERIFY(edl->storyboardPane()->isHidden());
  }
};

std::unique_ptr<QObject> makeEdlWindowStateTest() { return std::make_unique<EdlWindowStateTest>(); }

#include "EdlWindowStateTest.moc"
