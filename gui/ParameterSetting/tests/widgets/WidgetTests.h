// The test classes of the grading widgets program, one maker each, and the
// helpers they share.
#pragma once

#include "GuiTest.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

std::unique_ptr<QObject> makeValueControlsTest();
std::unique_ptr<QObject> makeWheelTest();
std::unique_ptr<QObject> makeExposureTest();
std::unique_ptr<QObject> makeSplineTest();
std::unique_ptr<QObject> makeCurveEditorTest();

namespace widgettest {

// A wheel turn delivered as the window system delivers it (spontaneous), so
// that an ignored event travels on to the parent widgets.
inline bool spontaneousWheel(QWidget* target, QPoint local, int angle = -120) {
  QWheelEvent event(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, angle), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&event);
  return qApp->notify(target, &event);
}

// A mouse event straight to the widget (press, move with buttons held,
// release), at widget pixel `at`.
inline void mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

inline void press(QWidget* target, QPoint at) {
  mouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}
inline void drag(QWidget* target, QPoint at) {
  mouse(target, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
}
inline void release(QWidget* target, QPoint at) {
  mouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

}  // namespace widgettest
