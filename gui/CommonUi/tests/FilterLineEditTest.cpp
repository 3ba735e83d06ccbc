/*
 * Checks how CFilterLineEdit keeps its text within a limit counted in UTF-8 bytes. Most cases take
 * an edit limited to ten bytes, make one change by typing, inserting or replacing a selection, and
 * compare the text and often the cursor. The outcome depends on the text accepted before and on
 * the cursor position the edit remembers, so the calls that place the cursor or selection are part
 * of the setup and must come before the change. The static helper that drops an incomplete last
 * character is tested on its own from a table.
 */
#include "CommonUiTests.h"

#include "CommonUi/cfilterlineedit.h"

#include <QClipboard>
#include <QInputMethodEvent>

class FilterLineEditTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void trimUtf8Tail_data();
  void trimUtf8Tail();
  void asciiUpToTheLimit();
  void pasteThatDoesNotFitIsRefused();
  void pasteIsCutAtACharacterBoundary();
  void replacingASelectionAtTheLimitRestoresIt();
  void replacingBySomeWiderCharactersIsTrimmed();
  void deletionsAndClearingAreNotFiltered();
  void inputMethodEventSkipsTheNextCursorUpdate();
};

namespace {

// An edit with the filter on and a limit of ten bytes.
std::unique_ptr<CFilterLineEdit> makeEdit(const QString& text = QString()) {
  // The limit and the filter are set before the text, so the starting text is already entered
  // under the rules being tested.
  auto edit = std::make_unique<CFilterLineEdit>();
  edit->setMaxLength(10);
  edit->setFilterEnabled(true);
  if (!text.isEmpty()) edit->setText(text);
  return edit;
}

// insert() makes one single change at the cursor and replaces any selection, as a paste does, but
// leaves the shared clipboard alone.
void paste(CFilterLineEdit* edit, const QString& text) { edit->insert(text); }

}  // namespace

// Each row pairs raw bytes with the text expected from them. A character cut short at the end is
// dropped as a whole, while a complete one stays, whether it takes one, two, three or four bytes.
void FilterLineEditTest::trimUtf8Tail_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");
  QTest::newRow("empty") << QByteArray() << QString();
  QTest::newRow("ascii") << QByteArray("abc") << QString("abc");
  QTest::newRow("complete 2-byte") << QByteArray("a\xC3\xA9") << QString::fromUtf8("a\xC3\xA9");
  QTest::newRow("cut 2-byte") << QByteArray("ab\xC3") << QString("ab");
  QTest::newRow("cut 3-byte after 1") << QByteArray("a\xE6\x97") << QString("a");
  QTest::newRow("cut 3-byte lead only") << QByteArray("a\xE6") << QString("a");
  QTest::newRow("complete 3-byte") << QByteArray("\xE6\x97\xA5") << QString::fromUtf8("\xE6\x97\xA5");
  QTest::newRow("cut 4-byte after 3") << QByteArray("x\xF0\x9F\x98") << QString("x");
  QTest::newRow("complete 4-byte") << QByteArray("\xF0\x9F\x98\x80") << QString::fromUtf8("\xF0\x9F\x98\x80");
  QTest::newRow("continuation only") << QByteArray("\x80\x80") << QString();
  // A continuation byte without a lead byte before it empties the whole result, the valid letters
  // in front included.
  QTest::newRow("ascii before stray continuation") << QByteArray("ab\x80") << QString();
}

void FilterLineEditTest::trimUtf8Tail() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  QCOMPARE(CFilterLineEdit::trimUtf8Tail(bytes), text);
}

void FilterLineEditTest::asciiUpToTheLimit() {
  auto edit = makeEdit();
  QTest::keyClicks(edit.get(), "abcdefghij");
  QCOMPARE(edit->text(), QString("abcdefghij"));
  QTest::keyClicks(edit.get(), "k");
  QCOMPARE(edit->text(), QString("abcdefghij"));
}

void FilterLineEditTest::pasteThatDoesNotFitIsRefused() {
  auto edit = makeEdit("abcdefgh");
  edit->setCursorPosition(8);
  // Two bytes are free and the first character needs three, so nothing goes in. The letters xy
  // would fit by themselves, but a paste is only ever cut from its end, not picked over.
  paste(edit.get(), QString::fromUtf8("\xE6\x97\xA5xy"));
  QCOMPARE(edit->text(), QString("abcdefgh"));
  QCOMPARE(edit->cursorPosition(), 8);
}

