// The clip browser's list view: shows each clip's thumbnail tile (mode 0)
// or text tile (mode 2) through its item delegate.
#pragma once

#include <QListView>

#include <cstdint>

class customItemDelegate;

class CClipListView : public QListView {
  Q_OBJECT

 public:
  explicit CClipListView(QWidget* parent = nullptr);
  ~CClipListView() override;

  // 0 thumbnail tiles, 2 text tiles; other values show neither.
  std::int32_t displayMode() const { return m_displayMode; }
  // A switch hands the hosted tiles back to their items before the
  // delegate hosts the other kind.
  void setDisplayMode(std::int32_t mode);
  customItemDelegate* clipDelegate() const { return m_delegate; }
  // One whole tile of the shown kind, with its spacing, beside the
  // vertical scroll bar.
  QSize minimumSizeHint() const override;

 private:
  void takeBackTiles();

  std::int32_t m_displayMode = 0;
  customItemDelegate* m_delegate;  // a child of the view
};
