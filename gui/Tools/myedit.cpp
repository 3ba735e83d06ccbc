/*
 * Lets typed text through to the base text edit while the 25-column layout has room, and refuses
 * the rest. A key press is sorted first: editing keys and common shortcuts go straight to the base
 * class, while other keys are judged by their first character against the whole text. Paste and
 * drop are closed separately, because they would insert text without passing acceptsCharacter.
 */
#include "Tools/myedit.h"

#include <QKeyEvent>
#include <QMimeData>

MyEdit::MyEdit(QWidget* parent) : QTextEdit(parent) { setAttribute(Qt::WA_InputMethodEnabled, false); }

MyEdit::~MyEdit() = default;

bool MyEdit::acceptsCharacter(const QString& text, QChar c) {
  const char16_t u = c.unicode();
  const bool lineBreak = u == u'\n' || u == u'\r';
  if (!lineBreak && (u < 32 || u > 126)) return false;
  // The lines of the text laid out in 25 columns.
  int lines = 1;
  int column = 0;
  bool wrapped = false;
  for (QChar ch : text) {
    if (ch == QLatin1Char('\n')) {
      // The wrap already began a new line, so 25 characters and a line feed make 2 lines, not 3.
      if (wrapped) {
        wrapped = false;
      } else {
        ++lines;
        column = 0;
      }
    } else {
      wrapped = false;
      // Wraps as soon as the 25th character lands: 124 characters without breaks count as 5 lines
      // and take one more, 125 count as 6 and take none.
      if (++column == kColumns) {
        ++lines;
        column = 0;
        wrapped = true;
      }
    }
  }
  if (lineBreak) ++lines;
  return lines <= kLines && !(u == u' ' && wrapped);
}

QVariant MyEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImEnabled) return false;
  return QTextEdit::inputMethodQuery(query);
}

void MyEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const int key = event->key();
  if (text.isEmpty() || text.at(0).unicode() == 8 || key == Qt::Key_Backspace || key == Qt::Key_Delete) {
    QTextEdit::keyPressEvent(event);
    return;
  }
  // Ctrl+A can carry the text 0x01, which acceptsCharacter would refuse.
  if (event->modifiers().testFlag(Qt::ControlModifier) &&
      (key == Qt::Key_A || key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_X || key == Qt::Key_Y ||
       key == Qt::Key_Z)) {
    QTextEdit::keyPressEvent(event);
    return;
  }
  if (!acceptsCharacter(toPlainText(), text.at(0))) {
    event->accept();  // refused: nothing typed
    return;
  }
  QTextEdit::keyPressEvent(event);
}

void MyEdit::keyReleaseEvent(QKeyEvent* event) { QTextEdit::keyReleaseEvent(event); }

bool MyEdit::canInsertFromMimeData(const QMimeData* source) const {
  // Nothing is pasted or dropped, printable or not: a pasted text could
  // break the 5 x 25 rule.
  Q_UNUSED(source);
  return false;
}

void MyEdit::insertFromMimeData(const QMimeData* source) { Q_UNUSED(source); }
