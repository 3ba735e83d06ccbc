// The item delegate of the clip browser's tables and trees and of the
// metadata panel: the program's dark cell look, and editors chosen by
// extra data roles (byte-limited line edit, byte-limited text edit,
// timecode box).
#pragma once

#include <fendrel/Timecode.h>

#include <QColor>
#include <QItemDelegate>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

class QLineEdit;
class QTextEdit;

// The timecode of one table cell; the cell stores a pointer to it as a
// 64-bit integer in role 260.
class TimeCodeItemData : public QObject {
  Q_OBJECT

 public:
  explicit TimeCodeItemData(QObject* parent = nullptr);
  ~TimeCodeItemData() override;

  corvel::CTimecode timecode() const { return m_timecode; }
  void setTimecode(corvel::CTimecode tc) { m_timecode = tc; }

 private:
  corvel::CTimecode m_timecode;
};

class UserItemDelegate : public QItemDelegate {
  Q_OBJECT

 public:
  // Qt::UserRole + 1, + 2 and + 4.
  static constexpr int kLineByteLimitRole = Qt::UserRole + 1;
  static constexpr int kTextByteLimitRole = Qt::UserRole + 2;
  static constexpr int kTimecodeRole = Qt::UserRole + 4;

  explicit UserItemDelegate(QObject* parent = nullptr);
  ~UserItemDelegate() override;

  void setColor(const QColor& color) { m_textColor = color; }
  void setNameMode(bool on) { m_nameMode = on; }
  void setByteLimitMode(bool on) { m_byteLimitMode = on; }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 public slots:
  void onEditTextChanged(const QString& text);
  void textChangedForTextEdit();

 protected:
  void drawDisplay(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                   const QString& text) const override;
  void drawDecoration(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                      const QPixmap& pixmap) const override;

 private:
  static TimeCodeItemData* timecodeData(const QModelIndex& index);

  bool m_nameMode = false;
  bool m_byteLimitMode = false;
  // The editors belong to the view; the delegate only watches them.
  mutable QPointer<QLineEdit> m_nameEditor;
  QColor m_textColor{220, 220, 220};
  mutable std::int32_t m_textByteLimit = 0;
  mutable QString m_lastText;
  mutable QPointer<QTextEdit> m_textEditor;
};
