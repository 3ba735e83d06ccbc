/*
 * Keeps a committed timecode beside an edit copy and the text being typed, and draws that text as
 * a row of images. Input handlers change m_entryText, parseText carries it into m_editTimecode,
 * and fillCells turns it into twelve pixmaps that paintEvent draws. m_editState steers the whole
 * path: 0 is idle, 1 edits the whole entry, and 2 to 5 edit hours, minutes, seconds or frames,
 * which exist in timecode display alone. commit copies the edit value to m_timecode if the text
 * passes its range checks, while cancel goes back to m_timecode. Sizes come from the loaded
 * pixmaps, so images load before any layout.
 */
#include "CommonUi/ctimecodebox.h"

#include "CommonUi/screenhelpers.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

// Stands for "no value". setFrame(-1) arrives at the same number, because -1 cast to 32 unsigned
// bits is 0xFFFFFFFF.
constexpr std::uint32_t kNoFrame = 0xFFFFFFFFu;
const QColor kHighlight(90, 90, 90);
// The largest nine-digit number, matching the nine digits typeDigit keeps, so a frame entry fits
// in 32 bits when toUInt reads it.
constexpr std::uint32_t kMaxFrameEntry = 999999999u;

bool isSeparator(QChar c) { return c == QLatin1Char(':') || c == QLatin1Char('.'); }

// Drops colons and periods only; any other character stays in the result and is counted as a digit
// by layDigits.
QString digitsOf(const QString& text) {
  QString digits;
  for (QChar c : text) {
    if (!isSeparator(c)) digits.append(c);
  }
  return digits;
}

// Digits laid out from the right with a separator before each pair but the
// leftmost; sepFromRight(k) gives the separator k pairs from the right (1-3).
template <typename SepFn>
QString layDigits(const QString& digits, SepFn sepFromRight) {
  // The separators go in from right to left, so an insertion does not shift the positions still to
  // come. For "12345", n is 5: the first goes in at 3 and gives "123:45", the second at 1 and
  // gives "1:23:45".
  QString text = digits;
  const int n = static_cast<int>(digits.size());
  if (n > 2) text.insert(n - 2, sepFromRight(1));
  if (n > 4) text.insert(n - 4, sepFromRight(2));
  if (n > 6) text.insert(n - 6, sepFromRight(3));
  return text;
}

// The first field (0 hours .. 3 frames) of an 11-character entry.
int fieldPos(std::uint32_t editState) { return static_cast<int>(editState - 2) * 3; }

}  // namespace

// The box starts disabled with no value. The order of the last calls matters: the size needs the
// pixmaps, the layout needs the size, and fillCells needs the entry text.
CTimecodeBox::CTimecodeBox(QWidget* parent, bool hasModeMenu) : QLabel(parent), m_hasModeMenu(hasModeMenu) {
  setFocusPolicy(Qt::StrongFocus);
  m_timecode = corvel::CTimecode(kNoFrame, corvel::FRAMEMODE(0));
  m_editTimecode = m_timecode;
  setBoxDisabled(true);
  if (m_hasModeMenu) {
    m_modeMenu = new QMenu(this);
    connect(m_modeMenu->addAction(tr("TC Viewer")), &QAction::triggered, this, &CTimecodeBox::on_actionShowTcMode);
    connect(m_modeMenu->addAction(tr("Frame Viewer")), &QAction::triggered, this,
            &CTimecodeBox::on_actionShowFrameMode);
  }
  loadImages();
  updateSize();
  updateLayout();
  m_entryText = formatText(m_timecode);
  fillCells();
}

CTimecodeBox::~CTimecodeBox() = default;

