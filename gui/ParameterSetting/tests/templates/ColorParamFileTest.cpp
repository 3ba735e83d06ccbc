// The ColorParam file of a playlist item: layout as xmllint reads it, the
// range written as it is, version and key rules, short lists, and the two
// trailing members cleared after a read.
#include "GuiTest.h"
#include "TemplateTests.h"

#include "Engine/Grading/ccolorparamtemplate.h"

#include <QDomDocument>
#include <QRegularExpression>

using namespace tmpltest;

namespace {

// The order counts: savedFileAsXmllintReadsIt compares this list with the element names in
// document order, so a key that is added, dropped or moved in the saved file must be changed here
// at the same place.
const QStringList kColorKeys = {
    "input_color", "input_gamma", "input_range", "input_invootf", "ict_gain_enable", "ict_gain0", "ict_gain1",
    "ict_gain2", "ict_wb_enable", "ict_wb_camtype", "ict_kelvin_from", "ict_kelvin_to", "ict_tint_from",
    "ict_tint_to", "ict_vp_enable", "ict_vp_kelvin", "ict_vp_blend", "ict_vp_meta_kelvin", "ict_vp_meta_blend",
    "ict_sharpness", "ict_color", "ict_lut_enable", "ict_lut_name", "ict_lut_data_enable", "ict_lut_data0",
    "ict_lut_data1", "ict_lut_data2", "ict_lut_data3", "cdl_enable", "asc_cdl", "oct_lut_enable", "oct_lut_name",
    "hdr_enable", "hdr_in_name", "hdr_yinv_name", "hdr_out_name"};

// Sets the version ("-" removes it), removes keys or the section and
// replaces key values of a ColorParam file.
void editColorFile(const QString& path, const QString& version, const QStringList& remove,
                   const QMap<QString, QString>& values) {
  QDomDocument doc;
  QVERIFY(doc.setContent(readFile(path)));
  QDomElement root = doc.documentElement();
  // The dash stands for a file without a version attribute, which is a different case from an
  // attribute with an old number.
  if (version == QStringLiteral("-")) {
    root.removeAttribute(QStringLiteral("version"));
  } else {
    root.setAttribute(QStringLiteral("version"), version);
  }
  QDomElement section = root.firstChildElement(QStringLiteral("ColorParam"));
  for (const QString& name : remove) {
    // The other edits act on children of the section, so once the section itself goes there is
    // nothing left to edit: the file is written at once and the remaining names and the values are
    // not looked at.
    if (name == QStringLiteral("ColorParam")) {
      root.removeChild(section);
      QVERIFY(writeFile(path, doc.toByteArray(1)));
      return;
    }
    section.removeChild(section.firstChildElement(name));
  }
  // firstChildElement returns a handle into the document, not a copy, so setting the attribute
  // here changes what toByteArray writes below.
  for (auto it = values.begin(); it != values.end(); ++it) {
    section.firstChildElement(it.key()).setAttribute(QStringLiteral("value"), it.value());
  }
  QVERIFY(writeFile(path, doc.toByteArray(1)));
}

// Collects opening tags from printed XML in print order, duplicates included. A name must follow
// the bracket directly, so closing tags such as </input_color> and a leading <?xml do not match;
// <input_color value="1"/> gives input_color.
QStringList colorElementNames(const QString& printed) {
  QStringList names;
  static const QRegularExpression open(QStringLiteral("<([A-Za-z_][-A-Za-z0-9_.]*)"));
  for (auto it = open.globalMatch(printed); it.hasNext();) names.append(it.next().captured(1));
  return names;
}

// Gives the numbers from 0 up to count - 1 with commas between them: 3 gives "0,1,2", and 0 gives
// an empty string.
QString numberList(int count) {
  QStringList parts;
  for (int i = 0; i < count; ++i) parts.append(QString::number(i));
  return parts.join(',');
}

}  // namespace

// QTest runs the private slots as tests in the order of their declaration; readTable_data fills
// the rows over which readTable is repeated.
class ColorParamFileTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void savedFileAsXmllintReadsIt();
  void roundTripKeepsTheRangeAndClearsTheTrailingMembers();
  void readTable_data();
  void readTable();
  void emptyArgumentsAndTheBaseOperations();

 private:
  // The tests put different file names under the same home folder (0_, 1_, 2_ and never.xml), so
  // none of them reads a file that another one left.
  QString path(const QString& name) const { return home().path() + QLatin1Char('/') + name; }
};

