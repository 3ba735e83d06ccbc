// Layouts a person keeps: a named layout saved, the docks and sizes changed,
// the named layout and then the default applied, Quillmar quit and started
// again: each step shows what was saved (docks shown, floating and their
// sizes, the window's size, the export panel's folder), and the last
// session's layout comes back at start, unless it was the default layout
// of a screen of another size. The files: index.ini and one XML property
// file per layout in Data/Layout (checked by xmllint). The two layout
// dialogs, "Add Layout" and "Manage Layouts", add, apply and delete
// layouts as the menu shows them, before and after a restart.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QScreen>
#include <QSettings>

#include <utility>

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/modalhook.h"
#include "QuillmarSession.h"
#include "SightTests.h"
#include "TaskQueue/exportwidget.h"
#include "Tools.h"
#include "WindowPropertyConfig/cxmlpropertyfile.h"
#include "cmainwindow.h"
#include "layoutdialogs.h"

using guitest::QuillmarSession;

namespace {

// What a person sees of the layout: per dock hidden, floating (with its
// size) or docked (area, and size when in front); the window's size; the
// export panel's folder.
struct Seen {
  QMap<QString, QString> docks;
  QMap<QString, QSize> sizes;
  QSize window;
  QString exportFolder;
};

Seen seen(CMainWindow* window) {
  QCoreApplication::processEvents();
  QTest::qWait(200);
  Seen s;
  for (CDockContainer* dock : window->panelDocks()) {
    QString state;
    if (dock->isHidden()) {
      state = QStringLiteral("hidden");
    } else if (dock->isFloating()) {
      state = QStringLiteral("floating");
      s.sizes[dock->objectName()] = dock->size();
    } else {
      state = QStringLiteral("docked %1").arg(int(window->dockWidgetArea(dock)));
      // A page behind its tab group's front page keeps an old size.
      if (!dock->visibleRegion().isEmpty()) s.sizes[dock->objectName()] = dock->size();
    }
    s.docks[dock->objectName()] = state;
  }
  s.window = window->size();
  s.exportFolder = window->exportWidget()->form().m_editExportFilePath->text();
  return s;
}

// Empty when the two agree (sizes within 4 pixels).
QString differences(const Seen& got, const Seen& want) {
  QStringList out;
  for (auto it = want.docks.cbegin(); it != want.docks.cend(); ++it) {
    if (got.docks.value(it.key()) != it.value())
      out << QStringLiteral("%1 %2, wanted %3").arg(it.key(), got.docks.value(it.key()), it.value());
  }
  for (auto it = want.sizes.cbegin(); it != want.sizes.cend(); ++it) {
    const QSize g = got.sizes.value(it.key());
    if (qAbs(g.width() - it.value().width()) > 4 || qAbs(g.height() - it.value().height()) > 4)
      out << QStringLiteral("%1 %2x%3, wanted %4x%5")
                 .arg(it.key())
                 .arg(g.width())
                 .arg(g.height())
                 .arg(it.value().width())
                 .arg(it.value().height());
  }
  if (got.window != want.window)
    out << QStringLiteral("window %1x%2, wanted %3x%4")
               .arg(got.window.width())
               .arg(got.window.height())
               .arg(want.window.width())
               .arg(want.window.height());
  if (got.exportFolder != want.exportFolder)
    out << QStringLiteral("export folder %1, wanted %2").arg(got.exportFolder, want.exportFolder);
  return out.join(QStringLiteral("; "));
}

// The message boxes the dialogs show, answered as a user would: OK, and
// Yes or No to a question as told.
class LayoutBoxes {
 public:
  LayoutBoxes() {
    commonui::setModalRunHook([this](const commonui::ModalRun& run) {
      // A frame shows without an event loop of its own.
      if (run.kind == QLatin1String("modalDialog")) return;
      shown << run.kind + QStringLiteral(": ") + run.text;
      auto* box = qobject_cast<CCustomMessageBox*>(run.widget);
      if (box == nullptr) return;
      if (run.kind == QLatin1String("question") && !yes) {
        box->rejectButton()->click();
      } else {
        box->acceptButton()->click();
      }
    });
  }
  ~LayoutBoxes() { commonui::setModalRunHook({}); }
  LayoutBoxes(const LayoutBoxes&) = delete;
  LayoutBoxes& operator=(const LayoutBoxes&) = delete;
  QStringList take() { return std::exchange(shown, {}); }

