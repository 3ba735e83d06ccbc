/*
 * Pairs an entry log line with an exit line through the stored pointer and name.
 */
#include "playback/FuncTrace.h"

#include <fendrel/Log.h>

CFuncTrace::CFuncTrace(const void* object, const char* name) noexcept : m_object(object), m_name(name) {
  CRV_LOG2(3, "%p IN :Func %s", m_object, m_name);
}

CFuncTrace::~CFuncTrace() { CRV_LOG2(3, "%p OUT:Func %s", m_object, m_name); }
