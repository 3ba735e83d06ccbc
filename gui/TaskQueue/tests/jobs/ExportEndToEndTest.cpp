#include "Engine/TaskManager/taskexecutor.h"
#include "Engine/taskmanager.h"
#include "ExportJobsSupport.h"
#include "ExportJobsTests.h"
#include "GuiMedia.h"
#include "TaskFakes.h"

#include <fendrel/ClipInfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// oiiotool's one-line description of an image file.
QString imageInfo(const QString& file) {
  QProcess tool;
  tool.start(QStringLiteral("oiiotool"), {QStringLiteral("--info"), file});
  if (!tool.waitForFinished(60000) || tool.exitCode() != 0) return QString();
  return QString::fromUtf8(tool.readAllStandardOutput()).simplified();
}

// The engine on a generated bars clip of `frames` frames, as the clip
// browser hands it to the export. The RAW development runs on the
// processor: the system's OpenCL runtime installs its own signal stack on
// the engine's threads, which AddressSanitizer cannot release when they end
// (scripts/asan-signal-stack-check.sh). An empty vendor folder keeps the ICD
// loader from loading it.
class GeneratedClipRig {
 public:
  explicit GeneratedClipRig(int frames) {
    m_hadVendors = qEnvironmentVariableIsSet("OCL_ICD_VENDORS");
    m_savedVendors = qgetenv("OCL_ICD_VENDORS");
    qputenv("OCL_ICD_VENDORS", QFile::encodeName(m_noVendors.path()));
    const QString card = m_dir.filePath(QStringLiteral("card"));
    if (!m_dir.isValid() || !QDir().mkpath(card) || !QDir().mkpath(out()) || !m_engine.ok()) return;
    guimedia::writeBarsClip((card + QStringLiteral("/A001.MXF")).toStdString(), frames, 24 * 3600, 7);
    const std::vector<corvel::IClip*> found = m_engine.openFolder(card.toStdString());
    if (found.size() != 1) return;
    m_clip.setIClip(found[0]);
    std::wstring path;
    corvel::IClipMeta* meta = nullptr;
    corvel::CLIP_INFO info;
    if (found[0]->GetClipPath(&path) != 0 || found[0]->GetClipMeta(&meta) != 0 || meta->GetClipInfo(0, &info) != 0 ||
        meta->GetVideoFormat(&m_format) != 0)
      return;
    m_clip.setClipPath(QString::fromStdWString(path));
    m_clip.setFileName(QStringLiteral("A001.MXF"));
    METADATE facts;
    fillMetadataFromClipInfo(facts, info, true);
    m_clip.setMetadata(facts);
    m_ok = m_format.width >= 2 && m_format.height >= 2;
  }
  ~GeneratedClipRig() {
    if (m_hadVendors)
      qputenv("OCL_ICD_VENDORS", m_savedVendors);
    else
      qunsetenv("OCL_ICD_VENDORS");
  }
  GeneratedClipRig(const GeneratedClipRig&) = delete;
  GeneratedClipRig& operator=(const GeneratedClipRig&) = delete;

  bool ok() const { return m_ok; }
  QString out() const { return m_dir.filePath(QStringLiteral("out")); }
  QString path(const QString& name) const { return m_dir.filePath(name); }
  corvel::ILocalHost* host() const { return m_engine.host(); }
  CClipDataNotifier* clip() { return &m_clip; }
  const corvel::VIDEO_FORMAT& format() const { return m_format; }

 private:
  QTemporaryDir m_noVendors;
  QByteArray m_savedVendors;
  bool m_hadVendors = false;
  QTemporaryDir m_dir;
  guimedia::Engine m_engine;
  CClipDataNotifier m_clip;
  corvel::VIDEO_FORMAT m_format{};
  bool m_ok = false;
};

// Submits the clip with these settings to a task manager over the engine
// and starts the one task.
TaskDataNotifier* submitAndStart(GeneratedClipRig& rig, TaskManager& manager, const ExportDialogState& state) {
  manager.setLocalHost(rig.host());
  ExportJobBuilder builder(state, ExportJobBuilder::submitTo(manager));
  const QList<errorInfoList> errors = builder.submitClips({rig.clip()});
  if (!errors.isEmpty() || manager.executors().size() != 1) return nullptr;
  TaskDataNotifier* task = manager.executors().last()->task();
  return emit task->sigExcute() ? task : nullptr;
}

}  // namespace

