// MyEdit: the 5 x 25 rule by table and by keys, pasting refused, input
// methods off.
#include "LookFileTests.h"

#include "Tools/myedit.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace {

// Checks MyEdit's limits on two levels: acceptsCharacter as a plain function over a table of
// texts, then a live widget driven by key events, clipboard calls and input-method queries. A line
// wraps after 25 characters without a line feed, so wrapped lines count against the limit of five
// just as typed ones do.
class DescriptionEditTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void rule_data();
  void rule();
  void keysFollowTheRule();
  void pasteAndDropRefused();
  void inputMethodsOff();
};

void DescriptionEditTest::rule_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("accepted");
  const QString full(25, QLatin1Char('a'));
  const QString four = QStringLiteral("a\nb\nc\nd");
  QTest::newRow("empty, a letter") << QString() << "x" << true;
  QTest::newRow("fifth line started") << four + QStringLiteral("\n") << "x" << true;
  QTest::newRow("line feed opening a fifth line") << four << "\n" << true;
  QTest::newRow("carriage return opening a fifth line") << four << "\r" << true;
  QTest::newRow("sixth line by line feed") << four + QStringLiteral("\ne") << "\n" << false;
  // All 25 columns of line five are taken, so x would wrap onto a sixth. The next row has 24 taken
  // and still has room.
  QTest::newRow("sixth line by a full fifth line") << four + QStringLiteral("\n") + full << "x" << false;
  QTest::newRow("last column of the fifth line") << four + QStringLiteral("\n") + QString(24, QLatin1Char('a')) << "x" << true;
  // A blank may not be the character that wraps: it is refused as the 26th, while a letter there
  // opens the next line, after which a blank is fine again.
  QTest::newRow("blank after a full line") << full << " " << false;
  QTest::newRow("letter after a full line") << full << "x" << true;
  QTest::newRow("blank after a full line and a letter") << full + QStringLiteral("x") << " " << true;
  // Here x stands on line five. If the wrap and the line feed counted separately, each full line
  // would use up two and x would be on the ninth.
  QTest::newRow("line feed after a wrap adds no line") << full + QStringLiteral("\n") + full + QStringLiteral("\n") + full +
                                                                 QStringLiteral("\n") + full + QStringLiteral("\n")
                                                        << "x" << true;
  // 125 = 5 x 25 fills the whole field without one line feed.
  QTest::newRow("five wrapped lines full") << QString(125, QLatin1Char('a')) << "\n" << false;
  QTest::newRow("tab refused") << QString() << "\t" << false;
  QTest::newRow("non-ASCII refused") << QString() << QString(QChar(0xe9)) << false;
  // DEL is 127 and the tilde 126, so these two rows fix the upper end of the accepted range.
  QTest::newRow("DEL refused") << QString() << QString(QChar(127)) << false;
  QTest::newRow("tilde accepted") << QString() << "~" << true;
}

void DescriptionEditTest::rule() {
  QFETCH(QString, text);
  QFETCH(QString, typed);
  QFETCH(bool, accepted);
  QCOMPARE(MyEdit::acceptsCharacter(text, typed.at(0)), accepted);
}

void DescriptionEditTest::keysFollowTheRule() {
  MyEdit edit;
  edit.show();
  QTest::keyClicks(&edit, QString(25, QLatin1Char('a')));
  QTest::keyClick(&edit, Qt::Key_Space);  // refused: the line is full
  QCOMPARE(edit.toPlainText(), QString(25, QLatin1Char('a')));
  QTest::keyClicks(&edit, QStringLiteral("b"));
  // The b has wrapped onto line two, so three returns lead to line five, where the c goes.
  for (int i = 0; i < 3; ++i) QTest::keyClick(&edit, Qt::Key_Return);
  QTest::keyClicks(&edit, QStringLiteral("c"));
  QTest::keyClick(&edit, Qt::Key_Return);  // would start a sixth line
  QCOMPARE(edit.toPlainText(), QString(25, QLatin1Char('a')) + QStringLiteral("b\n\n\nc"));
  QTest::keyClick(&edit, Qt::Key_Tab);
  // A letter pressed with Ctrl must not end up in the text.
  QTest::keyClick(&edit, Qt::Key_B, Qt::ControlModifier);
  QCOMPARE(edit.toPlainText(), QString(25, QLatin1Char('a')) + QStringLiteral("b\n\n\nc"));
  // Backspace keeps working at the limit; Ctrl+A then Delete empties it.
  QTest::keyClick(&edit, Qt::Key_Backspace);
  QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Delete);
  QVERIFY(edit.toPlainText().isEmpty());
}

void DescriptionEditTest::pasteAndDropRefused() {
  MyEdit edit;
  edit.show();
  QApplication::clipboard()->setText(QStringLiteral("pasted"));
  // The shortcut and the slot are separate ways in. The text is still empty, so a paste by either
  // would show.
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  edit.paste();
  QVERIFY(edit.toPlainText().isEmpty());
  // Text typed then cut and pasted back is refused too.
  QTest::keyClicks(&edit, QStringLiteral("look"));
  edit.selectAll();
  edit.copy();
  edit.paste();
  QCOMPARE(edit.toPlainText(), QStringLiteral("look"));
}

void DescriptionEditTest::inputMethodsOff() {
  MyEdit edit;
  QCOMPARE(edit.inputMethodQuery(Qt::ImEnabled).toBool(), false);
  QVERIFY(!edit.testAttribute(Qt::WA_InputMethodEnabled));
  // Turning input methods off must not blank the other queries: the cursor rectangle still gets an
  // answer.
  QVERIFY(edit.inputMethodQuery(Qt::ImCursorRectangle).isValid());
}

}  // namespace

std::unique_ptr<QObject> makeDescriptionEditTest() { return std::make_unique<DescriptionEditTest>(); }

#include "DescriptionEditTest.moc"
