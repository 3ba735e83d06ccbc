/*
 * Drives the about box and the progress panel with simulated keys, clicks and direct slot calls,
 * then compares labels, bars, signals and pixels. The range and single-file tests put the panel
 * into a CCustomTitleWidget, because its height changes act on the parent. The screenshot tests
 * install the application style sheet, and tearDown clears it again.
 */
#include "CommonUiTests.h"

#include "CommonUi/caboutdialog.h"
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/progressdlg.h"
#include "CommonUi/screenhelpers.h"
#include "GuiShots.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSpacerItem>

class AboutProgressTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  // The style sheet belongs to the whole application, so one left behind would change sizes and
  // colours in later tests.
  void tearDown() override { qApp->setStyleSheet(QString()); }

 private slots:
  void aboutTextAndKeys_data();
  void aboutTextAndKeys();
  void aboutClosesToTheSameWidget();
  void aboutScreenshot();
  void progressStartsAtTheFormValues();
  void progressUpdates();
  void progressRangeZero();
  void progressSingleFile();
  void progressNames();
  void progressScreenshot();
};

// Each row pairs a key with whether it must emit sigClose; Tab and A are the counter-cases.
void AboutProgressTest::aboutTextAndKeys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<bool>("closes");
  QTest::newRow("Escape") << int(Qt::Key_Escape) << true;
  QTest::newRow("Return") << int(Qt::Key_Return) << true;
  QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
  QTest::newRow("Tab") << int(Qt::Key_Tab) << false;
  QTest::newRow("A") << int(Qt::Key_A) << false;
}

void AboutProgressTest::aboutTextAndKeys() {
  QFETCH(int, key);
  QFETCH(bool, closes);
  CAboutDialog about;
  QCOMPARE(about.textLabel()->text(),
           QString("Quillmar\n\nVersion 5.2.0.06040\n\nCopyright (C) Tavrin Corporation. All rights reserved."));
  QSignalSpy closed(&about, &CAboutDialog::sigClose);
  QTest::keyClick(&about, static_cast<Qt::Key>(key));
  // Compares the exact count, so a key that closes twice fails too.
  QCOMPARE(closed.size(), closes ? 1 : 0);
}

// Shows one dialog twice to prove that closing only hides the frame: the second run must find the
// same content widget.
void AboutProgressTest::aboutClosesToTheSameWidget() {
  // With the hook in place showDialog(true) returns while the frame is still visible, which lets
  // the test click and press keys itself.
  guitest::BoxHook hook;
  CCustomModalDialog dialog(nullptr);
  auto* about = new CAboutDialog();
  about->setWindowTitle("About Quillmar");
  dialog.setContentWidget(about);
  about->setFocusPolicy(Qt::NoFocus);
  dialog.disableResize();
  // Carries the about box's close request to the frame; the OK click and Escape below both depend
  // on it.
  QObject::connect(about, &CAboutDialog::sigClose, &dialog, &CCustomModalDialog::slotClose);
  dialog.showDialog(true);
  QVERIFY(dialog.frame()->isVisible());
  about->okButton()->click();
  QVERIFY(!dialog.frame()->isVisible());
  dialog.showDialog(true);
  QCOMPARE(dialog.frame()->contentWidget(), about);
  QTest::keyClick(about, Qt::Key_Escape);
  QVERIFY(!dialog.frame()->isVisible());
  // One recorded run for each showDialog call.
  QCOMPARE(hook.runs().size(), std::size_t(2));
  QCOMPARE(hook.runs().back().title, QString("About Quillmar"));
}

void AboutProgressTest::aboutScreenshot() {
  qApp->setStyleSheet(commonui::applicationStyleSheet());
  CAboutDialog about;
  const QImage shot = guitest::grabShot(&about);
  QCOMPARE(about.pictureLabel()->geometry(), QRect(11, 15, 50, 50));
  const QImage logo = QImage(":/ombrelStyle/logo.png").convertToFormat(QImage::Format_RGB32);
  QCOMPARE(logo.size(), QSize(50, 50));
  // Two opposite corners and two inner points of the logo, each shifted by the label's origin:
  // logo pixel (49, 49) is looked up at (60, 64) in the shot.
  for (QPoint at : {QPoint(0, 0), QPoint(49, 49), QPoint(24, 8), QPoint(35, 32)}) {
    QVERIFY2(guitest::pixelNear(shot, QPoint(11, 15) + at, QColor(logo.pixel(at)), 2),
             qPrintable(guitest::describePixel(shot, QPoint(11, 15) + at)));
  }
  // This point lies left of the logo and below it, so it samples the dialog's background.
  QVERIFY2(guitest::pixelNear(shot, QPoint(5, 100), QColor(38, 38, 38), 2),
           qPrintable(guitest::describePixel(shot, QPoint(5, 100))));
}

// Pins what the constructor alone leaves, before any slot has copied a bar's text into a label.
void AboutProgressTest::progressStartsAtTheFormValues() {
  ProgressDlg dialog;
  QCOMPARE(dialog.objectName(), QString("ProgressDlg"));
  QCOMPARE(dialog.size(), QSize(260, 165));
  QCOMPARE(dialog.subBar()->value(), 24);
  QCOMPARE(dialog.totalBar()->value(), 24);
  QCOMPARE(dialog.currentPercent()->text(), QString("%1"));
  QCOMPARE(dialog.totalPercent()->text(), QString("0/1"));
  QCOMPARE(dialog.currentTask()->text(), QString("TaskName:"));
  QCOMPARE(dialog.cancelButton()->text(), QString("Cancel"));
  QSignalSpy cancel(&dialog, &ProgressDlg::sigCancel);
  dialog.cancelButton()->click();
  QCOMPARE(cancel.size(), 1);
}

