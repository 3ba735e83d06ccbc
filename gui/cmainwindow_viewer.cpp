// The main window's share of the viewer: full screen on the viewer's double
// click, and the viewer's previous/next clip keys handed to the clip
// browser.
#include "cmainwindow.h"

#include "ClipBrowser/cclipbrowser.h"
#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/clipviewercover.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"

#include <QKeyEvent>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

// The full-screen window: Esc that no widget inside took leaves full screen.
class ViewerFullScreenWindow : public QWidget {
 public:
  ViewerFullScreenWindow(QWidget* parent, std::function<void()> leave)
      : QWidget(parent, Qt::Window), m_leave(std::move(leave)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      event->accept();
      m_leave();
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  std::function<void()> m_leave;
};

}  // namespace

void CMainWindow::connectViewer() {
  CClipViewer* viewer = clipViewer();
  if (viewer == nullptr) return;
  connect(viewer, &CClipViewer::sigViewerDoubleClicked, this, &CMainWindow::slotViewerFullScreen);
  if (m_clipBrowser != nullptr)
    connect(viewer, &CClipViewer::sigStepClip, m_clipBrowser, &CClipBrowser::slotStepClip, Qt::DirectConnection);
}

void CMainWindow::slotViewerFullScreen() {
  if (m_viewerFullScreen != nullptr) {
    leaveViewerFullScreen();
  } else {
    enterViewerFullScreen();
  }
}

void CMainWindow::enterViewerFullScreen() {
  CClipViewer* viewer = clipViewer();
  if (viewer == nullptr || m_clipViewerDock == nullptr || m_viewerFullScreen != nullptr) return;
  // The dock keeps an empty stand-in while its content is away.
  auto* placeholder = new QWidget();
  m_viewerDockPlaceholder = placeholder;
  m_clipViewerDock->setWidget(placeholder);
  // Esc leaves as a second double click does.
  auto* window = new ViewerFullScreenWindow(this, [viewer] { viewer->slotViewerDoubleClicked(); });
  window->setObjectName(QStringLiteral("ViewerFullScreen"));
  window->setWindowTitle(windowTitle());
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_clipViewerCover);
  m_clipViewerCover->show();
  m_viewerFullScreen = window;
  viewer->setFullScreen(true);
  viewer->setTopBarVisible(false);
  viewer->setBottomBarVisible(false);
  window->showFullScreen();
  window->activateWindow();
}

void CMainWindow::leaveViewerFullScreen() {
  if (m_viewerFullScreen == nullptr) return;
  QWidget* window = m_viewerFullScreen;
  m_viewerFullScreen = nullptr;
  if (CClipViewer* viewer = clipViewer()) {
    viewer->setFullScreen(false);
    viewer->setTopBarVisible(true);
    viewer->setBottomBarVisible(true);
    // A settings panel shown by the edge band goes with the full screen.
    emit viewer->sigFullShowConfig(false, true);
  }
  if (m_clipViewerDock != nullptr && m_clipViewerCover != nullptr) {
    m_clipViewerDock->setWidget(m_clipViewerCover);
    m_clipViewerCover->show();
  }
  delete m_viewerDockPlaceholder.data();
  window->hide();
  window->deleteLater();
}
