// The call trace of the players and their stages: "%p IN :Func %s" when a
// scope begins and "%p OUT:Func %s" when it ends by any path, both written
// only when the engine log level is above 1.
#pragma once

class CFuncTrace {
 public:
  // name: the qualified operation name, a literal that outlives the scope.
  CFuncTrace(const void* object, const char* name) noexcept;
  ~CFuncTrace();
  CFuncTrace(const CFuncTrace&) = delete;
  CFuncTrace& operator=(const CFuncTrace&) = delete;

 private:
  const void* m_object;
  const char* m_name;
};