// The calls build on one another: the total is set to 2, and each arrival of the sub bar at 100
// adds one, giving 3 and then 4.
void AboutProgressTest::progressUpdates() {
  ProgressDlg dialog;
  dialog.slotInitProgress();
  QCOMPARE(dialog.subBar()->value(), 0);
  dialog.slotSetTotalRange(10);
  dialog.slotSetSubRange(100);
  dialog.slotTotalProgress(2);
  dialog.slotUpdateProgress(42);
  QCOMPARE(dialog.currentPercent()->text(), QString("42%"));
  // 42 is short of the maximum 100, so the total has not moved.
  QCOMPARE(dialog.totalBar()->value(), 2);
  dialog.slotUpdateProgress(100);
  QCOMPARE(dialog.totalBar()->value(), 3);
  QCOMPARE(dialog.totalPercent()->text(), QString("3/10"));
  dialog.slotUpdateProgress(100);  // the same value again advances again
  QCOMPARE(dialog.totalBar()->value(), 4);
  dialog.slotRecoveryClipProgress(7u);
  QCOMPARE(dialog.currentPercent()->text(), QString("7%"));
  // The label still reads "7%" after this call; the new format shows with the next update.
  dialog.setProgressFormat("%v of %m");
  dialog.slotUpdateProgress(5);
  QCOMPARE(dialog.currentPercent()->text(), QString("5 of 100"));
}

// Range 0 must hide the sub bar and lower the frame to 137; the later range of 50 must undo both.
void AboutProgressTest::progressRangeZero() {
  CCustomTitleWidget frame;
  auto* dialog = new ProgressDlg();
  frame.setContentWidget(dialog);
  QSignalSpy wake(dialog, &ProgressDlg::sigWakeThread);
  dialog->slotSetProgressRange(0);
  QCOMPARE(wake.size(), 1);
  // isHidden reflects the widget's own hide call. isVisible would be false in any case, as the
  // frame is never shown here.
  QVERIFY(dialog->subBar()->isHidden());
  QVERIFY(dialog->currentPercent()->isHidden());
  QCOMPARE(dialog->spacer()->sizeHint(), QSize(20, 16));
  QCOMPARE(dialog->totalPercent()->height(), 16);
  // A fixed height sets minimum and maximum alike, so both are checked.
  QCOMPARE(frame.minimumHeight(), 137);
  QCOMPARE(frame.maximumHeight(), 137);
  QCOMPARE(dialog->subBar()->maximum(), 0);
  dialog->slotSetProgressRange(50);
  QCOMPARE(wake.size(), 2);
  QVERIFY(!dialog->subBar()->isHidden());
  QCOMPARE(frame.maximumHeight(), 165);
  QCOMPARE(dialog->subBar()->maximum(), 50);
  QCOMPARE(dialog->subBar()->value(), 0);
}

void AboutProgressTest::progressSingleFile() {
  CCustomTitleWidget frame;
  auto* dialog = new ProgressDlg();
  frame.setContentWidget(dialog);
  // The backslashes are turned into slashes before the name is split, which leaves only the last
  // part.
  dialog->setFileName("C:\\Cards\\A001\\A001C003.MXF");
  QCOMPARE(dialog->currentTask()->text(), QString("A001C003.MXF"));
  QCOMPARE(dialog->currentTask()->width(), 246);
  QVERIFY(dialog->totalBar()->isHidden());
  QVERIFY(dialog->totalPercent()->isHidden());
  QCOMPARE(frame.maximumHeight(), 137);
}

void AboutProgressTest::progressNames() {
  ProgressDlg dialog;
  dialog.resize(260, 165);
  dialog.show();
  // Lets the layout give the label its real width, against which the names below are elided.
  QCoreApplication::processEvents();
  dialog.slotSubProgress(3, "/cards/A001/A001C004.MXF");
  QCOMPARE(dialog.currentTask()->text(), QString("A001C004.MXF"));
  dialog.slotSubProgress(3, "C:\\A\\B.MXF");  // backslashes kept: shown whole
  QCOMPARE(dialog.currentTask()->text(), QString("C:\\A\\B.MXF"));
  // 400 letters cannot fit in a panel 260 wide, so the label must end in U+2026, the ellipsis that
  // elidedText adds.
  const QString long_ = QString("x").repeated(400);
  dialog.slotUpdateLabel(long_);
  QVERIFY(dialog.currentTask()->text().endsWith(QChar(0x2026)));
  dialog.slotUpdateLabel("<b>clip</b>");
  // In plain text format the tags appear as typed; read as rich text they would vanish and make
  // the name bold.
  QCOMPARE(dialog.currentTask()->textFormat(), Qt::PlainText);
}

void AboutProgressTest::progressScreenshot() {
  qApp->setStyleSheet(commonui::applicationStyleSheet());
  ProgressDlg dialog;
  // Both ranges come first, because each range slot sets its bar back to 0 and would wipe the
  // values given below.
  dialog.slotSetTotalRange(10);
  dialog.slotSetSubRange(100);
  dialog.slotSubProgress(50, "/cards/A001C001.MXF");
  dialog.slotTotalProgress(3);
  const QImage shot = guitest::grabShot(&dialog);
  // The style sheet must not change the size the constructor set.
  QCOMPARE(shot.size(), QSize(260, 165));
  QCOMPARE(dialog.currentPercent()->text(), QString("50%"));
  QCOMPARE(dialog.totalPercent()->text(), QString("3/10"));
}

// The class is defined only in this source, so it is created through this function, which passes
// ownership to the caller.
std::unique_ptr<QObject> makeAboutProgressTest() { return std::make_unique<AboutProgressTest>(); }

#include "AboutProgressTest.moc"
