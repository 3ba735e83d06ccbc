// Every control a person reads, in the program's own look (its style sheet,
// style and palette): push buttons, combo boxes, timecode read-outs and
// table cells of the main window, of every panel and of every dialog and
// message box the program opens contrast at least 4.5:1 with their
// background, measured on what the screen shows.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "ClipBrowser/cclipbrowser.h"
#include "ClipBrowser/ccliplistview.h"
#include "CommonUi/caboutdialog.h"
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/modalhook.h"
#include "EDL/coverlinkdlg.h"
#include "Engine/SendMail/addaddressdialog.h"
#include "Engine/SendMail/mailsetdialog.h"
#include "GuiShots.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/saveasdialog.h"
#include "QuillmarSession.h"
#include "SightTests.h"
#include "Tools/createorl.h"
#include "Tools/gencatalogconfigdlg.h"
#include "cmainwindow.h"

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

class ContrastTest : public guitest::TestCase {
  Q_OBJECT

 private:
  QStringList m_failures;
  QStringList m_checked;

  void check(QWidget* widget, const QString& where) {
    guitest::grabShot(widget->window(), where);
    const int measured = sighttest::checkReadable(widget, where, m_failures);
    m_checked << QStringLiteral("%1 (%2)").arg(where).arg(measured);
  }

 private slots:
  void everyScreenAndDialogIsReadable() {
    QuillmarSession app;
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
    QVERIFY(QTest::qWaitForWindowExposed(window->createOrl()));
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
      if (auto* list = qobject_cast<ErrorListmessageBox*>(run.widget)) list->window()->hide();
    });
    {
      CCustomMessageBox question(window);
      question.question(QStringLiteral("Confirmation"), QStringLiteral("Are you sure to abort all tasks?"));
    }
    {
      ErrorListmessageBox list(window);
      list.setTitle(QStringLiteral("Error"));
      list.setText(QStringLiteral("Error occurred for the following clip(s)."));
      list.setErrorList({{1, app.clipPath(), QStringLiteral("The clip cannot be read.")}});
      list.exec();
    }
    commonui::setModalRunHook({});
    QCOMPARE(boxes, 3);

    // The EDL window's choice of clips for a reel.
    {
      COverLinkDlg choose(window);
      choose.addReelGroup({QStringLiteral("A001C001"), QStringLiteral("A001C002")}, QStringLiteral("A001"), true);
      choose.frame()->show();
      QVERIFY(QTest::qWaitForWindowExposed(choose.frame()));
      check(choose.frame(), QStringLiteral("Select Clip"));
      choose.frame()->hide();
    }

    qInfo().noquote() << "checked:" << m_checked.join(QStringLiteral(", "));
    QVERIFY2(m_failures.isEmpty(), qPrintable(m_failures.join(QLatin1Char('\n'))));
  }
};

}  // namespace

std::unique_ptr<QObject> makeContrastTest() { return std::make_unique<ContrastTest>(); }

#include "ContrastTest.moc"
