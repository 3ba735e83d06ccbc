/*
 * Puts the viewer and the settings panel into one splitter and carries their sizes and state to
 * and from a ClipViewerProperty. The toggle slot sets the pinned flag and the automatic slot gives
 * way to it. m_configWidth remembers the panel's width while it is hidden, for the next showing
 * and for saving.
 */
#include "ClipViewer/clipviewercover.h"

#include "ClipViewer/cclipviewer.h"
#include "WindowPropertyConfig/clipviewerproperty.h"
#include "ClipViewer/cviewerconfig.h"
#include "ClipViewer/qsplitterex.h"
#include "CommonUi/customstyle.h"
#include "WindowPropertyConfig/windowconfig.h"

#include <QGridLayout>

#include <algorithm>

ClipViewerCover::ClipViewerCover(QWidget* parent) : CCustomWidget(parent, -1) {
  setObjectName(QStringLiteral("ClipViewerCover"));
  setWindowTitle(QStringLiteral("ClipViewerCover"));
  resize(593, 481);
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_splitter = new QSplitterEx(Qt::Horizontal, this);
  m_splitter->setObjectName(QStringLiteral("splitter"));
  m_splitter->setHandleWidth(kHandleWidth);
  m_splitter->setChildrenCollapsible(false);
  m_viewer = new CClipViewer(m_splitter);
  m_splitter->addWidget(m_viewer);
  m_config = new CViewerConfig(m_splitter);
  m_config->setObjectName(QStringLiteral("ViewerConfig"));
  m_config->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  m_config->setMinimumWidth(190);
  m_splitter->addWidget(m_config);
  layout->addWidget(m_splitter, 0, 0);
  m_viewer->setViewerConfig(m_config);
  connect(m_viewer, &CClipViewer::sigShowConfigWidget, this, &ClipViewerCover::slotShowConfigWidget);
  connect(m_viewer, &CClipViewer::sigFullShowConfig, this, &ClipViewerCover::slotFullShowConfig);
  commonui::installCustomStyle(this);
  // Hidden until a stored layout shows it.
  m_config->hide();
  setSizeHint(QSize(960, 600));
}

// The body runs before the base destructors delete the child widgets, so the viewer and the panel
// can still be asked for their state.
ClipViewerCover::~ClipViewerCover() { saveClipViewerProperty(nullptr); }

void ClipViewerCover::onVisibilityChanged(bool visible) { m_viewer->setPanelVisible(visible); }

void ClipViewerCover::slotShowConfigWidget(int) {
  if (!m_config->isHidden()) {
    // Read before hiding, and used again for the next showing: a panel 250 wide shrinks the dock
    // by 252 now and grows it by 252 then.
    m_configWidth = m_config->width();
    m_config->hide();
    m_configPinned = false;
    emit sigResize(0, -(m_configWidth + kHandleWidth));
  } else {
    m_config->setPreferredWidth(m_configWidth);
    m_config->show();
    m_configPinned = true;
    // The panel takes its width from the viewer's share; a floating dock
    // then grows by it and gives it back to the viewer.
    m_splitter->setSizes({std::max(0, m_viewer->width() - m_configWidth - kHandleWidth), m_configWidth});
    emit sigResize(0, m_configWidth + kHandleWidth);
  }
}

void ClipViewerCover::slotFullShowConfig(bool bShow, bool) {
  if (m_configPinned) return;
  // The two are equal just when the panel's state differs from the one asked for, so a repeated
  // call does nothing.
  if (m_config->isHidden() == bShow) m_config->setVisible(bShow);
}

void ClipViewerCover::loadClipViewerProperty(CXmlPropertyFile* config) {
  ClipViewerProperty property;
  WindowConfig::loadClipViewerProperty(config, property);
  QList<int> sizes{property.ViewerWidth};
  // With the panel hidden, the list holds the viewer's width alone.
  if (property.ConfigShow) sizes.append(property.ConfigWidth);
  m_config->setPreferredWidth(property.ConfigWidth);
  m_config->setVisible(property.ConfigShow);
  m_splitter->setSizes(sizes);
  m_configWidth = property.ConfigWidth;
  m_config->applyProperty(property.config);
  m_viewer->applyProperty(property);
}

void ClipViewerCover::saveClipViewerProperty(CXmlPropertyFile* config) {
  ClipViewerProperty property;
  property.ViewerWidth = m_viewer->width();
  property.ConfigShow = !m_config->isHidden();
  // For a hidden panel the remembered width is stored, so that the next session can show it at its
  // old size.
  property.ConfigWidth = m_config->isHidden() ? m_configWidth : m_config->width();
  m_viewer->collectProperty(property);
  m_config->collectProperty(property.config);
  WindowConfig::saveClipViewerProperty(config, property);
}
