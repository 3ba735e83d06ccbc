// The four template kinds: the cinema file as xmllint reads it, saving over
// another kind's file, the version table of old cinema files, hostile lists,
// the legacy export layouts, the original and video kinds, and a save whose
// write-back fails.
#include "FileSizeLimit.h"
#include "GuiTest.h"
#include "TemplateTests.h"

#include "Engine/Grading/cbasetemplate.h"

#include <QDir>
#include <QDomDocument>
#include <QRegularExpression>

using namespace tmpltest;

namespace {

// The cinema file's keys in the order they are written.
const QStringList kCinemaKeys = {
    "CheckInput", "MaterialColorSelection", "InputDataRange", "InputInvOotf", "InputExposure",
    "InputOriginalExposure", "InputKelvin", "InputOriginalKelvin", "InputTintV3", "InputOriginalTintV3",
    "InputVPCheck", "InputVPMetaCheck", "InputOriginalVPCheck", "InputVPKelvin", "InputOriginalVPKelvin",
    "InputVPBlend", "InputOriginalVPBlend", "InputSharpness", "InputWBColorSpace", "InputLinearRed",
    "InputLinearGreen", "InputLinearBlue", "LUTEditCheck", "LUTToneCurveCombo", "LUTColorCombo",
    "LUTWorkSpaceCombo", "LUTProfileCombo", "LUTEditChannel", "LUTEdit0", "LUTEdit1", "LUTEdit2", "LUTEdit3",
    "LUTEditLinePoints", "LUTEditKnotsCounts0", "LUTEditKnotsCounts1", "LUTEditKnotsCounts2",
    "LUTEditKnotsCounts3", "CheckASC", "ASC-CDLContrast", "ASC-CDLBrightness", "ASC-CDLSlopeRed",
    "ASC-CDLSlopeGreen", "ASC-CDLSlopeBlue", "ASC-CDLOffsetRed", "ASC-CDLOffsetGreen", "ASC-CDLOffsetBlue",
    "ASC-CDLPowerRed", "ASC-CDLPowerGreen", "ASC-CDLPowerBlue", "ASC-CDLSaturation", "CheckViewer", "ViewerMLUT",
    "AcesODT", "AcesLMT", "HdrEOTF", "HdrOOTF"};

// The first version that a cinema member's key needs (JSON member names).
const QMap<QString, double> kCinemaSince = {
    {"materialColorSelection", 3.1}, {"inputDataRange", 3.2}, {"inputInvOotf", 3.2}, {"metaExposure", 2.1},
    {"metaKelvin", 2.1},             {"tint", 3.2},           {"metaTint", 3.2},     {"vpCheck", 5.0},
    {"vpMetaCheck", 5.1},            {"metaVpCheck", 5.0},    {"vpKelvin", 5.0},     {"metaVpKelvin", 5.0},
    {"vpBlend", 5.0},                {"metaVpBlend", 5.0},    {"sharpness", 3.5},    {"wbColorSpace", 3.2},
    {"workSpace", 3.0},              {"profile", 3.0},        {"acesOdt", 3.1},      {"acesLmt", 3.1},
    {"hdrEotf", 3.1},                {"hdrOotf", 3.1}};

// Keys that a file of version 3.0 may lack. They came in at different versions from 3.1 to 5.1, as
// kCinemaSince shows, so the name gives the lower limit only.
const QStringList kKeysFrom31 = {"MaterialColorSelection", "InputDataRange", "InputInvOotf", "InputTintV3",
                                 "InputOriginalTintV3", "InputVPCheck", "InputVPMetaCheck", "InputOriginalVPCheck",
                                 "InputVPKelvin", "InputOriginalVPKelvin", "InputVPBlend", "InputOriginalVPBlend",
                                 "InputSharpness", "InputWBColorSpace", "AcesODT", "AcesLMT", "HdrEOTF", "HdrOOTF"};
// Keys that a file of version 2.0 may lack as well: the two exposure and kelvin keys count from
// 2.1, the two LUT combos from 3.0.
const QStringList kKeysFrom21 = {"InputOriginalExposure", "InputOriginalKelvin", "LUTWorkSpaceCombo",
                                 "LUTProfileCombo"};

// Rewrites a template file: the version attribute ("-" removes it), keys
// (or whole sections) removed and key values replaced.
void editTemplate(const QString& path, const QString& version, const QStringList& remove,
                  const QMap<QString, QString>& values = {}) {
  QDomDocument doc;
  QVERIFY(doc.setContent(readFile(path)));
  QDomElement root = doc.documentElement();
  // Three cases: a dash removes the attribute, a null string leaves it as it is, and other text
  // replaces it.
  if (version == QStringLiteral("-")) {
    root.removeAttribute(QStringLiteral("version"));
  } else if (!version.isNull()) {
    root.setAttribute(QStringLiteral("version"), version);
  }
  for (const QString& name : remove) {
    // A name is first tried as a section below the root. Only if there is none is it taken as a
    // key, and then its first occurrence is removed from each section that has one.
    QDomElement section = root.firstChildElement(name);
    if (!section.isNull()) {
      root.removeChild(section);
      continue;
    }
    for (QDomElement s = root.firstChildElement(); !s.isNull(); s = s.nextSiblingElement()) {
      QDomElement key = s.firstChildElement(name);
      // The key is removed from s, but s itself stays in the document, so stepping on to its next
      // sibling still works.
      if (!key.isNull()) s.removeChild(key);
    }
  }
  for (auto it = values.begin(); it != values.end(); ++it) {
    for (QDomElement s = root.firstChildElement(); !s.isNull(); s = s.nextSiblingElement()) {
      QDomElement key = s.firstChildElement(it.key());
      // Only existing keys are changed. A key that is not in the file is not added, so a misspelt
      // name would leave the file as it was.
      if (!key.isNull()) key.setAttribute(QStringLiteral("value"), it.value());
    }
  }
  QVERIFY(writeFile(path, doc.toByteArray(1)));
}

// The names of the elements that xmllint prints for an XPath node set.
QStringList elementNames(const QString& printed) {
  // The name pattern allows hyphens, digits and dots after the first character; without the hyphen
  // ASC-CDLContrast would be cut to ASC. Closing tags do not match, so an element counts once.
  QStringList names;
  static const QRegularExpression open(QStringLiteral("<([A-Za-z_][-A-Za-z0-9_.]*)"));
  for (auto it = open.globalMatch(printed); it.hasNext();) names.append(it.next().captured(1));
  return names;
}

// A full export file of version 5.1 as key -> value, in file order.
QList<QPair<QString, QString>> exportKeys() {
  // A list of pairs and not a map, because QMap sorts by key and the file order would be lost.
  return {{"CreateSubFolder", "1"}, {"Format", "OpenEXR"}, {"Codec", "Codec K"}, {"Resolution", "UHD 3840*2160"},
          {"Helvo4KClass", "450"},  {"Speed", "1"},        {"LetterBox", "1"},   {"Deana", "2"},
          {"AspectMarker", "1"},    {"BitDepth", "2"},     {"Bake", "Bake L"},   {"Delimiter", "_"},
          {"Bin", "/tmp/out"},      {"NumberOfDigits", "6"}, {"Start", "86400"}, {"Duplication", "1"},
          {"ASCCDL", "1"},          {"Notification", "0"}, {"Vedeo", "1"},       {"Flip", "2"},
          {"Audio", "1"},           {"AudioOption", "5"},  {"MailList", "a@b.example"}, {"MailFlag", "3"}};
}

// Builds the XML as plain text, so that old layouts can be made which the current saver does not
// write. A null version leaves the attribute out. The values are inserted without escaping, so the
// rows must not use characters with a meaning in XML, such as & or <.
QByteArray exportXml(const QString& version, const QMap<QString, QString>& changes, const QStringList& remove) {
  QByteArray xml = "<?xml version='1.0' encoding='UTF-8'?>\n<Root";
  if (!version.isNull()) xml += " version=\"" + version.toUtf8() + "\"";
  xml += ">\n <EXPORT>\n";
  for (const auto& [key, value] : exportKeys()) {
    if (remove.contains(key)) continue;
    // A changed value is used where the row gives one, otherwise the one from exportKeys. A change
    // for a key that exportKeys lacks has no effect.
    xml += "  <" + key.toUtf8() + " value=\"" + changes.value(key, value).toUtf8() + "\"/>\n";
  }
  xml += " </EXPORT>\n</Root>\n";
  return xml;
}

}  // namespace

