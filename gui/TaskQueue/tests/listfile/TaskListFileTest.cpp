// The job list file: written rows read back by two independent XML tools
// (xmllint, xmlstarlet) and by the file's own reader, the values the file
// cannot carry, the hand-overs of a restore, damaged files and a close that
// cannot write.
#include "TaskListRows.h"

#include "GuiTest.h"
#include "LogCapture.h"

#include "TaskQueue/taskqueue.h"
#include "TaskQueue/tasklistfile.h"
#include "TaskQueue/taskqueuelist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include <unistd.h>

using namespace tasklisttest;

namespace {

// Listed in the order the file holds them: the round trip compares whole lists, so a key that is
// moved, added or dropped fails just like a wrong name.
const QStringList kInputKeys{"clipName",   "clipPath",  "MarkIn",   "MarkOut",   "MarkInStr",
                             "MarkOutStr", "State",     "SubmitTime", "Reason",  "StartTime",
                             "EndTime",    "Progress",  "Source",   "Target"};

// The elements a video format adds to Param_output, in file order. Spelling differs by format, as
// with BITDEPTH for DPX and BitDepth for EXR, and XML names are case-sensitive. A format without
// settings of its own falls to the empty default.
QStringList formatKeys(std::uint32_t format) {
  switch (format) {
    case corvel::FORMAT_TYPE_DPX: return {"BITDEPTH", "WIDTH", "HEIGHT", "REEL", "Use12MTC"};
    case corvel::FORMAT_TYPE_TIFF: return {"BITDEPTH", "WIDTH", "HEIGHT", "Codec"};
    case corvel::FORMAT_TYPE_EXR: return {"WIDTH", "HEIGHT", "BitDepth", "Codec", "Deana", "Meta", "SrcFilename", "Markin"};
    case corvel::FORMAT_TYPE_PRORES: return {"WIDTH", "HEIGHT", "CodecMode", "Option", "RUri"};
    case corvel::FORMAT_TYPE_VESP: return {"RDD18", "CodecMode"};
    case corvel::FORMAT_TYPE_HELVO:
    case corvel::FORMAT_TYPE_TAVRINHELVO: return {"WIDTH", "HEIGHT", "RDD18", "CodecClass"};
    case corvel::FORMAT_TYPE_MXF: return {"FrameMode", "RegenMode"};
    default: return {};
  }
}

// Builds the full Param_output key list for one row. PARAM_AUDIO exists just with WAV, while
// FORMAT_TYPE_AUDIO is expected either way and is empty without it. The format's own keys sit
// between the audio keys and FORMAT_TYPE. DPX with WAV thus gives 4 + 1 + 1 + 5 + 1 + 36 = 48
// keys.
QStringList outputKeys(std::uint32_t format, bool wav) {
  QStringList keys{"OVERWRITE_MODE", "CREATE_SUBFOLDER", "StartFrame", "OutputName"};
  if (wav) keys << "PARAM_AUDIO";
  keys << "FORMAT_TYPE_AUDIO" << formatKeys(format) << "FORMAT_TYPE";
  keys << QStringList{"EXPORTCDL",      "DEBAYER_QUALITY", "INPUT_COLOR",     "INPUT_GAMMA",     "ICT_WB_ENABLE",
                      "ICT_WB_CAMTYPE", "ICT_KELVIN_FROM", "ICT_KELVIN_TO",   "ICT_TINT_FROM",   "ICT_TINT_TO",
                      "ICT_LUT_ENABLE", "ICT_LUT_NAME",    "ICT_LUT_DATA_ENABLE", "ICT_LUT_DATA0", "ICT_LUT_DATA1",
                      "ICT_LUT_DATA2",  "ICT_LUT_DATA3",   "asc_cdl",         "CDL_ENABLE",      "ICT_COLOR",
                      "ict_gain",       "ICT_GAIN_ENABLE", "OCT_LUT_ENABLE",  "OCT_LUT_NAME",    "HDR_ENABLE",
                      "HDR_IN_NAME",    "HDR_YINV_NAME",   "HDR_OUT_NAME",    "EFFECT",          "MailList_Aborted",
                      "MailList_Error", "MailList_Start",  "MailList_Finished", "MailList_Pause", "MailList_Close",
                      "MailList_Resume"};
  return keys;
}

// Standard output of a tool that must succeed (empty, with a failed check,
// otherwise).
QString runTool(const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, args);
  // A tool that cannot be started also ends here, because waitForFinished then returns false. The
  // exit status is tested as well as the code, since a crashed process has no meaningful exit
  // code.
  if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    qWarning().noquote() << program << args.join(' ') << "failed:" << process.readAllStandardError();
    // A marker instead of an empty text, so that a failed xmllint --noout cannot pass the check
    // that expects no output.
    return QStringLiteral("<failed>");
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The element names under a group of the Task with that id, by xmlstarlet.
QStringList starletKeys(const QString& file, int id, const char* group) {
  // The template visits the group's children in document order and prints one name per line, so
  // the result shows the order in the file as well as the names.
  const QString out = runTool(QStringLiteral("xmlstarlet"),
                              {"sel", "-t", "-m", QStringLiteral("/TaskList/Task[@id='%1']/%2/*").arg(id).arg(group),
                               "-v", "name()", "-n", file});
  // Skipping empty parts drops the piece after the last line break. A group without children gives
  // an empty list, and a failed tool gives the single entry "<failed>", which matches no key list.
  return out.split(u'\n', Qt::SkipEmptyParts);
}

// One attribute by xmllint's XPath (which ends its answer with a line
// break).
QString lintValue(const QString& file, int id, const char* group, const QString& key,
                  const QString& attribute = QStringLiteral("value")) {
  // XPath's string() gives an empty text for an absent attribute as well as for an empty one. A
  // check against an empty value therefore says nothing about presence; the key lists from
  // starletKeys cover that.
  QString out = runTool(QStringLiteral("xmllint"),
                        {"--xpath", QStringLiteral("string(/TaskList/Task[@id='%1']/%2/%3/@%4)").arg(id).arg(group).arg(key).arg(attribute),
                         file});
  if (out.endsWith(u'\n')) out.chop(1);
  return out;
}

// Numbers of a text read with the C library, as single-precision values.
std::vector<float> cFloats(const QString& text) {
  // An independent reading of the numbers, so that an error shared by the file's own writer and
  // reader would still show. A part that is no number becomes 0, and an empty text gives one 0, so
  // front() has an entry to return.
  std::vector<float> values;
  for (const QString& part : text.split(u','))
    values.push_back(std::strtof(part.toLatin1().constData(), nullptr));
  return values;
}

// A file that cannot be opened reads as empty, the same as a file without content.
QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole file and counts a short write as a failure. The folder must exist already,
// because QFile does not create one.
bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The two lists grow together: counts[i] is the number passed along with tasks[i].
struct HandOverLog {
  QList<RestoredTask> tasks;
  QList<int> counts;
};

// The callback holds a reference to the log, so the log must outlive it. Tasks are copied in and
// stay usable after the load has returned.
TaskListFile::HandOver recordInto(HandOverLog& log) {
  return [&log](const RestoredTask& task, int count) {
    log.tasks.append(task);
    log.counts.append(count);
  };
}

// Both texts go into one arg() call, which replaces the markers in a single pass; a percent sign
// with a digit inside the task body is therefore left alone. The root name can be changed to try a
// foreign root element.
QString withTask(const QString& taskBody, const QString& root = QStringLiteral("TaskList")) {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1 version=\"Quillmar 5.1\">%2</%1>\n")
      .arg(root, taskBody);
}

}  // namespace

