#include "ClipBrowser/cclipitem.h"

#include "ClipBrowser/cclipwidget.h"
#include "Engine/cclipdatanotifier.h"

CClipItem::CClipItem() : CClipItem(nullptr) {}

CClipItem::CClipItem(CClipDataNotifier* clip)
    : m_clip(clip), m_clipWidget(new CClipWidget()), m_textClipWidget(new CTextClipWidget()) {
  setEditable(false);
  setDragEnabled(true);
  m_clipWidget->setClip(clip);
  m_textClipWidget->setClip(clip);
  if (clip != nullptr) setText(clip->clipName());
}

CClipItem::~CClipItem() {
  // A tile with a parent is hosted by a view, which owns and deletes it.
  if (m_clipWidget != nullptr && m_clipWidget->parent() == nullptr) delete m_clipWidget.data();
  if (m_textClipWidget != nullptr && m_textClipWidget->parent() == nullptr) delete m_textClipWidget.data();
}

CClipDataNotifier* CClipItem::clip() const { return m_clip.data(); }