void CTimecodeBox::loadImages() {
  commonui::initResources();
  for (int d = 0; d < 10; ++d) {
    m_digits[static_cast<std::size_t>(d)] = QPixmap(QStringLiteral(":/timecode_img/Icon_TC_Number_%1.png").arg(d));
  }
  m_separators[0] = QPixmap(QStringLiteral(":/timecode_img/Icon_TC_Colon.png"));
  m_separators[1] = QPixmap(QStringLiteral(":/timecode_img/Icon_TC_Period.png"));
  m_captions[0] = QPixmap(QStringLiteral(":/timecode_img/Icon_Text_In.png"));
  m_captions[1] = QPixmap(QStringLiteral(":/timecode_img/Icon_Text_Out.png"));
  m_captions[2] = QPixmap(QStringLiteral(":/timecode_img/Icon_Text_Dur.png"));
  m_blank = QPixmap(QStringLiteral(":/timecode_img/Icon_Blank.png"));
  m_captions[3] = m_blank;
  m_captions[4] = m_blank;
  m_hyphen = QPixmap(QStringLiteral(":/timecode_img/Icon_TC_Hyphen.png"));
}

int CTimecodeBox::captionWidth() const {
  // Captions 3 and 4 are blank and take no room, which leaves cell 0 with an empty rectangle that
  // paintEvent skips.
  return m_captionIndex <= 2 ? m_captions[static_cast<std::size_t>(m_captionIndex)].width() : 0;
}

void CTimecodeBox::updateSize() {
  // Room for eight digits and three separators in either display mode, so a mode switch has to
  // redo the layout but not the size.
  const int width = 8 * m_digits[0].width() + 3 * m_separators[0].width() + captionWidth();
  setFixedSize(width, m_digits[0].height());
}

// Places the cells from left to right: cell 0 is the caption and cells 1 to 11 are the text. In
// frame display it reads width(), so updateSize has to run first whenever the caption changes.
void CTimecodeBox::updateLayout() {
  const int h = m_digits[0].height();
  const int digitW = m_digits[0].width();
  const int sepW = m_separators[0].width();
  m_cellRects[0] = QRect(0, 0, captionWidth(), h);
  // QRect::right() is left + width - 1, so adding 1 gives the next free column. With no caption,
  // right() is -1 and x starts at 0.
  int x = m_cellRects[0].right() + 1;
  auto place = [&](std::size_t cell, int w) {
    m_cellRects[cell] = QRect(x, 0, w, h);
    x = m_cellRects[cell].right() + 1;
  };
  if (m_displayMode == 0) {
    for (std::size_t cell = 1; cell < 12; ++cell) {
      const bool sep = cell == 3 || cell == 6 || cell == 9;
      place(cell, sep ? sepW : digitW);
    }
  } else {
    const int filler = width() - 10 * digitW - captionWidth();
    place(1, filler);
    // Cells 1 and 2 share the filler's rectangle; fillCells keeps both blank in this mode, leaving
    // nine cells for digits.
    m_cellRects[2] = m_cellRects[1];
    for (std::size_t cell = 3; cell < 12; ++cell) place(cell, digitW);
  }
}

// Rebuilds the images from m_entryText and schedules a repaint. Call it after a change to the
// text, the disabled flag, the caption or the display mode, since paintEvent uses m_cells as they
// are.
void CTimecodeBox::fillCells() {
  m_cells[0] = m_captions[static_cast<std::size_t>(m_captionIndex)];
  if (m_displayMode == 0) {
    if (m_disabled) {
      for (std::size_t cell = 1; cell < 12; ++cell) {
        m_cells[cell] = (cell == 3 || cell == 6 || cell == 9) ? m_separators[0] : m_hyphen;
      }
    } else {
      const int len = static_cast<int>(m_entryText.size());
      for (int cell = 1; cell < 12; ++cell) {
        // The text is aligned to the right. For "1:23:45" len is 7, so cell 11 shows character 6,
        // cell 5 shows character 0, and cell 4 gets -1 and stays blank. This also puts the
        // separators of a short entry on cells 6 and 9.
        const int i = len - (12 - cell);  // the character this cell shows
        QPixmap& image = m_cells[static_cast<std::size_t>(cell)];
        if (i < 0) {
          image = m_blank;
        } else if (cell == 3 || cell == 6 || cell == 9) {
          image = m_entryText.at(i) == QLatin1Char(':') ? m_separators[0] : m_separators[1];
        } else if (m_entryText.at(i).isDigit()) {
          image = m_digits[static_cast<std::size_t>(m_entryText.at(i).digitValue())];
        } else {
          image = m_hyphen;
        }
      }
    }
  } else {
    if (m_disabled) {
      for (std::size_t cell = 1; cell < 11; ++cell) m_cells[cell] = m_blank;
      m_cells[11] = m_hyphen;
    } else {
      const int len = static_cast<int>(m_entryText.size());
      for (int cell = 1; cell < 12; ++cell) {
        const int i = len - (12 - cell);
        QPixmap& image = m_cells[static_cast<std::size_t>(cell)];
        if (i < 0 || cell < 3) {
          image = m_blank;
        } else if (m_entryText.at(i).isDigit()) {
          image = m_digits[static_cast<std::size_t>(m_entryText.at(i).digitValue())];
        } else {
          image = m_hyphen;
        }
      }
    }
  }
  update();
}

