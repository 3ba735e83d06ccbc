// A timecode field drawn from images: one CTimecode shown as HH:MM:SS:FF or
// as a frame count in a row of twelve cells, edited with the keyboard, the
// mouse and the wheel.
#pragma once

#include <fendrel/Timecode.h>

#include <QLabel>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>

class QMenu;

class CTimecodeBox : public QLabel {
  Q_OBJECT

 public:
  explicit CTimecodeBox(QWidget* parent, bool hasModeMenu = true);
  ~CTimecodeBox() override;

  void setTimecode(corvel::CTimecode tc);
  corvel::CTimecode timecode() const { return m_timecode; }
  std::uint32_t frame() const { return m_timecode.GetFrame(); }
  void setFrame(int frame);
  void setFrameMode(corvel::FRAMEMODE mode);
  // 0 In, 1 Out, 2 Dur, 3 and 4 none; false (nothing changed) outside 0-4.
  bool setCaption(int index);
  void clear();

  // Read-only views for the owner and tests.
  std::uint32_t displayMode() const { return m_displayMode; }
  std::uint32_t editState() const { return m_editState; }
  const QString& entryText() const { return m_entryText; }
  corvel::CTimecode editTimecode() const { return m_editTimecode; }
  QRect cellRect(int cell) const { return m_cellRects.at(static_cast<std::size_t>(cell)); }
  QMenu* modeMenu() const { return m_modeMenu; }

  // While false the box ignores keys, clicks, the wheel and focus changes.
  bool editable = true;

 signals:
  void inputOk();
  void inputCancel();

 public slots:
  void on_actionShowTcMode();
  void on_actionShowFrameMode();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void loadImages();
  void updateSize();
  void updateLayout();
  void fillCells();
  void setBoxDisabled(bool disabled);
  QString formatText(const corvel::CTimecode& tc) const;
  void parseText();
  QString committedSeparators() const;
  void startEdit(const QPoint& pt);
  void typeDigit(int digit);
  void backspace();
  void deleteEntry();
  void step(bool up);
  void commit();
  void cancel(bool fromEscape);
  void clearOwnFocus();
  int captionWidth() const;

  corvel::CTimecode m_timecode;
  corvel::CTimecode m_editTimecode;
  QString m_entryText;
  std::uint32_t m_displayMode = 0;
  std::int32_t m_captionIndex = 4;
  std::uint32_t m_editState = 0;
  bool m_disabled = true;
  bool m_cancelOnFocusOut = true;
  std::array<QPixmap, 10> m_digits;
  std::array<QPixmap, 2> m_separators;
  std::array<QPixmap, 5> m_captions;
  QPixmap m_blank;
  QPixmap m_hyphen;
  std::array<QPixmap, 12> m_cells;
  std::array<QRect, 12> m_cellRects;
  bool m_hasModeMenu;
  QMenu* m_modeMenu = nullptr;  // a child of the box
  bool m_freshEntry = true;
};
