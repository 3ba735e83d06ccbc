/*
 * Checks how the panel saves its layout to an XML property file and restores it: the current tab
 * and which sections are open. Saved files are read back with xmllint instead of the property
 * class, so that an error in that class cannot hide itself. For loading, the tests write small XML
 * files by hand, hand them to loadProperty and look at the widgets, or save again and compare the
 * keys. A missing key, an unknown tab text and a missing file each have to lead to a defined
 * state.
 */
#include "PanelTests.h"

#include "ParameterSetting/ccurveadjustment.h"
#include "ParameterSetting/parametercinemawidget.h"
#include "ParameterSetting/templatewidget.h"
#include "CommonUi/valuecontrols.h"
#include "WindowPropertyConfig/cxmlpropertyfile.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTabBar>

using namespace paneltest;

namespace {

// The tests address saved keys by their position in this list, so inserting a key means adjusting
// the indexes used below. The spellings must match the saved file exactly, including the one that
// ends in Statu.
const QStringList kKeyOrder = {
    "CurrentIndex",     "ParamReserveStatus", "ParamControlStatus", "SettingInputStatus", "SettingLookStatus",
    "SettingImageStatus", "SettingRGBStatus", "SettingASCStatus",   "SettingLiftStatus",  "SettingViewerStatu",
    "video_template",   "video_control",      "video_input",        "video_lut",          "video_asc",
    "cinema_template",  "cinema_control",     "cinema_input",       "cinema_lut",         "cinema_asc",
    "cinema_circle"};

// The section's keys in document order and their values, as xmllint reads
// the file.
QList<QPair<QString, QString>> keysByXmllint(const QString& path) {
  QProcess lint;
  // The path accepts any name for the root element and returns just the direct children of the
  // section.
  lint.start("xmllint", {"--xpath", "/*/ParameterSetting/*", path});
  lint.waitForFinished(30000);
  const QString out = QString::fromUtf8(lint.readAllStandardOutput());
  QList<QPair<QString, QString>> keys;
  // Matches only empty elements whose single attribute is value. Anything of another shape is left
  // out and then shows up as a missing key; if xmllint gives no output, the list is empty. Escaped
  // characters are not decoded.
  const QRegularExpression element(QStringLiteral("<([A-Za-z_]+) value=\"([^\"]*)\"\\s*/>"));
  for (auto it = element.globalMatch(out); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    keys.append({m.captured(1), m.captured(2)});
  }
  return keys;
}

// Returns void because QVERIFY leaves the function with a bare return when it fails.
void writeFile(const QString& path, const QByteArray& text) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(text);
}

class PropertyTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void savedKeysInOrder();
  void loadSelectsTheTabByText();
  void onlyOneCountsAsOpen();
  void circleFromVersion_data();
  void circleFromVersion();
  void missingFileGivesDefaults();
};

void PropertyTest::savedKeysInOrder() {
  QM_QT_REQUIRE_TOOL("xmllint");
  // With the Original page shown, index 1 is Standard Control; without it, the same index would be
  // Advanced Control.
  writeSettings(home().documents(), "[ParameterSetting]\nOriginalTabShow=true\n");
  const QString path = home().path() + "/layout.xml";
  {
    // The inner block destroys the panel and the file object before xmllint opens the same path.
    TestPanel panel;
    panel.form().tabWidget->setCurrentIndex(1);
    // One section is folded and one is opened, so both saved values, 0 and 1, come from a
    // deliberate change.
    panel.form().m_btnRGBList->setExpanded(false);
    panel.form().m_wiTemplate->setExpanded(true);
    CXmlPropertyFile file(path, QIODevice::ReadWrite, true);
    panel.saveProperty(&file, false);
  }
  const auto keys = keysByXmllint(path);
  QStringList names;
  for (const auto& k : keys) names << k.first;
  QCOMPARE(names, kKeyOrder);
  QCOMPARE(keys.at(0).second, QString("Standard Control"));
  QCOMPARE(keys.at(1).second, QString("1"));  // the template section is open
  QCOMPARE(keys.at(6).second, QString("0"));  // RGB folded
  QCOMPARE(keys.at(5).second, QString("1"));
  // Positions 10 to 14 are the five video keys, which are all expected as open.
  for (int i = 10; i < 15; ++i) QCOMPARE(keys.at(i).second, QString("1"));
  bool cinema[6] = {};
  {
    // An untouched panel supplies the expected state, since the saved one never had its cinema
    // sections changed; the test therefore does not depend on what the default is.
    TestPanel probe;
    probe.form().m_cinemaWidget->getExpandState(cinema, false);
  }
  QCOMPARE(keys.at(19).second, QString(cinema[3] ? "1" : "0"));  // the cinema tab's CDL section
  QProcess lint;
  lint.start("xmllint", {"--noout", path});
  QVERIFY(lint.waitForFinished(30000));
  // With --noout the tool only parses, so exit code 0 means that the file is well-formed XML.
  QCOMPARE(lint.exitCode(), 0);
}

