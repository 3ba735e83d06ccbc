// A line edit whose maximum length counts UTF-8 bytes: typed or pasted
// text that would make the whole text too long is cut at a character
// boundary, or refused when nothing of it fits.
#pragma once

#include <QByteArray>
#include <QLineEdit>
#include <QString>

#include <cstdint>

class CFilterLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit CFilterLineEdit(QWidget* parent = nullptr);
  ~CFilterLineEdit() override;

  void setFilterEnabled(bool on);
  bool filterEnabled() const { return m_filterEnabled; }

  // The bytes without an unfinished multi-byte sequence at their end,
  // decoded as UTF-8.
  static QString trimUtf8Tail(QByteArray bytes);

  bool eventFilter(QObject* watched, QEvent* event) override;

 public slots:
  void slotSelectionChanged();
  void slotCursorPositionChanged(int oldPos, int newPos);
  void slotTextChanged(const QString& text);

 private:
  void remember();
  void accept(const QString& text);
  void replace(const QString& text, int cursor);
  void restore();

  bool m_filterEnabled = false;
  bool m_skipCursorUpdate = false;
  QString m_lastText;
  std::int32_t m_position = 0;
  std::int32_t m_selectionLength = 0;
};
