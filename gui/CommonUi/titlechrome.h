// The window chrome: resize edges and the horizontal and vertical title
// bars that the frame (CCustomTitleWidget) and the message box lay out.
#pragma once

#include <QPoint>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QMouseEvent;
class QToolButton;
class QVBoxLayout;
class CustomToolButton;

// Values 0 to 3 are the single edges and 4 to 7 the corners where two edges meet; a new entry
// belongs after 7 so that the existing numbers stay put.
enum class ResizerType { Left = 0, Top = 1, Right = 2, Bottom = 3, TopLeft = 4, TopRight = 5, BottomLeft = 6, BottomRight = 7 };

class CResizerWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CResizerWidget(QWidget* parent = nullptr);
  ~CResizerWidget() override;

  void setResizeEnabled(bool enabled);
  bool resizeEnabled() const { return m_enabled; }
  void setResizerType(ResizerType type);
  ResizerType resizerType() const { return m_baseType; }
  ResizerType currentType() const { return m_currentType; }
  // The move handler, also run for moves the title bar hands on.
  void handleMouseMove(QMouseEvent* event);

 signals:
  // The type travels with the point, so a receiver connected to several of these widgets need not
  // ask which one sent the signal.
  void sigResize(const QPoint& pt, ResizerType type);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_enabled = true;
  // The base type and the current type are separate values behind resizerType() and currentType();
  // both start as Bottom.
  ResizerType m_baseType = ResizerType::Bottom;
  ResizerType m_currentType = ResizerType::Bottom;
};

class CHTitleBar : public QWidget {
  Q_OBJECT

 public:
  explicit CHTitleBar(QWidget* parent = nullptr);
  ~CHTitleBar() override;

  // Not inline: CustomToolButton is only forward-declared here, and converting its pointer to
  // QToolButton* needs the full class definition.
  QToolButton* closeButton() const;
  QToolButton* maxButton() const { return m_toolButtonMax; }
  QToolButton* minButton() const { return m_toolButtonMin; }
  QLabel* titleLabel() const { return m_labelTitle; }
  QLabel* headerLabel() const { return m_labelHeader; }
  QToolButton* showHideButton() const { return m_toolButtonShowHide; }
  void setResizable(bool resizable);
  bool isResizable() const { return m_resizable; }

  // Qt calls this only for objects on which the bar has been installed as an event filter;
  // returning true keeps the event from the watched object.
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void sigHHide();
  void sigHShow();

 public slots:
  void slotSetShowHide(bool on);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void moveWindow(QMouseEvent* event);

  // The widget pointers have no initialisers, unlike the flags below, so the accessors are usable
  // only once the constructor has assigned them.
  QHBoxLayout* horizontalLayout_2;
  QLabel* m_labelHeader;
  QToolButton* m_toolButtonShowHide;
  QLabel* m_labelTitle;
  QToolButton* m_toolButtonMin;
  QToolButton* m_toolButtonMax;
  CustomToolButton* m_toolButtonClose;
  QPoint m_pressPoint;
  QPoint m_grabOffset;
  bool m_pressed = false;
  bool m_resizable = false;
};

class CVTitleBar : public QWidget {
  Q_OBJECT

 public:
  explicit CVTitleBar(QWidget* parent = nullptr);
  ~CVTitleBar() override;

  // Can stay inline, unlike its counterpart in CHTitleBar, because the member is already a
  // QToolButton* and needs no conversion.
  QToolButton* closeButton() const { return m_toolButtonClose; }
  QToolButton* showHideButton() const { return m_toolButtonShowHide; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void sigVHide();
  void sigVShow();

 public slots:
  void slotSetShowHide(bool on);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* verticalLayout_2;
  QToolButton* m_toolButtonClose;
  QToolButton* m_toolButtonMax;
  QToolButton* m_toolButtonMin;
  QLabel* m_labelTitle;
  QToolButton* m_toolButtonShowHide;
  QLabel* m_label;
  QPoint m_pressPoint;
};
