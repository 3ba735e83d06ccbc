// The reel-link dialog: its groups and answers (the first row checked or
// not, exclusive groups, independent groups, OK, Cancel and the title-bar
// close), its layout and a screenshot with two groups.
#include "ChecksTests.h"
#include "GuiShots.h"
#include "GuiTest.h"

#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/titlechrome.h"
#include "EDL/coverlinkdlg.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTest>

namespace {

using Answer = guitest::BoxHook::Answer;

// Two reels: A001 already linked (its current link first, checked), B002
// with three candidates and no link.
void fillTwoGroups(COverLinkDlg& dlg) {
  // The first candidate is one row that joins two paths with a semicolon. A001 therefore takes
  // rows 0 and 1, and B002 takes rows 2 to 4.
  dlg.addReelGroup({"/media/A001C001.MXF;/media/A001C003.MXF", "/media/A001C002.MXF"}, "A001", true);
  dlg.addReelGroup({"/media/B002C001.MXF", "/media/B002C002.MXF", "/media/B002C003.MXF"}, "B002", false);
}

void clickBox(COverLinkDlg& dlg, int row) {
  QCheckBox* box = dlg.rowCheckBox(row);
  // On failure this returns from the helper alone, so the calling test continues; it is still
  // recorded as failed.
  QVERIFY(box != nullptr);
  box->click();
}

}  // namespace

