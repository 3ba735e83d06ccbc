// The main window's share of the gamma editor: the editor in its dock
// "Gamma Editor" (Ctrl+G), its start-up with the engine (library loaded,
// signals wired to the grading panel and the players, gammas announced) and
// the library written back when the window closes.
#include "GammaEditor/GammaEditor.h"
#include "Engine/cengine.h"
#include "ParameterSetting/cparametersetting.h"
#include "capplog.h"
#include "cmainwindow.h"

#include <fendrel/Host.h>

namespace {

constexpr const char* kGammaSource = "cmainwindow_gamma";

}  // namespace

void CMainWindow::buildGammaEditor() {
  m_gammaEditor = new GammaEditor(this);
  // The editor is a tool the user opens: while it is shown the grading
  // panel and the players work in its mode.
  m_gammaEditorDock = addDock(m_gammaEditor, QStringLiteral("Gamma Editor"), Qt::BottomDockWidgetArea, 10,
                              QKeySequence(QStringLiteral("Ctrl+G")));
  m_gammaEditorDock->hide();
}

void CMainWindow::startGammaEditor(CEngine* engine) {
  if (engine == nullptr || m_gammaLibraryLoaded || m_gammaEditor == nullptr) return;
  GammaEditor* editor = m_gammaEditor;
  // The editor registers with the engine this window works with.
  if (editor->rawDevelopment() == nullptr && engine->localHost() != nullptr) {
    corvel::IRawDevelopment* development = nullptr;
    if (corvel::Succeeded(engine->localHost()->GetRawDevelopment(&development))) {
      editor->setRawDevelopment(development);
    }
  }
  // Every Wex gamma reaches the engine while it is read, before anyone can
  // ask for it.
  editor->loadGroupData();
  m_gammaLibraryLoaded = true;

  CParameterSetting* panel = m_parameterSetting;
  connect(editor, &GammaEditor::sigVisiblityChanged, panel, &CParameterSetting::slotGammaEditorShow);
  connect(editor, &GammaEditor::sigGammaAdd, panel, &CParameterSetting::slotGammaEditorGammaAdd);
  connect(editor, &GammaEditor::sigGammaDataChanged, panel, &CParameterSetting::slotGammaEditorGammaDataChanged);
  connect(editor, &GammaEditor::sigGammaRename, panel, &CParameterSetting::slotGammaEidtorGammaRename);
  connect(editor, &GammaEditor::sigGammaDel, panel, &CParameterSetting::slotGammaEidtorGammaDel);
  connect(editor, &GammaEditor::sigGammaEotfChanged, panel, &CParameterSetting::slotGammaEditorEotf);
  connect(editor, &GammaEditor::sigDataChange, panel, &CParameterSetting::slotDataChange);
  // The viewer's player exists by now (made when the viewer got the engine).
  engine->connectGammaEditor(editor);

  // Classic gammas are registered here; the grading panel lists them all.
  editor->announceUserGammas();
}

void CMainWindow::saveGammaLibrary() {
  // A library never read is not written: its folder would lose every file.
  if (!m_gammaLibraryLoaded || m_gammaEditor == nullptr) return;
  if (!m_gammaEditor->saveGroupData()) {
    CAppLog::write(CAppLog::LOG_ERROR, kGammaSource, __LINE__, "CMainWindow::closeEvent",
                   "GammaEditor::saveGroupData failed: the documents not written keep their previous versions in %s",
                   GammaEditor::gammaEditorDir().toUtf8().constData());
  }
}
