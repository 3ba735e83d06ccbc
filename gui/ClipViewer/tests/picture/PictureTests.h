// The test classes of the viewer's picture program and the helpers their
// sources share: a picture area on its own layout, solid and graded frames,
// a delivery to hold, and mouse events with buttons.
#pragma once

#include "GuiTest.h"

#include "ClipViewer/cviewradar.h"
#include "ClipViewer/viewlayout.h"
#include "Engine/paintwakeup.h"

#include <fendrel/DeliverBuffer.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <boost/shared_ptr.hpp>

#include <memory>

// Declares four Qt Test classes for the picture area and gives their tests a common way to build,
// feed and drive one. A test makes an AreaRig, which shows a CViewRadar on its own layout and
// wake-up block, hands it a made-up frame through show(), then sends mouse events and checks the
// result. Qt Test runs the private slots as tests, so a new class must also be named in main.cpp's
// list to run.
class PictureAreaTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void fitBothLetterboxesAWideFrame();
  void fitWidthOnATallerWidgetCentresWithoutRadar();
  void zoom100OfASmallFrameIsCentredAtItsSize();
  void zoom200AfterResetPlacesTheRadarAndCentresTheSource();
  void anamorphicSixDoublesTheImageAndTheCentre();
  // Qt Test runs this slot first to collect rows, then the test of the same name without _data
  // once per row; rename both together.
  void splitShowsBothFramesAroundTheDivider_data();
  void splitShowsBothFramesAroundTheDivider();
  void aspectLinesAndAreaRectangle();
  void showModesSwitchTheAreas();
  void areaMarkerReference_data();
  void areaMarkerReference();
};

class PictureHandOffThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void frameWithoutRepaintWaitsAtFiveUntilAsked();
  void hiddenAreaStaysAtOne();
  void heldDeliveryIsReleased();
  void workerAndPaintsThousandFrames();
};

class PictureNavigationTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void panStopsAtTheEdgesAndReversesAtOnce();
  void shortMovesDoNothing();
  void dividerStaysInTheTarget();
  void radarBoxStaysTwoPixelsInside();
  void radarOutlineMovesThePicture();
  void onlyALeftDoubleClickAsksForFullScreen();
  void fullScreenBarsNearTheEdges();
};

class PictureLineGuideTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void linesAreCopiesHeldWithinTheFrame();
  void draggedGuidesPickTheLinesShownThere_data();
  void draggedGuidesPickTheLinesShownThere();
  void onlyPressesOnALineAreTaken();
  void stripShowsEveryPixelOfTheLine_data();
  void stripShowsEveryPixelOfTheLine();
};

namespace picturetest {

// A delivery that only has to be held.
class HeldFrame : public corvel::IVideoDeliverBuffer {
 public:
  const std::uint8_t* GetPicture() const override { return nullptr; }
  std::uint32_t GetPictureSize() const override { return 0; }
  std::int32_t GetFrameNumber() const override { return 0; }
  std::int32_t GetClipIndex() const override { return 0; }
  std::int32_t GetClipFrame() const override { return 0; }
  std::uint32_t GetColorStamp() const override { return 0; }
  std::int32_t GetStatus() const override { return 0; }
  std::uint32_t GetWidth() const override { return 0; }
  std::uint32_t GetHeight() const override { return 0; }
  corvel::FLIP_TYPE GetFlipType() const override { return corvel::FLIP_TYPE_NONE; }
  std::uint32_t GetAnamorphic() const override { return 100; }
};

using Delivery = boost::shared_ptr<corvel::IVideoDeliverBuffer>;

inline QImage solidFrame(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Red grows with the column, green with the row.
inline QImage gradedFrame(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Integer scaling puts 0 at the first pixel and 255 at the last: width 5 gives 0, 63, 127,
    // 191, 255. Both sides must be at least 2, or the division is by zero.
    for (int x = 0; x < width; ++x) line[x] = qRgb(x * 255 / (width - 1), y * 255 / (height - 1), 0);
  }
  return image;
}

// A shown picture area of the given size on its own layout, active and
// reset, with its wake-up block; optionally a partner on the same layout
// (hidden).
struct AreaRig {
  explicit AreaRig(QSize size, bool withPartner = false) {
    area = std::make_unique<CViewRadar>();
    area->setViewLayout(&layout);
    area->setPaintWakeup(&wakeup);
    if (withPartner) {
      partner = std::make_unique<CViewRadar>();
      partner->setViewLayout(&layout);
      partner->setPaintWakeup(&wakeup);
      // The two areas refer to each other through raw pointers; the rig alone owns them.
      partner->setPartner(area.get());
      area->setPartner(partner.get());
      partner->setShown(false);
    }
    area->resize(size);
    area->show();
    // A timeout does not stop the construction; it only leaves this false, so a test has to check
    // the flag itself.
    exposed = QTest::qWaitForWindowExposed(area.get(), guitest::kWaitMs);
    area->setLayoutActive(true);
    area->resetView();
  }
  ~AreaRig() {
    // The partner goes first, while the area it points to still exists.
    partner.reset();
    area.reset();
  }
  int pending() {
    // The count is shared with the paint hand-off, so it is read under the block's mutex; the
    // returned copy may be out of date at once.
    std::lock_guard<std::mutex> lock(wakeup.mutex);
    return wakeup.pending;
  }
  void show(const QImage& image, Delivery delivery = {}) {
    area->setFrame(&image, std::move(delivery), true);
    // Runs the events already queued, so a pending repaint can happen before the test looks at the
    // area.
    QCoreApplication::processEvents();
  }

  // Declared before the areas, so that both blocks outlive the widgets holding pointers to them.
  ViewLayout layout;
  PaintWakeup wakeup;
  std::unique_ptr<CViewRadar> area;
  std::unique_ptr<CViewRadar> partner;
  bool exposed = false;
};

// Sends a mouse event with the button that changed and the buttons held.
inline void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
  QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

inline void press(QWidget* widget, QPoint pos) {
  sendMouse(widget, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}
inline void dragTo(QWidget* widget, QPoint pos) {
  // A move changes no button, hence NoButton, but the held left button is what makes it a drag.
  sendMouse(widget, QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton);
}
inline void release(QWidget* widget, QPoint pos) {
  // Qt reports the buttons held after the event, so a release of the only button leaves none.
  sendMouse(widget, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

// Each channel must exceed 200, so slightly blended white passes while a saturated colour fails.
inline bool isWhite(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200; }

}  // namespace picturetest