// Most round trips here save with one template object and load with a second one, so the loaded
// values can only come from the file and not from data that the saver still holds.
class TemplateFileTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void cinemaSavedAt51AsXmllintReadsIt();
  void cinemaSaveKeepsOtherSectionsAndUpdatesInPlace();
  void cinemaVersionTable_data();
  void cinemaVersionTable();
  void cinemaHostileLists_data();
  void cinemaHostileLists();
  void cinemaFileOperationsRefuseEmptyArguments();
  void exportLegacyTable_data();
  void exportLegacyTable();
  void exportRoundTripAndMailFlag();
  void originalAndVideoRoundTrips();
  void failedWriteBackLeavesTheOldFile();
  void panelWithoutOverridesLoadsAndSavesPreviousValues();

 private:
  QString path(const QString& name) const { return home().path() + QLatin1Char('/') + name; }
};

void TemplateFileTest::cinemaSavedAt51AsXmllintReadsIt() {
  QM_QT_REQUIRE_TOOL("xmllint");
  const CinemaParam sample = sampleCinema();
  RecordingPanel panel;
  // The callback stands in for the user's input: when the saver collects data from the panel, the
  // sample is put into the data object. The cast holds because the saver is of the cinema kind.
  // The sample is captured by reference and must outlive the panel.
  panel.fill = [&](CBaseData* data) { static_cast<CinemaTemplateData*>(data)->param = sample; };
  CCinemaTemplate saver(nullptr);
  saver.setPanel(&panel);
  const QString file = path("cinema.XML");
  QVERIFY(saver.saveTemplate(file));
  // One save asks the panel for its data exactly once.
  QCOMPARE(panel.collected, 1);

  QCOMPARE(xpath(file, "string(/Root/@version)"), QStringLiteral("Quillmar 5.1"));
  // The comparison covers the names and their order, so an additional key fails as well as one in
  // the wrong place.
  QCOMPARE(elementNames(xpath(file, "/Root/USERLOOK/*")), kCinemaKeys);
  for (int i = 0; i < 4; ++i) {
    const QString list = xpath(file, QStringLiteral("string(/Root/USERLOOK/LUTEdit%1/@value)").arg(i));
    QCOMPARE(list.split(',').size(), 256);
  }
  // Small reals are written with an exponent: the first table value appears as 1e-05.
  QCOMPARE(xpath(file, "string(/Root/USERLOOK/LUTEdit0/@value)").section(',', 0, 1), QStringLiteral("1e-05,0.37001"));
  // One number of knots per channel. It agrees with the lists below: three pairs in channel 0,
  // none in channel 1, whose text is empty, and three in channel 2.
  QCOMPARE(xpath(file, "string(/Root/USERLOOK/LUTEditLinePoints/@value)"), QStringLiteral("3,0,3,1"));
  QCOMPARE(xpath(file, "string(/Root/USERLOOK/LUTEditKnotsCounts0/@value)"), QStringLiteral("(0,0)(0.5,0.6)(1,1)"));
  QCOMPARE(xpath(file, "string(/Root/USERLOOK/LUTEditKnotsCounts1/@value)"), QString());
  QCOMPARE(xpath(file, "string(/Root/USERLOOK/LUTEditKnotsCounts2/@value)"),
           QStringLiteral("(0,0)(128,140.25)(255,255)"));
  // The value is cut to six significant digits, which is why the loaded record below holds
  // 1234570.
  QCOMPARE(xpath(file, "string(/Root/USERLOOK/InputLinearBlue/@value)"), QStringLiteral("1.23457e+06"));
  QCOMPARE(xpath(file, "string(/Root/USERLOOK/ASC-CDLOffsetBlue/@value)"), QStringLiteral("1e-05"));
  // Flags are stored as 0 or 1, and the two lines show one of each.
  QCOMPARE(xpath(file, "string(/Root/USERLOOK/CheckInput/@value)"), QStringLiteral("0"));
  QCOMPARE(xpath(file, "string(/Root/USERLOOK/InputVPCheck/@value)"), QStringLiteral("1"));

  // The round trip gives back every member; reals to six digits.
  CCinemaTemplate loader(nullptr);
  CinemaParam back;
  QVERIFY(loader.loadFile(file, &back));
  // Six significant digits are off by at most half a unit in the last one. For 1.23457e+06 that is
  // 5 in 1234570, about 4e-6, which stays below 5e-6.
  const QString diff = jsonDiff(cinemaJson(sample), cinemaJson(back), 5e-6);
  QVERIFY2(diff.isEmpty(), qPrintable(diff));
  QCOMPARE(back.input.lut.knots.size(), 4);
  // The channel without knots comes back as an empty list and does not count as an error, because
  // its stored count is 0 too.
  QCOMPARE(back.input.lut.knots[1].size(), 0);
  QCOMPARE(back.input.linearGain[2], 1234570.0);  // six significant digits
}

