// The hub client's test program: the test class and the child process that
// ends its application while connected.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace hubtest {

// Child mode of the program (QM_HUB_CHILD_PORT set): a function-local
// client like the program's own connects to the hub at the port, then the
// application ends ("quit": its event loop quits; otherwise the object is
// destroyed). Exit code 0 when the client's socket went with the
// application.
int runExitChild(int argc, char** argv, std::uint16_t port, const QByteArray& how);

}  // namespace hubtest
