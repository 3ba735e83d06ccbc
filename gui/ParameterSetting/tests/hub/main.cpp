/*
 * Runs the hub test class, or, when QM_HUB_CHILD_PORT is set, acts as the child process that
 * checks whether a static client drops its connection as the application ends.
 */
#include "GuiTest.h"
#include "HubTests.h"

#include "ParameterSetting/cuidelegate.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

std::unique_ptr<QObject> makeHubTest();

int hubtest::runExitChild(int argc, char** argv, std::uint16_t port, const QByteArray& how) {
  CUiDelegate* client = nullptr;
  {
    QCoreApplication app(argc, argv);
    // Being static, the client outlives app and the block, so the pointer stays valid for the
    // check afterwards.
    static CUiDelegate instance(port);
    client = &instance;
    instance.connectToHub();
    if (!QTest::qWaitFor([&] { return instance.isConnected(); }, guitest::kWaitMs)) return 3;
    if (how == "quit") {
      // The quit is queued because quitting before exec() has started the loop would have no
      // effect.
      QTimer::singleShot(0, &app, &QCoreApplication::quit);
      app.exec();
      if (instance.isConnected()) return 4;
    }
  }
  const bool connected = client->isConnected();
  std::fputs(connected ? "socket kept\n" : "socket released\n", stdout);
  // Exit codes: 3 never connected, 4 still connected after the loop quit, 5 still connected after
  // app was destroyed.
  return connected ? 5 : 0;
}

int main(int argc, char** argv) {
  const QByteArray port = qgetenv("QM_HUB_CHILD_PORT");
  if (!port.isEmpty())
    return hubtest::runExitChild(argc, argv, static_cast<std::uint16_t>(port.toUInt()), qgetenv("QM_HUB_CHILD_EXIT"));
  return guitest::runClasses(argc, argv, {makeHubTest});
}