// Sets both the flag that the drawing and the mouse handlers test and Qt's own enabled state;
// change them here so that they stay in step.
void CTimecodeBox::setBoxDisabled(bool disabled) {
  m_disabled = disabled;
  setEnabled(!disabled);
}

// In frame display a missing value gives an empty text, which parseText turns back into kNoFrame.
QString CTimecodeBox::formatText(const corvel::CTimecode& tc) const {
  if (m_displayMode == 0) return QString::fromStdWString(tc.GetString(true, false));
  if (tc.GetFrame() == kNoFrame) return {};
  return QString::number(tc.GetFrame());
}

// Carries m_entryText into m_editTimecode. After a partial entry the two can differ, which is why
// step checks the text length before it counts on from the edit value.
void CTimecodeBox::parseText() {
  if (m_displayMode == 0) {
    // A partly typed entry has fewer than four fields: the value stays.
    m_editTimecode.SetString(m_entryText.toStdWString(), false);
  } else if (m_entryText.isEmpty()) {
    m_editTimecode.SetFrame(kNoFrame);
  } else {
    m_editTimecode.SetFrame(m_entryText.toUInt());
  }
}

// The three separators of the committed value, left to right, with a colon wherever the text has
// none at positions 2, 5 and 8. Retyped digits thus keep the notation of the committed value.
QString CTimecodeBox::committedSeparators() const {
  const QString text = QString::fromStdWString(m_timecode.GetString(true, false));
  QString seps;
  for (int pos : {2, 5, 8}) seps.append(pos < text.size() && isSeparator(text.at(pos)) ? text.at(pos) : QChar(':'));
  return seps;
}

// Replaces both the committed and the edit value, so text typed so far is lost. An invalid value
// also ends the edit and disables the box; a valid one leaves m_editState as it was.
void CTimecodeBox::setTimecode(corvel::CTimecode tc) {
  m_timecode = tc;
  m_editTimecode = tc;
  if (tc.IsValid()) {
    setBoxDisabled(false);
  } else {
    setBoxDisabled(true);
    m_editState = 0;
  }
  m_entryText = formatText(m_timecode);
  fillCells();
}

void CTimecodeBox::setFrame(int frame) {
  m_timecode.SetFrame(static_cast<std::uint32_t>(frame));
  m_editTimecode = m_timecode;
  if (frame == -1) {
    setBoxDisabled(true);
    m_editState = 0;
  } else {
    setBoxDisabled(false);
  }
  m_entryText = formatText(m_timecode);
  fillCells();
}

void CTimecodeBox::setFrameMode(corvel::FRAMEMODE mode) {
  // The mode is set before the edit copy is taken, so the edit value has the same mode when step
  // asks it for its frame rate.
  m_timecode.SetFrameMode(mode);
  m_editTimecode = m_timecode;
  m_entryText = formatText(m_timecode);
  fillCells();
}

bool CTimecodeBox::setCaption(int index) {
  // The cast turns a negative index into a large number, so one comparison rejects both ends of
  // the range.
  if (static_cast<unsigned>(index) > 4u) return false;
  m_captionIndex = index;
  updateSize();
  updateLayout();
  fillCells();
  return true;
}

// Affects the display and the edit state: m_timecode keeps its value, so timecode() and frame()
// still return it.
void CTimecodeBox::clear() {
  setBoxDisabled(true);
  m_editState = 0;
  fillCells();
}