void TemplateFileTest::cinemaSaveKeepsOtherSectionsAndUpdatesInPlace() {
  QM_QT_REQUIRE_TOOL("xmllint");
  const QString file = path("shared.XML");
  // The file starts as an export template of version 3.0, without a section for the cinema kind.
  QVERIFY(writeFile(file, exportXml("Quillmar 3.0", {}, {})));
  CinemaParam p = sampleCinema();
  CCinemaTemplate t(nullptr);
  QVERIFY(t.saveFile(file, &p));
  // The version belongs to the root and so to the whole file: saving the cinema section also
  // raises the number that the untouched EXPORT section is later read with.
  QCOMPARE(xpath(file, "string(/Root/@version)"), QStringLiteral("Quillmar 5.1"));
  QCOMPARE(xpath(file, "count(/Root/EXPORT/*)"), QString::number(exportKeys().size()));
  QCOMPARE(xpath(file, "string(/Root/EXPORT/Format/@value)"), QStringLiteral("OpenEXR"));
  QCOMPARE(elementNames(xpath(file, "/Root/USERLOOK/*")), kCinemaKeys);

  p.input.exposure = 3200;
  QVERIFY(t.saveFile(file, &p));
  QCOMPARE(elementNames(xpath(file, "/Root/USERLOOK/*")), kCinemaKeys);  // updated in place, nothing appended
  QCOMPARE(xpath(file, "count(/Root/USERLOOK)"), QStringLiteral("1"));
  // XPath counts from 1, and the fifth key of kCinemaKeys is InputExposure. Finding 3200 there
  // shows that the value was replaced at its old place.
  QCOMPARE(xpath(file, "string(/Root/USERLOOK/*[5]/@value)"), QStringLiteral("3200"));
  QCOMPARE(xpath(file, "count(/Root/EXPORT/*)"), QString::number(exportKeys().size()));
}

// In each row number is the version as the loader should understand it, and it decides which
// members are expected from the previous load. The overrides name members that come from neither
// the file nor the previous load.
void TemplateFileTest::cinemaVersionTable_data() {
  QTest::addColumn<QString>("version");
  QTest::addColumn<QStringList>("removed");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<double>("number");
  QTest::addColumn<QJsonObject>("overrides");

  QTest::newRow("5.1") << "Quillmar 5.1" << QStringList{} << true << 5.1 << QJsonObject{};
  // The removed key is needed from 5.1 on, so at 5.0 the load succeeds and vpMetaCheck keeps its
  // previous value.
  QTest::newRow("5.0 without the 5.1 key") << "Quillmar 5.0" << QStringList{"InputVPMetaCheck"} << true << 5.0
                                           << QJsonObject{};
  // Data range and inverse OOTF count from 3.2, yet a 3.2 file without them loads: they are
  // expected as true and as empty text. The other removed keys are from 3.5 or later, so their
  // members keep the previous values.
  QTest::newRow("3.2 without data range and inverse OOTF")
      << "Quillmar 3.2"
      << QStringList{"InputDataRange", "InputInvOotf", "InputSharpness", "InputVPCheck", "InputVPMetaCheck",
                     "InputOriginalVPCheck", "InputVPKelvin", "InputOriginalVPKelvin", "InputVPBlend",
                     "InputOriginalVPBlend"}
      << true << 3.2 << QJsonObject{{"inputDataRange", true}, {"inputInvOotf", ""}};
  // The file still holds the newer keys with the sample's values, but the previous values are
  // expected. The version alone decides what is read, not the presence of a key.
  QTest::newRow("3.0 with the newer keys present") << "Quillmar 3.0" << QStringList{} << true << 3.0
                                                   << QJsonObject{};
  QTest::newRow("3.0 without the newer keys") << "Quillmar 3.0" << kKeysFrom31 << true << 3.0 << QJsonObject{};
  QTest::newRow("2.0") << "Quillmar 2.0" << kKeysFrom31 + kKeysFrom21 << true << 2.0 << QJsonObject{};
  // The number is also accepted without the program name in front of it.
  QTest::newRow("bare 3.0") << "3.0" << kKeysFrom31 << true << 3.0 << QJsonObject{};
  // Without a version the number counts as 0.0, which is below every entry of kCinemaSince, so
  // those members all keep their previous values.
  QTest::newRow("no version stops after ViewerMLUT") << "-" << kKeysFrom31 + kKeysFrom21 << true << 0.0
                                                     << QJsonObject{};
  // From here on the load must fail: a needed key or the whole section is absent. The number does
  // not matter in these rows, because the test returns before it is used.
  QTest::newRow("missing InputKelvin") << "Quillmar 5.1" << QStringList{"InputKelvin"} << false << 5.1
                                       << QJsonObject{};
  QTest::newRow("missing LUTEdit2") << "Quillmar 5.1" << QStringList{"LUTEdit2"} << false << 5.1 << QJsonObject{};
  // HdrOOTF is the last key of the section. The load fails although everything in front of it
  // could be read.
  QTest::newRow("missing HdrOOTF at 5.1") << "Quillmar 5.1" << QStringList{"HdrOOTF"} << false << 5.1
                                          << QJsonObject{};
  QTest::newRow("missing section") << "Quillmar 5.1" << QStringList{"USERLOOK"} << false << 5.1 << QJsonObject{};
}

