#include "GradingTests.h"

#include "ClipViewer/chistogram.h"
#include "ClipViewer/cvecscope.h"
#include "ClipViewer/cwaveform.h"
#include "CommonUi/customcontrols.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/parametercinemawidget.h"
#include "cmainwindow.h"

#include <QtTest/QtTest>

namespace gradingtest {

namespace {

ParameterCinemaWidget* cinemaTab(const guitest::QuillmarSession& app) {
  return app.panel() != nullptr ? app.panel()->form().m_cinemaWidget : nullptr;
}

QImage shot(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace

ParameterInputWidget* inputSection(const guitest::QuillmarSession& app) {
  return cinemaTab(app) != nullptr ? cinemaTab(app)->m_wiInPutSeting : nullptr;
}

ParameterCDLWidget* cdlSection(const guitest::QuillmarSession& app) {
  return cinemaTab(app) != nullptr ? cinemaTab(app)->m_wiCDL : nullptr;
}

ViewerSettingWidget* viewerSection(const guitest::QuillmarSession& app) {
  return cinemaTab(app) != nullptr ? cinemaTab(app)->m_wiViewSetting : nullptr;
}

bool showScopes(CMainWindow* window) {
  // Floating, each at a size whose plot has a row for every 8-bit code (a
  // waveform plot lower than 256 rows reads every few codes only).
  for (CDockContainer* dock : {window->waveformDock(), window->histogramDock(), window->vecscopeDock()}) {
    dock->show();
    dock->setFloating(true);
    dock->resize(600, 420);
  }
  return QTest::qWaitFor(
      [&] {
        return window->waveformDisplay()->isPanelVisible() && window->histogramDisplay()->isPanelVisible() &&
               window->vecscopeDisplay()->isPanelVisible();
      },
      guitest::kWaitMs);
}

ScopeShots grabScopes(CMainWindow* window, int view) {
  QCoreApplication::processEvents();
  ScopeShots shots;
  shots.waveform = shot(view == 1 ? static_cast<QWidget*>(window->waveformDisplay()->afterView())
                                  : window->waveformDisplay()->beforeView());
  shots.histogram = shot(view == 1 ? static_cast<QWidget*>(window->histogramDisplay()->afterView())
                                   : window->histogramDisplay()->beforeView());
  shots.vectorscope = shot(view == 1 ? static_cast<QWidget*>(window->vecscopeDisplay()->afterView())
                                     : window->vecscopeDisplay()->beforeView());
  return shots;
}

QString differenceText(const QImage& got, const QImage& expected) {
  return QStringLiteral("got %1x%2, expected %3x%4, largest channel difference %5")
      .arg(got.width())
      .arg(got.height())
      .arg(expected.width())
      .arg(expected.height())
      .arg(guitest::imageDifference(got, expected));
}

}  // namespace gradingtest
