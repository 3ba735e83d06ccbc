/*
 * Holds the text to maxLength() UTF-8 bytes by checking each change after QLineEdit has made it.
 * The selection and cursor slots record where the next insertion starts and how many characters it
 * replaces. slotTextChanged() uses this to cut the inserted part out of the new text, then accepts
 * it, shortens it or brings back m_lastText, the last accepted text. None of this runs until
 * setFilterEnabled(true) is called.
 */
#include "CommonUi/cfilterlineedit.h"

#include <QEvent>

namespace {

qsizetype utf8Length(const QString& text) { return text.toUtf8().size(); }

}  // namespace

CFilterLineEdit::CFilterLineEdit(QWidget* parent) : QLineEdit(parent) {}

CFilterLineEdit::~CFilterLineEdit() = default;

void CFilterLineEdit::setFilterEnabled(bool on) {
  m_skipCursorUpdate = false;
  // Keeps a repeated call from connecting the slots twice.
  if (on == m_filterEnabled) return;
  m_filterEnabled = on;
  if (on) {
    connect(this, &QLineEdit::selectionChanged, this, &CFilterLineEdit::slotSelectionChanged);
    connect(this, &QLineEdit::cursorPositionChanged, this, &CFilterLineEdit::slotCursorPositionChanged);
    connect(this, &QLineEdit::textChanged, this, &CFilterLineEdit::slotTextChanged);
    installEventFilter(this);
  } else {
    disconnect(this, &QLineEdit::selectionChanged, this, &CFilterLineEdit::slotSelectionChanged);
    disconnect(this, &QLineEdit::cursorPositionChanged, this, &CFilterLineEdit::slotCursorPositionChanged);
    disconnect(this, &QLineEdit::textChanged, this, &CFilterLineEdit::slotTextChanged);
    removeEventFilter(this);
  }
}

QString CFilterLineEdit::trimUtf8Tail(QByteArray bytes) {
  if (bytes.isEmpty()) return {};
  // An ASCII byte is a complete character, so there is nothing to trim.
  if (static_cast<unsigned char>(bytes.back()) < 0x80) return QString::fromUtf8(bytes);
  qsizetype i = bytes.size() - 1;
  int run = 0;
  while (i >= 0 && (static_cast<unsigned char>(bytes.at(i)) & 0xC0) == 0x80) {
    --i;
    ++run;
  }
  if (i < 0) return {};  // continuation bytes only
  ++run;                 // the lead byte
  const unsigned char lead = static_cast<unsigned char>(bytes.at(i));
  // The leading one bits of the lead byte give the length of its sequence, which must equal the
  // bytes found. E2 82 has a run of 2 but E2 announces 3, so both are dropped; E2 82 AC matches
  // and stays.
  int ones = 0;
  while (ones < 6 && (lead & (0x80 >> ones)) != 0) ++ones;
  if (ones == 0) return {};  // stray continuation bytes after ASCII
  if (ones != run) bytes.chop(run);
  return QString::fromUtf8(bytes);
}

bool CFilterLineEdit::eventFilter(QObject* /*watched*/, QEvent* event) {
  // Lets the next cursor move pass without overwriting the recorded position. Returning false
  // hands the event on to the line edit.
  if (event->type() == QEvent::InputMethod) m_skipCursorUpdate = true;
  return false;
}

void CFilterLineEdit::remember() {
  // Typing replaces a selection from its start, while the cursor may stand at either end of it.
  if (hasSelectedText()) {
    m_position = static_cast<std::int32_t>(selectionStart());
    m_selectionLength = static_cast<std::int32_t>(selectedText().size());
  } else {
    m_position = static_cast<std::int32_t>(cursorPosition());
    m_selectionLength = 0;
  }
}

void CFilterLineEdit::slotSelectionChanged() { remember(); }

void CFilterLineEdit::slotCursorPositionChanged(int /*oldPos*/, int /*newPos*/) {
  if (m_skipCursorUpdate) {
    m_skipCursorUpdate = false;
    return;
  }
  remember();
}

void CFilterLineEdit::accept(const QString& text) {
  m_lastText = text;
  m_position = static_cast<std::int32_t>(cursorPosition());
}

void CFilterLineEdit::replace(const QString& text, int cursor) {
  m_lastText = text;  // before setText, so its notification finds nothing new
  setText(text);
  setCursorPosition(cursor);
}

void CFilterLineEdit::restore() {
  // Copied first, because the calls below can trigger the slots that overwrite both members.
  const std::int32_t pos = m_position;
  const std::int32_t sel = m_selectionLength;
  setText(m_lastText);
  setCursorPosition(pos);
  if (sel > 0) setSelection(pos, sel);
}

void CFilterLineEdit::slotTextChanged(const QString& text) {
  const qsizetype limit = maxLength();
  // Also ends the nested call caused by setText() in replace() and restore(), whose text already
  // equals m_lastText.
  if (text.isEmpty() || text == m_lastText) return;
  const qsizetype bytes = utf8Length(text);
  // A shorter text is a deletion, unless it replaced a selection by fewer
  // but wider characters and so went past the limit: that text is trimmed
  // like any insertion.
  if (bytes < limit - 6 || (text.size() < m_lastText.size() && bytes <= limit)) {
    accept(text);
    return;
  }
  const qsizetype p = qBound(qsizetype(0), qsizetype(m_position), text.size());
  // Counted in QString characters, not bytes: if 2 selected characters of "abcd" are replaced by
  // 3, the new length 5 gives 5-4+2 = 3.
  const qsizetype insertedLength = text.size() - m_lastText.size() + m_selectionLength;
  const QString inserted = insertedLength > 0 ? text.mid(p, insertedLength) : QString();
  if (inserted.isEmpty()) {
    accept(text);
    return;
  }
  const QString head = text.left(p);
  const QString tail = text.mid(p + inserted.size());
  const QString checked = trimUtf8Tail(inserted.toUtf8());
  // Differs if the conversion to UTF-8 and back does not preserve the insertion, as with an
  // unpaired surrogate.
  if (checked == inserted) {
    if (bytes <= limit) {
      accept(text);
      return;
    }
    QByteArray piece = inserted.toUtf8();
    // Cuts the excess from the insertion, not from the text after it. With a limit of 10 and 6
    // bytes present, two 3-byte characters make 12; chopping 2 leaves 4 bytes, and trimming the
    // broken character leaves one whole character and 9 bytes in all.
    piece.chop(bytes - limit);
    const QString kept = trimUtf8Tail(piece);
    if (kept.isEmpty()) {
      restore();
      return;
    }
    replace(head + kept + tail, static_cast<int>(p + kept.size()));
    return;
  }
  if (checked.isEmpty()) {
    restore();
    return;
  }
  const QString whole = head + checked + tail;
  // Measured anew, because the converted insertion can differ in length from the typed one.
  const qsizetype wholeBytes = utf8Length(whole);
  if (wholeBytes <= limit) {
    replace(whole, static_cast<int>(p + checked.size()));
    return;
  }
  QByteArray piece = checked.toUtf8();
  piece.chop(wholeBytes - limit);
  const QString kept = trimUtf8Tail(piece);
  if (kept.isEmpty()) {
    restore();
    return;
  }
  replace(head + kept + tail, static_cast<int>(p + kept.size()));
}