// Checks the job list by writing it and reading it back, and by feeding the reader hand-made files
// at the same path. A reload after a save goes through a new TaskListFile, so values must come
// from the disk and not from the object that wrote them. The external tools and the byte checks
// look at the file itself, which catches errors that writer and reader have in common. Rows come
// from makeRow, whose seed varies them, and recordInto collects what a load hands over.
class TaskListFileTest : public guitest::TestCase {
  Q_OBJECT

  QString listPath() const { return home().documents() + QStringLiteral("/Tavrin/Quillmar/Settings/TranscodeList.xml"); }

 protected:
  // The tests that place a file by hand need this folder, since writeBytes does not create it.
  // mkpath also succeeds when the folder is there already.
  void setUp() override { QVERIFY(QDir().mkpath(QFileInfo(listPath()).path())); }

 private slots:
  // Every video format with and without WAV: the file as the two tools read
  // it, then the records and row texts as the file's reader gives them.
  void roundTripOverEveryFormat() {
    QM_QT_REQUIRE_TOOL("xmllint");
    QM_QT_REQUIRE_TOOL("xmlstarlet");
    QList<TaskListRow> rows;
    int seed = 0;
    // The nested loops put the plain row of format k at index 2k and its WAV row at 2k + 1, with
    // the index as seed. The fixed indices further down rest on this: 2 is TIFF without WAV, 9 is
    // ProRes with WAV.
    for (std::uint32_t format : kFormats)
      for (bool wav : {false, true}) rows.append(makeRow(format, wav, seed++));
    TaskListFile file;
    QCOMPARE(file.path(), listPath());
    QVERIFY(file.save(rows));
    const QString path = listPath();

    // With --noout a well-formed file makes xmllint print nothing, so the expected output is
    // empty.
    QCOMPARE(runTool("xmllint", {"--noout", path}), QString());
    const QByteArray bytes = bytesOf(path);
    // The start is compared byte for byte, which fixes the declaration, the version attribute, the
    // four-space steps of indentation and clipName as the first input key.
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TaskList version=\"Quillmar 5.1\">\n"
                             "    <Task id=\"0\">\n        <Param_input>\n            <clipName value=\""));
    QCOMPARE(runTool("xmlstarlet", {"sel", "-t", "-v", "count(/TaskList/Task)", path}).trimmed(), QString::number(rows.size()));

    for (int i = 0; i < rows.size(); ++i) {
      const TaskListRow& row = rows[i];
      const corvel::TRANSCODE_PARAM& p = row.record.transcodeParam;
      // Taken from the record and not from the index, so the expected keys follow what was really
      // given to the writer.
      const bool wav = p.audio_format == corvel::FORMAT_TYPE_BWF;
      QCOMPARE(starletKeys(path, i, "Param_input"), kInputKeys);
      QCOMPARE(starletKeys(path, i, "Param_output"), outputKeys(p.video_format, wav));
      // Exactly two children: the queries by group name would not notice a third group inside a
      // Task.
      QCOMPARE(runTool("xmlstarlet", {"sel", "-t", "-v", QStringLiteral("count(/TaskList/Task[@id='%1']/*)").arg(i), path})
                   .trimmed(),
               QStringLiteral("2"));
      QCOMPARE(lintValue(path, i, "Param_input", "clipPath"), row.record.clipPath);
      QCOMPARE(lintValue(path, i, "Param_output", "OutputName"), outputName(p.video_format));
      // The seed equals the index here, so row 3 must show 86403. A row written under another
      // row's id would fail.
      QCOMPARE(lintValue(path, i, "Param_output", "StartFrame"), QString::number(86400 + i));
      QCOMPARE(lintValue(path, i, "Param_output", "FORMAT_TYPE_AUDIO"), wav ? QStringLiteral("FORMAT_TYPE_BWF") : QString());
      if (wav) QCOMPARE(lintValue(path, i, "Param_output", "PARAM_AUDIO"), QStringLiteral("165"));
      // The name holds markup characters and quotes. xmllint returns it unescaped, so equality
      // shows that the writer escaped it properly inside the attribute.
      QCOMPARE(lintValue(path, i, "Param_output", "ICT_LUT_NAME"), QStringLiteral("Look <A&B> \"night\""));
      QCOMPARE(lintValue(path, i, "Param_output", "EXPORTCDL"), QStringLiteral("TRUE"));
      QCOMPARE(lintValue(path, i, "Param_output", "DEBAYER_QUALITY", "value0"), QStringLiteral("DEBAYER_HIGH_QUALITY"));
      QCOMPARE(lintValue(path, i, "Param_output", "INPUT_COLOR"), QStringLiteral("COLOR_Q_GAMUT3CINE"));
      QCOMPARE(lintValue(path, i, "Param_output", "EFFECT", "anamorphic"), QStringLiteral("DEANA_13"));
      QCOMPARE(lintValue(path, i, "Param_output", "EFFECT", "thickness"), QStringLiteral("5"));
      // Short texts stay as they were; every number reads back exactly with
      // the C library.
      QCOMPARE(lintValue(path, i, "Param_output", "asc_cdl", "value0"), QStringLiteral("1"));
      QCOMPARE(lintValue(path, i, "Param_output", "asc_cdl", "value1"), QStringLiteral("0.5"));
      QCOMPARE(lintValue(path, i, "Param_output", "asc_cdl", "value2"), QStringLiteral("1.25e-05"));
      QCOMPARE(lintValue(path, i, "Param_output", "ict_gain", "value0"), QStringLiteral("0.1"));
      // One third has no short decimal form, so the value is compared after parsing and not as
      // text.
      QCOMPARE(cFloats(lintValue(path, i, "Param_output", "ict_gain", "value1")).front(), 1.0f / 3.0f);
      // The 1024 table values are spread over four elements of 256. ICT_LUT_DATA1 is the second
      // quarter and is compared from offset 256.
      const std::vector<float> lut = cFloats(lintValue(path, i, "Param_output", "ICT_LUT_DATA1"));
      QCOMPARE(lut.size(), std::size_t(256));
      QVERIFY(sameFloats(lut.data(), p.color_param.ict_lut_data + 256, 256));
    }
    QCOMPARE(lintValue(path, 0, "Param_output", "REEL"), QStringLiteral("REEL <01>"));
    QCOMPARE(lintValue(path, 2, "Param_output", "Codec"), QStringLiteral("TIFF_ADOBE_DEFLATE"));
    QCOMPARE(lintValue(path, 18, "Param_output", "FORMAT_TYPE"), QStringLiteral("FORMAT_TYPE_UNKNOWN"));

    HandOverLog log;
    TaskListFile again;
    QCOMPARE(again.load(recordInto(log)), int(rows.size()));
    QCOMPARE(log.tasks.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
      const RestoredTask& t = log.tasks[i];
      QCOMPARE(t.id, QString::number(i));
      compareRecords(t, rows[i].record);
      // A failed QCOMPARE inside compareRecords leaves just that helper. Without this test the
      // loop would go on and bury the first failure under later ones.
      if (QTest::currentTestFailed()) return;
      QCOMPARE(t.texts.input, rows[i].record.fileName);
      QCOMPARE(t.texts.status, QStringLiteral("Succeed"));
      QCOMPARE(t.texts.markIn, rows[i].markInText);
      QCOMPARE(t.texts.markOut, rows[i].markOutText);
      QCOMPARE(t.texts.submitTime, rows[i].submitTime);
      QCOMPARE(t.texts.startTime, rows[i].startTime);
      QCOMPARE(t.texts.endTime, rows[i].endTime);
      QCOMPARE(t.texts.progress, rows[i].progress);
      QCOMPARE(t.texts.source, rows[i].source);
      QCOMPARE(t.texts.target, rows[i].target);
    }
    // The Output texts of restored rows: the audio file beside an image
    // sequence, and after the name of a movie.
    QCOMPARE(log.tasks[0].texts.output, QStringLiteral("A001_%07d.dpx"));
    // The audio name drops the frame number pattern: "A001_%07d.dpx" is followed by "+A001.wav".
    // For the movie in row 9, ".wav" is put straight after "B002.mov".
    QCOMPARE(log.tasks[1].texts.output, QStringLiteral("A001_%07d.dpx+A001.wav"));
    QCOMPARE(log.tasks[9].texts.output, QStringLiteral("B002.mov.wav"));
    // The second argument picks the group, true for Param_input and false for Param_output. An
    // unknown key and an unknown id both give an empty text instead of an error.
    QCOMPARE(again.taskValue("9", false, "OutputName"), outputName(corvel::FORMAT_TYPE_PRORES));
    QCOMPARE(again.taskValue("9", true, "nonesuch"), QString());
    QCOMPARE(again.taskValue("99", true, "clipPath"), QString());
  }

  // What the file cannot carry comes back as its table says; odd numbers
  // come back exactly.
  void lossyRows() {
    TaskListRow row = makeRow(corvel::FORMAT_TYPE_HELVO, false, 1);
    ColorParam& c = row.record.transcodeParam.color_param;
    c.input_color = ColorParam::COLOR_ACESCCT;  // 6 has no text
    c.input_gamma = ColorParam::GAMMA_ACESCCT;
    c.ict_color = 6;
    // Unlike the values around it, 5 has a text, WB_VU3RAW, and is expected to come back
    // unchanged. It shows that one lost value does not disturb its neighbours.
    c.ict_wb_camtype = 5;
    // Class 2 is written as an empty CodecClass, and the reader turns the empty text into class 1,
    // not into 0.
    row.record.transcodeParam.video_param = corvel::ParamHelvo{2, 1920, 1080, false};
    // 2^31 + 5 = 2147483653, just beyond a signed 32-bit integer. The file holds the full number,
    // but it is expected to read back as 0.
    row.record.transcodeParam.start_number = (std::uint64_t(1) << 31) + 5;
    row.record.head.overwriteMode = 7;
    row.record.transcodeParam.framing.anamorphic = corvel::DEANA_15;
    // The values run from 1/3 to 1/1026. None of them is zero, so a quarter that was cleared
    // cannot be mistaken for one that was read.
    for (int i = 0; i < 1024; ++i) c.ict_lut_data[i] = 1.0f / float(i + 3);
    TaskListRow negative = makeRow(corvel::FORMAT_METADATA_CSV, false, 2);
    // Stored as 2^64 - 5 in the unsigned field but written as "-5". Reading it back gives the same
    // unsigned value, so small negative starts survive.
    negative.record.transcodeParam.start_number = std::uint64_t(-5);

    TaskListFile file;
    QVERIFY(file.save({row, negative}));
    QByteArray bytes = bytesOf(listPath());
    QVERIFY(bytes.contains("<INPUT_COLOR value=\"\"/>"));
    QVERIFY(bytes.contains("<ICT_WB_CAMTYPE value=\"WB_VU3RAW\"/>"));
    QVERIFY(bytes.contains("<CodecClass value=\"\"/>"));
    QVERIFY(bytes.contains("<OVERWRITE_MODE value=\"\"/>"));
    QVERIFY(bytes.contains("<StartFrame value=\"2147483653\"/>"));
    QVERIFY(bytes.contains("<StartFrame value=\"-5\"/>"));
    // One number short in the third quarter of the first task.
    const QByteArray lutKey = "<ICT_LUT_DATA2 value=\"";
    const qsizetype first = bytes.indexOf(lutKey) + lutKey.size();
    // Guards the edit below: if the key were missing, indexOf would return -1 and first would be
    // one less than the key's length.
    QVERIFY(first > lutKey.size());
    // Cuts the first number together with its comma, which leaves 255 of 256 values in the
    // quarter.
    bytes.remove(first, bytes.indexOf(',', first) - first + 1);
    QVERIFY(writeBytes(listPath(), bytes));

    HandOverLog log;
    TaskListFile again;
    // Both tasks are still handed over; values that cannot be represented fall back and do not
    // refuse the task.
    QCOMPARE(again.load(recordInto(log)), 2);
    const RestoredTask& t = log.tasks[0];
    const ColorParam& g = t.transcodeParam.color_param;
    QCOMPARE(g.input_color, 0);
    QCOMPARE(g.input_gamma, 0);
    QCOMPARE(g.ict_color, 0);
    QCOMPARE(g.ict_wb_camtype, 5);
    QCOMPARE(held<corvel::ParamHelvo>(t.transcodeParam.video_param).class_, 1u);
    QCOMPARE(t.transcodeParam.start_number, std::uint64_t(0));
    QCOMPARE(t.head.overwriteMode, 0u);
    QCOMPARE(t.transcodeParam.framing.anamorphic, 0u);
    // The short quarter is dropped as a whole, giving zeros from 512 to 767, and is not filled
    // with its 255 remaining numbers. The two quarters before it and the one after it stay exact.
    QVERIFY(sameFloats(g.ict_lut_data, c.ict_lut_data, 512));
    QVERIFY(sameFloats(g.ict_lut_data + 768, c.ict_lut_data + 768, 256));
    for (int i = 512; i < 768; ++i) QCOMPARE(g.ict_lut_data[i], 0.0f);
    QVERIFY(sameFloats(g.asc_cdl, c.asc_cdl, 10));
    QCOMPARE(log.tasks[1].transcodeParam.start_number, std::uint64_t(-5));
    // The CSV format does not come back from the file: the record has format 0 and holds no video
    // settings.
    QCOMPARE(log.tasks[1].transcodeParam.video_format, 0u);
    QVERIFY(log.tasks[1].transcodeParam.video_param.empty());
  }

  // Single-precision values of every magnitude, subnormal and extreme ones
  // included, come back bit for bit.
  void floatsComeBackExactly() {
    QList<TaskListRow> rows;
    // A fixed seed gives the same values in each run, so a failure can be repeated.
    QRandomGenerator random(48);
    for (int r = 0; r < 4; ++r) {
      TaskListRow row = makeRow(corvel::FORMAT_TYPE_DPX, false, r);
      float* lut = row.record.transcodeParam.color_param.ict_lut_data;
      for (int i = 0; i < 1024; ++i) {
        float value;
        // Drawing bit patterns instead of numbers from a range reaches tiny and huge exponents
        // alike. Patterns for infinity and NaN are drawn again.
        do value = std::bit_cast<float>(random.generate()); while (!std::isfinite(value));
        lut[i] = value;
      }
      // The edges are set by hand because random draws would hardly hit them: the smallest
      // subnormal, the largest value, the smallest normal one with a minus sign. 16777217 is 2^24
      // + 1, which a float already rounds to 16777216 before it is saved.
      lut[0] = std::numeric_limits<float>::denorm_min();
      lut[1] = std::numeric_limits<float>::max();
      lut[2] = -std::numeric_limits<float>::min();
      lut[3] = 0.1f;
      lut[4] = 16777217.0f;
      // The colour numbers are stored under another key than the table, so an extreme value is
      // sent that way too.
      row.record.transcodeParam.color_param.asc_cdl[0] = std::numeric_limits<float>::lowest();
      rows.append(row);
    }
    TaskListFile file;
    QVERIFY(file.save(rows));
    HandOverLog log;
    TaskListFile again;
    QCOMPARE(again.load(recordInto(log)), 4);
    for (int r = 0; r < 4; ++r) {
      QVERIFY(sameFloats(log.tasks[r].transcodeParam.color_param.ict_lut_data,
                         rows[r].record.transcodeParam.color_param.ict_lut_data, 1024));
      QVERIFY(sameFloats(log.tasks[r].transcodeParam.color_param.asc_cdl, rows[r].record.transcodeParam.color_param.asc_cdl,
                         10));
    }
    QCOMPARE(TaskListFile::floatText(1.0f), QStringLiteral("1"));
    QCOMPARE(TaskListFile::floatText(0.5f), QStringLiteral("0.5"));
    QCOMPARE(TaskListFile::floatText(1.25e-05f), QStringLiteral("1.25e-05"));
    // The text is the shortest one that reads back to the same float, hence 0.1 and not
    // 0.100000001.
    QCOMPARE(TaskListFile::floatText(0.1f), QStringLiteral("0.1"));
  }

  // Times and progress of queued (and running) tasks, the reason of failed
  // ones, and the counts of the hand-overs.
  void statesTextsAndCounts() {
    TaskListRow running = makeRow(corvel::FORMAT_TYPE_DPX, true, 1);
    running.record.stateText = "Queued";  // a running task's record stays queued
    running.statusText = "Running";
    running.progress = "45.1%";
    // Seed 1 again, so this row shares its clip path with the running one. The expected clip count
    // of 2 depends on that.
    TaskListRow queuedSameClip = makeRow(corvel::FORMAT_TYPE_TIFF, false, 1);
    queuedSameClip.record.stateText = "Queued";
    queuedSameClip.statusText = "Queued";
    TaskListRow queuedOther = makeRow(corvel::FORMAT_TYPE_EXR, false, 2);
    queuedOther.record.stateText = "Queued";
    TaskListRow failed = makeRow(corvel::FORMAT_TYPE_PRORES, false, 3);
    failed.record.stateText = "Error";
    // The file stores the state and the rest of the status text apart. "Error [Invalid Clip]"
    // becomes State "Error" and Reason " [Invalid Clip]", with the leading space kept, so joining
    // the two restores the text exactly.
    failed.statusText = "Error [Invalid Clip]";
    TaskListRow failedPlain = makeRow(corvel::FORMAT_TYPE_VESP, false, 4);
    failedPlain.record.stateText = "Error";
    failedPlain.statusText = "Error";
    TaskListRow succeeded = makeRow(corvel::FORMAT_TYPE_MXF, false, 5);
    QCOMPARE(running.record.clipPath, queuedSameClip.record.clipPath);

    TaskListFile file;
    QVERIFY(file.save({running, queuedSameClip, queuedOther, failed, failedPlain, succeeded}));
    HandOverLog log;
    TaskListFile again;
    QCOMPARE(again.load(recordInto(log)), 6);
    // The expected count stays 0 until the last hand-over, which carries 2: three tasks are
    // queued, but the first two share a clip path.
    QCOMPARE(log.counts, (QList<int>{0, 0, 0, 0, 0, 2}));
    // Restored tasks that have yet to run start over: the running row's 45.1% comes back as 0%,
    // and its start time as dashes.
    for (int i : {0, 1, 2}) {
      QCOMPARE(log.tasks[i].stateText, QStringLiteral("Queued"));
      QCOMPARE(log.tasks[i].texts.startTime, QStringLiteral("--"));
      QCOMPARE(log.tasks[i].texts.endTime, QStringLiteral("--"));
      QCOMPARE(log.tasks[i].texts.progress, QStringLiteral("0%"));
    }
    QCOMPARE(again.taskValue("3", true, "Reason"), QStringLiteral(" [Invalid Clip]"));
    QCOMPARE(log.tasks[3].texts.status, QStringLiteral("Error [Invalid Clip]"));
    QCOMPARE(again.taskValue("4", true, "Reason"), QString());
    QCOMPARE(log.tasks[4].texts.status, QStringLiteral("Error"));
    QCOMPARE(log.tasks[5].texts.startTime, QStringLiteral("10:01:00"));

    // Three queued tasks on two clips, then a succeeded one: 0, 0, 0, 2.
    TaskListFile four;
    QVERIFY(four.save({running, queuedSameClip, queuedOther, succeeded}));
    HandOverLog fourLog;
    TaskListFile fourAgain;
    QCOMPARE(fourAgain.load(recordInto(fourLog)), 4);
    QCOMPARE(fourLog.counts, (QList<int>{0, 0, 0, 2}));

    // An empty queue: a root without children, no hand-over, both log lines.
    TaskListFile empty;
    QVERIFY(empty.save({}));
    // Compared as a whole: the root closes itself, and the file still ends with a line break.
    QCOMPARE(QString::fromUtf8(bytesOf(listPath())),
             QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TaskList version=\"Quillmar 5.1\"/>\n"));
    testsupport::LogCapture capture(2);
    HandOverLog none;
    TaskListFile emptyAgain;
    QCOMPARE(emptyAgain.load(recordInto(none)), 0);
    QVERIFY(capture.Has("<CTaskQueue::loadTask> Load task begin"));
    QVERIFY(capture.Has("<CTaskQueue::loadTask> Load task end"));
  }

  // The queue window's job list is this file: its rows (the twelve cells,
  // in column order) are written under their column's key, read back as
  // records with the id of their Task, and the row texts are looked up by
  // that id.
  void queueWindowListIsThisFile() {
    // Goes through the factory and the window's own row types, not through TaskListFile directly,
    // so the conversion between the two is tested as well.
    std::unique_ptr<TaskQueueListFile> list = makeTaskQueueListFile();
    QVERIFY(list != nullptr);
    QList<TaskQueueSavedRow> rows;
    for (int i = 0; i < 2; ++i) {
      const TaskListRow made = makeRow(i == 0 ? 0u : 5u, i == 1, 40 + i);
      TaskQueueSavedRow row;
      row.record = made.record;
      // The list gets its full length first because the cells are then set by index. Columns that
      // are not set below stay empty.
      row.texts = QStringList(CTaskQueue::ColumnCount, QString());
      row.texts[CTaskQueue::ColStatus] = made.statusText;
      row.texts[CTaskQueue::ColInPoint] = made.markInText;
      row.texts[CTaskQueue::ColOutPoint] = made.markOutText;
      row.texts[CTaskQueue::ColSubmitTime] = made.submitTime;
      row.texts[CTaskQueue::ColStartTime] = made.startTime;
      row.texts[CTaskQueue::ColEndTime] = made.endTime;
      row.texts[CTaskQueue::ColProgress] = made.progress;
      row.texts[CTaskQueue::ColSource] = made.source;
      row.texts[CTaskQueue::ColTarget] = made.target;
      rows.append(row);
    }
    list->save(rows);
    // Finding the file at this path shows that the window's list and TaskListFile use the same
    // place.
    QVERIFY(QFileInfo::exists(listPath()));

    std::unique_ptr<TaskQueueListFile> again = makeTaskQueueListFile();
    const QList<TaskQueueRestoredTask> restored = again->load();
    QCOMPARE(restored.size(), 2);
    for (int i = 0; i < 2; ++i) {
      QCOMPARE(restored[i].id, QString::number(i));
      compareRecords(restored[i].record, rows[i].record);
      // Lookups go to the object that did the loading, by the id it gave out, and must return what
      // was saved for that row.
      QCOMPARE(again->taskValue(restored[i].id, true, QStringLiteral("clipPath"), QStringLiteral("value")),
               rows[i].record.clipPath);
      QCOMPARE(again->taskValue(restored[i].id, true, QStringLiteral("SubmitTime"), QStringLiteral("value")),
               rows[i].texts[CTaskQueue::ColSubmitTime]);
    }
  }

  // When the task manager refuses a hand-over, the rows that follow still
  // show their own Task's texts and carry its audio settings.
  void refusedHandOverKeepsLaterRowsOnTheirTasks() {
    QList<TaskListRow> rows{makeRow(corvel::FORMAT_TYPE_DPX, false, 0), makeRow(corvel::FORMAT_TYPE_PRORES, true, 1),
                            makeRow(corvel::FORMAT_TYPE_EXR, false, 2), makeRow(corvel::FORMAT_TYPE_TIFF, true, 3)};
    // The two WAV rows get different channel pairs. If row 3 took over the settings of the refused
    // row 1, it would show 0x03 instead of 0x0C.
    rows[1].record.transcodeParam.audio_param = corvel::ParamBWF{0x03};
    rows[3].record.transcodeParam.audio_param = corvel::ParamBWF{0x0C};
    TaskListFile file;
    QVERIFY(file.save(rows));

    // The queue window: a row for each accepted hand-over, its texts from
    // the entry the task was read from.
    struct Row {
      QString target, output;
      std::uint32_t audio;
      std::uint32_t pairs;
    };
    QList<Row> shown;
    TaskListFile again;
    // The callback asks the file for texts while the load is still running, so the parsed document
    // must be readable during a hand-over.
    again.load([&](const RestoredTask& task, int) {
      // The callback returns nothing, so the load does not learn of the refusal. Later rows can
      // stay right just because they are looked up by the Task's id and not by a count of accepted
      // rows.
      if (task.id == QLatin1String("1")) return;  // refused: no row
      // The copy holds the record part alone; id and row texts have to be taken from the task
      // itself.
      const TaskRecord copy = task;               // what the manager keeps
      // The pointer form of any_cast gives null for an empty or different content instead of
      // throwing, which is the normal case for rows without WAV.
      const corvel::ParamBWF* bwf = boost::any_cast<corvel::ParamBWF>(&copy.transcodeParam.audio_param);
      shown.append({again.taskValue(task.id, true, "Target"), task.texts.output, copy.transcodeParam.audio_format,
                    bwf ? bwf->channel_pairs : 0u});
    });
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown[0].target, rows[0].target);
    QCOMPARE(shown[1].target, rows[2].target);
    QCOMPARE(shown[1].output, QStringLiteral("A001_%07d.exr"));
    // This row follows the refused WAV task and must not inherit its audio format.
    QCOMPARE(shown[1].audio, std::uint32_t(corvel::FORMAT_NONE));
    QCOMPARE(shown[2].target, rows[3].target);
    QCOMPARE(shown[2].output, QStringLiteral("A001_%07d.tif+A001.wav"));
    QCOMPARE(shown[2].audio, std::uint32_t(corvel::FORMAT_TYPE_BWF));
    QCOMPARE(shown[2].pairs, 0x0Cu);
  }

  // Empty content stands for having no file at all. The last column tells whether the next save
  // must keep the old file as a backup, which is expected just for content that does not parse.
  void damagedFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("restored");
    QTest::addColumn<bool>("keptAsBackup");
    const QByteArray task =
        "<Task id=\"0\"><Param_input><clipPath value=\"/m/A.mxf\"/><State value=\"Succeed\"/></Param_input>"
        "<Param_output><OutputName value=\"/o/A.mov\"/><FORMAT_TYPE value=\"FORMAT_TYPE_PRORES\"/></Param_output></Task>";
    QTest::newRow("missing") << QByteArray() << 0 << false;
    QTest::newRow("not well-formed") << QByteArray("<TaskList><Task id=\"0\"><Param_input>") << 0 << true;
    // The length is given because the text starts with a zero byte; without it the array would be
    // empty and the row would repeat the missing file.
    QTest::newRow("not XML") << QByteArray("\x00\x01garbage", 9) << 0 << true;
    // Another root name is accepted: its Task is restored and no backup is made.
    QTest::newRow("foreign root") << withTask(QString::fromLatin1(task), "Other").toUtf8() << 1 << false;
    // Entities that expand a thousand-fold per level.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE TaskList [\n<!ENTITY l0 \"lol\">\n";
    // Entity l0 is "lol", and the nine that follow repeat the one before ten times. Expanding l9
    // would give 10^9 copies, or 3,000,000,000 characters, so the parser has to refuse it.
    for (int i = 1; i < 10; ++i)
      laughs += QStringLiteral("<!ENTITY l%1 \"%2\">\n").arg(i).arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10)).toUtf8();
    laughs += "]>\n<TaskList><Task id=\"0\"><Param_input><clipPath value=\"&l9;\"/></Param_input></Task></TaskList>\n";
    QTest::newRow("entity expansion") << laughs << 0 << true;
    // XML forbids a reference to an external entity inside an attribute value, so the document
    // counts as one that does not parse.
    QTest::newRow("outside entity")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE TaskList [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>\n"
                      "<TaskList><Task id=\"0\"><Param_input><clipPath value=\"&e;\"/></Param_input></Task></TaskList>\n")
        << 0 << true;
  }

  // A missing file restores nothing; one that does not parse restores
  // nothing and is kept as ".bak" by the close, which writes the new list.
  void damagedFiles() {
    QFETCH(QByteArray, content);
    QFETCH(int, restored);
    QFETCH(bool, keptAsBackup);
    // The row without content writes nothing, so the load meets an absent file and not an empty
    // one.
    if (!content.isEmpty() || keptAsBackup) QVERIFY(writeBytes(listPath(), content));
    testsupport::LogCapture capture(2);
    HandOverLog log;
    TaskListFile file;
    QCOMPARE(file.load(recordInto(log)), restored);
    QCOMPARE(log.tasks.size(), restored);
    // Loading leaves the damaged file where it is; the backup appears with the save that follows.
    QVERIFY(!QFileInfo::exists(TaskListFile::backupPath(listPath())));
    QVERIFY(file.save({makeRow(corvel::FORMAT_TYPE_DPX, false, 0)}));
    QCOMPARE(QFileInfo::exists(TaskListFile::backupPath(listPath())), keptAsBackup);
    if (keptAsBackup) {
      // The backup must hold the damaged bytes unchanged, so that the list could still be
      // recovered by hand.
      QCOMPARE(bytesOf(TaskListFile::backupPath(listPath())), content);
      QVERIFY(capture.Has("could not be read; kept as"));
    }
    HandOverLog after;
    TaskListFile next;
    // The new list loads normally, whatever was in its place before.
    QCOMPARE(next.load(recordInto(after)), 1);
    if (restored == 1) {
      QCOMPARE(log.tasks[0].texts.output, QStringLiteral("A.mov"));
      QCOMPARE(log.tasks[0].transcodeParam.video_format, std::uint32_t(corvel::FORMAT_TYPE_PRORES));
    }
  }

  // Two Tasks with one id: reads for that id take the first; the n-th entry
  // reads the Task whose id is n, an absent one as empty texts.
  void duplicateIdsAndMissingValues() {
    // Three Tasks with the ids 0, 0 and 1. The load makes one entry per Task and looks up the ids
    // 0, 1 and 2, so entry 1 is the third Task, entry 2 finds nothing, and the second Task's clip
    // is not handed over.
    const QString body =
        "<Task id=\"0\"><Param_input><clipPath value=\"/m/first.mxf\"/><State value=\"Queued\"/></Param_input>"
        "<Param_output><FORMAT_TYPE_AUDIO value=\"FORMAT_TYPE_BWF\"/><PARAM_AUDIO value=\"3\"/></Param_output></Task>"
        "<Task id=\"0\"><Param_input><clipPath value=\"/m/second.mxf\"/></Param_input></Task>"
        "<Task id=\"1\"><Param_input><clipPath/><State/><MarkIn/></Param_input>"
        "<Param_output><FORMAT_TYPE value=\"FORMAT_TYPE_HELVO\"/><asc_cdl value0=\"x\"/><EFFECT/>"
        "<ICT_LUT_NAME/><CREATE_SUBFOLDER value=\"true\"/></Param_output></Task>";
    QVERIFY(writeBytes(listPath(), withTask(body).toUtf8()));
    HandOverLog log;
    TaskListFile file;
    QCOMPARE(file.load(recordInto(log)), 3);
    QCOMPARE(log.tasks[0].clipPath, QStringLiteral("/m/first.mxf"));
    QCOMPARE(log.tasks[0].transcodeParam.audio_format, std::uint32_t(corvel::FORMAT_TYPE_BWF));
    QCOMPARE(file.taskValue("0", true, "clipPath"), QStringLiteral("/m/first.mxf"));
    // Walks from the Task to Param_input and on to clipPath, which works because these are the
    // first children.
    QCOMPARE(file.findTaskElement("0").firstChildElement().firstChildElement().attribute("value"),
             QStringLiteral("/m/first.mxf"));
    const RestoredTask& missing = log.tasks[1];
    QCOMPARE(missing.id, QStringLiteral("1"));
    QVERIFY(missing.clipPath.isEmpty() && missing.stateText.isEmpty());
    QCOMPARE(missing.inFrame, 0u);
    // The file says "true" in lower case, while the writer uses "TRUE"; the lower-case text does
    // not switch the option on.
    QCOMPARE(missing.head.createSubFolder, false);
    QCOMPARE(missing.transcodeParam.video_format, std::uint32_t(corvel::FORMAT_TYPE_HELVO));
    // A missing CodecClass gives class 1, the same fallback as for an empty one, while the missing
    // width gives 0.
    QCOMPARE(held<corvel::ParamHelvo>(missing.transcodeParam.video_param).class_, 1u);
    QCOMPARE(held<corvel::ParamHelvo>(missing.transcodeParam.video_param).width, std::uint16_t(0));
    // "x" is no number and reads as 0.
    QCOMPARE(missing.transcodeParam.color_param.asc_cdl[0], 0.0f);
    QCOMPARE(missing.transcodeParam.color_param.input_color, 0);
    QVERIFY(missing.transcodeParam.color_param.ict_lut_name.empty());
    QCOMPARE(missing.transcodeParam.audio_format, std::uint32_t(corvel::FORMAT_NONE));
    // An EFFECT element without attributes does not give zeros throughout: flip and intensity fall
    // back to 1, thickness to 0.
    QCOMPARE(missing.transcodeParam.framing.flip, 1u);
    QCOMPARE(missing.transcodeParam.framing.intensity, 1u);
    QCOMPARE(missing.transcodeParam.framing.thickness, 0u);
    const RestoredTask& absent = log.tasks[2];
    QCOMPARE(absent.id, QStringLiteral("2"));
    QCOMPARE(absent.transcodeParam.video_format, 0u);
    QVERIFY(absent.texts.status.isEmpty() && absent.texts.output.isEmpty());
    // An entry without a Task is still marked as restored, although its record is otherwise empty.
    QVERIFY(absent.restored);
    // One queued task on one clip gives 1, carried by the last hand-over.
    QCOMPARE(log.counts, (QList<int>{0, 0, 1}));
  }

  // A text of 1000 characters for the record's wide strings refuses that
  // task with a log line; 999 characters pass; later tasks keep their ids.
  void overlongTextsRefuseTheTask_data() {
    QTest::addColumn<QString>("key");
    // One data row per key, so a failure names the text whose limit is broken.
    for (const char* key : {"OutputName", "ICT_LUT_NAME", "OCT_LUT_NAME", "HDR_IN_NAME", "HDR_YINV_NAME", "HDR_OUT_NAME", "REEL"})
      QTest::newRow(key) << QString::fromLatin1(key);
  }
  void overlongTextsRefuseTheTask() {
    QFETCH(QString, key);
    QList<TaskListRow> rows{makeRow(corvel::FORMAT_TYPE_DPX, false, 0), makeRow(corvel::FORMAT_TYPE_DPX, false, 1),
                            makeRow(corvel::FORMAT_TYPE_DPX, true, 2)};
    // Puts a text of the given length into the one field that the current key names and leaves the
    // others alone.
    const auto set = [&](TaskListRow& row, int length) {
      const std::wstring text = QString(length, u'x').toStdWString();
      corvel::TRANSCODE_PARAM& p = row.record.transcodeParam;
      // The slash replaces the first character, which makes the path absolute and keeps its length
      // at exactly the requested value.
      if (key == "OutputName") p.output_path = L"/" + text.substr(1);
      if (key == "ICT_LUT_NAME") p.color_param.ict_lut_name = text;
      if (key == "OCT_LUT_NAME") p.color_param.oct_lut_name = text;
      if (key == "HDR_IN_NAME") p.color_param.hdr_in_name = text;
      if (key == "HDR_YINV_NAME") p.color_param.hdr_yinv_name = text;
      if (key == "HDR_OUT_NAME") p.color_param.hdr_out_name = text;
      // The reference form of any_cast throws when the settings are of another type; it fits here
      // because the three rows are DPX.
      if (key == "REEL") boost::any_cast<corvel::ParamDPX&>(p.video_param).reel_name = text;
    };
    set(rows[0], 999);
    set(rows[1], 1000);
    TaskListFile file;
    // Saving accepts the text of 1000 characters. The limit applies when the list is read.
    QVERIFY(file.save(rows));
    testsupport::LogCapture capture(2);
    HandOverLog log;
    TaskListFile again;
    QCOMPARE(again.load(recordInto(log)), 2);
    QVERIFY(capture.Has(("Task 1 not restored: its " + key + " is longer than 999 characters").toStdString()));
    QCOMPARE(log.tasks[0].id, QStringLiteral("0"));
    // The second hand-over has id 2: the refused task leaves a gap, so ids still point to the
    // right Task in the file.
    QCOMPARE(log.tasks[1].id, QStringLiteral("2"));
    QCOMPARE(log.tasks[1].texts.output, QStringLiteral("A001_%07d.dpx+A001.wav"));
    compareRecords(log.tasks[0], rows[0].record);
  }

  // A close that cannot write keeps the previous job list whole.
  void unwritableFolderKeepsTheOldFile() {
    TaskListFile first;
    QVERIFY(first.save({makeRow(corvel::FORMAT_TYPE_DPX, false, 0)}));
    const QByteArray before = bytesOf(listPath());
    const QString folder = QFileInfo(listPath()).path();
    // As root only the immutable attribute stops a write.
    const bool root = ::geteuid() == 0;
    if (root) {
      // Not every file system supports the attribute, and the tool may be missing; the test is
      // then skipped, as it would prove nothing.
      if (QProcess::execute("chattr", {"+i", folder}) != 0) QSKIP("the folder cannot be made unwritable here");
    } else {
      // Read and execute rights stay, so the old list can still be opened and the folder listed.
      // What is barred is creating, renaming or removing entries. The list file itself stays
      // writable, so a save that overwrote it in place would succeed and fail this test.
      QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    // Tries to create a file to learn whether the lock works. The result is just stored here,
    // because a failed check would leave the function at once and the folder locked.
    const bool probe = QFile(folder + "/probe").open(QIODevice::WriteOnly);
    testsupport::LogCapture capture(2);
    TaskListFile second;
    const bool saved = second.save({makeRow(corvel::FORMAT_TYPE_TIFF, false, 1), makeRow(corvel::FORMAT_TYPE_EXR, true, 2)});
    // The lock is undone before the first check for the same reason, using the same means that set
    // it.
    if (root)
      QProcess::execute("chattr", {"-i", folder});
    else
      QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(!probe, "the folder stayed writable");
    QVERIFY(!saved);
    QCOMPARE(bytesOf(listPath()), before);
    // Hidden files are listed too, so a temporary file left behind by the failed save would show
    // up.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"TranscodeList.xml"});
    QVERIFY(capture.Has("Cannot write the job list"));
    // The closing log line belongs to a successful save; its absence shows that the failure was
    // not logged as a finished one.
    QVERIFY(!capture.Has("CTaskQueue::saveTask end"));
  }
};

// The class and its Q_OBJECT are defined in this source file, so the moc output is included below,
// where the class is already known.
QM_GUI_TEST_MAIN(TaskListFileTest)

#include "TaskListFileTest.moc"
