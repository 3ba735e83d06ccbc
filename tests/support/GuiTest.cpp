/*
 * Isolates test functions from each other's files and settings and drives several test classes
 * from one program. runClasses sets up a home for the whole program, creates the application and
 * passes each class to QtTest; around each test function, init and cleanup then swap in a fresh
 * home nested inside that one. The environment is shared by the whole process, so homes must end
 * in the reverse order of their creation. Tools run through the shell, with their arguments
 * quoted.
 */
#include "GuiTest.h"

#include "Tools.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/wait.h>

#include <cstdlib>

namespace guitest {

namespace {

// The constructor must not set a variable missing from this list, since only these are saved and
// put back.
const char* const kHomeVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                      "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};

}  // namespace

TemporaryHome::TemporaryHome() : m_dir(std::make_unique<QTemporaryDir>()) {
  if (!m_dir->isValid()) qFatal("TemporaryHome: no temporary folder");
  // Saved before the first change, with a flag that tells an unset variable from one set to an
  // empty value.
  for (const char* name : kHomeVariables) m_saved.push_back({name, {qEnvironmentVariableIsSet(name), qgetenv(name)}});
  const QString root = m_dir->path();
  QDir(root).mkpath("config");
  QDir(root).mkpath("data");
  QDir(root).mkpath("cache");
  QDir(root).mkpath("state");
  QDir(root).mkpath("runtime");
  QDir(root).mkpath("Documents");
  // The XDG rules want the runtime folder open to its owner alone, and Qt checks this.
  QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("HOME", QFile::encodeName(root));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
  qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(root + "/cache"));
  qputenv("XDG_STATE_HOME", QFile::encodeName(root + "/state"));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/runtime"));
}

TemporaryHome::~TemporaryHome() {
  // This runs before m_dir is destroyed, so the variables no longer name the folder when it is
  // removed.
  for (const auto& [name, value] : m_saved) {
    if (value.first) {
      qputenv(name.constData(), value.second);
    } else {
      qunsetenv(name.constData());
    }
  }
}

QString TemporaryHome::path() const { return m_dir->path(); }

QString TemporaryHome::documents() const {
  // Looked up from the current environment at each call, so the answer belongs to this home only
  // while it is the innermost one.
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

TestCase::~TestCase() = default;

void TestCase::init() {
  // The home comes first so that setUp already sees the new folders.
  m_home = std::make_unique<TemporaryHome>();
  setUp();
}

void TestCase::cleanup() {
  // tearDown still has the home, which is removed last.
  tearDown();
  // Objects handed to deleteLater during the test go before its folder.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  m_home.reset();
}

bool inCi() { return qEnvironmentVariable("CI") == QLatin1String("true"); }

bool haveTool(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

QString quoted(const QString& text) {
  QString quotedText = text;
  // Nothing can be escaped inside single quotes, so each one closes the text, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  quotedText.replace(QLatin1String("'"), QLatin1String("'\\''"));
  return QLatin1Char('\'') + quotedText + QLatin1Char('\'');
}

std::pair<int, QByteArray> runTool(const QString& program, const QStringList& arguments) {
  QString command = quoted(program);
  for (const QString& argument : arguments) command += QLatin1Char(' ') + quoted(argument);
  const auto [status, out] = testsupport::Run(command.toStdString());
  // Run gives a wait status, not an exit code: on Linux exit code 3 arrives as 768. The test for
  // -1 comes first because that value is no wait status to decode.
  const int code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return {code, QByteArray::fromStdString(out)};
}

namespace {

// Test functions named on the command line ("name" or "name:tag").
QStringList namedFunctions(int argc, char** argv) {
  QStringList names;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg.startsWith('-')) return {};  // options: leave the selection to QtTest
    // One name per argument, in order, so names[i - 1] belongs to argv[i]; "save:png" gives
    // "save".
    names.append(arg.section(':', 0, 0));
  }
  return names;
}

bool hasFunction(const QObject& test, const QStringList& names) {
  const QMetaObject* meta = test.metaObject();
  // Starting at methodOffset leaves out inherited methods, so only functions the class itself
  // declares count.
  for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
    if (names.contains(QString::fromLatin1(meta->method(i).name()))) return true;
  }
  return false;
}

}  // namespace

int runClasses(int argc, char** argv, const std::vector<std::function<std::unique_ptr<QObject>()>>& makers) {
  // The platform must be chosen before QApplication is constructed, which reads it.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The application starts in a home of its own too.
  const TemporaryHome programHome;
  QApplication app(argc, argv);
  int failed = 0;
  for (const auto& make : makers) {
    std::unique_ptr<QObject> test = make();
    // With functions named, only the classes that have them run, each
    // given the names of its own functions.
    const QStringList names = namedFunctions(argc, argv);
    if (names.isEmpty()) {
      // Options also lead here, and each class then gets the full command line.
      failed += QTest::qExec(test.get(), argc, argv);
    } else {
      // qExec takes the first entry as the program name.
      std::vector<char*> own{argv[0]};
      for (int i = 1; i < argc; ++i) {
        if (hasFunction(*test, {names[i - 1]})) own.push_back(argv[i]);
      }
      // With the program name alone, qExec would run all the functions of a class that was not
      // asked for.
      if (own.size() == 1) continue;
      failed += QTest::qExec(test.get(), static_cast<int>(own.size()), own.data());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return failed;
}

}  // namespace guitest
