// The clip browser's model item of one clip. It makes the clip's two tiles
// with itself. A tile belongs to the item until the list view hosts it as
// an index widget; from then on the view owns it (and deletes it when its
// row goes), so each tile has exactly one owner.
#pragma once

#include "ClipBrowser/cclipwidget.h"

#include <QPointer>
#include <QStandardItem>

class CClipItem : public QStandardItem {
 public:
  CClipItem();
  ~CClipItem() override;
  CClipItem(const CClipItem&) = delete;
  CClipItem& operator=(const CClipItem&) = delete;

  // Null once the tile's owner (the view) has deleted it.
  CClipWidget* clipWidget() const { return m_clipWidget.data(); }
  CTextClipWidget* textClipWidget() const { return m_textClipWidget.data(); }

 private:
  QPointer<CClipWidget> m_clipWidget;
  QPointer<CTextClipWidget> m_textClipWidget;
};
