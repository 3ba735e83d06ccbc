#include "ClipViewer/clipviewercover.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/qsplitterex.h"

#include <QHBoxLayout>

ClipViewerCover::ClipViewerCover(QWidget* parent) : CCustomWidget(parent, kPanelId) {
  setObjectName(QStringLiteral("ClipViewerCover"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_splitter = new QSplitterEx(Qt::Horizontal, this);
  m_splitter->setObjectName(QStringLiteral("splitter"));
  m_viewer = new CClipViewer(m_splitter);
  m_splitter->addWidget(m_viewer);
  layout->addWidget(m_splitter);
  setSizeHint(QSize(960, 600));
}

ClipViewerCover::~ClipViewerCover() = default;

void ClipViewerCover::onVisibilityChanged(bool visible) { m_viewer->setPanelVisible(visible); }
