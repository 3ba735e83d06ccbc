// A picture area of the clip viewer. It draws its frame fitted into the
// widget (Fit Both, Fit Width, Fit Height) or at a zoom percentage, with the
// navigation radar (a 200-pixel thumbnail of the whole frame with the visible
// part outlined), the aspect and area markers and, in split mode, the
// divider between its own frame and its partner's. Both picture areas of a
// viewer share one ViewLayout. It holds the engine delivery its frame came
// in while it shows it, and takes part in the viewer's paint hand-off.
//
// Paint states: 0 and 1 idle (1 whenever the area is not shown), 3 a frame
// was stored and is being laid out, 5 a frame waits to be painted, 2 the
// frame was painted (or will not be) and the viewer's wake-up block was
// signalled. The state and the shown flag are atomics so that the viewer's
// worker may read them without the mutex; they are written under it. The
// area's mutex is always taken before the wake-up block's mutex.
#pragma once

#include "ClipViewer/linewavelevels.h"
#include "ClipViewer/viewlayout.h"

#include <fendrel/DeliverBuffer.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>

struct PaintWakeup;
class QPainter;

class CViewRadar : public QWidget {
  Q_OBJECT

 public:
  explicit CViewRadar(QWidget* parent = nullptr);
  ~CViewRadar() override;

  // Attaching and configuring (the viewer, while it builds its form).
  // A null layout is ignored; otherwise the area joins the layout's views.
  void setViewLayout(ViewLayout* layout);
  ViewLayout* viewLayout() const { return m_layout; }
  void setPartner(CViewRadar* partner) { m_partner = partner; }
  void setPaintWakeup(PaintWakeup* wakeup) { m_paintWakeup = wakeup; }
  // With true, lays out again unless the widget and the image width are
  // those of the last layout. No repaint.
  void setLayoutActive(bool active);
  bool isLayoutActive() const { return m_layoutActive; }
  void setSplitMode(bool split) { m_splitMode = split; }
  bool isSplitMode() const { return m_splitMode; }
  // Shows or hides the area; a hidden area reports paint state 1.
  void setShown(bool shown);
  bool isShownView() const { return m_shown.load(); }
  bool isRadarShown() const { return m_radarShown; }

  // Shows or hides the navigation radar.
  virtual void setOverlayVisible(bool visible);
  // A new zoom mode (0 Fit Both, 1 Fit Width, 2 Fit Height, else percent).
  virtual void setViewMode(int mode);

  // Frame hand-over. Stores the image (which may point into the delivery's
  // picture) and the delivery with paint state 3 (1 when not shown), lays
  // it out (state 5) and repaints: at once with repaintNow, else when the
  // viewer asks. A null image is dropped with its delivery.
  virtual void setFrame(const QImage* image, boost::shared_ptr<corvel::IVideoDeliverBuffer> buffer,
                        bool repaintNow);
  // Lays the stored frame out again (anamorphic or output size changed).
  virtual void refreshLayout(bool repaintNow);
  // Shows a deep copy of the partner's frame until its own frames arrive.
  virtual void resetToStillImage();
  // Empties the picture, releases the held delivery and resets the pan,
  // radar and divider positions.
  virtual void resetView();
  // Keeps a copy of the picture and releases the held delivery (before the
  // player's display settings change or the player goes).
  void detachFrame();
  // Releases the held delivery and the picture drawn from its pixels.
  void releaseHeldBuffer();

  // Repainting and hand-off.
  void refresh(bool now);
  void updateAllViews();
  // Any thread: the state becomes the value while shown, else 1.
  void setPaintState(int state);
  // Any thread, without the mutex (the viewer's worker reads it).
  int paintState() const { return m_paintState.load(); }

  // Navigation: ends any drag and restores the arrow cursor.
  void clearDragState();
  bool isDragging() const { return m_draggingRadar || m_draggingDivider || m_panning; }

  // A shared copy of the frame, taken under the mutex (any thread).
  QImage frameImage() const;
  // Copies of one row and one column of the frame, both taken under the
  // mutex (any thread); a negative or too large index is held within the
  // frame (-1: the middle). The frame may point into the held delivery,
  // which goes back with the next frame: the copies do not.
  LineWaveLevels frameLines(int column, int row) const;
  // The delivery of the shown frame (empty when none is held).
  boost::shared_ptr<corvel::IVideoDeliverBuffer> heldBuffer() const;
  // Where the frame is drawn in the widget (empty without a layout).
  QRect targetRect() const { return m_layout != nullptr ? m_layout->targetRect : QRect(); }
  // The drag's reference point.
  QPoint lastMousePos() const { return m_lastMousePos; }
  bool hasOwnCursor() const { return m_cursorChanged; }

 signals:
  // End of every layout: true when part of the image lies outside the
  // target (the radar has something to show).
  void setRadarEnable(bool bEnable);
  // A left double click on the picture.
  void sigViewerDoubleClick();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Width above 0, shown, visible and a frame size known.
  bool paintable() const;
  void applyImageSize(int width, int height, bool repaintNow);
  void computeLayout();
  void placeSourceAtCenter(int sw, int sh);
  void placeRadarBox(bool keepLeftAtTwo);
  // State 3 becomes 5 (under the mutex).
  void markReady();
  // If the state is 5: 2 and the wake-up block is signalled. The Locked
  // form is called with the mutex held.
  void completeHandOffLocked();
  void completeHandOff();
  // Marker drawing over the picture and in the radar.
  void drawAreaMarker(QPainter& painter) const;
  void drawAspectMarker(QPainter& painter) const;
  void drawRadarAreaMarker(QPainter& painter) const;
  void drawRadarAspectMarker(QPainter& painter) const;
  // The navigation drags of a mouse move with the left button.
  void dragRadar(const QPoint& pos);
  void dragDivider(const QPoint& pos);
  void pan(const QPoint& pos);
  void restoreCursor();
  int dividerColumn() const;

  QImage m_frameImage;
  ViewLayout* m_layout = nullptr;
  bool m_radarShown = true;
  bool m_layoutActive = false;
  bool m_splitMode = false;
  bool m_cursorChanged = false;
  bool m_draggingRadar = false;
  bool m_draggingDivider = false;
  bool m_panning = false;
  QPoint m_lastMousePos{-1, -1};
  mutable std::mutex m_mutex;
  boost::shared_ptr<corvel::IVideoDeliverBuffer> m_heldBuffer;
  CViewRadar* m_partner = nullptr;
  bool m_holdsEngineFrame = false;
  std::atomic<int> m_paintState{0};
  PaintWakeup* m_paintWakeup = nullptr;
  std::atomic<bool> m_shown{true};
};
