// The XML property file: skeleton, version, reads and writes, the files it
// must leave alone, the write-back through a temporary file; the window
// property records of the export panel and the storyboard.
#include "GuiTest.h"

#include "WindowPropertyConfig/cxmlpropertyfile.h"
#include "WindowPropertyConfig/windowconfig.h"
#include "quillmarsettings.h"

#include "FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <memory>

#include <sys/resource.h>

namespace {

// A file that cannot be opened reads as the text "<missing>", so a comparison with expected bytes
// fails with a readable message and is not mistaken for an empty file.
QByteArray readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

// Truncation leaves exactly the given bytes, whatever an earlier call wrote. Empty input still
// answers true: write returns 0, which equals the size, and the file exists with length 0.
bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(bytes) == bytes.size();
}

// Files of the folder other than the one named (a temporary file left behind).
QStringList othersIn(const QString& folder, const QString& name) {
  // Hidden entries are listed too, because a leftover temporary file may have a name that starts
  // with a dot. An empty result means the named file is alone, or that the folder holds no file.
  QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  entries.removeAll(name);
  return entries;
}

using testsupport::FileSizeLimit;

}  // namespace

// Most writing tests share one shape: put bytes on disk, open a property file in an inner block,
// then look at the disk after the block. The closing brace matters, since the destructor does the
// write-back; a check moved inside the block would still see the old bytes.
class PropertyFileTest : public guitest::TestCase {
  Q_OBJECT

  QString m_folder;
  QString file(const QString& name) const { return m_folder + "/" + name; }

 protected:
  void setUp() override {
    // The folder name has to be set before file() is used, as each path is built from it. mkpath
    // creates missing parents and accepts a folder that already exists.
    m_folder = home().path() + "/props";
    QDir().mkpath(m_folder);
  }

 private slots:
  void emptyFileGetsTheSkeleton() {
    const QString path = file("empty.xml");
    QVERIFY(writeBytes(path, ""));
    {
      // No version is asked for and nothing is written, yet the destructor still stores the
      // skeleton, which is what the checks after the block look for.
      CXmlPropertyFile props(path, QIODevice::ReadWrite);
      QVERIFY(props.hasDocument());
      // Sections are children of the document element, so the element's own name is not found as
      // one.
      QVERIFY(!props.hasSection("Root"));
      QCOMPARE(props.version(), QString());
    }
    const QByteArray text = readAll(path);
    QVERIFY2(text.startsWith("<?xml version='1.0' encoding='UTF-8'"), text.constData());
    QVERIFY2(text.contains("?>\n<Root/>"), text.constData());
    QCOMPARE(othersIn(m_folder, "empty.xml"), QStringList());
  }

  void missingFileOpenedForWritingIsCreated() {
    const QString path = file("new.xml");
    {
      CXmlPropertyFile props(path, QIODevice::ReadWrite, true);
      QVERIFY(props.writeInt("A", "b", 7));
    }
    // This object can read the new value only because the writing one went out of scope before it.
    CXmlPropertyFile again(path, QIODevice::ReadOnly);
    int value = 0;
    QVERIFY(again.readInt("A", "b", value));
    QCOMPARE(value, 7);
    QCOMPARE(again.version(), QString("Quillmar 5.1"));
  }

  void missingDocumentElementBecomesRoot_data() {
    QTest::addColumn<QByteArray>("content");
    // None of these contents has size 0, so they pass through the parser and end up without a
    // document element, a different route from the empty file's.
    QTest::newRow("declaration only") << QByteArray("<?xml version='1.0'?>\n");
    QTest::newRow("comment only") << QByteArray("<!-- nothing -->\n");
    QTest::newRow("white space") << QByteArray("  \n");
  }

  void missingDocumentElementBecomesRoot() {
    QFETCH(QByteArray, content);
    const QString path = file("bare.xml");
    QVERIFY(writeBytes(path, content));
    {
      CXmlPropertyFile props(path, QIODevice::ReadWrite, true);
      QVERIFY(props.hasDocument());
      QCOMPARE(props.version(), QString("Quillmar 5.1"));
      QVERIFY(props.writeInt("S", "k", 1));
    }
    const QByteArray text = readAll(path);
    // Indent 1 puts the section after one space and the key after two, so this one text checks
    // nesting, version attribute and value together.
    QVERIFY2(text.contains("<Root version=\"Quillmar 5.1\">\n <S>\n  <k value=\"1\"/>"), text.constData());
    QVERIFY2(text.startsWith("<?xml version='1.0' encoding='UTF-8' standalone='no'?>"), text.constData());
  }

