#!/usr/bin/env bash
# Checks libOrvend.so: its dynamic symbol table holds the three exported
# classes (their members, type information and virtual tables) and nothing
# else, and it needs no library built by this project.
set -euo pipefail
lib="$1"

raw=$(nm -D --defined-only "$lib")
demangled_all=$(c++filt <<<"$raw")
status=0

required=("ClipRecovery::doClipRecovery()" "ClipRecovery::cancel()" "typeinfo for ClipRecoveryException"
          "vtable for ClipRecoveryException" "typeinfo for ProcessCallback" "vtable for ProcessCallback"
          "ProcessCallback::progress(unsigned int)" "ClipRecoveryException::code() const")
for f in "${required[@]}"; do
  if ! grep -Fq " $f" <<<"$demangled_all"; then
    echo "missing export: $f"
    status=1
  fi
done

while read -r _addr type name; do
  [ -z "${name:-}" ] && continue
  case "$name" in _init|_fini|__bss_start|_edata|_end) continue ;; esac
  demangled=$(c++filt "$name")
  case "$demangled" in
    ClipRecovery::*|ProcessCallback::*|ClipRecoveryException::*) continue ;;
    "typeinfo for ProcessCallback"|"typeinfo name for ProcessCallback"|"vtable for ProcessCallback") continue ;;
    "typeinfo for ClipRecoveryException"|"typeinfo name for ClipRecoveryException") continue ;;
    "vtable for ClipRecoveryException") continue ;;
  esac
  echo "unexpected export: $type $demangled"
  status=1
done <<<"$raw"

# Only system libraries (and the sanitizer runtimes of a sanitizer build).
while read -r needed; do
  case "$needed" in
    libstdc++.so.*|libm.so.*|libgcc_s.so.*|libc.so.*|libasan.so.*|libubsan.so.*|libtsan.so.*|libclang_rt.*.so|ld-linux*) ;;
    *) echo "unexpected library needed: $needed"; status=1 ;;
  esac
done < <(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')

if [ $status -eq 0 ]; then echo "exports ok"; fi
exit $status
