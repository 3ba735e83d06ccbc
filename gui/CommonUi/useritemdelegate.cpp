/*
 * Draws item cells in a dark look and edits them with an editor picked by the data roles an index
 * carries. Creating, filling and reading back an editor test the roles in the same order (line
 * limit, text limit, timecode), so the three steps agree on the editor's kind; whatever matches
 * none of them goes to QItemDelegate. The name filter and the text byte limit work while the user
 * types, through mutable members that createEditor sets for the latest editor.
 */
#include "CommonUi/useritemdelegate.h"

#include "CommonUi/cfilterlineedit.h"
#include "CommonUi/ctimecodebox.h"

#include <QLineEdit>
#include <QPainter>
#include <QTextEdit>

namespace {

const QColor kActiveSelection(0, 120, 216);
const QColor kInactiveSelection(38, 87, 128);
const QColor kGridLine(64, 64, 64);

QColor selectionColour(const QStyleOptionViewItem& option) {
  return option.state.testFlag(QStyle::State_Active) ? kActiveSelection : kInactiveSelection;
}

// The dot is rejected along with the path and wildcard characters, so a name cannot gain an
// extension: "a/b.c" is reduced to "abc".
bool isNameCharacter(QChar c) { return !QStringLiteral("\\/*!<>|?:.\"").contains(c); }

}  // namespace

TimeCodeItemData::TimeCodeItemData(QObject* parent) : QObject(parent) {}
TimeCodeItemData::~TimeCodeItemData() = default;

UserItemDelegate::UserItemDelegate(QObject* parent) : QItemDelegate(parent) {}
UserItemDelegate::~UserItemDelegate() = default;

// Turns the integer in the cell back into a pointer, giving nullptr for a missing, non-numeric or
// zero value. The delegate does not own the object, which must outlive every index that still
// holds its address.
TimeCodeItemData* UserItemDelegate::timecodeData(const QModelIndex& index) {
  const QVariant value = index.data(kTimecodeRole);
  if (!value.isValid()) return nullptr;
  bool ok = false;
  const qlonglong pointer = value.toLongLong(&ok);
  if (!ok || pointer == 0) return nullptr;
  return reinterpret_cast<TimeCodeItemData*>(static_cast<quintptr>(pointer));
}

QSize UserItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QItemDelegate::sizeHint(option, index);
  if (size.height() < 20) size.setHeight(20);
  return size;
}

QWidget* UserItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  // The mere presence of the role selects a line editor. Its number is read only in byte-limit
  // mode, and name mode wins when both modes are on.
  const QVariant lineLimit = index.data(kLineByteLimitRole);
  if (lineLimit.isValid()) {
    if (m_nameMode) {
      auto* edit = new QLineEdit(parent);
      m_nameEditor = edit;
      connect(edit, &QLineEdit::textChanged, this, &UserItemDelegate::onEditTextChanged);
      return edit;
    }
    if (m_byteLimitMode) {
      auto* edit = new CFilterLineEdit(parent);
      edit->setFilterEnabled(true);
      edit->setMaxLength(lineLimit.toInt());
      return edit;
    }
    return new QLineEdit(parent);
  }
  const QVariant textLimit = index.data(kTextByteLimitRole);
  if (textLimit.isValid()) {
    auto* edit = new QTextEdit(parent);
    m_textEditor = edit;
    // Reset first, because the member outlives the previous editor. A limit below 1 leaves it at 0
    // and the signal unconnected, so the text is unlimited.
    m_textByteLimit = 0;
    if (textLimit.toInt() >= 1) {
      m_textByteLimit = textLimit.toInt();
      connect(edit, &QTextEdit::textChanged, this, &UserItemDelegate::textChangedForTextEdit);
    }
    return edit;
  }
  if (TimeCodeItemData* data = timecodeData(index)) {
    auto* box = new CTimecodeBox(parent, false);
    box->setTimecode(data->timecode());
    return box;
  }
  return QItemDelegate::createEditor(parent, option, index);
}

void UserItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (index.data(kLineByteLimitRole).isValid()) {
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      QString text = index.data(Qt::EditRole).toString();
      if (m_nameMode) text = text.trimmed();
      edit->setText(text);
      return;
    }
  } else if (index.data(kTextByteLimitRole).isValid()) {
    if (auto* edit = qobject_cast<QTextEdit*>(editor)) {
      const QString text = index.data(Qt::EditRole).toString();
      // Stored before setPlainText, whose textChanged signal runs textChangedForTextEdit at once;
      // that slot then finds the text equal and returns.
      if (m_textByteLimit > 0) m_lastText = text;
      edit->setPlainText(text);
      return;
    }
  } else if (TimeCodeItemData* data = timecodeData(index)) {
    if (auto* box = qobject_cast<CTimecodeBox*>(editor)) {
      box->setTimecode(data->timecode());
      return;
    }
  }
  QItemDelegate::setEditorData(editor, index);
}

void UserItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (index.data(kLineByteLimitRole).isValid()) {
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      model->setData(index, edit->text(), Qt::EditRole);
      return;
    }
  } else if (index.data(kTextByteLimitRole).isValid()) {
    if (auto* edit = qobject_cast<QTextEdit*>(editor)) {
      model->setData(index, edit->toPlainText(), Qt::EditRole);
      return;
    }
  } else if (TimeCodeItemData* data = timecodeData(index)) {
    if (auto* box = qobject_cast<CTimecodeBox*>(editor)) {
      // The shared timecode object is updated before the model, so anything reacting to the
      // model's change already reads the new timecode.
      data->setTimecode(box->timecode());
      model->setData(index, QString::fromStdWString(box->timecode().GetString(true, false)), Qt::EditRole);
      return;
    }
  }
  QItemDelegate::setModelData(editor, model, index);
}

// Removes the forbidden characters after each change, which also covers pasted text. setText
// re-enters this slot once; on that pass nothing is dropped, the sizes match and the recursion
// ends.
void UserItemDelegate::onEditTextChanged(const QString& text) {
  if (text.isEmpty()) return;
  QString kept;
  for (QChar c : text) {
    if (isNameCharacter(c)) kept.append(c);
  }
  if (kept.size() != text.size() && m_nameEditor != nullptr) m_nameEditor->setText(kept);
}

// Undoes a change that exceeds the limit by restoring the last accepted text. Size is counted in
// UTF-8 bytes, not characters: with a limit of 4, "éé" fits, while "ééa" has 5 bytes and is
// reverted. The comparison with m_lastText stops the recursion that the restoring setPlainText
// starts.
void UserItemDelegate::textChangedForTextEdit() {
  if (m_textEditor == nullptr) return;
  const QString text = m_textEditor->toPlainText();
  if (text == m_lastText) return;
  if (text.toUtf8().size() > m_textByteLimit) {
    m_textEditor->setPlainText(m_lastText);
  } else {
    m_lastText = text;
  }
}

void UserItemDelegate::drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                   const QString& text) const {
  if (option.state.testFlag(QStyle::State_Selected)) painter->fillRect(rect, selectionColour(option));
  painter->save();
  painter->setPen(kGridLine);
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->setPen(m_textColor);
  const QRect textRect(rect.left() + 4, rect.top(), rect.width() - 4, rect.height());
  QStringList lines = text.split(QChar::LineSeparator);
  const QFontMetrics metrics = painter->fontMetrics();
  // Each line is elided on its own, so a long first line does not swallow the ones after it.
  for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, textRect.width());
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, lines.join(QChar::LineSeparator));
  painter->restore();
}

// A selected cell bypasses the base class, which would tint the pixmap with the highlight colour.
// The fill covers the whole cell and not just the icon's rectangle; QItemDelegate draws the text
// after the decoration, so the text stays visible. A null pixmap still gets the fill.
void UserItemDelegate::drawDecoration(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                                      const QPixmap& pixmap) const {
  if (!option.state.testFlag(QStyle::State_Selected)) {
    QItemDelegate::drawDecoration(painter, option, rect, pixmap);
    return;
  }
  painter->fillRect(option.rect, selectionColour(option));
  if (!pixmap.isNull()) painter->drawPixmap(rect, pixmap);
}