void CTimecodeBox::on_actionShowTcMode() {
  if (m_displayMode == 0) return;
  m_displayMode = 0;
  m_editState = 0;
  m_entryText = formatText(m_timecode);
  updateLayout();
  fillCells();
}

void CTimecodeBox::on_actionShowFrameMode() {
  if (m_displayMode == 1) return;
  m_displayMode = 1;
  m_editState = 0;
  m_entryText = formatText(m_timecode);
  updateLayout();
  fillCells();
}

// The first call selects the whole entry and a later one picks the field under the point. A point
// on a separator or the caption leaves the selection alone, and so does a short entry, whose
// fields are not complete.
void CTimecodeBox::startEdit(const QPoint& pt) {
  if (m_editState == 0) {
    m_editState = 1;
  } else if (m_displayMode == 0 && m_entryText.size() == 11) {
    static const int kFieldCells[4][2] = {{1, 2}, {4, 5}, {7, 8}, {10, 11}};
    for (int f = 0; f < 4; ++f) {
      const QRect field = m_cellRects[static_cast<std::size_t>(kFieldCells[f][0])].united(
          m_cellRects[static_cast<std::size_t>(kFieldCells[f][1])]);
      if (field.contains(pt)) m_editState = static_cast<std::uint32_t>(2 + f);
    }
  }
  update();
}

void CTimecodeBox::mousePressEvent(QMouseEvent* event) {
  if (!editable || m_disabled || event->button() != Qt::LeftButton) return;
  startEdit(event->position().toPoint());
}

void CTimecodeBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!editable || m_disabled) return;
  // The first press of a double click has already gone through startEdit and may have picked a
  // field; this goes back to the whole entry.
  if (m_displayMode == 0 && m_editState >= 2 && m_editState <= 5) {
    m_editState = 1;
    update();
  }
  (void)event;
}

void CTimecodeBox::wheelEvent(QWheelEvent* event) {
  if (!editable || m_disabled) return;
  const int dy = event->angleDelta().y();
  // step does nothing while m_editState is 0, so turning the wheel over an idle box leaves its
  // value alone.
  if (dy > 0) step(true);
  if (dy < 0) step(false);
}

void CTimecodeBox::keyPressEvent(QKeyEvent* event) {
  if (!editable) return;
  const int key = event->key();
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    typeDigit(key - Qt::Key_0);
    return;
  }
  switch (key) {
    case Qt::Key_Left:
      if (m_displayMode == 0) {
        // From the whole entry, Left goes to the hours and Right to the frames; after that they
        // move one field at a time and stop at the ends.
        if (m_editState == 1 && m_entryText.size() == 11) {
          m_editState = 2;
        } else if (m_editState >= 3 && m_editState <= 5) {
          --m_editState;
        }
      }
      update();
      break;
    case Qt::Key_Right:
      if (m_displayMode == 0) {
        if (m_editState == 1 && m_entryText.size() == 11) {
          m_editState = 5;
        } else if (m_editState >= 2 && m_editState <= 4) {
          ++m_editState;
        }
      }
      update();
      break;
    case Qt::Key_Backspace:
      backspace();
      break;
    case Qt::Key_Delete:
      deleteEntry();
      break;
    case Qt::Key_Up:
      step(true);
      break;
    case Qt::Key_Down:
      step(false);
      break;
    case Qt::Key_Enter:
    case Qt::Key_Return:
      if (m_editState != 0) commit();
      break;
    case Qt::Key_Escape:
      if (m_editState != 0) cancel(true);
      break;
    default:
      break;  // dropped
  }
}

