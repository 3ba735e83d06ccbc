// The export queue's manager, in the form the engine facade needs until the
// export subsystem exists: it keeps its parent and the engine host, refuses
// new tasks with a log line, and shuts down.
#pragma once

#include <QObject>

class CClipDataNotifier;
class TaskRecord;

namespace corvel {
class ILocalHost;
}

class TaskManager : public QObject {
  Q_OBJECT

 public:
  explicit TaskManager(QObject* parent = nullptr);
  ~TaskManager() override;

  void setLocalHost(corvel::ILocalHost* host) { m_host = host; }
  corvel::ILocalHost* localHost() const { return m_host; }
  // False: no export can run yet (logged), as without clip or host.
  bool addTask(CClipDataNotifier* clip, TaskRecord* record, int count);
  // Stops the task work (none runs yet).
  void shutdown();

 private:
  corvel::ILocalHost* m_host = nullptr;
};
