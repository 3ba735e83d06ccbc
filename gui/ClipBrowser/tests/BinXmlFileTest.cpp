// A bin's clip list: written through a temporary file in a form xmllint
// accepts, read back in order; hostile or foreign files are refused whole
// and never overwritten.
#include "GuiTest.h"
#include "Tools.h"

#include "ClipBrowser/cbinxmlfile.h"
#include "CommonUi/commonconstants.h"

#include <QDir>
#include <QFile>

namespace {

// The marker text tells a file that cannot be opened from an empty one. The refused files include
// an empty one, which would otherwise compare equal to a file that had vanished.
QByteArray binFileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void writeBinFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

class BinXmlFileTest : public guitest::TestCase {
  Q_OBJECT

  QString m_bin;
  QString m_clips;

 protected:
  // SUB is there so that a path can go through SUB/.. and so that a folder can be offered as a
  // clip. The third file name holds a non-ASCII letter, an ampersand and angle brackets to
  // exercise the encoding and escaping of the list.
  void setUp() override {
    m_bin = home().path() + "/Bins/Day 1";
    m_clips = home().path() + "/CARD.01";
    QVERIFY(QDir().mkpath(m_bin));
    QVERIFY(QDir().mkpath(m_clips + "/SUB"));
    for (const QString name : {"A001C001.MXF", "A001C002.MXF", "Ä001 & <x>.MXF"}) writeBinFile(m_clips + "/" + name, "x");
  }

 private slots:
  // Carries one list through add, save, load and remove. A new CBinXmlFile is made before each
  // load, so what is compared comes from the file and not from the object that wrote it.
  void listRoundTripsInOrder() {
    QM_QT_REQUIRE_TOOL("xmllint");
    CBinXmlFile file(m_bin);
    QCOMPARE(file.filePath(), m_bin + "/" + kBinClipFile);
    // No file yet: an empty bin.
    QVERIFY(file.load());
    QVERIFY(file.clipPaths().isEmpty());
    // Seven paths go in and three come out, in the order of their first appearance: A001C002, then
    // A001C001 with its SUB/.. resolved, then the name with special characters. The repeated path,
    // the relative one, the missing file and the folder are dropped.
    const QStringList added = file.addClips({m_clips + "/A001C002.MXF", m_clips + "/SUB/../A001C001.MXF",
                                             m_clips + "/A001C002.MXF", "A001C001.MXF", m_clips + "/none.MXF",
                                             m_clips + "/SUB", m_clips + "/Ä001 & <x>.MXF"});
    // Cleaned, once each, existing files only, absolute only.
    const QStringList expected = {m_clips + "/A001C002.MXF", m_clips + "/A001C001.MXF", m_clips + "/Ä001 & <x>.MXF"};
    QCOMPARE(added, expected);
    QVERIFY(file.save());
    QCOMPARE(QDir(m_bin).entryList(QDir::Files), QStringList({kBinClipFile}));  // no temporary file left
    const std::string lint = testsupport::XmllintErrors(file.filePath().toStdString());
    QVERIFY2(lint.empty(), lint.c_str());
    // Looks at the raw bytes, since a reader would undo the escaping and hide how the name was
    // written.
    QVERIFY(binFileBytes(file.filePath()).contains("<Clip>" + (m_clips + "/Ä001 &amp; &lt;x&gt;.MXF").toUtf8() + "</Clip>"));

    CBinXmlFile again(m_bin);
    QVERIFY(again.load());
    QCOMPARE(again.clipPaths(), expected);
    // One of the two paths is not in the list, so the count is 1 and not 2.
    QCOMPARE(again.removeClips({m_clips + "/A001C002.MXF", m_clips + "/none.MXF"}), 1);
    QVERIFY(again.save());
    CBinXmlFile third(m_bin);
    QVERIFY(third.load());
    QCOMPARE(third.clipPaths(), QStringList({m_clips + "/A001C001.MXF", m_clips + "/Ä001 & <x>.MXF"}));
  }

  // Each row goes through the same steps: the load fails with a message that names the file, no
  // clip of it is kept, and after a clip is added the save is refused and the bytes on disk are
  // unchanged.
  void hostileFilesAreRefusedAndKept() {
    QByteArray many = "<BinClips>";
    // The loop includes kMaxClips itself and so writes one clip more than the limit.
    for (int i = 0; i <= CBinXmlFile::kMaxClips; ++i) many += "<Clip>/c/" + QByteArray::number(i) + "</Clip>";
    many += "</BinClips>";
    // The letters alone fill kMaxFileBytes; the tags around them take the file past it.
    const QByteArray large = "<BinClips><Clip>/" + QByteArray(CBinXmlFile::kMaxFileBytes, 'a') + "</Clip></BinClips>";
    // A row breaks the form in the way its name says. The entity in the first expands to just 60
    // letters, so its refusal does not wait for a huge result. The line break is written as a
    // character reference, which an XML parser turns into a real line break in the path.
    const struct {
      const char* name;
      QByteArray bytes;
    } cases[] = {
        {"entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE BinClips [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
         "<BinClips><Clip>/x&b;</Clip></BinClips>"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE BinClips [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
         "<BinClips><Clip>&e;</Clip></BinClips>"},
        {"undeclared entity", "<BinClips><Clip>/a&e;</Clip></BinClips>"},
        {"another document element", "<Bins><Clip>/a.MXF</Clip></Bins>"},
        {"another element", "<BinClips><Folder>/a</Folder></BinClips>"},
        {"an element inside a clip", "<BinClips><Clip><b>/a.MXF</b></Clip></BinClips>"},
        {"text between clips", "<BinClips>/a.MXF<Clip>/b.MXF</Clip></BinClips>"},
        {"relative path", "<BinClips><Clip>A001C001.MXF</Clip></BinClips>"},
        {"empty path", "<BinClips><Clip></Clip></BinClips>"},
        {"line break in a path", "<BinClips><Clip>/a&#10;b.MXF</Clip></BinClips>"},
        {"path too long", "<BinClips><Clip>/" + QByteArray(1100, 'p') + "</Clip></BinClips>"},
        {"too many clips", many},
        {"too large", large},
        {"not closed", "<BinClips><Clip>/a.MXF</Clip>"},
        {"empty file", ""},
        {"not XML", "A001C001.MXF\n"},
    };
    const QString path = m_bin + "/" + kBinClipFile;
    for (const auto& c : cases) {
      writeBinFile(path, c.bytes);
      CBinXmlFile file(m_bin);
      QString error;
      // The row's name is the failure text, as the loop would otherwise not show which file was
      // accepted.
      QVERIFY2(!file.load(&error), c.name);
      QVERIFY2(!error.isEmpty() && error.contains(path), c.name);
      QVERIFY2(file.clipPaths().isEmpty(), c.name);
      // Nothing added to it is ever written over it.
      file.addClips({m_clips + "/A001C001.MXF"});
      QString saveError;
      QVERIFY2(!file.save(&saveError) && !saveError.isEmpty(), c.name);
      QVERIFY2(binFileBytes(path) == c.bytes, c.name);
    }
  }
};

std::unique_ptr<QObject> makeBinXmlFileTest() { return std::make_unique<BinXmlFileTest>(); }

#include "BinXmlFileTest.moc"