// Digits enter from the right in all modes. In a field holding "12", typing 3 gives "23"; no range
// is checked until commit.
void CTimecodeBox::typeDigit(int digit) {
  const QChar d = QChar('0' + digit);
  if (m_displayMode == 1) {
    if (m_editState != 1) return;
    m_entryText.append(d);
    // Keeps the last nine digits: "123456789" followed by 0 becomes "234567890".
    if (m_entryText.size() > 9) m_entryText = m_entryText.right(9);
  } else if (m_editState == 1) {
    const QString seps = committedSeparators();
    // The first digit after a commit or Escape starts from zeros instead of pushing into the old
    // value: 5 gives 00:00:00:05, and then 3 gives 00:00:00:53.
    if (m_freshEntry) {
      m_entryText = QStringLiteral("00") + seps[0] + "00" + seps[1] + "00" + seps[2] + "00";
      parseText();
      m_freshEntry = false;
    }
    QString digits = digitsOf(m_entryText) + d;
    if (digits.size() > 8) digits = digits.right(8);
    // layDigits counts separators from the right and seps is ordered from the left, so k = 1 takes
    // seps[2], the one before the frames.
    m_entryText = layDigits(digits, [&](int k) { return seps[3 - k]; });
  } else if (m_editState >= 2 && m_editState <= 5 && m_entryText.size() == 11) {
    const int pos = fieldPos(m_editState);
    m_entryText[pos] = m_entryText[pos + 1];
    m_entryText[pos + 1] = d;
  } else {
    return;
  }
  parseText();
  fillCells();
}

// In the whole entry the text gets shorter, "12:34:56:78" becoming "1:23:45:67". A field keeps its
// two digits and shifts right, so "12" becomes "01".
void CTimecodeBox::backspace() {
  if (m_entryText.isEmpty()) return;
  if (m_displayMode == 1) {
    if (m_editState != 1) return;
    m_entryText.chop(1);
  } else if (m_editState == 1) {
    const QString old = m_entryText;
    QString digits = digitsOf(old);
    digits.chop(1);
    m_entryText = layDigits(digits, [&](int k) {
      // Finds the old separator k pairs from the right: in an 11-character text k = 1 reads
      // position 8 and k = 3 reads position 2.
      const int i = static_cast<int>(old.size()) - 3 * k;
      return i >= 0 && isSeparator(old.at(i)) ? old.at(i) : QChar(':');
    });
  } else if (m_editState >= 2 && m_editState <= 5 && m_entryText.size() == 11) {
    const int pos = fieldPos(m_editState);
    m_entryText[pos + 1] = m_entryText[pos];
    m_entryText[pos] = QLatin1Char('0');
  } else {
    return;
  }
  parseText();
  fillCells();
}

void CTimecodeBox::deleteEntry() {
  if (m_displayMode == 1) {
    if (m_editState != 1) return;
    m_entryText = QStringLiteral("0");
    parseText();
    m_entryText = formatText(m_editTimecode);
  } else if (m_editState == 1) {
    const QString seps = committedSeparators();
    m_entryText = QStringLiteral("00") + seps[0] + "00" + seps[1] + "00" + seps[2] + "00";
    parseText();
  } else if (m_editState >= 2 && m_editState <= 5 && m_entryText.size() == 11) {
    const int pos = fieldPos(m_editState);
    m_entryText[pos] = QLatin1Char('0');
    m_entryText[pos + 1] = QLatin1Char('0');
    parseText();
  } else {
    return;
  }
  fillCells();
}

// Moves the value by one. A frame count stops at 0 and kMaxFrameEntry, the whole entry uses
// CTimecode arithmetic, and a single field wraps round without carrying into its neighbour.
void CTimecodeBox::step(bool up) {
  if (m_displayMode == 1) {
    if (m_editState != 1) return;
    std::uint32_t n = m_entryText.toUInt();
    if (up && n != kMaxFrameEntry) ++n;
    if (!up && n != 0) --n;
    m_entryText = QString::number(n);
    parseText();
  } else if (m_editState == 1) {
    // A partly typed entry has no complete value to count from, so the step starts at the
    // committed one.
    if (m_entryText.size() != 11) m_editTimecode = m_timecode;
    const corvel::CTimecode one(1, m_timecode.GetFrameMode());
    if (up) {
      m_editTimecode += one;
    } else {
      m_editTimecode -= one;
    }
    m_entryText = formatText(m_editTimecode);
  } else if (m_editState >= 2 && m_editState <= 5 && m_entryText.size() == 11) {
    const int pos = fieldPos(m_editState);
    int n = m_entryText.mid(pos, 2).toInt();
    if (m_editState == 5) {
      const int fps = m_editTimecode.GetFps();
      if (up) {
        n = n + 1 >= fps ? 0 : n + 1;
      } else {
        // At 25 fps, 0 goes down to 24. A typed number beyond the range, such as 40, drops to 0
        // because 39 is not below 25.
        n = n == 0 ? fps - 1 : (n - 1 < fps ? n - 1 : 0);
      }
    } else {
      const int limit = m_editState == 2 ? 24 : 60;
      if (up) {
        n = n + 1 >= limit ? 0 : n + 1;
      } else {
        // For minutes, 0 goes down to 59 and 60 also to 59, while a typed 87 goes to 0.
        n = n == 0 ? limit - 1 : (n <= limit ? n - 1 : 0);
      }
    }
    const QString field = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    m_entryText[pos] = field.at(0);
    m_entryText[pos + 1] = field.at(1);
    parseText();
  } else {
    return;
  }
  fillCells();
}

