// The start-up singleton of Quillmar: it owns the main window (its first
// member) and the engine facade (its second). main creates it and calls
// init; every part of the GUI reaches the main window and the facade
// through it. Deleting it stops the tasks, then deletes the main window and
// then the engine.
#pragma once

#include <QPointer>
#include <QString>

#include <memory>

class CEngine;
class CMainWindow;

class CMasterFlow {
 public:
  // The singleton, or null before createInstance has made it.
  static CMasterFlow* instance();
  // The singleton, made on the first call.
  static CMasterFlow* createInstance();
  // Deletes the singleton (shutdown); instance is null afterwards.
  static void destroyInstance();

  ~CMasterFlow();
  CMasterFlow(const CMasterFlow&) = delete;
  CMasterFlow& operator=(const CMasterFlow&) = delete;

  // Creates the engine facade, starts the engine a second time through
  // initPardeckSDK (which changes nothing once it runs), builds the main
  // window, hands it the engine, then initialises the playlist manager
  // once. The window is not shown here. A second call changes nothing.
  void init();

  // The main window; null until the shell has built it.
  CMainWindow* mainWindow() const;
  // Keeps a main window built elsewhere (tests) without owning it; a window
  // that is deleted reads as null again.
  void setMainWindow(CMainWindow* window);
  // The engine facade; null until init has created it.
  CEngine* engine() const { return m_engine.get(); }

 private:
  CMasterFlow() = default;
  // Stops the tasks, deletes the window init built, then the engine.
  void shutdown();

  QPointer<CMainWindow> m_mainWindow;
  std::unique_ptr<CEngine> m_engine;
  bool m_ownsWindow = false;  // init built the window
};
