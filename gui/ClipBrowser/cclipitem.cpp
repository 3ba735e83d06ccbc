#include "ClipBrowser/cclipitem.h"

#include "ClipBrowser/cclipwidget.h"

CClipItem::CClipItem() : m_clipWidget(new CClipWidget()), m_textClipWidget(new CTextClipWidget()) {}

CClipItem::~CClipItem() {
  // A tile with a parent is hosted by a view, which owns and deletes it.
  if (m_clipWidget != nullptr && m_clipWidget->parent() == nullptr) delete m_clipWidget.data();
  if (m_textClipWidget != nullptr && m_textClipWidget->parent() == nullptr) delete m_textClipWidget.data();
}