void TemplateFileTest::cinemaVersionTable() {
  QFETCH(QString, version);
  QFETCH(QStringList, removed);
  QFETCH(bool, ok);
  QFETCH(double, number);
  QFETCH(QJsonObject, overrides);

  // The previous load left values that differ from both the defaults and
  // the file.
  CinemaParam previous;
  previous.input.materialColorSelection = "Prev MCS";
  previous.input.tint = 99;
  previous.input.metaExposure = 111;
  previous.input.vpKelvin = 7777;
  previous.input.vpMetaCheck = false;
  previous.input.sharpness = 9;
  previous.input.wbColorSpace = "Prev WB";
  previous.input.lut.workSpace = "Prev WS";
  previous.viewer.acesOdt = "Prev ODT";
  previous.viewer.hdrOotf = "Prev OOTF";
  const QString before = path("previous.XML");
  CCinemaTemplate t(nullptr);
  // The previous values reach the template object the normal way, through a file and loadTemplate,
  // which also accounts for the first applied call.
  QVERIFY(t.saveFile(before, &previous));
  RecordingPanel panel;
  t.setPanel(&panel);
  QVERIFY(t.loadTemplate(before));
  QCOMPARE(panel.applied, 1);

  const CinemaParam sample = sampleCinema();
  const QString file = path("old.XML");
  CCinemaTemplate writer(nullptr);
  QVERIFY(writer.saveFile(file, &sample));
  // The file is written complete at 5.1 and then turned into an older or damaged one, so a row
  // needs to name only its differences.
  editTemplate(file, version, removed);

  const bool loaded = t.loadTemplate(file);
  QCOMPARE(loaded, ok);
  // The first call came from the previous file. A second one is due only for a successful load; a
  // failed one must not reach the panel.
  QCOMPARE(panel.applied, ok ? 2 : 1);
  CinemaParam out;
  // A marker that the sample does not contain, so that a failed loadFile which still wrote to the
  // record is noticed.
  out.input.exposure = -5;
  QCOMPARE(t.loadFile(file, &out), ok);
  if (!ok) {
    QCOMPARE(out.input.exposure, -5);  // the caller's record is untouched
    return;
  }
  QJsonObject expected = cinemaJson(sample);
  const QJsonObject kept = cinemaJson(previous);
  for (auto it = kCinemaSince.begin(); it != kCinemaSince.end(); ++it) {
    // Members newer than the file are expected from the previous load. At number 3.0, vpKelvin
    // needs 5.0, so 7777 is expected and not the sample's value.
    if (number < it.value()) expected[it.key()] = kept[it.key()];
  }
  // The overrides come last, so they win over both the sample and the previous values.
  for (auto it = overrides.begin(); it != overrides.end(); ++it) expected[it.key()] = it.value();
  const QString diff = jsonDiff(expected, cinemaJson(t.data().param), 5e-6);
  QVERIFY2(diff.isEmpty(), qPrintable(diff));
  // The caller's record must match the same expectation, although it was created with defaults.
  // For members that the file does not supply, loadFile therefore takes the values held by the
  // template object and not those already in the record.
  QVERIFY(jsonDiff(expected, cinemaJson(out), 5e-6).isEmpty());
}

void TemplateFileTest::cinemaHostileLists_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");
  QString shortList;
  // The comma goes before each number except the first, which gives "0,1,...,254": 255 values, one
  // short of a full curve.
  for (int i = 0; i < 255; ++i) shortList += (i ? "," : "") + QString::number(i);
  QTest::newRow("255 curve values") << "LUTEdit1" << shortList;
  // Four channels need four counts; here the last one is left out.
  QTest::newRow("three knot counts") << "LUTEditLinePoints" << "3,0,3";
  QTest::newRow("knot count 300") << "LUTEditLinePoints" << "300,0,3,1";
  QTest::newRow("knot count -1") << "LUTEditLinePoints" << "-1,0,3,1";
  // 2147483648 is one more than the largest signed 32-bit number, so it tests the conversion as
  // well as the range.
  QTest::newRow("knot count 2^31") << "LUTEditLinePoints" << "2147483648,0,3,1";
  QTest::newRow("knot count not a number") << "LUTEditLinePoints" << "x,0,3,1";
  // LUTEditLinePoints still says three knots for channel 0, but the text holds two.
  QTest::newRow("fewer knots than counted") << "LUTEditKnotsCounts0" << "(0,0)(0.5,0.6)";
  // Channel 3 has a count of 1 and the text holds one pair, so the wrong separator is the only
  // thing that can make this fail.
  QTest::newRow("knot without comma") << "LUTEditKnotsCounts3" << "(10;20)";
  // The empty key tells cinemaHostileLists to cut the file instead of changing a value.
  QTest::newRow("truncated file") << "" << "";
}

void TemplateFileTest::cinemaHostileLists() {
  QFETCH(QString, key);
  QFETCH(QString, value);
  const CinemaParam sample = sampleCinema();
  const QString file = path("hostile.XML");
  CCinemaTemplate writer(nullptr);
  QVERIFY(writer.saveFile(file, &sample));
  if (key.isEmpty()) {
    const QByteArray whole = readFile(file);
    // Half of the file ends before the closing tags, so it is no longer well-formed XML.
    QVERIFY(writeFile(file, whole.left(whole.size() / 2)));
  } else {
    // The null version leaves 5.1 in the file, so the load cannot fail because of the version.
    editTemplate(file, QString(), {}, {{key, value}});
  }
  CCinemaTemplate t(nullptr);
  RecordingPanel panel;
  t.setPanel(&panel);
  QVERIFY(!t.loadTemplate(file));
  QCOMPARE(panel.applied, 0);
  CinemaParam out;
  // The snapshot of the default record shows that a failed load hands over nothing, not even the
  // values that came before the bad list.
  const QJsonObject before = cinemaJson(out);
  QVERIFY(!t.loadFile(file, &out));
  QCOMPARE(cinemaJson(out), before);
}

