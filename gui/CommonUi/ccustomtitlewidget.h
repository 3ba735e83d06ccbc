// The frame of Quillmar's framed dialogs and tool windows: a frameless
// window with a title bar, resize edges and a content widget.
#pragma once

#include "CommonUi/titlechrome.h"

#include <QSize>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

class CCustomTitleWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CCustomTitleWidget(QWidget* parent = nullptr);
  ~CCustomTitleWidget() override;

  // Returns the stored size rather than asking the layout, so whoever changes m_sizeHint decides
  // what an outer layout sees.
  QSize sizeHint() const override { return m_sizeHint; }
  // The frame becomes the parent of the content and deletes it along with itself.
  void setContentWidget(QWidget* content);
  QWidget* contentWidget() const { return m_userWidget; }

  CHTitleBar* hTitleBar() const { return m_hTitleBar; }
  CVTitleBar* vTitleBar() const { return m_vTitleBar; }
  CResizerWidget* topResizer() const { return m_TopResizer; }
  CResizerWidget* leftResizer() const { return m_LeftResizer; }
  CResizerWidget* rightResizer() const { return m_RightResizer; }
  CResizerWidget* bottomResizer() const { return m_BottomResizer; }
  QHBoxLayout* topLevelLayout() const { return horizontalLayout_2; }

 signals:
  void customClose();
  void quitApplication();

 public slots:
  void slotHHide();
  void slotHShow();
  void slotVHide();
  void slotVShow();
  // pt is in global screen coordinates.
  void slotResize(const QPoint& pt, ResizerType type);
  void slotShowMaxMin();
  void slotClose();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QHBoxLayout* horizontalLayout_2;
  CVTitleBar* m_vTitleBar;
  QVBoxLayout* verticalLayout_2;
  CResizerWidget* m_TopResizer;
  CHTitleBar* m_hTitleBar;
  QHBoxLayout* horizontalLayout;
  CResizerWidget* m_LeftResizer;
  QVBoxLayout* verticalLayout;
  QWidget* m_userWidget;
  CResizerWidget* m_BottomResizer;
  CResizerWidget* m_RightResizer;

  // These flags tell the unfold slots which parts to show again. With m_hasVTitleBar false,
  // slotHShow() leaves the vertical bar hidden.
  bool m_hasTop = true;
  bool m_hasBottom = true;
  bool m_hasLeft = true;
  bool m_hasRight = true;
  bool m_hasHTitleBar = true;
  bool m_hasVTitleBar = false;
  // Written by both fold slots and read by both unfold slots; an invalid -1x-1 until the first
  // fold.
  QSize m_savedSize;
  QSize m_savedMinimumSize;
  // Set at the end of construction, and after that changed only while the frame is not a window.
  QSize m_sizeHint;
};