  void versionNumber_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<double>("number");
    // The number is the text after the first "Quillmar ". "v Quillmar 2.1" therefore gives 2.1,
    // while "quillmar 2.1" does not match the prefix, is converted whole and gives 0.
    QTest::newRow("product") << "Quillmar 5.1" << 5.1;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("not a number") << "x" << 0.0;
    QTest::newRow("no prefix") << "3.2" << 3.2;
    QTest::newRow("prefix case-sensitive") << "quillmar 2.1" << 0.0;
    QTest::newRow("text before prefix") << "v Quillmar 2.1" << 2.1;
  }

  void versionNumber() {
    QFETCH(QString, version);
    QFETCH(double, number);
    const QString path = file("v.xml");
    QVERIFY(writeBytes(path, "<Root version=\"" + version.toUtf8() + "\"/>"));
    CXmlPropertyFile props(path, QIODevice::ReadOnly);
    QCOMPARE(props.version(), version);
    QCOMPARE(props.versionNumber(), number);
  }

  void reads_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("intOk");
    QTest::addColumn<int>("intOut");
    QTest::addColumn<bool>("textOk");
    QTest::addColumn<QString>("textOut");
    // out starts at 42 / "old".
    QTest::newRow("number") << "S" << "n" << true << 12 << true << "12";
    QTest::newRow("not a number") << "S" << "t" << true << 0 << true << "abc";
    // A key without the attribute counts as present: both reads answer true, with 0 and an empty
    // text. Only a missing key or section makes them answer false.
    QTest::newRow("no value attribute") << "S" << "bare" << true << 0 << true << "";
    QTest::newRow("missing key") << "S" << "none" << false << -1 << false << "";
    QTest::newRow("missing section") << "Nope" << "n" << false << 42 << false << "";
  }

  void reads() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(bool, intOk);
    QFETCH(int, intOut);
    QFETCH(bool, textOk);
    QFETCH(QString, textOut);
    const QString path = file("r.xml");
    QVERIFY(writeBytes(path, "<Root><S><n value=\"12\"/><t value=\"abc\"/><bare/></S></Root>"));
    CXmlPropertyFile props(path, QIODevice::ReadOnly);
    // The presets make an untouched output visible. 42 is expected only for the missing section,
    // and no row expects "old", because readString clears its output when it fails.
    int number = 42;
    QString text = "old";
    QCOMPARE(props.readInt(section, key, number), intOk);
    QCOMPARE(number, intOut);
    QCOMPARE(props.readString(section, key, text), textOk);
    QCOMPARE(text, textOut);
  }

  void writesAppendSectionAndKeyLast() {
    const QString path = file("w.xml");
    QVERIFY(writeBytes(path, "<Root><A><x value=\"1\"/></A><B/></Root>"));
    {
      CXmlPropertyFile props(path, QIODevice::ReadWrite);
      // "y" is new and goes after "x" inside A, and "C" is new and goes after B. Writing "x" again
      // changes its value without moving it.
      QVERIFY(props.writeInt("A", "y", -3));
      // The value holds a less-than sign and a double quote, which must be escaped inside an
      // attribute. Reading it back below shows that escaping and parsing cancel out.
      QVERIFY(props.writeString("C", "z", "a<b\"c"));
      QVERIFY(props.writeInt("A", "x", 5));  // in place
    }
    const QByteArray text = readAll(path);
    const qsizetype x = text.indexOf("<x value=\"5\"/>");
    const qsizetype y = text.indexOf("<y value=\"-3\"/>");
    const qsizetype b = text.indexOf("<B/>");
    const qsizetype c = text.indexOf("<C>");
    // indexOf gives -1 for a missing text. With x at 0 or more and each later position greater
    // than the one before, the chain proves that all four are present and in order.
    QVERIFY2(x >= 0 && y > x && b > y && c > b, text.constData());
    CXmlPropertyFile read(path, QIODevice::ReadOnly);
    QString value;
    QVERIFY(read.readString("C", "z", value));
    QCOMPARE(value, QString("a<b\"c"));
    // Indent 1: each nesting level one space.
    QVERIFY2(text.contains("\n <A>\n  <x"), text.constData());
  }

  void writtenFileIsWellFormed() {
    QM_QT_REQUIRE_TOOL("xmllint");
    const QString path = file("lint.xml");
    {
      CXmlPropertyFile props(path, QIODevice::ReadWrite, true);
      // The ampersand and angle brackets would make the file malformed if they were written
      // unescaped.
      props.writeString("Export", "SettingExportPath", "/media/a & b/<c>");
    }
    QProcess lint;
    lint.start("xmllint", {"--noout", path});
    // False here means that the tool did not start or did not end within ten seconds; the exit
    // code is meaningful only after this has passed.
    QVERIFY(lint.waitForFinished(10000));
    QCOMPARE(lint.exitCode(), 0);
  }

  void readOnlyFileStaysUntouched() {
    const QString path = file("ro.xml");
    const QByteArray before = "<Root version=\"old\"><S><k value=\"1\"/></S></Root>";
    QVERIFY(writeBytes(path, before));
    {
      CXmlPropertyFile props(path, QIODevice::ReadOnly, true);
      QCOMPARE(props.version(), QString("Quillmar 5.1"));  // in memory only
      // Writes answer true whenever there is a document, even for a read-only file. Only save()
      // and the destructor look at whether the file is writable.
      QVERIFY(props.writeInt("S", "k", 9));
      QVERIFY(!props.save());
    }
    QCOMPARE(readAll(path), before);
    QCOMPARE(othersIn(m_folder, "ro.xml"), QStringList());
  }

  void unparsableFileAnswersFalseAndIsKept() {
    const QString path = file("bad.xml");
    // The key and the document element are never closed, so parsing fails. The test then expects
    // these bytes unchanged, although the file was opened for writing.
    const QByteArray before = "<Root><S><k value=\"1\"></S>";
    QVERIFY(writeBytes(path, before));
    {
      CXmlPropertyFile props(path, QIODevice::ReadWrite, true);
      QVERIFY(!props.hasDocument());
      int number = 42;
      QString text = "old";
      QVERIFY(!props.hasSection("S"));
      QVERIFY(!props.readInt("S", "k", number));
      // Without a document the number is left alone, as with a missing section; -1 is reserved for
      // a missing key in an existing section.
      QCOMPARE(number, 42);
      QVERIFY(!props.readString("S", "k", text));
      QVERIFY(!props.writeInt("S", "k", 2));
      QVERIFY(!props.writeString("S", "k", "x"));
      QCOMPARE(props.versionNumber(), 0.0);
    }
    QCOMPARE(readAll(path), before);
  }

  void unopenableFileAnswersFalse() {
    // A folder where the file should be, and a missing file read-only.
    QDir().mkpath(file("dir.xml"));
    CXmlPropertyFile folder(file("dir.xml"), QIODevice::ReadWrite);
    QVERIFY(!folder.hasDocument());
    // Opening read-only must not create the file, unlike opening for writing; the existence check
    // below depends on that.
    CXmlPropertyFile missing(file("missing.xml"), QIODevice::ReadOnly);
    QVERIFY(!missing.hasDocument());
    QVERIFY(!QFileInfo::exists(file("missing.xml")));
  }

  void failingWriteBackLeavesTheOldFileWhole() {
    const QString path = file("keep.xml");
    const QByteArray before = "<Root><S><k value=\"1\"/></S></Root>";
    QVERIFY(writeBytes(path, before));
    {
      // The limit starts after the old file has been written and outlives the inner block, so both
      // the explicit save and the destructor's second try run under it.
      const FileSizeLimit limit(64);
      {
        CXmlPropertyFile props(path, QIODevice::ReadWrite, true);
        // This succeeds because it changes only the document in memory; the 4000 characters meet
        // the limit when the document is written out.
        QVERIFY(props.writeString("S", "long", QString(4000, 'x')));
        QVERIFY(!props.save());
        QCOMPARE(readAll(path), before);
      }  // the destructor's write-back fails the same way
      QCOMPARE(readAll(path), before);
    }
    // Neither of the two failed attempts may leave its temporary file in the folder.
    QCOMPARE(othersIn(m_folder, "keep.xml"), QStringList());
  }

  void exportRoundTrips_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("expanded");
    QTest::newRow("1") << QByteArray("1") << true;
    QTest::newRow("0") << QByteArray("0") << false;
    // Only a stored 1 means expanded, so 2 and -1 read as false. The storyboard flag follows
    // another rule, where any value but 0 is true.
    QTest::newRow("2") << QByteArray("2") << false;
    QTest::newRow("-1") << QByteArray("-1") << false;
  }

  void exportRoundTrips() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, expanded);
    const QString path = file("export.xml");
    QVERIFY(writeBytes(path, "<Root><Export><ExportReserveStatus value=\"" + stored +
                                 "\"/><SettingExportPath value=\"/m/x\"/></Export></Root>"));
    ExportProperty record;
    // This preset must be replaced by the stored path; finding "kept" afterwards would mean that
    // the key was not read.
    record.exportPath = "kept";
    {
      CXmlPropertyFile props(path, QIODevice::ReadOnly);
      WindowConfig::loadExportProperty(&props, record);
    }
    QCOMPARE(record.reserveExpanded, expanded);
    // Missing keys leave the callers' presets.
    QVERIFY(record.controlExpanded && record.videoExpanded && record.audioExpanded);
    QCOMPARE(record.exportPath, QString("/m/x"));

    // Both new values differ from the defaults of a fresh record, so the read-back below cannot
    // pass by default alone.
    record.videoExpanded = false;
    record.exportPath = "/media/card 1";
    const QString out = file("export-out.xml");
    {
      CXmlPropertyFile props(out, QIODevice::ReadWrite, true);
      WindowConfig::saveExportProperty(&props, record);
    }
    ExportProperty back;
    // Starting from the opposite value forces the load to change the field; an equal preset would
    // hide a key that was not read.
    back.reserveExpanded = !record.reserveExpanded;
    {
      CXmlPropertyFile props(out, QIODevice::ReadOnly);
      WindowConfig::loadExportProperty(&props, back);
    }
    QCOMPARE(back.reserveExpanded, record.reserveExpanded);
    QCOMPARE(back.controlExpanded, true);
    QCOMPARE(back.videoExpanded, false);
    QCOMPARE(back.audioExpanded, true);
    QCOMPARE(back.exportPath, QString("/media/card 1"));
    const QByteArray text = readAll(out);
    // Missing keys are appended one by one, so the order in a new file is the order of the write
    // calls in saveExportProperty.
    QVERIFY2(text.indexOf("ExportReserveStatus") < text.indexOf("ExportControlStatus") &&
                 text.indexOf("SettingExportAudioStatus") < text.indexOf("SettingExportPath"),
             text.constData());
  }

  void storyboardStatusOnTheGlobalFile_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("preset");
    QTest::addColumn<bool>("shown");
    // In the rows with a stored key the preset is the opposite of the expected result, so the
    // value has to come from the file. The last row has no key and expects its preset back.
    QTest::newRow("1") << QByteArray("<StoryboardStatus value=\"1\"/>") << false << true;
    QTest::newRow("5") << QByteArray("<StoryboardStatus value=\"5\"/>") << false << true;
    QTest::newRow("-2") << QByteArray("<StoryboardStatus value=\"-2\"/>") << false << true;
    QTest::newRow("0") << QByteArray("<StoryboardStatus value=\"0\"/>") << true << false;
    QTest::newRow("missing keeps") << QByteArray() << true << true;
  }

  void storyboardStatusOnTheGlobalFile() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, preset);
    QFETCH(bool, shown);
    const QString path = QuillmarSettings::settingsFolder() + "/WindowProperty.xml";
    QCOMPARE(path, home().documents() + "/Tavrin/Quillmar/Settings/WindowProperty.xml");
    QDir().mkpath(QuillmarSettings::settingsFolder());
    // The file must be in place before create(), because the property file reads it whole when it
    // is made; later changes on disk would not be seen.
    QVERIFY(writeBytes(path, "<Root><EDLImport>" + stored + "</EDLImport></Root>"));
    QCOMPARE(WindowConfig::instance(), nullptr);
    WindowConfig* config = WindowConfig::create();
    QCOMPARE(WindowConfig::instance(), config);
    bool value = preset;
    WindowConfig::loadStoryboardStatusProperty(value);
    QCOMPARE(value, shown);
    // The opposite of the loaded value goes into the document in memory and reaches the disk in
    // destroy() below.
    WindowConfig::saveStoryboardStatusProperty(!shown);
    WindowConfig::destroy();
    QCOMPARE(WindowConfig::instance(), nullptr);
    // Written back at destruction, with the product version.
    CXmlPropertyFile read(path, QIODevice::ReadOnly);
    // -5 is neither of the values that can be saved. In the row without a stored key, shown is
    // true, false is saved, and the key is created with 0.
    int stored2 = -5;
    QVERIFY(read.readInt("EDLImport", "StoryboardStatus", stored2));
    QCOMPARE(stored2, shown ? 0 : 1);
    QCOMPARE(read.version(), QString("Quillmar 5.1"));
  }

  void withoutGlobalFileNothingHappens() {
    // No global object may exist here. Load must then leave the preset true, and save must do
    // nothing.
    bool value = true;
    WindowConfig::loadStoryboardStatusProperty(value);
    WindowConfig::saveStoryboardStatusProperty(false);
    ExportProperty record;
    WindowConfig::loadExportProperty(nullptr, record);
    QVERIFY(value && record.reserveExpanded);
    // The Settings folder is made in create(), so a load or save without the global object must
    // not bring it into being.
    QVERIFY(!QFileInfo::exists(QuillmarSettings::settingsFolder()));
  }
};

QM_GUI_TEST_MAIN(PropertyFileTest)

#include "PropertyFileTest.moc"
