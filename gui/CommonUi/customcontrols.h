// Thin subclasses of Qt widgets used everywhere in place of the plain ones:
// a push button hit over its whole rectangle, a tool button that keeps the
// arrow cursor, item views whose selection colour shows the focus, a combo
// box that ignores the wheel unless focused, the drop-down sizing routine,
// the tool tip of a cut cell, and the item delegate of the clip browser's
// list view.
#pragma once

#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include <cstdint>
#include <functional>

class QHeaderView;

class CustomButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CustomButton(QWidget* parent = nullptr);
  ~CustomButton() override;

 protected:
  bool hitButton(const QPoint& pos) const override;
};

class CustomToolButton : public QToolButton {
  Q_OBJECT

 public:
  CustomToolButton();
  ~CustomToolButton() override;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
};

class CustomColorListView : public QListView {
  Q_OBJECT

 public:
  explicit CustomColorListView(QWidget* parent = nullptr);
  ~CustomColorListView() override;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class CustomColorTableView : public QTableView {
  Q_OBJECT

 public:
  explicit CustomColorTableView(QWidget* parent = nullptr);
  ~CustomColorTableView() override;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class CustomColorTableWidget : public QTableWidget {
  Q_OBJECT

 public:
  explicit CustomColorTableWidget(QWidget* parent = nullptr);
  ~CustomColorTableWidget() override;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class CustomComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CustomComboBox(QWidget* parent = nullptr);
  ~CustomComboBox() override;

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class CustomComboBoxEx : public CustomComboBox {
  Q_OBJECT

 public:
  explicit CustomComboBoxEx(QWidget* parent = nullptr);
  ~CustomComboBoxEx() override;

  std::int32_t value() const { return m_value; }
  void setValue(std::int32_t value) { m_value = value; }

 private:
  std::int32_t m_value = -1;
};

// Shows the whole text of a cell of the view as its tool tip where the
// cell is narrower than the text (or lower than its lines); cells with a
// tool tip of their own keep it. The filter lives as a child of the view.
void showCutCellTextAsToolTip(QAbstractItemView* view);

// Widens each section of the header narrower than its title (text, sort
// arrow and the style's margins, in the header's font) to the title's
// width when the header is first shown and when its font or style
// changes; the user may still make a section narrower. The filter lives as
// a child of the header.
void keepHeaderTitlesWhole(QHeaderView* header);

// Fixes the drop-down frame's height so the list shows every row without a
// scroll bar: the sum of (row height + 1) plus 2.
void adjustComboPopupHeight(QComboBox* combo);

class customItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit customItemDelegate(QObject* parent = nullptr);
  ~customItemDelegate() override;

  // The widget hosted in a row (the clip browser's tile of the row's clip
  // in the view's display mode), or none: the view that owns the delegate
  // sets it.
  using TileLookup = std::function<QWidget*(const QModelIndex&)>;

  void setView(QListView* view) { m_view = view; }
  QListView* view() const { return m_view; }
  void setTileLookup(TileLookup lookup) { m_tileFor = std::move(lookup); }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QWidget* tileAt(const QModelIndex& index) const;

  QListView* m_view = nullptr;
  TileLookup m_tileFor;
};
