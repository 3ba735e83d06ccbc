// The clip browser's model item of one clip. It makes the clip's two tiles
// with itself. A tile belongs to the item until the list view hosts it as
// an index widget; from then on the view owns it (and deletes it when its
// row goes) until the view hands it back on a mode switch, so each tile has
// exactly one owner.
#pragma once

#include "ClipBrowser/cclipwidget.h"

#include <QPointer>
#include <QStandardItem>

class CClipDataNotifier;

class CClipItem : public QStandardItem {
 public:
  CClipItem();
  // The item of a clip: both tiles show it.
  explicit CClipItem(CClipDataNotifier* clip);
  ~CClipItem() override;
  CClipItem(const CClipItem&) = delete;
  CClipItem& operator=(const CClipItem&) = delete;

  // The clip (null for an item without clip, or once the clip is gone).
  CClipDataNotifier* clip() const;

  // Null once the tile's owner (the view) has deleted it.
  CClipWidget* clipWidget() const { return m_clipWidget.data(); }
  CTextClipWidget* textClipWidget() const { return m_textClipWidget.data(); }

 private:
  QPointer<CClipDataNotifier> m_clip;
  QPointer<CClipWidget> m_clipWidget;
  QPointer<CTextClipWidget> m_textClipWidget;
};