// Bad arguments must be refused without a trace on disk, which is why the absence of the file is
// checked after each group of calls.
void TemplateFileTest::cinemaFileOperationsRefuseEmptyArguments() {
  CCinemaTemplate t(nullptr);
  CinemaParam p;
  const QString file = path("never.XML");
  QVERIFY(!t.saveFile(QString(), &p));
  QVERIFY(!t.saveFile(file, nullptr));
  QVERIFY(!t.loadFile(QString(), &p));
  QVERIFY(!t.loadFile(file, nullptr));
  QVERIFY(!QFile::exists(file));
  // A missing file fails the load and creates nothing.
  QVERIFY(!t.loadFile(file, &p));
  QVERIFY(!QFile::exists(file));
  // A file in a folder that does not exist cannot be saved.
  QVERIFY(!t.saveFile(path("no folder/x.XML"), &p));
  // The base kind does nothing.
  CBaseTemplate base(nullptr);
  QVERIFY(!base.saveTemplate(file));
  QVERIFY(!base.loadTemplate(file));
  QVERIFY(!QFile::exists(file));
}

// ok is the result of loadTemplate and applied tells whether the panel received the data. They are
// separate columns because one row fails and is applied all the same. The expected strings follow
// the order of the fields in exportLegacyTable.
void TemplateFileTest::exportLegacyTable_data() {
  QTest::addColumn<QString>("version");
  QTest::addColumn<QMap<QString, QString>>("changes");
  QTest::addColumn<QStringList>("removed");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<bool>("applied");
  QTest::addColumn<QStringList>("expected");  // format, resolution, class, scaling, unsqueeze, marker, flip, sub

  // Keys that the 1.10 rows leave out. Their fields are then expected with fixed values: class
  // 300, and 0 for marker, flip and subfolder.
  const QStringList oldest = {"CreateSubFolder", "Codec", "Helvo4KClass", "Deana", "AspectMarker", "Flip"};
  // At 1.10 format and resolution are stored as codes: 1 stands for OpenEXR and 2 for " 2K
  // 2048*1080". LetterBox 2 is split into two fields, scaling 1 and unsqueeze 2.
  QTest::newRow("1.10 codes") << "1.10" << QMap<QString, QString>{{"Format", "1"}, {"Resolution", "2"},
                                                                  {"LetterBox", "2"}}
                              << oldest << true << true
                              << QStringList{"OpenEXR", " 2K 2048*1080", "300", "1", "2", "0", "0", "0"};
  QTest::newRow("1.10 format 2 is Trim") << "1.10" << QMap<QString, QString>{{"Format", "2"}, {"Resolution", "0"}}
                                         << oldest << true << true
                                         << QStringList{"Trim", "4096*2160", "300", "0", "0", "0", "0", "0"};
  // Format 3 here and resolution 4 in the next row are codes that the 1.10 layout does not accept.
  // The load fails before the panel is reached.
  QTest::newRow("1.10 format 3 fails") << "1.10" << QMap<QString, QString>{{"Format", "3"}, {"Resolution", "0"}}
                                       << oldest << false << false << QStringList{};
  QTest::newRow("1.10 resolution 4 fails") << "1.10" << QMap<QString, QString>{{"Format", "0"}, {"Resolution", "4"}}
                                           << oldest << false << false << QStringList{};
  // Format is still a code at 2.0, but resolution is text. The De-Ana 2x mark turns the width 8192
  // into 4096 and sets unsqueeze to 2, while LetterBox 7 is taken over as scaling.
  QTest::newRow("2.0 de-anamorphic text")
      << "2.0" << QMap<QString, QString>{{"Format", "0"}, {"Resolution", "8192*2160 (De-Ana 2x"}, {"LetterBox", "7"}}
      << QStringList{"Codec", "Helvo4KClass", "Deana", "AspectMarker"} << true << true
      << QStringList{"DPX", " 4K 4096*2160", "300", "7", "2", "0", "2", "1"};
  // The width is halved as before, from 4096 to 2048. Without LetterBox the load still succeeds,
  // and both scaling and unsqueeze are 0.
  QTest::newRow("2.0 without LetterBox")
      << "2.0" << QMap<QString, QString>{{"Format", "2"}, {"Resolution", "4096*1080 (De-Ana 2x"}}
      << QStringList{"Codec", "Helvo4KClass", "Deana", "AspectMarker", "LetterBox"} << true << true
      << QStringList{"Trim", " 2K 2048*1080", "300", "0", "0", "0", "2", "1"};
  // The file contains class 450, but 300 is expected: the class is not read before 3.1. LetterBox
  // 3 becomes scaling 1 and unsqueeze 1, and the format text is kept as it is.
  QTest::newRow("3.0 class 300 and letterbox 3")
      << "Quillmar 3.0" << QMap<QString, QString>{{"Format", "RAW (Trim)"}, {"Resolution", "1920*1080"},
                                                  {"LetterBox", "3"}}
      << QStringList{"Deana", "AspectMarker"} << true << true
      << QStringList{"RAW (Trim)", " HD 1920*1080", "300", "1", "1", "0", "2", "1"};
  // The same format text that 3.0 keeps is changed to Trim at 2.1, and the spaces around the star
  // in the resolution do not matter.
  QTest::newRow("2.1 RAW (Trim) becomes Trim")
      << "Quillmar 2.1" << QMap<QString, QString>{{"Format", "RAW (Trim)"}, {"Resolution", "4096 * 2160"}}
      << QStringList{"Helvo4KClass", "Deana", "AspectMarker"} << true << true
      << QStringList{"Trim", " 4K 4096*2160", "300", "0", "0", "0", "2", "1"};
  // AspectMarker is in the file with the value 1, but 0 is expected, so it is not taken over at
  // 3.1. LetterBox 1 gives scaling 0 here, while the 5.1 row reads the same value as 1.
  QTest::newRow("3.1 reads the class") << "Quillmar 3.1" << QMap<QString, QString>{} << QStringList{"Deana"} << true
                                       << true
                                       << QStringList{"OpenEXR", "UHD 3840*2160", "450", "0", "0", "0", "2", "1"};
  // From 3.2 on unsqueeze has a key of its own, and a file without it is refused.
  QTest::newRow("3.2 needs Deana") << "Quillmar 3.2" << QMap<QString, QString>{} << QStringList{"Deana"} << false
                                   << false << QStringList{};
  QTest::newRow("5.1 as written") << "Quillmar 5.1" << QMap<QString, QString>{} << QStringList{} << true << true
                                  << QStringList{"OpenEXR", "UHD 3840*2160", "450", "1", "2", "1", "2", "1"};
  QTest::newRow("5.1 missing Bake") << "Quillmar 5.1" << QMap<QString, QString>{} << QStringList{"Bake"} << false
                                    << false << QStringList{};
  // MailFlag is the last key. Without it loadTemplate returns false, but the panel has been given
  // the data, and the fields are compared as usual. Without Flip, in the next row, the panel gets
  // nothing.
  QTest::newRow("5.1 missing MailFlag still applied")
      << "Quillmar 5.1" << QMap<QString, QString>{} << QStringList{"MailFlag"} << false << true
      << QStringList{"OpenEXR", "UHD 3840*2160", "450", "1", "2", "1", "2", "1"};
  QTest::newRow("5.1 missing Flip") << "Quillmar 5.1" << QMap<QString, QString>{} << QStringList{"Flip"} << false
                                    << false << QStringList{};
}

