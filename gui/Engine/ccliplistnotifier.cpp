#include "Engine/ccliplistnotifier.h"

#include "Engine/cclipdatanotifier.h"
#include "capplog.h"

#include <QCoreApplication>

namespace {

const char* const kClipListNotifierSource = "Engine\\ccliplistnotifier";

}  // namespace

CClipListNotifier::CClipListNotifier(QObject* parent) : QObject(parent) {}

CClipListNotifier::~CClipListNotifier() { clearClips(); }

QList<CClipDataNotifier*> CClipListNotifier::clipList() {
  std::lock_guard<std::mutex> lock(m_listMutex);
  // Storage of its own: an implicitly shared copy would leave the list's
  // storage shared with the engine thread that appends to it.
  return QList<CClipDataNotifier*>(m_clips.cbegin(), m_clips.cend());
}

void CClipListNotifier::addClip(CClipDataNotifier* clip) {
  std::lock_guard<std::mutex> lock(m_listMutex);
  m_clips.append(clip);
}

int CClipListNotifier::clearClips() {
  QList<CClipDataNotifier*> gone;
  {
    std::lock_guard<std::mutex> lock(m_listMutex);
    CAppLog::write(CAppLog::LOG_INFO, kClipListNotifierSource, __LINE__, "CClipListNotifier::clearClips", "Enter.");
    gone.swap(m_clips);
  }
  // Deleted outside the lock: a deleted clip's receivers may read the list.
  qDeleteAll(gone);
  CAppLog::write(CAppLog::LOG_INFO, kClipListNotifierSource, __LINE__, "CClipListNotifier::clearClips", "Leave.");
  return 0;
}

CClipDataNotifier* CClipListNotifier::createClip() {
  auto* clip = new CClipDataNotifier();
  if (QCoreApplication* app = QCoreApplication::instance()) clip->moveToThread(app->thread());
  return clip;
}

void CClipListNotifier::notifyClipListUpdate() {
  CAppLog::write(CAppLog::LOG_INFO, kClipListNotifierSource, __LINE__, "CClipListNotifier::notifyClipListUpdate",
                 "emit sigNotifyClipListUpdate");
  emit sigNotifyClipListUpdate(this);
}
