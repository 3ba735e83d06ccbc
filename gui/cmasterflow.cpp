#include "cmasterflow.h"

#include "Engine/Playlist/playlistmanager.h"
#include "Engine/cengine.h"
#include "capplog.h"
#include "TaskQueue/taskqueue.h"
#include "cmainwindow.h"
#include "ClipViewer/cclipviewer.h"
#include "CommonUi/mainparts.h"
#include "EDL/cedlimport.h"
#include "ParameterSetting/cparametersetting.h"

namespace {

constexpr const char* kMasterFlowSource = "cmasterflow";

std::unique_ptr<CMasterFlow>& singleton() {
  static std::unique_ptr<CMasterFlow> flow;
  return flow;
}

// The parts the lower floors ask for: the flow's while there is one.
CMainWindow* flowWindow() {
  const CMasterFlow* flow = CMasterFlow::instance();
  return flow != nullptr ? flow->mainWindow() : nullptr;
}
QMainWindow* flowMainWindow() { return flowWindow(); }
CEngine* flowEngine() {
  const CMasterFlow* flow = CMasterFlow::instance();
  return flow != nullptr ? flow->engine() : nullptr;
}
CParameterSetting* flowGradingPanel() {
  CMainWindow* window = flowWindow();
  return window != nullptr ? window->parameterSetting() : nullptr;
}
// The grading panel as the engine layer (its colour computations) and the
// gamma library (its group export) know it.
CParameterCalc* flowGradingRules() { return flowGradingPanel(); }
IGammaGroupExport* flowGammaExport() { return flowGradingPanel(); }
CClipViewer* flowClipViewer() {
  CMainWindow* window = flowWindow();
  return window != nullptr ? window->clipViewer() : nullptr;
}
CEDLImport* flowEdlWindow() {
  CMainWindow* window = flowWindow();
  return window != nullptr ? window->edlImport() : nullptr;
}

}  // namespace

CMasterFlow* CMasterFlow::instance() { return singleton().get(); }

CMasterFlow* CMasterFlow::createInstance() {
  std::unique_ptr<CMasterFlow>& flow = singleton();
  commonui::MainPart<QMainWindow>::setSource(&flowMainWindow);
  commonui::MainPart<CEngine>::setSource(&flowEngine);
  commonui::MainPart<CParameterSetting>::setSource(&flowGradingPanel);
  commonui::MainPart<CParameterCalc>::setSource(&flowGradingRules);
  commonui::MainPart<IGammaGroupExport>::setSource(&flowGammaExport);
  commonui::MainPart<CClipViewer>::setSource(&flowClipViewer);
  commonui::MainPart<CEDLImport>::setSource(&flowEdlWindow);
  if (!flow) flow.reset(new CMasterFlow());
  return flow.get();
}

void CMasterFlow::destroyInstance() {
  // instance() stays valid while the window and the engine go: their
  // destructors may still ask for it.
  std::unique_ptr<CMasterFlow>& flow = singleton();
  if (!flow) return;
  flow->shutdown();
  flow.reset();
}

CMainWindow* CMasterFlow::mainWindow() const { return m_mainWindow.data(); }

void CMasterFlow::setMainWindow(CMainWindow* window) { m_mainWindow = window; }

void CMasterFlow::init() {
  if (m_engine) return;
  m_engine = std::make_unique<CEngine>();
  if (!m_engine->initPardeckSDK()) {
    CAppLog::write(CAppLog::LOG_ERROR, kMasterFlowSource, __LINE__, "CMasterFlow::init", "The engine did not start.");
  }
  auto* window = new CMainWindow();
  m_mainWindow = window;
  m_ownsWindow = true;
  window->setEngine(m_engine.get());
  if (PlaylistManager* playlists = m_engine->playlistManager()) playlists->init();
  CAppLog::write(CAppLog::LOG_INFO, kMasterFlowSource, __LINE__, "CMasterFlow::init", "Main window built.");
}

CMasterFlow::~CMasterFlow() { shutdown(); }

void CMasterFlow::shutdown() {
  // The task queue first: it writes the job list and sends the close mail
  // while the tasks still stand.
  if (m_mainWindow != nullptr && m_mainWindow->taskQueue() != nullptr) m_mainWindow->taskQueue()->closeQueue();
  if (m_engine) {
    CAppLog::write(CAppLog::LOG_INFO, kMasterFlowSource, __LINE__, "CMasterFlow::~CMasterFlow", "Stop tasks.");
    m_engine->stopTasks();
  }
  if (m_ownsWindow) {
    delete m_mainWindow.data();
    m_ownsWindow = false;
  }
  m_engine.reset();
}