void PropertyTest::loadSelectsTheTabByText() {
  const QString path = home().path() + "/layout.xml";
  writeFile(path,
            "<Root version=\"Quillmar 5.1\"><ParameterSetting>"
            "<CurrentIndex value=\"Standard Control\"/></ParameterSetting></Root>");
  writeSettings(home().documents(), "[ParameterSetting]\nOriginalTabShow=true\n");
  TestPanel panel;
  QTabWidget* tabs = panel.form().tabWidget;
  // Moves the tab away from its usual index, so that a load which relied on position instead of
  // text would select 1 and not 2.
  tabs->tabBar()->moveTab(1, 2);  // "Original", "Advanced Control", "Standard Control"
  QCOMPARE(tabs->tabText(2), QString("Standard Control"));
  CXmlPropertyFile file(path, QIODevice::ReadOnly);
  panel.loadProperty(&file, false);
  QCOMPARE(tabs->currentIndex(), 2);
  // A text no tab has selects the first tab.
  writeFile(path,
            "<Root version=\"Quillmar 5.1\"><ParameterSetting>"
            "<CurrentIndex value=\"Original\"/></ParameterSetting></Root>");
  // Empties the settings, so the next panel has no Original tab and the saved text finds no match.
  // The panel built above is not affected.
  writeSettings(home().documents(), "");
  TestPanel without;
  // Starts away from the first tab, otherwise the fall-back to index 0 could not be told from no
  // action.
  without.form().tabWidget->setCurrentIndex(1);
  CXmlPropertyFile again(path, QIODevice::ReadOnly);
  without.loadProperty(&again, false);
  QCOMPARE(without.form().tabWidget->currentIndex(), 0);
}

void PropertyTest::onlyOneCountsAsOpen() {
  const QString path = home().path() + "/layout.xml";
  writeFile(path,
            "<Root version=\"Quillmar 5.1\"><ParameterSetting>"
            "<SettingRGBStatus value=\"2\"/><SettingASCStatus value=\"1\"/><SettingLiftStatus value=\"0\"/>"
            "</ParameterSetting></Root>");
  TestPanel panel;
  CXmlPropertyFile file(path, QIODevice::ReadOnly);
  panel.loadProperty(&file, false);
  QVERIFY(!panel.form().m_btnRGBList->isExpanded());
  QVERIFY(panel.form().m_btnASCList->isExpanded());
  QVERIFY(!panel.form().m_btnLiftList->isExpanded());
  QVERIFY(panel.form().m_btnImageList->isExpanded());
  // Folding the RGB section moved its height out of the Look section.
  QCOMPARE(panel.form().m_wiLook->minimumHeight(), 1049 - 107 - 347);
}

void PropertyTest::circleFromVersion_data() {
  QTest::addColumn<QString>("version");
  QTest::addColumn<QString>("circle");
  // Versions 2.0 and 2.1 lie on either side of the limit from which the circle key is read; 5.1
  // shows that later versions read it too.
  QTest::newRow("2.0") << "Quillmar 2.0" << "0";
  QTest::newRow("2.1") << "Quillmar 2.1" << "1";
  QTest::newRow("5.1") << "Quillmar 5.1" << "1";
}

void PropertyTest::circleFromVersion() {
  QM_QT_REQUIRE_TOOL("xmllint");
  QFETCH(QString, version);
  QFETCH(QString, circle);
  const QString in = home().path() + "/in.xml";
  // The circle key is 1 in every row, so a saved 0 can only come from the version in the root
  // element.
  writeFile(in, QString("<Root version=\"%1\"><ParameterSetting><cinema_circle value=\"1\"/>"
                        "<cinema_asc value=\"1\"/></ParameterSetting></Root>")
                    .arg(version)
                    .toUtf8());
  const QString out = home().path() + "/out.xml";
  {
    TestPanel panel;
    CXmlPropertyFile file(in, QIODevice::ReadOnly);
    panel.loadProperty(&file, false);
    // Saving from the panel that has just loaded makes the loaded state readable as text, without
    // asking the cinema tab for it.
    CXmlPropertyFile saved(out, QIODevice::ReadWrite, true);
    panel.saveProperty(&saved, false);
  }
  const auto keys = keysByXmllint(out);
  // The input names just two keys, yet the saved file has to contain the full set; this also
  // guards the indexes used next.
  QCOMPARE(keys.size(), kKeyOrder.size());
  QCOMPARE(keys.at(20).second, circle);
  QCOMPARE(keys.at(19).second, QString("1"));  // cinema_asc read at any version
}

void PropertyTest::missingFileGivesDefaults() {
  TestPanel panel;
  // Moves three states off their defaults first, so that the load has to reset them actively and
  // cannot pass by leaving the panel alone.
  panel.form().tabWidget->setCurrentIndex(1);
  panel.form().m_btnViewerList->setExpanded(false);
  panel.form().m_wiTemplate->setExpanded(true);
  CXmlPropertyFile file(home().path() + "/missing.xml", QIODevice::ReadOnly);
  panel.loadProperty(&file, false);
  QCOMPARE(panel.form().tabWidget->currentIndex(), 0);
  QVERIFY(panel.form().m_btnViewerList->isExpanded());
  QVERIFY(panel.form().m_btnParamControlList->isExpanded());
  QVERIFY(!panel.form().m_wiTemplate->isExpanded());
}

}  // namespace

std::unique_ptr<QObject> makePropertyTest() { return std::make_unique<PropertyTest>(); }

#include "PropertyTest.moc"