  bool yes = true;
  QStringList shown;
};

// The caption and visibility of a layout dialog's frame.
bool frameShown(CCustomModalDialog* dialog, const QString& caption) {
  QCoreApplication::processEvents();
  return dialog->frame()->isVisible() && dialog->frame()->hTitleBar()->titleLabel()->text() == caption;
}

// Window > Layout > Add Layout..., the name typed, OK: true when the frame
// closed.
bool addThroughDialog(CMainWindow* window, const QString& name) {
  window->addLayoutAction()->trigger();
  if (!frameShown(window->addLayoutFrame(), QStringLiteral("Add Layout"))) return false;
  if (!window->addLayoutDialog()->nameEdit()->text().isEmpty()) return false;
  QTest::keyClicks(window->addLayoutDialog()->nameEdit(), name);
  window->addLayoutDialog()->okButton()->click();
  QCoreApplication::processEvents();
  return !window->addLayoutFrame()->frame()->isVisible();
}

// The row of the name in the Manage Layouts list, selected; false when it
// is not listed.
bool selectLayout(ManageLayoutsDialog* dialog, const QString& name) {
  const int row = int(dialog->layouts().indexOf(name));
  if (row < 0) return false;
  const QModelIndex index = dialog->listView()->model()->index(row, 0);
  QTest::mouseClick(dialog->listView()->viewport(), Qt::LeftButton, {}, dialog->listView()->visualRect(index).center());
  return dialog->applyButton()->isEnabled();
}

// The names in the Layout menu between its dialog entries and Default.
QStringList menuLayouts(CMainWindow* window) {
  QStringList names;
  for (QAction* action : window->layoutMenu()->actions()) {
    if (action->isSeparator() || action == window->addLayoutAction() || action == window->manageLayoutsAction() ||
        action == window->defaultLayoutAction())
      continue;
    names << action->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
  }
  return names;
}

// The index's file of the named layout (empty when it has none).
QString indexedFile(const QString& name) {
  QSettings index(CMainWindow::layoutFolder() + QStringLiteral("/index.ini"), QSettings::IniFormat);
  const int count = index.beginReadArray(QStringLiteral("Layouts"));
  QString file;
  for (int i = 0; i < count; ++i) {
    index.setArrayIndex(i);
    if (index.value(QStringLiteral("Name")).toString() == name) file = index.value(QStringLiteral("File")).toString();
  }
  index.endArray();
  return file;
}

// The folder's files, sorted.
QStringList layoutFiles() {
  QStringList files = QDir(CMainWindow::layoutFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
  files.sort();
  return files;
}

class LayoutTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void namedDefaultAndLastSessionLayouts() {
    QuillmarSession::Options options;
    options.openClip = false;
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CMainWindow* window = app.window();
    const Seen defaults = seen(window);
    const QString folderA = app.home().path() + QStringLiteral("/exports A");
    const QString folderB = app.home().path() + QStringLiteral("/exports B");
    QVERIFY(QDir().mkpath(folderA) && QDir().mkpath(folderB));
    QLineEdit* folder = window->exportWidget()->form().m_editExportFilePath;

    // The user's own arrangement, saved as "Grading".
    window->waveformDock()->show();
    window->histogramDock()->show();
    window->histogramDock()->setFloating(true);
    window->histogramDock()->setGeometry(200, 150, 520, 330);
    window->clipBrowserDock()->hide();
    window->resize(window->size() - QSize(60, 40));
    folder->setText(folderA);
    const Seen grading = seen(window);
    QVERIFY(window->saveLayout(QStringLiteral("Grading")));
    QCOMPARE(window->layoutNames(), QStringList{QStringLiteral("Grading")});
    // The menu lists it.
    QStringList entries;
    for (QAction* action : window->layoutMenu()->actions()) entries << action->text();
    QVERIFY2(entries.contains(QStringLiteral("Grading")), qPrintable(entries.join(',')));
    const QString layouts = CMainWindow::layoutFolder();
    QSettings index(layouts + QStringLiteral("/index.ini"), QSettings::IniFormat);
    QCOMPARE(index.value(QStringLiteral("Layouts/1/Name")).toString(), QStringLiteral("Grading"));
    const QString file = layouts + QLatin1Char('/') + index.value(QStringLiteral("Layouts/1/File")).toString();
    QVERIFY2(QFile::exists(file), qPrintable(file));
    if (guitest::haveTool(QStringLiteral("xmllint"))) {
      QCOMPARE(testsupport::Run("xmllint --noout '" + file.toStdString() + "'").first, 0);
    } else if (guitest::inCi()) {
      QFAIL("xmllint is missing");
    }

    // Changed again, then the named layout.
    window->histogramDock()->setFloating(false);
    window->waveformDock()->hide();
    window->clipBrowserDock()->show();
    window->vecscopeDock()->show();
    folder->setText(folderB);
    QVERIFY(differences(seen(window), grading) != QString());
    QVERIFY(window->loadLayout(QStringLiteral("Grading")));
    QString diff = differences(seen(window), grading);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("named layout: ") + diff));
    // Closing and showing a panel again leaves every size as it is (no
    // panel creeps wider at each pass).
    for (int pass = 0; pass < 3; ++pass) {
      window->parameterSettingDock()->toggleViewAction()->trigger();
      QCoreApplication::processEvents();
      window->parameterSettingDock()->toggleViewAction()->trigger();
    }
    diff = differences(seen(window), grading);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("panel closed and shown: ") + diff));
    QVERIFY(!window->loadLayout(QStringLiteral("No such layout")));

    // The default layout: the docks and sizes as built, the panels' defaults
    // (the export folder is the Documents folder).
    window->defaultLayoutAction()->trigger();
    diff = differences(seen(window), defaults);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("default layout: ") + diff));

    // The last session: vector scope floating, browser closed; quit and
    // start again.
    window->vecscopeDock()->show();
    window->vecscopeDock()->setFloating(true);
    window->vecscopeDock()->setGeometry(300, 200, 480, 360);
    window->clipBrowserDock()->hide();
    folder->setText(folderB);
    const Seen last = seen(window);
    app.shutDown();
    QVERIFY2(app.start(), qPrintable(app.failure()));
    window = app.window();
    diff = differences(seen(window), last);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("after a restart: ") + diff));
    // The named layout is still there.
    QCOMPARE(window->layoutNames(), QStringList{QStringLiteral("Grading")});
    QVERIFY(window->loadLayout(QStringLiteral("Grading")));
    diff = differences(seen(window), grading);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("named layout after a restart: ") + diff));
  }

  // The last session's panels as the default layout put them on a screen
  // of another size (a narrow one puts the browser under the viewer) give
  // way to this screen's default layout at start; on the same screen, and
  // for an arrangement of the user's own, the last session comes back.
  void defaultOfAnotherScreenGivesWay() {
    QuillmarSession::Options options;
    options.openClip = false;
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    const Seen defaults = seen(app.window());
    const QSize smallerWindow = app.window()->size() - QSize(200, 120);
    app.window()->resize(smallerWindow);
    const Seen smaller = seen(app.window());
    app.shutDown();
    const QString property = app.documents() + QStringLiteral("/Tavrin/Quillmar/Settings/WindowProperty.xml");
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    {
      CXmlPropertyFile file(property, QIODevice::ReadOnly);
      QString text;
      QVERIFY(file.readString(QStringLiteral("MainWindow"), QStringLiteral("Screen"), text));
      QCOMPARE(text, QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()));
      QVERIFY(file.readString(QStringLiteral("MainWindow"), QStringLiteral("DefaultArrangement"), text));
      QCOMPARE(text, QStringLiteral("1"));
    }
    // As a session on a 1366 x 768 screen leaves it.
    const auto fromSmallScreen = [&property] {
      CXmlPropertyFile file(property, QIODevice::ReadWrite);
      return file.writeString(QStringLiteral("MainWindow"), QStringLiteral("Screen"), QStringLiteral("1366x768")) &&
             file.save();
    };

    QVERIFY2(app.start(), qPrintable(app.failure()));
    QString diff = differences(seen(app.window()), smaller);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("same screen: ") + diff));
    app.shutDown();
    QVERIFY(fromSmallScreen());
    QVERIFY2(app.start(), qPrintable(app.failure()));
    diff = differences(seen(app.window()), defaults);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("another screen's default: ") + diff));

    // The user's own: the browser closed, the window smaller.
    app.window()->clipBrowserDock()->hide();
    app.window()->resize(smallerWindow);
    const Seen own = seen(app.window());
    app.shutDown();
    QVERIFY(fromSmallScreen());
    QVERIFY2(app.start(), qPrintable(app.failure()));
    diff = differences(seen(app.window()), own);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("own layout from another screen: ") + diff));
  }

  // Layouts added, applied and deleted through the two framed dialogs, as
  // the menu, index.ini and the layout files show them, also after a
  // restart; names the dialog refuses change nothing.
  void layoutsThroughTheDialogs() {
    QuillmarSession::Options options;
    options.openClip = false;
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CMainWindow* window = app.window();
    LayoutBoxes boxes;
    const Seen defaults = seen(window);

    // "Grading": the waveform shown, the browser closed.
    window->waveformDock()->show();
    window->clipBrowserDock()->hide();
    const Seen grading = seen(window);
    QVERIFY(addThroughDialog(window, QStringLiteral("Grading")));
    QCOMPARE(boxes.take(), QStringList());
    QCOMPARE(window->layoutNames(), QStringList{QStringLiteral("Grading")});
    QCOMPARE(menuLayouts(window), QStringList{QStringLiteral("Grading")});
    const QString gradingFile = indexedFile(QStringLiteral("Grading"));
    QVERIFY(!gradingFile.isEmpty());
    QVERIFY(QFile::exists(CMainWindow::layoutFolder() + QLatin1Char('/') + gradingFile));

    // Refused names: a message, the dialog stays, nothing written.
    const QStringList filesBefore = layoutFiles();
    const QString empty = QStringLiteral("critical: The Layout Name is not entered yet.");
    const QString taken = QStringLiteral("critical: The Layout Name already exists.");
    const QString unsafe = QStringLiteral("critical: The Layout Name must not contain");
    const struct {
      QString typed;
      QString message;
    } refusals[] = {
        {QString(), empty},
        {QStringLiteral("   "), empty},
        {QStringLiteral("Grading"), taken},
        {QStringLiteral(" grading "), taken},
        {QStringLiteral("Default"), taken},
        {QStringLiteral("default"), taken},
        {QStringLiteral("../Settings/WindowProperty"), unsafe},
        {QStringLiteral("A\\B"), unsafe},
        {QStringLiteral("Night: Scene 4"), unsafe},
        {QStringLiteral("Tab\there"), unsafe},
        {QStringLiteral(".."), unsafe},
    };
    window->addLayoutAction()->trigger();
    for (const auto& refusal : refusals) {
      window->addLayoutDialog()->nameEdit()->setText(refusal.typed);
      window->addLayoutDialog()->okButton()->click();
      const QStringList shown = boxes.take();
      QVERIFY2(shown.size() == 1 && shown[0].startsWith(refusal.message),
               qPrintable(refusal.typed + QStringLiteral(" -> ") + shown.join(QLatin1Char('|'))));
      QVERIFY2(frameShown(window->addLayoutFrame(), QStringLiteral("Add Layout")), qPrintable(refusal.typed));
    }
    QCOMPARE(window->layoutNames(), QStringList{QStringLiteral("Grading")});
    QCOMPARE(layoutFiles(), filesBefore);
    // Cancel and Escape close it unsaved.
    window->addLayoutDialog()->nameEdit()->setText(QStringLiteral("Unsaved"));
    window->addLayoutDialog()->cancelButton()->click();
    QVERIFY(!window->addLayoutFrame()->frame()->isVisible());
    window->addLayoutAction()->trigger();
    QVERIFY(window->addLayoutDialog()->nameEdit()->text().isEmpty());
    QTest::keyClicks(window->addLayoutDialog()->nameEdit(), QStringLiteral("Unsaved"));
    QTest::keyClick(window->addLayoutDialog()->nameEdit(), Qt::Key_Escape);
    QVERIFY(!window->addLayoutFrame()->frame()->isVisible());
    QCOMPARE(window->layoutNames(), QStringList{QStringLiteral("Grading")});

    // "R&D" (Return saves it): the histogram floating, the browser shown.
    window->waveformDock()->hide();
    window->clipBrowserDock()->show();
    window->histogramDock()->show();
    window->histogramDock()->setFloating(true);
    window->histogramDock()->setGeometry(220, 160, 500, 320);
    const Seen rd = seen(window);
    window->addLayoutAction()->trigger();
    QTest::keyClicks(window->addLayoutDialog()->nameEdit(), QStringLiteral("R&D"));
    QTest::keyClick(window->addLayoutDialog()->nameEdit(), Qt::Key_Return);
    QVERIFY(!window->addLayoutFrame()->frame()->isVisible());
    const QStringList both{QStringLiteral("Grading"), QStringLiteral("R&D")};
    QCOMPARE(window->layoutNames(), both);
    QCOMPARE(menuLayouts(window), both);

    // Manage Layouts: Default first; Default applies but cannot be deleted.
    ManageLayoutsDialog* manage = window->manageLayoutsDialog();
    window->manageLayoutsAction()->trigger();
    QVERIFY(frameShown(window->manageLayoutsFrame(), QStringLiteral("Manage Layouts")));
    QCOMPARE(manage->layouts(), QStringList{QStringLiteral("Default")} + both);
    QVERIFY(!manage->applyButton()->isEnabled());
    QVERIFY(!manage->deleteButton()->isEnabled());
    QVERIFY(selectLayout(manage, QStringLiteral("Grading")));
    QVERIFY(manage->deleteButton()->isEnabled());
    manage->applyButton()->click();
    QString diff = differences(seen(window), grading);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("Grading applied: ") + diff));
    QVERIFY(selectLayout(manage, QStringLiteral("Default")));
    QVERIFY(!manage->deleteButton()->isEnabled());
    manage->applyButton()->click();
    diff = differences(seen(window), defaults);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("Default applied: ") + diff));
    QVERIFY(frameShown(window->manageLayoutsFrame(), QStringLiteral("Manage Layouts")));

    // Deleting "Grading": No keeps it; Yes takes it out of the list, the
    // menu, index.ini and the folder.
    QVERIFY(selectLayout(manage, QStringLiteral("Grading")));
    boxes.yes = false;
    manage->deleteButton()->click();
    QStringList shown = boxes.take();
    QVERIFY2(shown.size() == 1 && shown[0].startsWith(QStringLiteral("question: Are you sure to delete the layout")),
             qPrintable(shown.join(QLatin1Char('|'))));
    QCOMPARE(window->layoutNames(), both);
    boxes.yes = true;
    manage->deleteButton()->click();
    QCOMPARE(boxes.take().size(), 1);
    QCOMPARE(manage->layouts(), (QStringList{QStringLiteral("Default"), QStringLiteral("R&D")}));
    QCOMPARE(window->layoutNames(), QStringList{QStringLiteral("R&D")});
    QCOMPARE(menuLayouts(window), QStringList{QStringLiteral("R&D")});
    QVERIFY(indexedFile(QStringLiteral("Grading")).isEmpty());
    QVERIFY(!QFile::exists(CMainWindow::layoutFolder() + QLatin1Char('/') + gradingFile));
    manage->closeButton()->click();
    QVERIFY(!window->manageLayoutsFrame()->frame()->isVisible());
    // Its name is free again; a layout added comes last.
    QVERIFY(addThroughDialog(window, QStringLiteral("Grading")));
    const QStringList saved{QStringLiteral("R&D"), QStringLiteral("Grading")};
    QCOMPARE(window->layoutNames(), saved);

    // After a restart: both listed and applied, one deleted.
    app.shutDown();
    QVERIFY2(app.start(), qPrintable(app.failure()));
    window = app.window();
    manage = window->manageLayoutsDialog();
    QCOMPARE(menuLayouts(window), saved);
    window->manageLayoutsAction()->trigger();
    QCOMPARE(manage->layouts(), QStringList{QStringLiteral("Default")} + saved);
    QVERIFY(selectLayout(manage, QStringLiteral("R&D")));
    manage->applyButton()->click();
    diff = differences(seen(window), rd);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("R&D after a restart: ") + diff));
    const QString rdFile = indexedFile(QStringLiteral("R&D"));
    QVERIFY(selectLayout(manage, QStringLiteral("R&D")));
    manage->deleteButton()->click();
    QCOMPARE(boxes.take().size(), 1);
    QCOMPARE(manage->layouts(), (QStringList{QStringLiteral("Default"), QStringLiteral("Grading")}));
    QTest::keyClick(manage, Qt::Key_Escape);
    QVERIFY(!window->manageLayoutsFrame()->frame()->isVisible());

    // And after another: the deletion held.
    app.shutDown();
    QVERIFY2(app.start(), qPrintable(app.failure()));
    window = app.window();
    QCOMPARE(window->layoutNames(), QStringList{QStringLiteral("Grading")});
    QCOMPARE(menuLayouts(window), QStringList{QStringLiteral("Grading")});
    QVERIFY(!QFile::exists(CMainWindow::layoutFolder() + QLatin1Char('/') + rdFile));
    QStringList kept{QStringLiteral("Default.xml"), indexedFile(QStringLiteral("Grading")), QStringLiteral("index.ini")};
    kept.sort();
    QCOMPARE(layoutFiles(), kept);
    QCOMPARE(boxes.take(), QStringList());
  }

  void unreadableLayoutChangesNothing() {
    QuillmarSession::Options options;
    options.openClip = false;
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CMainWindow* window = app.window();
    QVERIFY(window->saveLayout(QStringLiteral("Broken")));
    QVERIFY(!window->saveLayout(QStringLiteral("   ")));
    QSettings index(CMainWindow::layoutFolder() + QStringLiteral("/index.ini"), QSettings::IniFormat);
    const QString file =
        CMainWindow::layoutFolder() + QLatin1Char('/') + index.value(QStringLiteral("Layouts/1/File")).toString();
    {
      QFile broken(file);
      QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
      broken.write("<Root><MainWindow><State value='not a state'/></Root");
    }
    window->waveformDock()->show();
    const Seen before = seen(window);
    QVERIFY(!window->loadLayout(QStringLiteral("Broken")));
    QVERIFY2(differences(seen(window), before).isEmpty(), qPrintable(differences(seen(window), before)));
    // An index entry that names a path outside the folder is not followed.
    index.setValue(QStringLiteral("Layouts/1/File"), QStringLiteral("../../Settings/WindowProperty.xml"));
    index.sync();
    QCOMPARE(window->layoutNames(), QStringList());
  }
};

}  // namespace

std::unique_ptr<QObject> makeLayoutTest() { return std::make_unique<LayoutTest>(); }

#include "LayoutTest.moc"