void FilterLineEditTest::pasteIsCutAtACharacterBoundary() {
  auto edit = makeEdit("abcdefg");
  edit->setCursorPosition(3);
  // Seven bytes are taken, so just one of the two three-byte characters fits, filling the limit
  // exactly. The cursor moves from 3 to 4 because positions count characters, not bytes.
  paste(edit.get(), QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"));
  QCOMPARE(edit->text(), QString::fromUtf8("abc\xE6\x97\xA5" "defg"));
  QCOMPARE(edit->text().toUtf8().size(), 10);
  QCOMPARE(edit->cursorPosition(), 4);
}

void FilterLineEditTest::replacingASelectionAtTheLimitRestoresIt() {
  auto edit = makeEdit(QString::fromUtf8("abcdefgh\xC3\xA9"));  // 10 bytes
  // Position 8 is the two-byte character. Removing it frees two bytes, but the new one needs
  // three, which would make 11 in all. The old text comes back with its selection, so the refused
  // paste does not cost the user the selected character.
  edit->setSelection(8, 1);
  paste(edit.get(), QString::fromUtf8("\xE6\x97\xA5"));
  QCOMPARE(edit->text(), QString::fromUtf8("abcdefgh\xC3\xA9"));
  QCOMPARE(edit->selectionStart(), 8);
  QCOMPARE(edit->selectedText(), QString::fromUtf8("\xC3\xA9"));
}

// A shorter text is not always a deletion: three ASCII characters replaced
// by two three-byte ones passed the limit before the mend.
void FilterLineEditTest::replacingBySomeWiderCharactersIsTrimmed() {
  auto edit = makeEdit("abcdefghij");
  edit->setSelection(0, 3);
  // Seven bytes remain after the selection goes, and six more would make 13. Three fit, so one
  // character is kept and the cursor stands after it.
  paste(edit.get(), QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"));
  QCOMPARE(edit->text(), QString::fromUtf8("\xE6\x97\xA5" "defghij"));
  QCOMPARE(edit->text().toUtf8().size(), 10);
  QCOMPARE(edit->cursorPosition(), 1);
}

void FilterLineEditTest::deletionsAndClearingAreNotFiltered() {
  auto edit = makeEdit(QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC" "abcd"));
  edit->setCursorPosition(2);
  // Backspace removes the second wide character and takes the text from ten bytes to seven; a
  // change that only removes must go through as it is.
  QTest::keyClick(edit.get(), Qt::Key_Backspace);
  QCOMPARE(edit->text(), QString::fromUtf8("\xE6\x97\xA5" "abcd"));
  edit->clear();
  QCOMPARE(edit->text(), QString());
  // The last accepted text stays: typing compares against it and is taken.
  QTest::keyClicks(edit.get(), "z");
  QCOMPARE(edit->text(), QString("z"));
  edit->setFilterEnabled(false);
  edit->setMaxLength(3);
  edit->setText(QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE6\x97\xA5"));
  QCOMPARE(edit->text().size(), 3);  // only the character limit without the filter
}

void FilterLineEditTest::inputMethodEventSkipsTheNextCursorUpdate() {
  auto edit = makeEdit("abcdefg");
  edit->setCursorPosition(3);
  // An empty input method event is enough to make the edit ignore the next cursor change.
  QInputMethodEvent composing;
  QApplication::sendEvent(edit.get(), &composing);
  edit->setCursorPosition(7);  // ignored: the remembered position stays 3
  // This is 13 bytes against a limit of ten. Measured from the remembered position 3, the new part
  // is the two wide characters, and the first of them fits beside the seven old bytes.
  edit->setText(QString::fromUtf8("abc\xE6\x97\xA5\xE6\x9C\xAC" "defg"));  // inserted at 3
  QCOMPARE(edit->text(), QString::fromUtf8("abc\xE6\x97\xA5" "defg"));
}

std::unique_ptr<QObject> makeFilterLineEditTest() { return std::make_unique<FilterLineEditTest>(); }

#include "FilterLineEditTest.moc"
