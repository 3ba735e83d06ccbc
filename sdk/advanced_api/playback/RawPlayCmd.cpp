/*
 * Implements the play command's copying and its shown signal, and the queue that lets display
 * stages release frames in issue order. MarkShown and WaitShown meet on the command's own lock and
 * flag.
 */
#include "playback/RawPlayCmd.h"

#include <algorithm>

// Written out because a mutex and a condition variable cannot be copied; a field added to the
// command must be added here and in the assignment.
_SRawPlayCmd::_SRawPlayCmd(const _SRawPlayCmd& other)
    : kind(other.kind), state(other.state), sequence(other.sequence), flags(other.flags), setting(other.setting) {}

_SRawPlayCmd& _SRawPlayCmd::operator=(const _SRawPlayCmd& other) {
  if (this != &other) {
    kind = other.kind;
    state = other.state;
    sequence = other.sequence;
    flags = other.flags;
    setting = other.setting;
  }
  return *this;
}

void _SRawPlayCmd::MarkShown() {
  std::lock_guard guard(lock);
  state = RAW_CMD_STATE_SHOWN;
  if ((flags & RAW_CMD_FLAG_WAIT_DISPLAY) != 0) {
    flags &= ~RAW_CMD_FLAG_WAIT_DISPLAY;
    cond.notify_all();
  }
}

void _SRawPlayCmd::WaitShown() {
  std::unique_lock guard(lock);
  cond.wait(guard, [this] { return (flags & RAW_CMD_FLAG_WAIT_DISPLAY) == 0; });
}

void CRawCtlMngSeq::Push(std::int32_t n) {
  std::lock_guard guard(m_mutex);
  m_queue.push_back(n);
  while (m_queue.size() > kCapacity) m_queue.pop_front();
}

void CRawCtlMngSeq::Remove(std::int32_t n) {
  std::lock_guard guard(m_mutex);
  const auto it = std::find(m_queue.begin(), m_queue.end(), n);
  if (it != m_queue.end()) m_queue.erase(it);
}

void CRawCtlMngSeq::Clear() {
  std::lock_guard guard(m_mutex);
  m_queue.clear();
}

// With 5, 6, 7 queued, 5 is Front and is removed, 7 is Later and 9 is Absent; only Front changes
// the queue.
CRawCtlMngSeq::Place CRawCtlMngSeq::TakeIfFront(std::int32_t n) {
  std::lock_guard guard(m_mutex);
  if (m_queue.empty()) return Place::Empty;
  if (m_queue.front() == n) {
    m_queue.pop_front();
    return Place::Front;
  }
  return std::find(m_queue.begin(), m_queue.end(), n) != m_queue.end() ? Place::Later : Place::Absent;
}

std::deque<std::int32_t> CRawCtlMngSeq::Snapshot() const {
  std::lock_guard guard(m_mutex);
  return m_queue;
}

std::size_t CRawCtlMngSeq::Size() const {
  std::lock_guard guard(m_mutex);
  return m_queue.size();
}
