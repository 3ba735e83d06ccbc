#!/usr/bin/env bash
# Checks the dynamic symbol table of libFendrel.so: the plain C functions of
# the interface (declared in sdk/advanced_api/include/fendrel) are there
# undecorated, and nothing else of ours leaks out.
# The library's version script (sdk/advanced_api/Fendrel.map) keeps every
# other symbol local; this check fails when something else leaks out.
set -euo pipefail
lib="$1"

required=(StartLogger StopLogger PutLog CRV_LOG CRV_LOG1 CRV_LOG2 GetLogLevel)
# Plain functions that may be exported (the interface grows with the engine).
allowed_c="^(StartLogger|StopLogger|PutLog|CRV_LOG|CRV_LOG1|CRV_LOG2|GetLogLevel|Initialize|Finalize|GetSDKVersion|_init|_fini|__bss_start|_edata|_end)$"

raw=$(nm -D --defined-only "$lib")
status=0
for f in "${required[@]}"; do
  if ! grep -Eq " T ${f}\$" <<<"$raw"; then
    echo "missing exported function: $f"
    status=1
  fi
done

while read -r _addr type name; do
  [ -z "${name:-}" ] && continue
  if [[ "$name" =~ $allowed_c ]]; then continue; fi
  demangled=$(c++filt "$name")
  case "$demangled" in
    corvel::*|"typeinfo for corvel::"*|"typeinfo name for corvel::"*|"vtable for corvel::"*) continue ;;
    CHermiteSpline::*|"typeinfo for CHermiteSpline"*|"typeinfo name for CHermiteSpline"*|"vtable for CHermiteSpline"*) continue ;;
    CUserGamma::*|"typeinfo for CUserGamma"*|"typeinfo name for CUserGamma"*|"vtable for CUserGamma"*) continue ;;
  esac
  echo "unexpected export: $type $demangled"
  status=1
done <<<"$raw"

# The exported C++ functions of the interface, demangled.
required_cpp=("corvel::GetMonitorDevice(unsigned int*)")
demangled_all=$(c++filt <<<"$raw")
for f in "${required_cpp[@]}"; do
  if ! grep -Fq " T ${f}" <<<"$demangled_all"; then
    echo "missing exported function: $f"
    status=1
  fi
done

if [ $status -eq 0 ]; then echo "exports ok"; fi
exit $status
