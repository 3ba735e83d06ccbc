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

}  // namespace

void ExportEndToEndTest::dpxExportOfAGeneratedClip() {
  QM_QT_REQUIRE_TOOL("oiiotool");
  // The RAW development runs on the processor: the system's OpenCL runtime
  // installs its own signal stack on the engine's threads, which
  // AddressSanitizer cannot release when they end
  // (scripts/asan-signal-stack-check.sh). An empty vendor folder keeps the
  // ICD loader from loading it.
  QTemporaryDir noVendors;
  QVERIFY(noVendors.isValid());
  const QByteArray savedVendors = qgetenv("OCL_ICD_VENDORS");
  const bool hadVendors = qEnvironmentVariableIsSet("OCL_ICD_VENDORS");
  qputenv("OCL_ICD_VENDORS", QFile::encodeName(noVendors.path()));
  const auto restoreVendors = qScopeGuard([&] {
    if (hadVendors)
      qputenv("OCL_ICD_VENDORS", savedVendors);
    else
      qunsetenv("OCL_ICD_VENDORS");
  });
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString card = dir.filePath(QStringLiteral("card"));
  const QString out = dir.filePath(QStringLiteral("out"));
  QVERIFY(QDir().mkpath(card) && QDir().mkpath(out));
  constexpr int kFrames = 3;
  guimedia::writeBarsClip((card + QStringLiteral("/A001.MXF")).toStdString(), kFrames, 24 * 3600, 7);

  guimedia::Engine engine;
  QVERIFY(engine.ok());
  const std::vector<corvel::IClip*> found = engine.openFolder(card.toStdString());
  QCOMPARE(found.size(), std::size_t(1));
  CClipDataNotifier clip;
  clip.setIClip(found[0]);
  std::wstring path;
  QCOMPARE(found[0]->GetClipPath(&path), corvel::RESULT(0));
  clip.setClipPath(QString::fromStdWString(path));
  clip.setFileName(QStringLiteral("A001.MXF"));
  corvel::IClipMeta* meta = nullptr;
  QCOMPARE(found[0]->GetClipMeta(&meta), corvel::RESULT(0));
  corvel::CLIP_INFO info;
  QCOMPARE(meta->GetClipInfo(0, &info), corvel::RESULT(0));
  METADATE facts;
  fillMetadataFromClipInfo(facts, info, true);
  clip.setMetadata(facts);
  corvel::VIDEO_FORMAT format{};
  QCOMPARE(meta->GetVideoFormat(&format), corvel::RESULT(0));
  QVERIFY(format.width >= 2 && format.height >= 2);

  taskfakes::MailRecorder mails;
  TaskManager manager;
  manager.setLocalHost(engine.host());
  manager.mailer().setSender(mails.sender());

  ExportDialogState state = exportjobstest::dpxState();
  state.resolution = QStringLiteral("1/2");  // half the clip's picture size
  state.folder = out;
  state.notification = true;
  state.mailLists = {{}, {QStringLiteral("done@example.org")}, {}, {QStringLiteral("error@example.org")}, {}, {}, {}};
  ExportJobBuilder builder(state, ExportJobBuilder::submitTo(manager));
  exportjobstest::ModalRuns boxes;
  const QList<errorInfoList> errors = builder.submitClips({&clip});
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