void TemplateFileTest::exportLegacyTable() {
  QFETCH(QString, version);
  using KeyValues = QMap<QString, QString>;
  QFETCH(KeyValues, changes);
  QFETCH(QStringList, removed);
  QFETCH(bool, ok);
  QFETCH(bool, applied);
  QFETCH(QStringList, expected);
  const QString file = path("export.XML");
  QVERIFY(writeFile(file, exportXml(version, changes, removed)));
  CExportTemplate t(nullptr);
  RecordingPanel panel;
  t.setPanel(&panel);
  QCOMPARE(t.loadTemplate(file), ok);
  QCOMPARE(panel.applied, applied ? 1 : 0);
  // The decision rests on applied and not on ok, so that the row with the absent MailFlag still
  // has its data compared.
  if (!applied) return;
  const ExportTemplateData& d = t.data();
  // The addresses are compared: the panel is given the template's own data object and not a copy
  // of it.
  QCOMPARE(panel.lastApplied, static_cast<const CBaseData*>(&d));
  // Flags and numbers become text, so that the eight fields can be compared in a single step; true
  // becomes "1".
  const QStringList got = {d.format,
                           d.resolution,
                           d.codecClass,
                           QString::number(d.scaling),
                           QString::number(d.unsqueeze),
                           QString::number(d.aspectMarker),
                           QString::number(d.flip),
                           QString::number(d.createSubFolder)};
  QCOMPARE(got, expected);
}

void TemplateFileTest::exportRoundTripAndMailFlag() {
  QM_QT_REQUIRE_TOOL("xmllint");
  // The fields get values that are easy to tell apart, so that two keys mixed up in saving or
  // loading lead to a difference.
  ExportTemplateData source;
  source.createSubFolder = true;
  source.format = "Format M";
  source.codec = "Codec N";
  source.resolution = " 2K 2048*1080";
  source.codecClass = "220";
  source.delimiter = "-";
  source.speed = true;
  source.scaling = 2;
  source.unsqueeze = 1;
  source.aspectMarker = true;
  source.bitDepth = 3;
  source.bake = "Bake O";
  source.outputFolder = "/media/out folder";
  source.digits = 7;
  source.startNumber = 0.00001;
  source.duplication = 2;
  source.ascCdl = true;
  source.notification = true;
  source.video = true;
  source.flip = 3;
  source.audio = true;
  source.audioOptions = 0x81;
  source.mailList = "x@y.example,z@y.example";
  source.mailFlags = 6;
  RecordingPanel panel;
  panel.fill = [&](CBaseData* data) {
    auto* d = static_cast<ExportTemplateData*>(data);
    // The members are copied one by one. A new member of ExportTemplateData has to be added here
    // too, otherwise the data object is saved with whatever it held before.
    const auto keep = [](ExportTemplateData& to, const ExportTemplateData& from) {
      to.createSubFolder = from.createSubFolder; to.format = from.format; to.codec = from.codec;
      to.resolution = from.resolution; to.codecClass = from.codecClass; to.delimiter = from.delimiter;
      to.speed = from.speed; to.scaling = from.scaling; to.unsqueeze = from.unsqueeze;
      to.aspectMarker = from.aspectMarker; to.bitDepth = from.bitDepth; to.bake = from.bake;
      to.outputFolder = from.outputFolder; to.digits = from.digits; to.startNumber = from.startNumber;
      to.duplication = from.duplication; to.ascCdl = from.ascCdl; to.notification = from.notification;
      to.video = from.video; to.flip = from.flip; to.audio = from.audio; to.audioOptions = from.audioOptions;
      to.mailList = from.mailList; to.mailFlags = from.mailFlags;
    };
    keep(*d, source);
  };
  CExportTemplate saver(nullptr);
  saver.setPanel(&panel);
  const QString file = path("export.XML");
  QVERIFY(saver.saveTemplate(file));
  // This order is written out and not taken from exportKeys, so the saver is checked against a
  // list of its own.
  const QStringList order = {"CreateSubFolder", "Format", "Codec", "Resolution", "Helvo4KClass", "Speed",
                             "LetterBox", "Deana", "AspectMarker", "BitDepth", "Bake", "Delimiter", "Bin",
                             "NumberOfDigits", "Start", "Duplication", "ASCCDL", "Notification", "Vedeo", "Flip",
                             "Audio", "AudioOption", "MailList", "MailFlag"};
  QCOMPARE(elementNames(xpath(file, "/Root/EXPORT/*")), order);
  QCOMPARE(xpath(file, "string(/Root/EXPORT/Start/@value)"), QStringLiteral("1e-05"));
  QCOMPARE(xpath(file, "string(/Root/EXPORT/AspectMarker/@value)"), QStringLiteral("1"));

  CExportTemplate loader(nullptr);
  // The loader gets its own panel. With the first one, a later save would collect the source
  // values again.
  RecordingPanel target;
  loader.setPanel(&target);
  QVERIFY(loader.loadTemplate(file));
  const ExportTemplateData& d = loader.data();
  QCOMPARE(d.format, source.format);
  QCOMPARE(d.codec, source.codec);
  QCOMPARE(d.resolution, source.resolution);
  QCOMPARE(d.codecClass, source.codecClass);
  QCOMPARE(d.delimiter, source.delimiter);
  QCOMPARE(d.scaling, 2);
  QCOMPARE(d.unsqueeze, 1);
  QVERIFY(d.aspectMarker && d.speed && d.createSubFolder && d.ascCdl && d.notification && d.video && d.audio);
  QCOMPARE(d.bitDepth, 3);
  QCOMPARE(d.bake, source.bake);
  QCOMPARE(d.outputFolder, source.outputFolder);
  QCOMPARE(d.digits, 7);
  // The start number is read in single precision, so the expected value takes the same way:
  // 0.00001f widened to double differs slightly from 0.00001, and QCOMPARE on doubles would
  // notice.
  QCOMPARE(d.startNumber, static_cast<double>(0.00001f));
  QCOMPARE(d.duplication, 2);
  QCOMPARE(d.flip, 3);
  // 0x81 sets the lowest and the highest bit of a byte, so the value must come back as 129 without
  // being cut or turned negative.
  QCOMPARE(d.audioOptions, 0x81);
  QCOMPARE(d.mailList, source.mailList);
  QCOMPARE(d.mailFlags, 6);
}

