// How the task core reaches the engine's folder loading: a restored task
// looks for its clip's folder, and the task-loading thread loads the
// restored clips' folders, both through this. The program's form calls
// CEngine; the tests put in their own.
#pragma once

#include <QString>

class CClipListNotifier;
class CEngine;

class TaskFolderAccess {
 public:
  virtual ~TaskFolderAccess() = default;
  // CEngine::loadFolder: the folder's clip list (new or already loaded) in
  // out; callable from the task-loading thread.
  virtual bool loadFolder(const QString& path, CClipListNotifier** out) = 0;
  virtual void cancelLoadFolder(CClipListNotifier* list, bool keepPlayers) = 0;
};

class EngineTaskFolders : public TaskFolderAccess {
 public:
  explicit EngineTaskFolders(CEngine* engine) : m_engine(engine) {}
  bool loadFolder(const QString& path, CClipListNotifier** out) override;
  void cancelLoadFolder(CClipListNotifier* list, bool keepPlayers) override;

 private:
  CEngine* m_engine;
};
