// The camera gamma (.ce2) walker and import on files a python struct script
// writes field by field (little-endian): versions and their layouts, record
// kinds and classes, names cut by the name rule, truncation, and hostile
// counts and lengths that must fail cleanly.
#include "FileTests.h"
#include "GammaEditor/Ce2Parser.h"
#include "GammaEditor/GammaData.h"
#include "GammaEditor/GammaEditor.h"
#include "GammaEditor/GammaTree.h"
#include "GammaEditor/WexGammaData.h"
#include "GuiTest.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// A file that cannot be opened gives the same empty array as an empty file, so a misspelt fixture
// name can pass for a failed parse.
QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Drives parseCe2 directly for layouts and fields, and GammaEditor::importCe2 for what reaches the
// gamma tree. Qt Test runs private slots as tests, so the fixture helpers stay in the protected
// section.
class Ce2Test : public guitest::TestCase {
  Q_OBJECT

 protected:
  void setUp() override {
    QVERIFY(m_dir.isValid());
    QM_QT_REQUIRE_TOOL("python3");
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral(QM_CE2_FIXTURES), m_dir.path()});
    // Wait for the script to end before reading its exit code; the tests open the files it writes
    // into m_dir.
    QVERIFY(p.waitForFinished());
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    m_editor = std::make_unique<GammaEditor>();
    m_editor->setRawDevelopment(&m_raw);
  }
  void tearDown() override { m_editor.reset(); }

  QString fixture(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

  // Returns the walker's verdict and leaves in curves what it had read by then, so a caller can
  // check a failed walk's partial result too.
  bool parse(const char* name, std::vector<Ce2Curve>& curves) const {
    const QByteArray bytes = bytesOf(fixture(name));
    return parseCe2(bytes.constData(), static_cast<std::size_t>(bytes.size()), curves);
  }

  QTemporaryDir m_dir;
  filetest::RecordingDevelopment m_raw;
  // Declared after m_raw, whose address it is given, so it is also destroyed first.
  std::unique_ptr<GammaEditor> m_editor;

 private slots:
  void walksTheLayouts_data() {
    QTest::addColumn<QString>("file");
    // The expected return value of parseCe2; names lists the records expected in the vector even
    // when the walk fails.
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("2.0 one record") << "v20_custom.ce2" << true << QStringList{"Dusk"};
    QTest::newRow("2.5 four kinds") << "v25_kinds.ce2" << true << QStringList{"Mx", "Pw", "Lg", "Un"};
    QTest::newRow("3.5 skips its table") << "v35_table.ce2" << true << QStringList{"Tb"};
    // Records completed before the cut stay: the result is false, yet One and Two are there.
    QTest::newRow("cut in the third record") << "cut_third.ce2" << false << QStringList{"One", "Two"};
    // Here the failed walk leaves a second record with an empty name behind C.
    QTest::newRow("count past the end") << "huge_c.ce2" << false << QStringList{"C", ""};
    QTest::newRow("table past the end") << "huge_n.ce2" << false << QStringList{};
    QTest::newRow("block past the end") << "huge_b.ce2" << false << QStringList{};
    QTest::newRow("points past the end") << "huge_p.ce2" << false << QStringList{};
    QTest::newRow("trailing past the end") << "huge_t.ce2" << false << QStringList{"T"};
    QTest::newRow("empty") << "empty.ce2" << false << QStringList{};
    QTest::newRow("no version") << "short.ce2" << false << QStringList{};
  }
  void walksTheLayouts() {
    QFETCH(QString, file);
    QFETCH(bool, whole);
    QFETCH(QStringList, names);
    std::vector<Ce2Curve> curves;
    QCOMPARE(parse(file.toLatin1().constData(), curves), whole);
    QStringList got;
    for (const Ce2Curve& c : curves) got << QString::fromUtf8(c.name);
    QCOMPARE(got, names);
  }

  void recordFields() {
    std::vector<Ce2Curve> curves;
    QVERIFY(parse("v20_custom.ce2", curves));
    QCOMPARE(curves.size(), std::size_t{1});
    const Ce2Curve& c = curves[0];
    QCOMPARE(c.kind, 0);
    QCOMPARE(c.recordClass, 0);
    QCOMPARE(c.smoothing, 2);
    QCOMPARE(c.base, 1);
    QCOMPARE(c.white, 109.0);
    QCOMPARE(c.gray, 40.0);
    QCOMPARE(c.black, 3.0);
    QCOMPARE(c.initialGain, 5.0);
    QCOMPARE(c.dRange, 800.0);
    QCOMPARE(c.comment, QByteArray("note"));
    QCOMPARE(c.flags, (std::array<bool, 4>{true, false, true, false}));
    // x and y pair up by index: the points are (-10, -2), (20, 40) and (800, 109).
    QCOMPARE(c.x, (std::vector<double>{-10.0, 20.0, 800.0}));
    QCOMPARE(c.y, (std::vector<double>{-2.0, 40.0, 109.0}));

    // Name lengths outside the 32-byte field read no byte outside it.
    std::vector<Ce2Curve> wide;
    QVERIFY(parse("name_1000.ce2", wide));
    // An oversized length is held to the field's 32 bytes, while a negative one gives an empty
    // name.
    QCOMPARE(wide.at(0).name.size(), 32);
    QVERIFY(wide.at(0).name.startsWith("Wide"));
    std::vector<Ce2Curve> negative;
    QVERIFY(parse("name_minus5.ce2", negative));
    QVERIFY(negative.at(0).name.isEmpty());
  }

  void importsCurvesAsGammas() {
    QVERIFY(m_editor->importCe2(fixture("v20_custom.ce2")));
    // Import appends "(Wex)" to the record's name even when the result is a classic gamma. The
    // cast gives null for another class, so this checks the type as well as the name.
    auto* knots = qobject_cast<GammaData*>(m_editor->findGammaByName(QStringLiteral("Dusk(Wex)")));
    QVERIFY(knots != nullptr);
    QCOMPARE(knots->params().DataMode, 1);
    QVERIFY(!knots->params().knots.empty());

    // "CameraCurve(Wex)" is cut to 12 characters by the name rule.
    QVERIFY(m_editor->importCe2(fixture("v20_long.ce2")));
    QVERIFY(m_editor->findGammaByName(QStringLiteral("CameraCurve(")) != nullptr);

    QVERIFY(m_editor->importCe2(fixture("v25_kinds.ce2")));
    struct Row {
      const char* name;
      WexCurveType type;
    };
    for (const Row& row : {Row{"Mx(Wex)", WexCurveMarvix}, Row{"Pw(Wex)", WexCurvePower}, Row{"Lg(Wex)", WexCurveLog}}) {
      auto* wex = qobject_cast<WexGammaData*>(m_editor->findGammaByName(QLatin1String(row.name)));
      QVERIFY2(wex != nullptr, row.name);
      QCOMPARE(wex->curveType(), row.type);
    }
    // The walker does report Un, as walksTheLayouts shows; it is the import that leaves this kind
    // out.
    QCOMPARE(m_editor->findGammaByName(QStringLiteral("Un(Wex)")), nullptr);

    // Leaving a record out does not fail the import: the call returns true with only Keep added.
    QVERIFY(m_editor->importCe2(fixture("class8.ce2")));
    QVERIFY(m_editor->findGammaByName(QStringLiteral("Keep(Wex)")) != nullptr);
    QCOMPARE(m_editor->findGammaByName(QStringLiteral("Skip(Wex)")), nullptr);

    QVERIFY(m_editor->importCe2(fixture("same_name.ce2")));
    QVERIFY(m_editor->findGammaByName(QStringLiteral("Twin(Wex)")) != nullptr);
    // The second Twin gets a number; 4 + 5 + 3 characters make exactly 12, so the name rule cuts
    // nothing.
    QVERIFY(m_editor->findGammaByName(QStringLiteral("Twin(Wex)(2)")) != nullptr);

    // parseCe2 returns false for this file, but the import still succeeds and keeps the two whole
    // records.
    QVERIFY(m_editor->importCe2(fixture("cut_third.ce2")));
    QVERIFY(m_editor->findGammaByName(QStringLiteral("One(Wex)")) != nullptr);
    QVERIFY(m_editor->findGammaByName(QStringLiteral("Two(Wex)")) != nullptr);
    QCOMPARE(m_editor->findGammaByName(QStringLiteral("Three(Wex)")), nullptr);

    // The imports above all went into one editor, so the full list also proves that no unexpected
    // gamma came along. Sorting makes the check independent of tree order.
    QStringList names = filetest::treeNames(*m_editor);
    names.sort();
    QCOMPARE(names, (QStringList{"CameraCurve(", "Dusk(Wex)", "Keep(Wex)", "Lg(Wex)", "Mx(Wex)", "One(Wex)",
                                 "Pw(Wex)", "Twin(Wex)", "Twin(Wex)(2)", "Two(Wex)"}));
    // Kinds of the tree items: the converted point lists are classic.
    for (int i = 0; i < m_editor->rootItem()->childCount(); ++i) {
      const QTreeWidgetItem* item = m_editor->rootItem()->child(i);
      const bool wex = item->text(0).startsWith(QLatin1String("Mx")) ||
                       item->text(0).startsWith(QLatin1String("Pw")) || item->text(0).startsWith(QLatin1String("Lg"));
      // Kind 2 marks a Wex item and 1 a classic one.
      QCOMPARE(item->data(0, gammaeditor::kKindRole).toInt(), wex ? 2 : 1);
    }
  }

  void hostileFilesImportCleanly() {
    for (const char* file : {"huge_n.ce2", "huge_c.ce2", "huge_b.ce2", "huge_p.ce2", "huge_t.ce2", "name_1000.ce2",
                             "name_minus5.ce2", "empty.ce2", "short.ce2"}) {
      // A failed walk still counts as a successful import; of the files tried here, only the
      // missing one returns false.
      QVERIFY2(m_editor->importCe2(fixture(file)), file);
    }
    QVERIFY(!m_editor->importCe2(fixture("missing.ce2")));
  }
};

// Returns the base type, so a runner needs just this function's declaration and not the class.
std::unique_ptr<QObject> makeCe2Test() { return std::make_unique<Ce2Test>(); }

#include "Ce2Test.moc"