// An outside reader checks the file, so a mistake that saveFile and loadFile share, and that a
// round trip would hide, still shows here.
void ColorParamFileTest::savedFileAsXmllintReadsIt() {
  QM_QT_REQUIRE_TOOL("xmllint");
  const ColorParam sample = sampleColor();
  CColorParamTemplate t(nullptr);
  const QString file = path("0_ColorParam.xml");
  QVERIFY(t.saveFile(file, &sample));
  QCOMPARE(xpath(file, "string(/Root/@version)"), QStringLiteral("Quillmar 5.1"));
  QCOMPARE(colorElementNames(xpath(file, "/Root/ColorParam/*")), kColorKeys);
  // Legal range stays legal range.
  QCOMPARE(xpath(file, "string(/Root/ColorParam/input_range/@value)"), QStringLiteral("2"));
  QCOMPARE(xpath(file, "string(/Root/ColorParam/ict_vp_blend/@value)"), QStringLiteral("0.5"));
  QCOMPARE(xpath(file, "string(/Root/ColorParam/ict_vp_meta_blend/@value)"), QStringLiteral("0.5"));
  QCOMPARE(xpath(file, "string(/Root/ColorParam/ict_gain0/@value)"), QStringLiteral("1.25"));
  // The accented letters check that text outside ASCII survives the conversion to the file's
  // encoding and back.
  QCOMPARE(xpath(file, "string(/Root/ColorParam/ict_lut_name/@value)"), QStringLiteral("Look \u00e9t\u00e9"));
  for (int i = 0; i < 4; ++i) {
    QCOMPARE(xpath(file, QStringLiteral("string(/Root/ColorParam/ict_lut_data%1/@value)").arg(i)).split(',').size(),
             256);
  }
  // section with 0 and 1 cuts out the first two fields of the list, enough to see the number
  // format and the start of the second table.
  QCOMPARE(xpath(file, "string(/Root/ColorParam/ict_lut_data1/@value)").section(',', 0, 1), QStringLiteral("1,1.9"));
  // Ten values from 0.5 to 1.625 in steps of 0.125. They are exact in binary, so the expected text
  // needs no allowance for rounding.
  QCOMPARE(xpath(file, "string(/Root/ColorParam/asc_cdl/@value)"),
           QStringLiteral("0.5,0.625,0.75,0.875,1,1.125,1.25,1.375,1.5,1.625"));
}

