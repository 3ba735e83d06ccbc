// The start-up singleton of Quillmar: it owns the engine facade and the
// main window. main creates it; every part of the GUI reaches the main
// window and the facade through it.
#pragma once

#include <QPointer>

class CEngine;
class CMainWindow;

class CMasterFlow {
 public:
  // The singleton, or null before createInstance has made it.
  static CMasterFlow* instance();
  // The singleton, made on the first call.
  static CMasterFlow* createInstance();

  // The main window; null until the shell has built it.
  CMainWindow* mainWindow() const { return m_mainWindow.data(); }
  // Keeps the main window the shell has built (a window that is deleted
  // reads as null again).
  void setMainWindow(CMainWindow* window) { m_mainWindow = window; }
  // The engine facade; null until the shell has created it.
  CEngine* engine() const { return m_engine; }

 private:
  CMasterFlow() = default;

  QPointer<CMainWindow> m_mainWindow;
  CEngine* m_engine = nullptr;
};