void TemplateFileTest::originalAndVideoRoundTrips() {
  QM_QT_REQUIRE_TOOL("xmllint");
  OrignalTemplateData o;
  o.exposure = 1250;
  o.kelvin = 4700;
  o.tint = -3.5;
  o.workspaceColor = 2;
  o.imageSaturation = 1.2;
  o.imageContrast = 0.3;
  o.imageBrightness = -0.4;
  for (int t = 0; t < OrignalTemplateData::TripleCount; ++t) {
    // No two of the values are equal: they run from 0.11 for the first triple up to 0.73 for the
    // seventh, so an exchanged triple or colour is noticed.
    for (int c = 0; c < 3; ++c) o.triples[t][c] = 0.1 * (t + 1) + 0.01 * (c + 1);
  }
  o.ascSaturation = 0.9;
  o.viewerGamut = 1;
  o.viewerPostLut = 4;
  o.viewerAces = 2;
  // Four of the seven flags are set and the other three stay off, as the checks after loading
  // confirm; flags read from the wrong key would not give this pattern.
  o.checkInput = o.checkLookImage = o.checkLookLift = o.checkViewer = true;
  RecordingPanel panel;
  panel.fill = [&](CBaseData* data) {
    auto* d = static_cast<OrignalTemplateData*>(data);
    d->exposure = o.exposure; d->kelvin = o.kelvin; d->tint = o.tint; d->workspaceColor = o.workspaceColor;
    d->imageSaturation = o.imageSaturation; d->imageContrast = o.imageContrast;
    d->imageBrightness = o.imageBrightness;
    std::memcpy(d->triples, o.triples, sizeof o.triples);
    d->ascSaturation = o.ascSaturation; d->viewerGamut = o.viewerGamut; d->viewerPostLut = o.viewerPostLut;
    d->viewerAces = o.viewerAces; d->checkInput = o.checkInput; d->checkLook = o.checkLook;
    d->checkLookImage = o.checkLookImage; d->checkLookRgb = o.checkLookRgb; d->checkLookLift = o.checkLookLift;
    d->checkLookAsc = o.checkLookAsc; d->checkViewer = o.checkViewer;
  };
  COrignalTemplate saver(nullptr);
  saver.setPanel(&panel);
  const QString file = path("original.XML");
  QVERIFY(saver.saveTemplate(file));
  const QStringList names = elementNames(xpath(file, "/Root/PARAMETER/*"));
  // Four input values, three image values, seven triples of three, the saturation, three viewer
  // values and seven check flags make 39 keys.
  QCOMPARE(names.size(), 4 + 3 + 21 + 1 + 3 + 7);
  // The file has the order red, blue, green, while the arrays hold blue as the third component.
  // Anyone who reads or writes the triples in a plain loop must keep the two orders apart.
  QCOMPARE(names.mid(7, 6), (QStringList{"LookRGBRed", "LookRGBBlue", "LookRGBGreen", "LookLiftRed",
                                         "LookLiftBlue", "LookLiftGreen"}));
  QCOMPARE(names.last(), QStringLiteral("CheckViewer"));
  // Third triple, third component: 0.1 * 3 + 0.01 * 3 = 0.33. If blue and green were exchanged,
  // 0.32 would stand here.
  QCOMPARE(xpath(file, "string(/Root/PARAMETER/LookGainBlue/@value)"), QStringLiteral("0.33"));

  COrignalTemplate loader(nullptr);
  RecordingPanel target;
  loader.setPanel(&target);
  QVERIFY(loader.loadTemplate(file));
  QCOMPARE(target.applied, 1);
  const OrignalTemplateData& d = loader.data();
  QCOMPARE(d.exposure, 1250);
  QCOMPARE(d.tint, -3.5);
  for (int t = 0; t < OrignalTemplateData::TripleCount; ++t) {
    // The values pass through single precision on loading, so the expected number is narrowed to
    // float and widened again before the comparison.
    for (int c = 0; c < 3; ++c) QCOMPARE(d.triples[t][c], static_cast<double>(static_cast<float>(o.triples[t][c])));
  }
  QCOMPARE(d.viewerPostLut, 4);
  QVERIFY(d.checkInput && !d.checkLook && d.checkLookImage && !d.checkLookRgb && d.checkLookLift && !d.checkLookAsc &&
          d.checkViewer);
  editTemplate(file, QString(), {"LookPowerGreen"});
  QVERIFY(!loader.loadTemplate(file));
  // The count is still 1 from the successful load, so the file with a key removed did not reach
  // the panel.
  QCOMPARE(target.applied, 1);

  // The video kind: section LOOKCONTROL, no version check.
  RecordingPanel videoPanel;
  // The callback fills only some members; the others are saved with the values that the data
  // object starts with.
  videoPanel.fill = [](CBaseData* data) {
    auto* d = static_cast<VideoTemplateData*>(data);
    d->look.inputCheck = false;
    d->look.exposure = 2000;
    d->look.lookSelect = "Select P";
    d->look.lookProfile = "Profile Q";
    d->cdl.check = true;
    d->cdl.power[2] = 0.5;
    d->viewer.check = false;
    d->viewer.monitorLut = "Lut R";
  };
  CVideoTemplate video(nullptr);
  video.setPanel(&videoPanel);
  const QString videoFile = path("video.XML");
  QVERIFY(video.saveTemplate(videoFile));
  QCOMPARE(elementNames(xpath(videoFile, "/Root/LOOKCONTROL/*")).first(4),
           (QStringList{"InputCheck", "InputExposure", "InputLookSelect", "InputProfile"}));
  // The monitor LUT is stored under the key ViewerACES_ODT, so a search for the member's name in
  // the file finds nothing.
  QCOMPARE(xpath(videoFile, "string(/Root/LOOKCONTROL/ViewerACES_ODT/@value)"), QStringLiteral("Lut R"));
  // The cinema kind goes by the version, but here the attribute is removed and the load below must
  // succeed with the same values.
  editTemplate(videoFile, "-", {});
  CVideoTemplate videoLoader(nullptr);
  RecordingPanel videoTarget;
  videoLoader.setPanel(&videoTarget);
  QVERIFY(videoLoader.loadTemplate(videoFile));
  QCOMPARE(videoLoader.data().look.exposure, 2000);
  QCOMPARE(videoLoader.data().look.lookSelect, QStringLiteral("Select P"));
  QCOMPARE(videoLoader.data().cdl.power[2], 0.5);
  QCOMPARE(videoLoader.data().viewer.monitorLut, QStringLiteral("Lut R"));
  QVERIFY(!videoLoader.data().viewer.check);
  editTemplate(videoFile, QString(), {"LOOKCONTROL"});
  QVERIFY(!videoLoader.loadTemplate(videoFile));
  // The load without its section returned false and left the panel's count at the one successful
  // load.
  QCOMPARE(videoTarget.applied, 1);
}