// Ends the edit. A short entry or a field out of range brings back the committed value; inputOk is
// emitted in both cases, so a listener should read the value from the box.
void CTimecodeBox::commit() {
  m_editState = 0;
  bool accepted = false;
  if (m_displayMode == 1) {
    accepted = !m_entryText.isEmpty();
  } else if (m_entryText.size() == 11) {
    accepted = m_entryText.mid(0, 2).toInt() <= 23 && m_entryText.mid(3, 2).toInt() <= 59 &&
               m_entryText.mid(6, 2).toInt() <= 59 && m_entryText.right(2).toInt() < m_timecode.GetFps();
  }
  if (accepted) {
    m_timecode = m_editTimecode;
  } else {
    m_editTimecode = m_timecode;
  }
  m_entryText = formatText(m_timecode);
  fillCells();
  clearOwnFocus();
  emit inputOk();
  m_freshEntry = true;
}

// Drops the edit. Escape also makes the next digit start from zeros; loss of focus leaves
// m_freshEntry as it is.
void CTimecodeBox::cancel(bool fromEscape) {
  m_editState = 0;
  m_editTimecode = m_timecode;
  m_entryText = formatText(m_editTimecode);
  fillCells();
  clearOwnFocus();
  emit inputCancel();
  if (fromEscape) m_freshEntry = true;
}

// Giving up focus triggers focusOutEvent. The flag keeps that from running cancel, which would
// emit inputCancel after a commit or a second time after a cancel.
void CTimecodeBox::clearOwnFocus() {
  m_cancelOnFocusOut = false;
  clearFocus();
  m_cancelOnFocusOut = true;
}

void CTimecodeBox::focusInEvent(QFocusEvent* event) {
  // A click is left to mousePressEvent. Handling it here too would call startEdit twice, and the
  // first click would pick a field instead of the whole entry.
  if (editable && !m_disabled && event->reason() != Qt::MouseFocusReason) startEdit(QPoint(0, 0));
  QLabel::focusInEvent(event);
}

void CTimecodeBox::focusOutEvent(QFocusEvent* event) {
  if (editable && m_cancelOnFocusOut) cancel(false);
  QLabel::focusOutEvent(event);
}

// Draws the highlight first so that the images lie on top of it. QLabel's own painting is not
// called.
void CTimecodeBox::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const auto fill = [&](int from, int to) {
    painter.fillRect(m_cellRects[static_cast<std::size_t>(from)].united(m_cellRects[static_cast<std::size_t>(to)]),
                     kHighlight);
  };
  if (m_displayMode == 0) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (m_editState == 1) {
      fill(1, 11);
    } else if (m_editState >= 2 && m_editState <= 5) {
      // The field's first cell, after the caption: state 4 gives 1 + 3 * 2 = 7, so cells 7 and 8
      // are filled.
      const int first = 1 + 3 * static_cast<int>(m_editState - 2);
      fill(first, first + 1);
    }
  } else if (m_editState == 1) {
    fill(1, 11);
  }
  for (std::size_t cell = 0; cell < 12; ++cell) {
    if (!m_cellRects[cell].isEmpty()) painter.drawPixmap(m_cellRects[cell], m_cells[cell]);
  }
}

void CTimecodeBox::contextMenuEvent(QContextMenuEvent* event) {
  if (m_modeMenu != nullptr) m_modeMenu->popup(event->globalPos());
}