// Most tests share the two-group setup and the same row numbers. A modal dialog is ended either by
// a callback queued in the box hook or by a timer that fires inside its own loop.
class OverLinkDlgTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // Clicks are given as table rows, but a selection is an index within its group, or -1 when the
  // group has no checked row. Untouched groups thus give 0 for A001, which was added as linked,
  // and -1 for B002.
  void answers_data() {
    QTest::addColumn<QList<int>>("clicks");  // table rows clicked before the answer
    QTest::addColumn<int>("button");          // 0 OK, 1 Cancel, 2 title-bar close
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QList<int>>("selections");
    QTest::newRow("OK untouched: checked first gives 0") << QList<int>{} << 0 << true << QList<int>{0, -1};
    QTest::newRow("second row of a group unchecks the first") << QList<int>{1} << 0 << true << QList<int>{1, -1};
    // The second click on row 1 must not clear it, so a group that has a choice can change it but
    // cannot go back to none.
    QTest::newRow("a checked box stays checked") << QList<int>{1, 1} << 0 << true << QList<int>{1, -1};
    // B002 starts at row 2, so row 4 is its index 2 and row 3 its index 1. The later click wins,
    // and A001 keeps 0.
    QTest::newRow("groups are independent") << QList<int>{4, 3} << 0 << true << QList<int>{0, 1};
    QTest::newRow("both groups") << QList<int>{2, 1} << 0 << true << QList<int>{1, 0};
    // The selections are filled in even when the dialog is cancelled: row 4 gives 2. The return
    // value alone tells the caller to ignore them.
    QTest::newRow("Cancel") << QList<int>{4} << 1 << false << QList<int>{0, 2};
    QTest::newRow("title-bar close") << QList<int>{} << 2 << false << QList<int>{0, -1};
  }

  void answers() {
    QFETCH(QList<int>, clicks);
    QFETCH(int, button);
    QFETCH(bool, accepted);
    QFETCH(QList<int>, selections);
    guitest::BoxHook hook;
    COverLinkDlg dlg;
    fillTwoGroups(dlg);
    // Queued before the dialog is shown, since showAndSelect blocks until one of these buttons
    // ends it.
    hook.push(Answer::Leave, [&](QWidget* shown) {
      QCOMPARE(shown, static_cast<QWidget*>(&dlg));
      for (int row : clicks) clickBox(dlg, row);
      if (button == 0) dlg.okButton()->click();
      if (button == 1) dlg.cancelButton()->click();
      if (button == 2) dlg.frame()->hTitleBar()->closeButton()->click();
    });
    // Starts with a stray value to show that the list is replaced and not appended to.
    QList<int> got{42};
    QCOMPARE(dlg.showAndSelect(&got), accepted);
    QCOMPARE(got, selections);
    QCOMPARE(hook.runs().size(), std::size_t{1});
    QCOMPARE(hook.runs().front().title, QStringLiteral("Select Clip"));
    // The frame must be hidden after Cancel or the title-bar close; for an accepted dialog this
    // line asks nothing.
    QVERIFY(!dlg.frame()->isVisible() || accepted);
  }

  // Without the harness the dialog runs its own modal loop.
  void modalLoopEndsWithTheButtons() {
    for (const bool ok : {true, false}) {
      COverLinkDlg dlg;
      fillTwoGroups(dlg);
      // The zero timer is set before the blocking call and fires once the modal loop handles
      // events. Clicking directly at this point would come before there is a loop to end.
      QTimer::singleShot(0, &dlg, [&dlg, ok] { (ok ? dlg.okButton() : dlg.cancelButton())->click(); });
      // The output list is optional: with a null pointer the answer is still returned, and the
      // selections can be read from the dialog afterwards.
      QCOMPARE(dlg.showAndSelect(nullptr), ok);
      QCOMPARE(dlg.getSelections(), (QList<int>{0, -1}));
    }
  }

  // Covers the edges of the answer list: no groups give an empty list, and each added group gives
  // one entry, even if nothing in it can be chosen.
  void emptyDialogAndUncheckedFirst() {
    guitest::BoxHook hook;
    COverLinkDlg dlg;
    QCOMPARE(dlg.getSelections(), QList<int>{});
    // A single candidate is not chosen automatically; without the linked flag the group answers
    // -1.
    dlg.addReelGroup({"/media/C.MXF"}, "C", false);
    dlg.addReelGroup({}, "D", true);  // a group without candidates answers -1
    hook.push(Answer::Leave, [&](QWidget*) { dlg.okButton()->click(); });
    QList<int> got;
    QVERIFY(dlg.showAndSelect(&got));
    QCOMPARE(got, (QList<int>{-1, -1}));
  }

  void layoutAndTable() {
    COverLinkDlg dlg;
    fillTwoGroups(dlg);
    QCOMPARE(dlg.objectName(), QStringLiteral("COverLinkDlg"));
    QCOMPARE(dlg.minimumWidth(), 370);
    QCOMPARE(dlg.findChild<QWidget*>("widget")->maximumHeight(), 48);
    QCOMPARE(dlg.findChild<QWidget*>("widget_3")->maximumHeight(), 26);
    // The dialog is the content of a separate frame, which is why the title and the modality are
    // checked on the frame and not on the dialog.
    QCOMPARE(dlg.frame()->contentWidget(), static_cast<QWidget*>(&dlg));
    QCOMPARE(dlg.frame()->hTitleBar()->titleLabel()->text(), QStringLiteral("Select Clip"));
    QCOMPARE(dlg.frame()->windowModality(), Qt::ApplicationModal);
    auto* message = dlg.findChild<QLabel*>("m_alertMessage");
    QVERIFY(message != nullptr);
    QCOMPARE(message->text(), QStringLiteral("The following Reel(s) is linked to another clip. Please reselect "
                                             "clip(s) if you want to change the linked clip."));
    QVERIFY(message->wordWrap());
    QVERIFY(dlg.findChild<QLabel*>("m_alerticon")->isHidden());
    QCOMPARE(dlg.okButton()->objectName(), QStringLiteral("m_btnYes"));
    QCOMPARE(dlg.okButton()->size(), QSize(64, 26));
    QCOMPARE(dlg.cancelButton()->text(), QStringLiteral("Cancel"));
    QCOMPARE(dlg.okButton()->focusPolicy(), Qt::NoFocus);

    QTableWidget* table = dlg.table();
    QCOMPARE(table->objectName(), QStringLiteral("m_tableWidget"));
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Reel"));
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("Path"));
    // The narrow first column holds the check boxes, so the texts start at column 1.
    QCOMPARE(table->columnWidth(0), 30);
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(table->verticalHeader()->isHidden());
    QCOMPARE(table->verticalHeader()->defaultSectionSize(), 20);
    QCOMPARE(table->styleSheet(), QStringLiteral("QTableWidget:item{padding-left:4px;}"));
    QCOMPARE(table->rowCount(), 5);
    const QStringList reels{"A001", "A001", "B002", "B002", "B002"};
    const QStringList paths{"/media/A001C001.MXF;/media/A001C003.MXF", "/media/A001C002.MXF", "/media/B002C001.MXF",
                            "/media/B002C002.MXF", "/media/B002C003.MXF"};
    for (int row = 0; row < 5; ++row) {
      QCOMPARE(table->item(row, 1)->text(), reels.at(row));
      QCOMPARE(table->item(row, 2)->text(), paths.at(row));
      QCOMPARE(table->item(row, 2)->textAlignment(), int(Qt::AlignLeft | Qt::AlignVCenter));
      // The check box itself is the cell widget, without a container around it, so the row lookup
      // and the table must give the same object.
      QCOMPARE(table->cellWidget(row, 0), static_cast<QWidget*>(dlg.rowCheckBox(row)));
      QVERIFY(dlg.rowCheckBox(row)->isEnabled());
      // Just row 0 is preset: it is the first candidate of the one group that was added as linked.
      QCOMPARE(dlg.rowCheckBox(row)->isChecked(), row == 0);
    }
    // A row past the end gives null and not a failure, which is what the check in clickBox relies
    // on.
    QCOMPARE(dlg.rowCheckBox(5), nullptr);
  }

  // The dialog with two groups: the checked first row's box differs from the
  // unchecked ones, and every row's path cell holds text.
  void screenshotTwoGroups() {
    COverLinkDlg dlg;
    fillTwoGroups(dlg);
    // Shown directly instead of through showAndSelect, so no modal loop blocks the test while the
    // picture is taken.
    dlg.frame()->show();
    const QImage shot = guitest::grabShot(dlg.frame(), "two_groups");
    QVERIFY(shot.width() >= 370 && shot.height() >= 255);
    QTableWidget* table = dlg.table();
    const auto boxImage = [&](int row) {
      QCheckBox* box = dlg.rowCheckBox(row);
      // The picture covers the whole frame with its title bar, so positions inside the dialog have
      // to be mapped to the frame before cropping.
      const QPoint origin = box->mapTo(dlg.frame(), QPoint(0, 0));
      return shot.copy(QRect(origin, box->size()));
    };
    // Rows alternate their background: compare rows of the same parity.
    QVERIFY(boxImage(0) != boxImage(2));
    QCOMPARE(boxImage(1), boxImage(3));  // unchecked boxes look alike
    QVERIFY(boxImage(0).size().width() > 0);
    for (int row = 0; row < 5; ++row) {
      const QRect cell = table->visualRect(table->model()->index(row, 2));
      // visualRect answers in viewport coordinates, which exclude the header, so the mapping has
      // to start from the viewport and not from the table.
      const QPoint origin = table->viewport()->mapTo(dlg.frame(), cell.topLeft());
      const QImage part = shot.copy(QRect(origin, cell.size()));
      // The background is sampled at the right edge, halfway down, because the text is
      // left-aligned and the cell is expected to be free there.
      const QColor background = part.pixelColor(part.width() - 1, part.height() / 2);
      int textPixels = 0;
      for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x)
          if (!guitest::pixelNear(part, QPoint(x, y), background, 40)) ++textPixels;
      // Pixels that differ clearly from the background count as text. Asking for more than 20 lets
      // a few stray edge pixels pass without taking an empty cell for a filled one.
      QVERIFY2(textPixels > 20, qPrintable(QString("row %1: %2 text pixels").arg(row).arg(textPixels)));
    }
    // The two reels' rows carry their names.
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("A001"));
    // Row 4 is the last row of the second group, so the first and last rows together span both
    // reels.
    QCOMPARE(table->item(4, 1)->text(), QStringLiteral("B002"));
  }
};

// Hands the class to the test program as a plain QObject, so its definition can stay in this
// source.
std::unique_ptr<QObject> makeOverLinkDlgTest() { return std::make_unique<OverLinkDlgTest>(); }

#include "OverLinkDlgTest.moc"