void TemplateFileTest::failedWriteBackLeavesTheOldFile() {
  const QString file = path("kept.XML");
  CinemaParam p = sampleCinema();
  CCinemaTemplate t(nullptr);
  QVERIFY(t.saveFile(file, &p));
  const QByteArray old = readFile(file);
  // The changed exposure makes the new document differ from the old one, so the byte comparison
  // below would show a save that went through.
  p.input.exposure = 6400;
  {
    // The new document is far larger than 64 bytes: its temporary file
    // fails part-way.
    testsupport::FileSizeLimit limit(64);
    // The limit exists only inside this block. It ends with the brace, before the old file is read
    // again for the comparison.
    QVERIFY(!t.saveFile(file, &p));
  }
  QCOMPARE(readFile(file), old);
  // The folder holds nothing but the old file, so the part-written temporary file has been removed
  // as well.
  QCOMPARE(QDir(home().path()).entryList(QDir::Files), QStringList{"kept.XML"});
}

void TemplateFileTest::panelWithoutOverridesLoadsAndSavesPreviousValues() {
  // The base panel adds no data and keeps the dock type -1.
  QWidget parent;
  // The panel is declared after its parent and so destroyed first. It then leaves the parent's
  // list of children, and the parent does not delete it a second time.
  CCollectDataWidget panel(&parent);
  QCOMPARE(panel.panelId(), -1);
  QCOMPARE(panel.parentWidget(), &parent);

  const CinemaParam sample = sampleCinema();
  const QString file = path("loaded.XML");
  CCinemaTemplate writer(nullptr);
  QVERIFY(writer.saveFile(file, &sample));
  CCinemaTemplate t(nullptr);
  t.setPanel(&panel);
  // The load fills the template's own data object. The base panel ignores the call that applies
  // it, so the values remain there for the save that follows.
  QVERIFY(t.loadTemplate(file));  // success without effect on the panel
  const QString saved = path("saved.XML");
  QVERIFY(t.saveTemplate(saved));  // the data object's previous values
  CinemaParam back;
  // A fresh template reads the file, so the sample can only be found if the save really wrote it.
  // The temporary object lives until the end of the statement, which is long enough for the load.
  QVERIFY(CCinemaTemplate(nullptr).loadFile(saved, &back));
  const QString diff = jsonDiff(cinemaJson(sample), cinemaJson(back), 5e-6);
  QVERIFY2(diff.isEmpty(), qPrintable(diff));

  // The same for the export kind, whose data object starts empty.
  CExportTemplate exporter(nullptr);
  exporter.setPanel(&panel);
  QVERIFY(exporter.saveTemplate(path("export.XML")));
  QVERIFY(exporter.loadTemplate(path("export.XML")));
  // An empty format is written as an empty value and read back as one, and the load does not treat
  // it as an absent key.
  QCOMPARE(exporter.data().format, QString());
}

std::unique_ptr<QObject> makeTemplateFileTest() { return std::make_unique<TemplateFileTest>(); }

#include "TemplateFileTest.moc"
