// The main window's share of the export panel: its dock "Export" at the
// right (Ctrl+O), the grading panel it takes its colour settings from, its
// stored state, and the signals that make it re-check its Submit button.
#include "cmainwindow.h"

#include "ClipBrowser/cclipbrowser.h"
#include "ClipBrowser/ccliplistview.h"
#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/cviewerconfig.h"
#include "ClipViewer/clipviewercover.h"
#include "CommonUi/customcontrols.h"
#include "EDL/cedlimport.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cengine.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/exposurewidget.h"
#include "ParameterSetting/parametercinemawidget.h"
#include "ParameterSetting/parameterinputwidget.h"
#include "TaskQueue/exportjobs.h"
#include "TaskQueue/exportwidget.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QPointer>

void CMainWindow::buildExportDock() {
  m_exportWidget = new ExportWidget();
  m_exportDock = addDock(m_exportWidget, QStringLiteral("Export"), Qt::RightDockWidgetArea, ExportWidget::kPanelId,
                         QKeySequence(QStringLiteral("Ctrl+O")));
  m_exportWidget->setParameterSetting(m_parameterSetting);
  connect(m_parameterSetting, SIGNAL(sigEDLshow()), this, SLOT(parameterEDL_triggered()), Qt::UniqueConnection);
  // The clips of the other sources: the browser's selection and shown bin,
  // the EDL window's checked rows.
  ExportWidget::SourceHooks hooks;
  QPointer<CClipBrowser> browser = m_clipBrowser;
  QPointer<CEDLImport> edl = m_edlImport;
  hooks.selectedClips = [browser] {
    QList<CClipDataNotifier*> clips;
    if (browser != nullptr) browser->getSelectedClipData(clips);
    return clips;
  };
  hooks.binShown = [browser] { return browser != nullptr && browser->isBinShown(); };
  hooks.binClips = [browser] {
    QList<CClipDataNotifier*> clips;
    if (browser != nullptr) browser->getAllClipData(clips);
    return clips;
  };
  hooks.metaSource = [browser] { return browser != nullptr ? browser->getMetaSource() : 1; };
  hooks.edlCheckedClips = [edl] {
    QList<CClipDataNotifier*> clips;
    if (edl != nullptr) edl->getCheckedClips(clips);
    return clips;
  };
  hooks.edlVisible = [edl] { return edl != nullptr && edl->isVisible(); };
  m_exportWidget->setSourceHooks(std::move(hooks));
  m_exportWidget->loadProperty(nullptr, true);

  ExportWidget* panel = m_exportWidget;
  // The browser's selection and its shown bin.
  connect(m_clipBrowser->clipView()->selectionModel(), SIGNAL(selectionChanged(QItemSelection,QItemSelection)), panel,
          SLOT(slotClipSourceChanged()), Qt::UniqueConnection);
  connect(m_clipBrowser, SIGNAL(sigSelectedBinChanged(bool)), panel, SLOT(slotClipSourceChanged(bool)),
          Qt::UniqueConnection);
  // The EDL window: its check boxes, and its dock shown or closed.
  connect(m_edlImport, SIGNAL(sigCheckboxClicked(bool)), panel, SLOT(slotClipSourceChanged(bool)),
          Qt::UniqueConnection);
  connect(m_edlImportDock, SIGNAL(visibilityChanged(bool)), panel, SLOT(slotClipSourceChanged(bool)),
          Qt::UniqueConnection);
  // The bake list follows the material colour of the exposure section.
  const ParameterCinemaWidget* cinema = m_parameterSetting->form().m_cinemaWidget;
  if (cinema != nullptr && cinema->m_wiInPutSeting != nullptr && cinema->m_wiInPutSeting->m_wiExposure != nullptr) {
    QComboBox* material = cinema->m_wiInPutSeting->m_wiExposure->m_comboColorSpace;
    connect(material, &QComboBox::currentTextChanged, panel, &ExportWidget::updateBakeList, Qt::UniqueConnection);
  }
}

void CMainWindow::connectToExportWidget(CEngine* engine) {
  if (m_exportWidget == nullptr || engine == nullptr || engine->parameterMng() == nullptr) return;
  connect(engine->parameterMng(), &ParameterMng::sigCurrentClipChanged, m_exportWidget,
          &ExportWidget::slotCurrentClipChanged, Qt::UniqueConnection);
  // Submit: the dialog's state becomes task records for the engine's queue;
  // colours from the grading panel, EDL items from the EDL window and the
  // engine's playlists, the marker setting from the viewer's configuration.
  QPointer<CEngine> owner = engine;
  QPointer<CParameterSetting> grading = m_parameterSetting;
  QPointer<CEDLImport> edl = m_edlImport;
  QPointer<CClipViewer> viewer = m_clipViewerCover != nullptr ? m_clipViewerCover->clipViewer() : nullptr;
  QPointer<ExportWidget> panel = m_exportWidget;
  m_exportWidget->setItemGradeHook([owner, edl](CClipDataNotifier* clip) {
    if (owner == nullptr) return exportrules::ItemGrade();
    return EdlPanelLookup(edl.data(), owner->playlistManager()).itemGrade(clip);
  });
  m_exportWidget->setJobBuilding([owner, grading, edl, viewer, panel](const ExportPanelState& state,
                                                                       const QList<CClipDataNotifier*>& clips,
                                                                       bool viewerSource) {
    if (owner == nullptr || owner->taskManager() == nullptr) return;
    ExportDialogState job = state.job;
    if (viewer != nullptr && viewer->viewerConfig() != nullptr)
      viewer->viewerConfig()->getMarkerSetting(job.marker, job.aspectMarkerOn);
    const EdlPanelLookup lookup(edl.data(), owner->playlistManager());
    ExportJobBuilder builder(std::move(job), ExportJobBuilder::submitTo(*owner->taskManager()), grading.data(),
                             &lookup, panel.data());
    if (viewerSource) {
      if (!clips.isEmpty()) builder.submitViewerClip(clips.first());
    } else {
      builder.submitClips(clips);
    }
  });
}

void CMainWindow::parameterEDL_triggered() {
  if (m_edlImportDock == nullptr) return;
  if (m_edlImportDock->isHidden()) m_edlImportDock->show();
  m_edlImportDock->raise();
}
