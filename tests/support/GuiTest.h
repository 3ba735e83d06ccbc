// Helpers of the GUI's QtTest programs: a test-case base that gives every
// test function its own temporary HOME and XDG folders (so the Documents
// folder, settings and caches of one test never reach another, nor the
// user's), the program's main for several test classes under one
// QApplication, and the rule for independent tools (skip outside CI, fail
// with CI=true).
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTemporaryDir;

namespace guitest {

// The bound of a test's wait for an event (QTRY_*_WITH_TIMEOUT,
// QTest::qWaitFor): a wait ends as soon as its condition holds, so the
// bound only limits how long a failing test waits. It leaves room for a
// sanitised build on a slow two-core machine running other suites beside it,
// as the engine suites' testsupport::kWorkWait does.
inline constexpr int kWaitMs = 120000;

// Points HOME and the XDG folders (config, data, cache, state, runtime) at a
// fresh temporary folder for the life of the object and restores the
// previous values afterwards. The Documents folder is HOME/Documents.
class TemporaryHome {
 public:
  TemporaryHome();
  ~TemporaryHome();
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  QString path() const;
  QString documents() const;

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
  std::vector<std::pair<QByteArray, std::pair<bool, QByteArray>>> m_saved;
};

// Base of the test classes: each test function runs with its own
// TemporaryHome. Test classes override setUp/tearDown instead of declaring
// init()/cleanup().
class TestCase : public QObject {
  Q_OBJECT

 public:
  ~TestCase() override;

 protected:
  virtual void setUp() {}
  virtual void tearDown() {}
  const TemporaryHome& home() const { return *m_home; }

 private slots:
  void init();
  void cleanup();

 private:
  std::unique_ptr<TemporaryHome> m_home;
};

// True when the program is on PATH. With CI=true a missing program fails
// the running test (through the macro below); outside CI it skips.
bool haveTool(const QString& program);
bool inCi();

// A text quoted for the shell.
QString quoted(const QString& text);
// Runs a program to its end through the shell, each argument quoted: its
// exit code (-1 when it did not exit) and standard output (standard error
// is dropped). popen, not QProcess: QProcess starts children with a
// vfork-like clone that the ThreadSanitizer runtime of clang 14 stops at.
std::pair<int, QByteArray> runTool(const QString& program, const QStringList& arguments);

// Runs the test classes one after another; the result is the number of
// failed test functions over all of them (0: all passed).
int runClasses(int argc, char** argv, const std::vector<std::function<std::unique_ptr<QObject>()>>& makers);

template <typename... T>
int run(int argc, char** argv) {
  return runClasses(argc, argv, {[]() -> std::unique_ptr<QObject> { return std::make_unique<T>(); }...});
}

}  // namespace guitest

#define QM_QT_REQUIRE_TOOL(program)                                                        \
  do {                                                                                     \
    if (!::guitest::haveTool(QStringLiteral(program))) {                                   \
      if (::guitest::inCi()) QFAIL("the independent tool '" program "' is not on PATH");   \
      QSKIP(program " is missing");                                                        \
    }                                                                                      \
  } while (0)

// The program's main: one QApplication on the offscreen platform (unless the
// environment names another), then every listed test class.
#define QM_GUI_TEST_MAIN(...)                                            \
  int main(int argc, char** argv) { return ::guitest::run<__VA_ARGS__>(argc, argv); }
