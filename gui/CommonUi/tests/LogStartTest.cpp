// The GUI's log start-up on the real engine logger: asked again while the
// logger refuses to start, and not asked again for a folder that cannot be
// made.
#include "CommonUiTests.h"

#include "CommonUi/capplog.h"
#include "NoNewThreads.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <latch>
#include <thread>

namespace {

QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void recordWarning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg) g_warnings.append(text);
  if (g_previous != nullptr) g_previous(type, context, text);
}

QString readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

}  // namespace

class LogStartTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  void setUp() override {
    g_warnings.clear();
    g_previous = qInstallMessageHandler(recordWarning);
  }
  void tearDown() override {
    CAppLog::destroy();
    qInstallMessageHandler(g_previous);
  }

 private slots:
  void asksAgainWhileTheEngineLoggerRefuses();
  void aFolderThatCannotBeMadeIsNotAskedAgain();
};

// No thread can be made until the first refused start has closed the log
// file it opened (the engine logger then answers 0x80000001, as when its
// writer thread does not run within its second on a loaded machine); a
// helper thread made beforehand watches the folder and lets threads start
// again at that close.
void LogStartTest::asksAgainWhileTheEngineLoggerRefuses() {
  const QString folder = home().path() + QStringLiteral("/Logs");
  QVERIFY(QDir().mkpath(folder));
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  QVERIFY(watch >= 0);
  QVERIFY(inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CLOSE_WRITE) >= 0);
  testsupport::NoNewThreads noThreads;
  std::atomic<bool> done{false};
  std::atomic<bool> closed{false};
  std::thread releaser([&] {
    const auto until = std::chrono::steady_clock::now() + testsupport::kWorkWait;
    alignas(inotify_event) char events[4096];
    while (!done.load() && !closed.load() && std::chrono::steady_clock::now() < until) {
      pollfd p{watch, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::strcmp(event->name, "Quillmar.log") == 0) closed = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    noThreads.Release();
  });
  const bool held = noThreads.Hold();
  const bool started = held && CAppLog::create()->start(folder);
  noThreads.Release();
  done = true;
  releaser.join();
  ::close(watch);
  QVERIFY(held);
  QVERIFY(started);
  QVERIFY(closed.load());
  QVERIFY(CAppLog::instance()->isRunning());
  CAppLog::write(CAppLog::LOG_ERROR, "tests", 1, "LogStartTest", "after the refusal");
  CAppLog::destroy();

  const QString log = readAll(folder + QStringLiteral("/Quillmar.log"));
  QVERIFY2(log.contains(QStringLiteral("[0] [ERROR] [tests:1] <LogStartTest> after the refusal")), qPrintable(log));
  const QRegularExpression attempt(QStringLiteral("\\[1\\] \\[WARN_\\] \\[capplog:\\d+\\] <CAppLog::start> "
                                                  "The engine log started at attempt (\\d+) after \\d+ ms\\."));
  const QRegularExpressionMatch match = attempt.match(log);
  QVERIFY2(match.hasMatch(), qPrintable(log));
  QVERIFY(match.captured(1).toInt() >= 2);
  QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
}

// A log folder below a plain file cannot be made: the one refusal ends the
// start with a warning on the console, and nothing is logged.
void LogStartTest::aFolderThatCannotBeMadeIsNotAskedAgain() {
  QFile plain(home().path() + QStringLiteral("/plain"));
  QVERIFY(plain.open(QIODevice::WriteOnly));
  plain.close();
  const QString folder = plain.fileName() + QStringLiteral("/Logs");
  QVERIFY(!CAppLog::create()->start(folder));
  QVERIFY(!CAppLog::instance()->isRunning());
  QCOMPARE(g_warnings.size(), 1);
  QVERIFY2(g_warnings.front().contains(QStringLiteral("the engine log did not start in ")) &&
               g_warnings.front().contains(QStringLiteral("(attempts: 1); running without a log.")),
           qPrintable(g_warnings.front()));
  CAppLog::write(CAppLog::LOG_ERROR, "tests", 1, "LogStartTest", "nowhere");
  QVERIFY(!QFileInfo::exists(folder));
}

std::unique_ptr<QObject> makeLogStartTest() { return std::make_unique<LogStartTest>(); }

#include "LogStartTest.moc"
