// Every control a person reads, in the program's own look (its style sheet,
// style and palette): push buttons, combo boxes, timecode read-outs and
// table cells of the main window, of every panel and of every dialog and
// message box the program opens contrast at least 4.5:1 with their
// background, measured on what the screen shows; every push button's label
// there, enabled or not, fits the room the style leaves it inside the
// button's frame, and every label, check box, radio button, header section
// and table cell shows its text whole (a cut cell as its tool tip). The
// active compare button of the viewer stands out as a checked push button
// does.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "ClipBrowser/cclipbrowser.h"
#include "ClipBrowser/cclipitem.h"
#include "ClipBrowser/ccliplistview.h"
#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/clipviewercover.h"
#include "ClipViewer/cviewerconfig.h"
#include "ClipViewer/cviewradar.h"
#include "ClipViewer/fullscreenwidget.h"
#include "CommonUi/caboutdialog.h"
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/modalhook.h"
#include "EDL/coverlinkdlg.h"
#include "Engine/SendMail/addaddressdialog.h"
#include "Engine/cclipdatanotifier.h"
#include "GammaEditor/GammaEditor.h"
#include "Engine/SendMail/mailsetdialog.h"
#include "GuiShots.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/saveasdialog.h"
#include "QuillmarSession.h"
#include "SightTests.h"
#include "Tools/createorl.h"
#include "Tools/gencatalogconfigdlg.h"
#include "cmainwindow.h"
#include "layoutdialogs.h"

using guitest::QuillmarSession;

namespace {

// Runs check on the first visible top-level widget holding a T as soon as
// one shows (inside a modal run), then answers done on it.
template <typename T>
void whenShown(std::function<void(T*)> check) {
  auto* timer = new QTimer();
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, check] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      T* found = qobject_cast<T*>(top);
      if (found == nullptr) found = top->findChild<T*>();
      if (found == nullptr || !found->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      check(found);
      return;
    }
  });
  timer->start();
}

