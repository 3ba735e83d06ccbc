#include "Engine/taskmanager.h"

#include "capplog.h"

namespace {
const char* const kSource = "Engine\\taskmanager";
}

TaskManager::TaskManager(QObject* parent) : QObject(parent) {}

TaskManager::~TaskManager() { shutdown(); }

bool TaskManager::addTask(CClipDataNotifier* clip, TaskRecord*, int) {
  if (clip == nullptr || m_host == nullptr) return false;
  CAppLog::write(CAppLog::LOG_ERROR, kSource, __LINE__, "TaskManager::addTask", "Export is not available.");
  return false;
}

void TaskManager::shutdown() {}
