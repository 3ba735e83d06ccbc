// A picture area of the clip viewer: it shows one developed frame fitted
// into the widget keeping its aspect, holds the engine delivery the frame
// came in while it shows it, and takes part in the viewer's paint hand-off.
//
// Paint states: 0 and 1 idle (1 whenever the area is not shown), 3 a frame
// was stored and is being laid out, 5 a frame waits to be painted, 2 the
// frame was painted (or will not be) and the viewer's wake-up block was
// signalled. The area's mutex is taken before the wake-up block's mutex.
#pragma once

#include <fendrel/DeliverBuffer.h>

#include <QImage>
#include <QRect>
#include <QWidget>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>

struct PaintWakeup;

class CViewRadar : public QWidget {
  Q_OBJECT

 public:
  explicit CViewRadar(QWidget* parent = nullptr);
  ~CViewRadar() override;

  // The viewer's wake-up block the paint signals (set by the viewer).
  void setPaintWakeup(PaintWakeup* wakeup) { m_paintWakeup = wakeup; }

  // Stores the image (which may point into the delivery's picture) and the
  // delivery with paint state 3 (1 when not shown), lays it out (state 5)
  // and repaints at once with repaintNow, else requests an update. A null
  // image stores nothing.
  virtual void setFrame(const QImage& image, boost::shared_ptr<corvel::IVideoDeliverBuffer> buffer,
                        bool repaintNow);
  // Empties the picture and releases the held delivery.
  virtual void resetView();
  // Keeps a copy of the picture and releases the held delivery (before the
  // player's display settings change or the player goes).
  void detachFrame();
  // Shows or hides the area; a hidden area reports paint state 1.
  void setShown(bool shown);
  bool isShownView() const { return m_shown.load(); }

  // Any thread: the state becomes the value while shown, else 1.
  void setPaintState(int state);
  // Any thread, without the mutex (the viewer's worker reads it).
  int paintState() const { return m_paintState.load(); }

  // A shared copy of the frame, taken under the mutex (any thread).
  QImage frameImage() const;
  // The delivery of the shown frame (empty when none is held).
  boost::shared_ptr<corvel::IVideoDeliverBuffer> heldBuffer() const;
  // Where the frame is drawn in the widget (empty without a frame).
  QRect targetRect() const { return m_targetRect; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool paintable() const;
  void applyImageSize(int width, int height, bool repaintNow);
  void computeLayout();
  // If the state is 5: 2 and the wake-up block is signalled. Called with
  // the mutex held.
  void completeHandOffLocked();
  void completeHandOff();

  mutable std::mutex m_mutex;
  QImage m_frameImage;
  boost::shared_ptr<corvel::IVideoDeliverBuffer> m_heldBuffer;
  bool m_holdsEngineFrame = false;
  std::atomic<int> m_paintState{0};
  std::atomic<bool> m_shown{true};
  PaintWakeup* m_paintWakeup = nullptr;
  QSize m_imageSize;   // GUI thread
  QRect m_targetRect;  // GUI thread
};
