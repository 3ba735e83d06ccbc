// The main window's export dock and its wiring, and the folding of the
// panel's sections seen on a screenshot.
#include "ExportPanelTests.h"

#include "EDL/cedlimport.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cengine.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/exposurewidget.h"
#include "ParameterSetting/parametercinemawidget.h"
#include "ParameterSetting/parameterinputwidget.h"
#include "ParameterSetting/templatewidget.h"
#include "CommonUi/valuecontrols.h"
#include "cmainwindow.h"

#include <QAction>
#include <QImage>
#include <QSignalSpy>

using exportpanel::TestClip;

namespace {

// The rows of the image from y, height h, as bytes (for comparing strips).
QByteArray strip(const QImage& image, int y, int h) {
  QByteArray out;
  for (int row = y; row < y + h; ++row)
    out.append(reinterpret_cast<const char*>(image.constScanLine(row)), image.bytesPerLine());
  return out;
}

}  // namespace

class ExportDockTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void dockAndWiring() {
    // The engine and the clip outlive the window that uses them.
    CEngine engine;
    TestClip clip(L"/media/card/A001C003_0101AB.mxf", 5, 4096, 2160, 2);
    CMainWindow window;
    ExportWidget* panel = window.exportWidget();
    QVERIFY(panel != nullptr);
    QCOMPARE(window.exportDock()->widget(), panel);
    QCOMPARE(window.exportDock()->windowTitle(), QStringLiteral("Export"));
    QCOMPARE(window.dockWidgetArea(window.exportDock()), Qt::RightDockWidgetArea);
    QCOMPARE(window.exportDock()->toggleViewAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(panel->panelId(), ExportWidget::kPanelId);
    QCOMPARE(panel->parameterSetting(), window.parameterSetting());

    // The exposure section's material colour rebuilds the bake list.
    QComboBox* material =
        window.parameterSetting()->form().m_cinemaWidget->m_wiInPutSeting->m_wiExposure->m_comboColorSpace;
    material->setCurrentIndex(material->findText(QStringLiteral("Rec709")));
    QCOMPARE(panel->form().m_comboBake->count(), 1);
    QCOMPARE(panel->form().m_comboBake->currentText(), QStringLiteral("ALL"));
    material->setCurrentIndex(material->findText(QStringLiteral("RAW/V-QRL")));
    QCOMPARE(panel->form().m_comboBake->count(), 9);

    // The "EDL" source shows and raises the EDL dock.
    window.edlImportDock()->hide();
    panel->form().m_comboClipSource->setCurrentIndex(ExportWidget::SourceEdl);
    QVERIFY(!window.edlImportDock()->isHidden());

    // The current clip reaches the panel with the engine, and Submit reaches
    // the engine's queue.
    QVERIFY(!panel->hasJobBuilding());
    window.setEngine(&engine);
    QVERIFY(panel->hasJobBuilding());
    panel->form().m_comboClipSource->setCurrentIndex(ExportWidget::SourceViewer);
    emit engine.parameterMng()->sigCurrentClipChanged(&clip.object, nullptr);
    QCOMPARE(panel->currentClip(), &clip.object);
    QCOMPARE(panel->form().m_editExportFileName->text(), QStringLiteral("A001C003_0101AB"));
    QVERIFY(panel->form().m_btnExport->isEnabled());

    // The EDL window's check boxes make the panel check Submit again: with
    // no checked rows the EDL source has nothing to submit.
    panel->form().m_comboClipSource->setCurrentIndex(ExportWidget::SourceEdl);
    QVERIFY(!panel->form().m_btnExport->isEnabled());
    panel->form().m_btnExport->setEnabled(true);
    emit window.edlImport()->sigCheckboxClicked(true);
    QVERIFY(!panel->form().m_btnExport->isEnabled());
  }

  // Folding the video section lifts the audio title bar by the video
  // body's height; unfolding puts it back.
  void foldVideoScreenshot() {
    ExportWidget panel;
    panel.resize(358, 1000);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel, guitest::kWaitMs));
    const ExportWidgetForm& f = panel.form();
    const int body = f.m_wiVideoSetting->height();
    QVERIFY(body > 0);
    const int titleHeight = f.m_wiExportAudioTitle->height();
    const int before = f.m_wiExportAudioTitle->mapTo(&panel, QPoint(0, 0)).y();
    const QImage shotBefore = panel.grab().toImage();

    f.m_btnExoportVideoList->click();
    QVERIFY(!f.m_wiVideoSetting->isVisible());
    // The nested layouts settle over a few posted layout requests.
    QTRY_COMPARE_WITH_TIMEOUT(before - f.m_wiExportAudioTitle->mapTo(&panel, QPoint(0, 0)).y(), body, guitest::kWaitMs);
    const int after = f.m_wiExportAudioTitle->mapTo(&panel, QPoint(0, 0)).y();
    const QImage shotAfter = panel.grab().toImage();
    const qreal ratio = shotBefore.devicePixelRatio();
    const int scaledTitle = qRound(titleHeight * ratio);
    // The title bar's pixels appear unchanged, body-height pixels higher.
    QCOMPARE(strip(shotAfter, qRound(after * ratio), scaledTitle), strip(shotBefore, qRound(before * ratio), scaledTitle));
    const QString shots = home().path();
    QVERIFY(shotBefore.save(shots + QStringLiteral("/export_unfolded.png")));
    QVERIFY(shotAfter.save(shots + QStringLiteral("/export_folded.png")));

    f.m_btnExoportVideoList->click();
    QVERIFY(f.m_wiVideoSetting->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(f.m_wiExportAudioTitle->mapTo(&panel, QPoint(0, 0)).y(), before, guitest::kWaitMs);
  }
};

std::unique_ptr<QObject> makeExportDockTest() { return std::make_unique<ExportDockTest>(); }

#include "ExportDockTest.moc"