void ColorParamFileTest::roundTripKeepsTheRangeAndClearsTheTrailingMembers() {
  const ColorParam sample = sampleColor();
  CColorParamTemplate t(nullptr);
  const QString file = path("1_ColorParam.xml");
  QVERIFY(t.saveFile(file, &sample));
  ColorParam back;
  // Both flags are set first because a fresh record could hold false already; only then does the
  // check below prove that loading cleared them.
  back.elzone_enable = true;
  back.force_apply = true;
  QVERIFY(t.loadFile(file, &back));
  QCOMPARE(back.input_range, 2);
  QCOMPARE(back.ict_vp_blend, 0.5f);
  QCOMPARE(back.ict_vp_meta_blend, 0.5f);
  QVERIFY(!back.elzone_enable);
  QVERIFY(!back.force_apply);
  // The reals went through decimal text, so the comparison gets a small tolerance instead of
  // asking for equal bits.
  const QString diff = jsonDiff(colorJson(sample), colorJson(back), 5e-6);
  QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// The columns removed and values say how the saved file is changed; range and invootf are the
// numbers expected after a successful load. In rows with ok false those two are fillers that
// readTable does not look at.
void ColorParamFileTest::readTable_data() {
  QTest::addColumn<QString>("version");
  QTest::addColumn<QStringList>("removed");
  QTest::addColumn<QMap<QString, QString>>("values");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<int>("range");
  QTest::addColumn<int>("invootf");
  using Values = QMap<QString, QString>;
  QTest::newRow("3.4 refused") << "Quillmar 3.4" << QStringList{} << Values{} << false << 0 << 0;
  QTest::newRow("no version refused") << "-" << QStringList{} << Values{} << false << 0 << 0;
  QTest::newRow("3.5 accepted") << "Quillmar 3.5" << QStringList{} << Values{} << true << 2 << 1;
  // Two keys may be absent without failing the load. The sample is saved with range 2 and inverse
  // OOTF 1, so the expected 1 here and 0 in the next row cannot have come from the file.
  QTest::newRow("5.1 without input_range") << "Quillmar 5.1" << QStringList{"input_range"} << Values{} << true << 1
                                           << 1;
  QTest::newRow("5.1 without input_invootf") << "Quillmar 5.1" << QStringList{"input_invootf"} << Values{} << true
                                             << 2 << 0;
  QTest::newRow("missing section") << "Quillmar 5.1" << QStringList{"ColorParam"} << Values{} << false << 0 << 0;
  QTest::newRow("missing ict_color") << "Quillmar 5.1" << QStringList{"ict_color"} << Values{} << false << 0 << 0;
  QTest::newRow("missing hdr_out_name") << "Quillmar 5.1" << QStringList{"hdr_out_name"} << Values{} << false << 0
                                        << 0;
  // One value short of the 256 that a table holds; the next row but one does the same to the ten
  // CDL values with nine.
  QTest::newRow("255 table values") << "Quillmar 5.1" << QStringList{} << Values{{"ict_lut_data2", numberList(255)}}
                                    << false << 0 << 0;
  QTest::newRow("nine CDL values") << "Quillmar 5.1" << QStringList{} << Values{{"asc_cdl", numberList(9)}} << false
                                   << 0 << 0;
}

void ColorParamFileTest::readTable() {
  QFETCH(QString, version);
  QFETCH(QStringList, removed);
  using Values = QMap<QString, QString>;
  QFETCH(Values, values);
  QFETCH(bool, ok);
  QFETCH(int, range);
  QFETCH(int, invootf);
  const ColorParam sample = sampleColor();
  CColorParamTemplate t(nullptr);
  const QString file = path("2_ColorParam.xml");
  // Each row starts from a complete file that the class wrote itself, so the edit below is the
  // only difference that can cause a refusal.
  QVERIFY(t.saveFile(file, &sample));
  editColorFile(file, version, removed, values);

  ColorParam record;
  // Values that a load would replace are set before the snapshot, so that a refusal which still
  // changed the record can be seen.
  record.input_color = 5;
  record.elzone_enable = true;
  record.force_apply = true;
  const QJsonObject before = colorJson(record);
  const bool loaded = t.loadFile(file, &record);
  QCOMPARE(loaded, ok);
  if (!ok) {
    // Refused before any member changed, or failed at the missing key or
    // short list; the trailing members are cleared only by a complete read.
    QVERIFY(record.elzone_enable && record.force_apply);
    // The whole record is compared only where loading stops before the first key, that is for a
    // refused version or an absent section. With a key gone or a list too short, members read
    // before that point may already have changed.
    if (removed.isEmpty() && values.isEmpty()) QCOMPARE(colorJson(record), before);
    if (removed.contains("ColorParam")) QCOMPARE(colorJson(record), before);
    return;
  }
  QCOMPARE(record.input_range, range);
  QCOMPARE(record.input_invootf, invootf);
  QVERIFY(!record.elzone_enable && !record.force_apply);
  // hdr_out_name is the last key of the file, so its value shows that reading went through to the
  // end.
  QCOMPARE(record.hdr_out_name, sample.hdr_out_name);
}

// An empty path or a null record makes both operations return false, and nothing is created on
// disk. The third load has valid arguments but a path at which no file was ever written.
void ColorParamFileTest::emptyArgumentsAndTheBaseOperations() {
  CColorParamTemplate t(nullptr);
  ColorParam p;
  const QString file = path("never.xml");
  QVERIFY(!t.saveFile(QString(), &p));
  QVERIFY(!t.saveFile(file, nullptr));
  QVERIFY(!t.loadFile(QString(), &p));
  QVERIFY(!t.loadFile(file, nullptr));
  QVERIFY(!t.loadFile(file, &p));
  QVERIFY(!QFile::exists(file));
  // The class keeps the base template operations.
  QVERIFY(!t.saveTemplate(file));
  QVERIFY(!t.loadTemplate(file));
  QVERIFY(!QFile::exists(file));
}

// The class is defined in this source file, so the test runner gets it through this factory. For
// the same reason the moc output is included at the end, after the class with Q_OBJECT.
std::unique_ptr<QObject> makeColorParamFileTest() { return std::make_unique<ColorParamFileTest>(); }

#include "ColorParamFileTest.moc"