void ExportEndToEndTest::dpxExportOfAGeneratedClip() {
  QM_QT_REQUIRE_TOOL("oiiotool");
  constexpr int kFrames = 3;
  GeneratedClipRig rig(kFrames);
  QVERIFY(rig.ok());
  const QString out = rig.out();
  const corvel::VIDEO_FORMAT format = rig.format();

  taskfakes::MailRecorder mails;
  TaskManager manager;
  manager.setLocalHost(rig.host());
  manager.mailer().setSender(mails.sender());

  ExportDialogState state = exportjobstest::dpxState();
  state.resolution = QStringLiteral("1/2");  // half the clip's picture size
  state.folder = out;
  state.notification = true;
  state.mailLists = {{}, {QStringLiteral("done@example.org")}, {}, {QStringLiteral("error@example.org")}, {}, {}, {}};
  ExportJobBuilder builder(state, ExportJobBuilder::submitTo(manager));
  exportjobstest::ModalRuns boxes;
  const QList<errorInfoList> errors = builder.submitClips({rig.clip()});
  QVERIFY2(errors.isEmpty(), qPrintable(errors.isEmpty() ? QString() : errors[0].message));
  QCOMPARE(manager.executors().size(), 1);
  TaskDataNotifier* task = manager.executors().last()->task();
  QVERIFY(emit task->sigExcute());
  QTRY_COMPARE_WITH_TIMEOUT(task->state(), std::uint32_t(TaskDataNotifier::Succeeded), 120000);
  QCOMPARE(task->record().stateText, QStringLiteral("Succeed"));

  // Numbered from the Start value, one file per frame of the clip.
  for (int i = 0; i < kFrames; ++i) {
    const QString file = out + QStringLiteral("/A001_%1.dpx").arg(100 + i, 7, 10, QLatin1Char('0'));
    QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    const QString description = imageInfo(file);
    static const QRegularExpression shape(QStringLiteral("(\\d+) x (\\d+), (\\d+) channel, (\\w+) dpx"));
    const QRegularExpressionMatch m = shape.match(description);
    QVERIFY2(m.hasMatch(), qPrintable(description));
    QCOMPARE(m.captured(1).toInt(), format.width / 2);
    QCOMPARE(m.captured(2).toInt(), format.height / 2);
    QCOMPARE(m.captured(4), QStringLiteral("uint10"));
  }
  QVERIFY(!QFileInfo::exists(out + QStringLiteral("/A001_0000099.dpx")));
  QVERIFY(!QFileInfo::exists(out + QStringLiteral("/A001_%1.dpx").arg(100 + kFrames, 7, 10, QLatin1Char('0'))));

  manager.mailer().flush();
  bool succeedMail = false;
  for (const TaskMail& mail : mails.all()) {
    if (mail.subject.contains(QLatin1String("Succeed"), Qt::CaseInsensitive) &&
        mail.recipients == QLatin1String("done@example.org;")) {
      succeedMail = true;
    }
  }
  QVERIFY(succeedMail);
  QVERIFY(boxes.runs.empty());
}

// A job into a folder that does not exist fails; the task's text keeps
// "Error [reason]" and names the folder and the system's reason after it.
// Nothing is made.
void ExportEndToEndTest::missingFolderIsNamed() {
  GeneratedClipRig rig(2);
  QVERIFY(rig.ok());
  const QString gone = rig.path(QStringLiteral("gone"));
  ExportDialogState state = exportjobstest::dpxState();
  state.resolution = QStringLiteral("1/2");
  state.folder = gone;
  TaskManager manager;
  exportjobstest::ModalRuns boxes;
  TaskDataNotifier* task = submitAndStart(rig, manager, state);
  QVERIFY(task != nullptr);
  QTRY_COMPARE_WITH_TIMEOUT(task->state(), std::uint32_t(TaskDataNotifier::Error), 120000);
  const QString text = QStringLiteral("Error") + task->reasonText();
  QVERIFY2(text.startsWith(QStringLiteral("Error [")), qPrintable(text));
  QVERIFY2(text.endsWith(QStringLiteral("] Cannot write to folder \"") + gone +
                         QStringLiteral("\": No such file or directory")),
           qPrintable(text));
  QVERIFY(!QFileInfo::exists(gone));
}

// A recording-codec MXF job aborted after its first frames: the task's text
// keeps "Aborted" and names the file it left unfinished.
void ExportEndToEndTest::abortedMxfIsNamed() {
  constexpr int kFrames = 24;
  GeneratedClipRig rig(kFrames);
  QVERIFY(rig.ok());
  ExportDialogState state = exportjobstest::dpxState();
  state.format = QStringLiteral("MXF");
  state.codec = QStringLiteral("Helvo Intra 422");
  state.videoClass = QStringLiteral("300");
  state.folder = rig.out();
  TaskManager manager;
  exportjobstest::ModalRuns boxes;
  TaskDataNotifier* task = submitAndStart(rig, manager, state);
  QVERIFY(task != nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(!QDir(rig.out()).entryList(QDir::Files).isEmpty(), 120000);
  emit task->sigCancel();
  QTRY_COMPARE_WITH_TIMEOUT(task->state(), std::uint32_t(TaskDataNotifier::Aborted), 120000);
  const QStringList files = QDir(rig.out()).entryList(QDir::Files);
  QCOMPARE(files.size(), 1);
  const QString file = rig.out() + QLatin1Char('/') + files[0];
  QCOMPARE(task->endDetailText(), QStringLiteral(" unfinished output: ") + file);
}
