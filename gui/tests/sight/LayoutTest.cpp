// Layouts a person keeps: a named layout saved, the docks and sizes changed,
// the named layout and then the default applied, Quillmar quit and started
// again: each step shows what was saved (docks shown, floating and their
// sizes, the window's size, the export panel's folder), and the last
// session's layout comes back at start, unless it was the default layout
// of a screen of another size. The files: index.ini and one XML property
// file per layout in Data/Layout (checked by xmllint).
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QScreen>
#include <QSettings>

#include "QuillmarSession.h"
#include "SightTests.h"
#include "TaskQueue/exportwidget.h"
#include "Tools.h"
#include "WindowPropertyConfig/cxmlpropertyfile.h"
#include "cmainwindow.h"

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
