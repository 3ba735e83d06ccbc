#include "SendMailTests.h"

#if defined(__SANITIZE_THREAD__)
// Qt 6's QProcess starts the tools (openssl, xmllint, python3) with a
// vfork-like clone that shares this process's memory until the child's
// exec, so ThreadSanitizer's mark of a fork in a threaded process lands in
// this process too and it would stop the tests' next server thread. The
// children exec at once; the threads of this process are still checked.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_options() { return "die_after_fork=0"; }
#endif

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv, {makeCipherTest, makeSmtpThreadedTest, makeDeliveryTest, makeMailDialogTest});
}