// The mouse, without a button, at a point of the full-screen picture.
void hoverAt(QWidget* region, QPoint at) {
  QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(region->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(region, &event);
}

// The browser's clips whose files are among paths, selected as a user's
// clicks select them.
void selectClips(CClipBrowser* browser, const QStringList& paths) {
  QItemSelectionModel* selection = browser->clipView()->selectionModel();
  selection->clearSelection();
  for (int row = 0; row < browser->clipModel()->rowCount(); ++row) {
    CClipItem* item = browser->clipModel()->clipItem(row);
    if (item == nullptr || item->clip() == nullptr || !paths.contains(item->clip()->clipPath())) continue;
    selection->setCurrentIndex(browser->clipModel()->index(row, 0), QItemSelectionModel::Select);
  }
}

class ContrastTest : public guitest::TestCase {
  Q_OBJECT

 private:
  QStringList m_failures;
  QStringList m_checked;
  QStringList m_cutLabels;      // push buttons whose label the style cuts
  QStringList m_buttonsFitted;  // the names of the push buttons measured

  void check(QWidget* widget, const QString& where) {
    guitest::grabShot(widget->window(), where);
    const int measured = sighttest::checkReadable(widget, where, m_failures);
    m_checked << QStringLiteral("%1 (%2)").arg(where).arg(measured);
    // A screen or dialog with nothing measured was not seen at all.
    if (measured == 0) m_failures << QStringLiteral("%1: no control measured").arg(where);
    // Whole labels, enabled buttons or not.
    sighttest::checkLabelsFit(widget, where, m_cutLabels, &m_buttonsFitted);
    // Whole texts: labels, check boxes, radio buttons, headers, messages,
    // table cells (or their tool tips).
    sighttest::checkTextsFit(widget, where, m_cutLabels);
  }

  // The clip browser's question before M01 sidecars are made again: the
  // one-clip form (Yes/No) and the several-clips form (Yes/No/Cancel), each
  // answered so that nothing is rewritten.
  void checkM01Questions(QuillmarSession& app, const QString& secondClip) {
    CClipBrowser* browser = app.window()->clipBrowser();
    const QString firstClip = app.clip()->clipPath();
    const auto listed = [browser, &secondClip] {
      for (int row = 0; row < browser->clipModel()->rowCount(); ++row) {
        CClipItem* item = browser->clipModel()->clipItem(row);
        if (item != nullptr && item->clip() != nullptr && item->clip()->getIClip() != nullptr &&
            item->clip()->clipPath() == secondClip)
          return true;
      }
      return false;
    };
    QVERIFY(QTest::qWaitFor(listed, QuillmarSession::kDefaultWaitMs));
    QStringList asked;
    commonui::setModalRunHook([&](const commonui::ModalRun& run) {
      if (run.kind == QLatin1String("modalDialog")) return;  // the progress frame
      asked << run.text;
      auto* box = qobject_cast<CCustomMessageBox*>(run.widget);
      if (box == nullptr) return;
      check(box, QStringLiteral("M01 question (%1 buttons)").arg(box->cancelButton()->isHidden() ? 2 : 3));
      (box->cancelButton()->isHidden() ? box->rejectButton() : box->cancelButton())->click();
    });
    // The first generation asks nothing: the clip has no sidecar yet.
    selectClips(browser, {firstClip});
    browser->generateM01Action()->trigger();
    QVERIFY(QTest::qWaitFor([browser] { return !browser->checksumJobRunning(); }, QuillmarSession::kDefaultWaitMs));
    QCOMPARE(asked, QStringList());
    browser->generateM01Action()->trigger();
    selectClips(browser, {firstClip, secondClip});
    browser->generateM01Action()->trigger();
    commonui::setModalRunHook({});
    QVERIFY(!browser->checksumJobRunning());
    QCOMPARE(asked.size(), 2);
    QVERIFY2(asked[0].startsWith(QStringLiteral("This Clip already have M01 file.")), qPrintable(asked[0]));
    QVERIFY2(asked[1].startsWith(QStringLiteral("Some Clips already have M01 file.")), qPrintable(asked[1]));
  }

  // The gamma editor's warnings: a Save that cannot write, an import that
  // adds no gamma.
  void checkGammaWarnings(QuillmarSession& app) {
    GammaEditor* editor = app.window()->gammaEditor();
    QVERIFY(editor != nullptr);
    QStringList shown;
    commonui::setModalRunHook([&](const commonui::ModalRun& run) {
      shown << run.text;
      auto* box = qobject_cast<CCustomMessageBox*>(run.widget);
      if (box == nullptr) return;
      check(box, QStringLiteral("gamma editor %1").arg(run.text.section(QLatin1Char('.'), 0, 0)));
      box->slotAccept();
    });
    const QString here = app.home().path();
    QFile empty(here + QStringLiteral("/empty.ce2"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    QStringList answers{here + QStringLiteral("/no such folder/NewGamma.curve"), empty.fileName()};
    GammaEditor::setFileDialogHook([&](const GammaEditor::FileDialogRequest&) {
      return answers.isEmpty() ? QString() : answers.takeFirst();
    });
    editor->newGamma();
    auto* save = editor->findChild<QAbstractButton*>(QStringLiteral("m_btnSaveGamma"));
    auto* import = editor->findChild<QAbstractButton*>(QStringLiteral("m_btnImportGamma"));
    QVERIFY(save != nullptr && import != nullptr);
    save->click();
    import->click();
    GammaEditor::setFileDialogHook({});
    commonui::setModalRunHook({});
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown[0].startsWith(QStringLiteral("Save error.")), qPrintable(shown[0]));
    QVERIFY2(shown[1].startsWith(QStringLiteral("Load error.")), qPrintable(shown[1]));
  }

  // The viewer's full-screen window (a double click on the picture) with
  // each of the bars its edges show: the transport at the bottom, the tool
  // bar at the top, the settings panel at the right.
  void checkViewerFullScreen(QuillmarSession& app) {
    CClipViewer* viewer = app.viewer();
    QTest::mouseDClick(viewer->viewRadar(), Qt::LeftButton);
    QWidget* full = app.window()->viewerFullScreenWindow();
    QVERIFY(full != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(full, guitest::kWaitMs));
    FullScreenWidget* region = viewer->pictureRegion();
    QTRY_COMPARE_WITH_TIMEOUT(region->size(), full->size(), guitest::kWaitMs);
    QWidget* settings = app.window()->clipViewerCover()->viewerConfig();
    struct Edge {
      QPoint at;
      QWidget* bar;
      QString where;
    };
    const int w = region->width();
    const int h = region->height();
    for (const Edge& edge : {Edge{{w / 2, h - 2}, viewer->bottomBar(), QStringLiteral("full screen: transport")},
                             Edge{{w / 2, 2}, viewer->topBar(), QStringLiteral("full screen: tool bar")},
                             Edge{{w - 2, h / 2}, settings, QStringLiteral("full screen: settings")}}) {
      hoverAt(region, edge.at);
      QVERIFY2(edge.bar->isVisible(), qPrintable(edge.where));
      check(edge.bar, edge.where);
    }
    QTest::mouseDClick(viewer->viewRadar(), Qt::LeftButton);
    QVERIFY(app.window()->viewerFullScreenWindow() == nullptr);
  }

 private slots:
  // The viewer's compare buttons show the active one as the style shows a
  // checked push button that toggles: in its colour, and set off from the
  // others at least as far.
  void theActiveCompareButtonStandsOutAsACheckedToggle() {
    QuillmarSession app;
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CMainWindow* window = app.window();
    QCoreApplication::processEvents();
    const auto background = [](QWidget* widget) {
      return sighttest::legibilityOf(sighttest::seenGrab(widget)).background;
    };
    const auto distance = [](const QColor& a, const QColor& b) {
      return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    };
    // The style's exclusive toggles on screen (the tone curve's channels):
    // a checked push button and an unchecked one of its group.
    const auto shownToggle = [](const QPushButton* button) {
      return button->isCheckable() && button->autoExclusive() && button->isVisible() && button->isEnabled();
    };
    QPushButton* checkedToggle = nullptr;
    QPushButton* uncheckedToggle = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
      if (checkedToggle == nullptr && shownToggle(button) && button->isChecked()) checkedToggle = button;
    }
    QVERIFY2(checkedToggle != nullptr, "no checked toggle on screen");
    for (QPushButton* button : checkedToggle->parentWidget()->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
      if (uncheckedToggle == nullptr && shownToggle(button) && !button->isChecked()) uncheckedToggle = button;
    }
    QVERIFY2(uncheckedToggle != nullptr, qPrintable(checkedToggle->objectName()));
    const QColor toggleOn = background(checkedToggle);
    const int toggleStep = distance(toggleOn, background(uncheckedToggle));
    QVERIFY2(toggleStep >= 20, qPrintable(QStringLiteral("%1: %2").arg(checkedToggle->objectName()).arg(toggleStep)));

    QList<QToolButton*> compare;
    for (const char* name : {"btnBefore", "btnAfter", "btnSideBySide", "btnSplit"}) {
      auto* button = app.viewer()->findChild<QToolButton*>(QLatin1String(name));
      QVERIFY2(button != nullptr && button->isVisible(), name);
      compare << button;
    }
    for (QToolButton* active : compare) {
      active->click();
      QCoreApplication::processEvents();
      QVERIFY(active->isChecked());
      const QColor on = background(active);
      QVERIFY2(distance(on, toggleOn) <= 2, qPrintable(QStringLiteral("%1 checked: %2 against %3")
                                                           .arg(active->objectName(), on.name(), toggleOn.name())));
      for (QToolButton* other : compare) {
        if (other == active) continue;
        QVERIFY(!other->isChecked());
        const int step = distance(on, background(other));
        QVERIFY2(step >= toggleStep, qPrintable(QStringLiteral("%1 beside checked %2: %3 levels, a toggle's %4")
                                                    .arg(other->objectName(), active->objectName())
                                                    .arg(step)
                                                    .arg(toggleStep)));
      }
    }
  }

  void everyScreenAndDialogIsReadable() {
    QuillmarSession app;
    // A second clip in the folder (the demo clip under another name), for
    // the questions asked about several clips.
    const QFileInfo demo(app.clipPath());
    const QString secondClip =
        demo.path() + QLatin1Char('/') + demo.completeBaseName() + QStringLiteral("_2.") + demo.suffix();
    QVERIFY(QFile::copy(app.clipPath(), secondClip));
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CMainWindow* window = app.window();
    check(window, QStringLiteral("main window"));

    // Every panel, each brought to the front of its tab group.
    for (CDockContainer* dock : window->panelDocks()) {
      dock->show();
      dock->raise();
      QCoreApplication::processEvents();
      check(dock->widget(), dock->objectName());
    }

    // The windows and framed dialogs the menus open.
    window->createOrlAction()->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(window->createOrl(), guitest::kWaitMs));
    check(window->createOrl(), QStringLiteral("ORL Generator"));
    window->createOrl()->close();
    window->aboutAction()->trigger();
    check(window->aboutDialog(), QStringLiteral("About"));
    window->aboutFrame()->slotClose();
    window->serverSettingAction()->trigger();
    check(window->mailSetDialog(), QStringLiteral("Mail Account"));
    window->mailSetDialog()->window()->hide();
    window->addAddressAction()->trigger();
    check(window->addAddressDialog(), QStringLiteral("Add Mail Address"));
    window->addAddressDialog()->window()->hide();
    window->addLayoutAction()->trigger();
    check(window->addLayoutDialog(), QStringLiteral("Add Layout"));
    window->addLayoutFrame()->slotClose();
    window->manageLayoutsAction()->trigger();
    check(window->manageLayoutsDialog(), QStringLiteral("Manage Layouts"));
    window->manageLayoutsFrame()->slotClose();

    // The catalogue's settings, from the folder tree's menu.
    int catalogRuns = 0;
    GenCatalogConfigDlg::setExecHook([&](GenCatalogConfigDlg& dialog) {
      ++catalogRuns;
      dialog.show();
      QCoreApplication::processEvents();
      check(&dialog, QStringLiteral("Catalogue"));
      dialog.hide();
      return int(QDialog::Rejected);
    });
    auto* catalog = window->clipBrowser()->findChild<QAction*>(QStringLiteral("m_actGenCatalog"));
    QVERIFY(catalog != nullptr);
    catalog->trigger();
    GenCatalogConfigDlg::setExecHook({});
    QCOMPARE(catalogRuns, 1);

    // The grading panel's Save As dialog, from its button.
    auto* saveAs = window->parameterSetting()->findChild<QPushButton*>(QStringLiteral("m_btnParmCtrlSaveAs"));
    QVERIFY(saveAs != nullptr);
    bool saveAsSeen = false;
    whenShown<SaveAsDialog>([&](SaveAsDialog* dialog) {
      saveAsSeen = true;
      check(dialog->frame(), QStringLiteral("Save As"));
      dialog->reject();
      dialog->frame()->hide();
    });
    saveAs->click();
    QVERIFY(saveAsSeen);

    // A message box: a checksum check without a selection.
    int boxes = 0;
    commonui::setModalRunHook([&](const commonui::ModalRun& run) {
      ++boxes;
      if (run.widget != nullptr) check(run.widget, QStringLiteral("message box"));
      if (auto* box = qobject_cast<CCustomMessageBox*>(run.widget)) box->slotAccept();
    });
    window->clipBrowser()->clipView()->clearSelection();
    auto* checkMd5 = window->clipBrowser()->findChild<QAction*>(QStringLiteral("m_actCheckMd5"));
    QVERIFY(checkMd5 != nullptr);
    checkMd5->trigger();
    commonui::setModalRunHook({});
    QCOMPARE(boxes, 1);

    // The question every confirmation asks (abort tasks, overwrite), and
    // the error list the export panel and the checksum jobs show.
    commonui::setModalRunHook([&](const commonui::ModalRun& run) {
      ++boxes;
      if (run.widget == nullptr) return;
      check(run.widget, run.kind);
      if (auto* box = qobject_cast<CCustomMessageBox*>(run.widget)) box->slotReject();
      if (auto* list = qobject_cast<ErrorListmessageBox*>(run.widget)) {
        // The list itself, opened: a path and a reason longer than their
        // columns show whole as tool tips.
        if (!list->isExpanded()) list->moreFewerButton()->click();
        QCoreApplication::processEvents();
        check(run.widget, QStringLiteral("error list opened"));
        list->window()->hide();
      }
    });
    {
      CCustomMessageBox question(window);
      question.question(QStringLiteral("Confirmation"), QStringLiteral("Are you sure to abort all tasks?"));
    }
    {
      ErrorListmessageBox list(window);
      list.setTitle(QStringLiteral("Error"));
      list.setText(QStringLiteral("Error occurred for the following clip(s)."));
      list.setErrorList(
          {{1, app.clipPath(), QStringLiteral("The clip cannot be read.")},
           {2, secondClip, QStringLiteral("This Clip's Color Space is different with the selected Material Color Space.")}});
      list.exec();
    }
    commonui::setModalRunHook({});
    QCOMPARE(boxes, 3);

    // The EDL window's choice of clips for a reel.
    {
      COverLinkDlg choose(window);
      choose.addReelGroup({QStringLiteral("A001C001"), QStringLiteral("A001C002")}, QStringLiteral("A001"), true);
      choose.frame()->show();
      QVERIFY(QTest::qWaitForWindowExposed(choose.frame(), guitest::kWaitMs));
      check(choose.frame(), QStringLiteral("Select Clip"));
      choose.frame()->hide();
    }

    checkM01Questions(app, secondClip);
    if (QTest::currentTestFailed()) return;
    checkGammaWarnings(app);
    if (QTest::currentTestFailed()) return;
    checkViewerFullScreen(app);
    if (QTest::currentTestFailed()) return;

    qInfo().noquote() << "checked:" << m_checked.join(QStringLiteral(", "));
    QVERIFY2(m_failures.isEmpty(), qPrintable(m_failures.join(QLatin1Char('\n'))));
    // The walk reached the buttons whose fixed sizes leave the least room:
    // the scopes' mode buttons, the grading panel's title-bar and template
    // buttons, the gamma editor's mode bar, the look-file window's range.
    for (const char* name : {"m_btnWaveformOverlay", "m_btnHistogramOverlay", "m_btnResetInput",
                             "m_btnParamReserveUpdate", "m_btnGammaGroup", "m_btnOutputRangeLegal"}) {
      QVERIFY2(m_buttonsFitted.contains(QLatin1String(name)), name);
    }
    m_cutLabels.removeDuplicates();
    for (const QString& cut : m_cutLabels) qWarning().noquote() << "cut label:" << cut;
    QVERIFY2(m_cutLabels.isEmpty(), qPrintable(QStringLiteral("%1 cut labels, the first: %2")
                                                   .arg(m_cutLabels.size())
                                                   .arg(m_cutLabels.value(0))));
  }
};

}  // namespace

std::unique_ptr<QObject> makeContrastTest() { return std::make_unique<ContrastTest>(); }

#include "ContrastTest.moc"
