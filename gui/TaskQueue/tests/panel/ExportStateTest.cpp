// What the panel keeps: export templates applied and collected, and the
// window-property section "Export" written and read back (the file checked
// with xmllint).
#include "ExportPanelTests.h"

#include "Engine/Grading/ctemplatedata.h"
#include "ParameterSetting/templatewidget.h"
#include "CommonUi/valuecontrols.h"
#include "WindowPropertyConfig/cxmlpropertyfile.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>

using exportpanel::PanelRig;

namespace {

// xmllint's answer to an XPath over the file (trimmed); empty on failure.
QString xpath(const QString& file, const QString& expression) {
  // Empty text comes back when xmllint cannot start, runs longer than ten seconds or exits with an
  // error.
  QProcess lint;
  lint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file});
  if (!lint.waitForFinished(10000) || lint.exitCode() != 0) return QString();
  return QString::fromUtf8(lint.readAllStandardOutput()).trimmed();
}

// XPath string() turns a missing attribute into empty text, so a missing entry and a failed run
// look the same here. The callers compare with non-empty values, so either one fails the test.
QString exportValue(const QString& file, const char* key) {
  return xpath(file, QStringLiteral("string(/Root/Export/%1/@value)").arg(QLatin1String(key)));
}

}  // namespace

// Every test builds fresh PanelRig panels, so a value can only reach a second panel through the
// template data or the property file. Qt Test runs templateCodecInFormat once for each row of its
// _data slot.
class ExportStateTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // Older templates kept the MXF codec in the format field.
  void templateCodecInFormat_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expectedFormat");
    QTest::addColumn<QString>("expectedCodec");
    // The format text "Trim" selects MXF and becomes the codec itself; the stored codec ZIP is
    // ignored.
    QTest::newRow("Trim") << "Trim" << "MXF" << "Trim";
    // An unlisted format ends at DPX, and the stored ZIP does not carry over: the codec is RGB444.
    QTest::newRow("unknown format") << "Betamax" << "DPX" << "RGB444";
    QTest::newRow("listed format") << "OpenEXR" << "OpenEXR" << "ZIP";
  }

  void templateCodecInFormat() {
    QFETCH(QString, format);
    QFETCH(QString, expectedFormat);
    QFETCH(QString, expectedCodec);
    PanelRig rig;
    ExportTemplateData data;
    data.format = format;
    // The same codec is stored for each row, but only the OpenEXR row expects it back.
    data.codec = QStringLiteral("ZIP");
    data.video = true;
    data.audio = true;
    data.digits = 6;
    data.createSubFolder = true;
    rig.panel.setTemplateData(&data);
    QCOMPARE(rig.f().m_comboFormat->currentText(), expectedFormat);
    QCOMPARE(rig.f().m_comboCodec->currentText(), expectedCodec);
  }

  // Collected values come back unchanged on a fresh panel.
  void templateRoundTrip() {
    // Declared outside the block so that it outlives the first panel. That rig must be gone before
    // the next is built, since its destructor clears the error list hook that all panels share.
    ExportTemplateData saved;
    {
      PanelRig rig;
      const ExportWidgetForm& f = rig.f();
      f.m_radioCSubFolderOff->click();
      // The format comes first because the codec and depth choices depend on it. Looking up PIZ in
      // a list without it would give index -1 and clear the selection.
      rig.setFormat(QStringLiteral("OpenEXR"));
      f.m_comboCodec->setCurrentIndex(f.m_comboCodec->findText(QStringLiteral("PIZ")));
      f.m_comboResolution->setCurrentIndex(f.m_comboResolution->findText(QStringLiteral(" 2K 2048*1080")));
      f.m_radioSpeedOn->setChecked(true);
      f.m_cmbUnsqueeze->setCurrentIndex(3);
      f.m_rdoAspectMarkerOn->setChecked(true);
      // Index 1 means 32 under OpenEXR, whereas under DPX it means 10. The template keeps the
      // index, so the text is checked separately after loading.
      f.m_comboDepth->setCurrentIndex(1);
      f.m_comboDelimiter->setCurrentIndex(2);
      f.m_editExportFilePath->setText(home().documents());
      f.m_spinVideoNameDigit->setValue(7);
      f.m_spinVideoNameStart->setValue(86400);
      f.m_comboDuplication->setCurrentIndex(1);
      f.m_radioASCOn->setChecked(true);
      f.m_comboFlip->setCurrentIndex(2);
      // The pairs start checked, so these clicks uncheck them. Pair 1 is bit 0x02 and pair 6 is
      // bit 0x40, which leaves 0xFF without 0x42, that is 0xBD.
      f.m_checkAudioOption[1]->click();
      f.m_checkAudioOption[6]->click();
      rig.panel.getTemplateData(&saved);
    }
    QVERIFY(!saved.createSubFolder);
    QVERIFY(saved.speed);
    QCOMPARE(saved.audioOptions, 0xFF & ~(0x02 | 0x40));
    QCOMPARE(saved.mailList, QString());
    QCOMPARE(saved.mailFlags, 0);

    PanelRig rig;
    rig.panel.setTemplateData(&saved);
    ExportTemplateData again;
    rig.panel.getTemplateData(&again);
    QCOMPARE(again.createSubFolder, saved.createSubFolder);
    QCOMPARE(again.format, QStringLiteral("OpenEXR"));
    QCOMPARE(again.codec, QStringLiteral("PIZ"));
    QCOMPARE(again.resolution, QStringLiteral(" 2K 2048*1080"));
    // The delimiter is collected as its text, although it was chosen by index 2; desqueeze, depth,
    // duplication and flip are collected as indexes.
    QCOMPARE(again.delimiter, QStringLiteral("_"));
    // "Speed" stays "Speed": the flag means the same both ways.
    QCOMPARE(again.speed, true);
    QVERIFY(rig.f().m_radioSpeedOn->isChecked());
    QCOMPARE(again.unsqueeze, 3);
    QCOMPARE(again.aspectMarker, true);
    QCOMPARE(again.bitDepth, 1);
    QCOMPARE(rig.f().m_comboDepth->currentText(), QStringLiteral("32"));
    QCOMPARE(again.outputFolder, home().documents());
    QCOMPARE(again.digits, 7);
    QCOMPARE(again.startNumber, 86400.0);
    // Seven digits pad 86400 with two leading zeros.
    QCOMPARE(rig.f().m_editExportStart->text(), QStringLiteral("0086400"));
    QCOMPARE(again.duplication, 1);
    QVERIFY(rig.f().m_wiDuplication->isEnabled());
    QCOMPARE(again.ascCdl, true);
    QCOMPARE(again.flip, 2);
    QCOMPARE(again.audioOptions, saved.audioOptions);
    // Six of the eight pairs are still checked, so the state is neither all nor none.
    QCOMPARE(rig.panel.audioSelectState(), int(ExportWidget::AudioSome));
    QCOMPARE(again.bake, saved.bake);
  }

  // The section "Export": written, checked with xmllint, read back; a
  // folder that no longer exists gives the Documents folder.
  void propertiesRoundTrip() {
    QM_QT_REQUIRE_TOOL("xmllint");
    const QString path = home().path() + QStringLiteral("/layout.xml");
    const QString folder = home().path() + QStringLiteral("/exports");
    // The folder has to exist for the first read, because loading replaces a missing one with
    // Documents.
    QVERIFY(QDir().mkpath(folder));
    {
      PanelRig rig;
      // These two sections start expanded, so a click collapses them and they are saved as 0. The
      // audio section is left alone and is saved as 1.
      rig.f().m_btnExoportVideoList->click();
      rig.f().m_btnExoportControlList->click();
      rig.f().m_editExportFilePath->setText(folder);
      // The file object ends with this block, so xmllint reads the path only after the writer is
      // gone.
      CXmlPropertyFile file(path, QIODevice::ReadWrite, true);
      rig.panel.saveProperty(&file, false);
    }
    QCOMPARE(exportValue(path, "ExportReserveStatus"), QStringLiteral("1"));
    QCOMPARE(exportValue(path, "ExportControlStatus"), QStringLiteral("0"));
    QCOMPARE(exportValue(path, "SettingExportVideoStatus"), QStringLiteral("0"));
    QCOMPARE(exportValue(path, "SettingExportAudioStatus"), QStringLiteral("1"));
    QCOMPARE(exportValue(path, "SettingExportPath"), folder);
    QCOMPARE(xpath(path, QStringLiteral("string(/Root/@version)")), QStringLiteral("Quillmar 5.1"));
    {
      PanelRig rig;
      CXmlPropertyFile file(path, QIODevice::ReadOnly, false);
      rig.panel.loadProperty(&file, false);
      QVERIFY(!rig.f().m_btnExoportVideoList->isExpanded());
      QVERIFY(!rig.f().m_btnExoportControlList->isExpanded());
      QVERIFY(rig.f().m_btnExoportAudioList->isExpanded());
      QVERIFY(rig.f().m_wiTemplate->isExpanded());
      QCOMPARE(rig.f().m_editExportFilePath->text(), folder);
    }
    // The property file still names this folder, so the next load meets a path that no longer
    // exists.
    QVERIFY(QDir(folder).removeRecursively());
    PanelRig rig;
    // A different path is set beforehand, so finding Documents afterwards proves that loading
    // replaced the text.
    rig.f().m_editExportFilePath->setText(QStringLiteral("/somewhere/else"));
    CXmlPropertyFile file(path, QIODevice::ReadOnly, false);
    rig.panel.loadProperty(&file, false);
    QCOMPARE(rig.f().m_editExportFilePath->text(),
             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  }

  // The folder chooser starts in the shown folder when it exists; a
  // cancelled chooser keeps the start folder; back-slashes become "/".
  void folderChooser() {
    PanelRig rig;
    QStringList asked;
    // The empty string plays a cancelled chooser. Each click takes one answer from the front, so
    // the list needs an entry for every click below.
    QStringList answers = {QString(), QStringLiteral("C:\\media\\out")};
    ExportWidget::setDirectoryHook([&](const QString& caption, const QString& start) {
      asked << caption + QStringLiteral("|") + start;
      return answers.takeFirst();
    });
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);
    rig.f().m_editExportFilePath->setText(QStringLiteral("/no/such/folder"));
    rig.f().m_btnExportFilePath->click();
    QCOMPARE(rig.f().m_editExportFilePath->text(), documents);
    rig.f().m_btnExportFilePath->click();
    QCOMPARE(rig.f().m_editExportFilePath->text(), QStringLiteral("C:/media/out"));
    ExportWidget::setDirectoryHook({});
    // Both choosers start in Documents for different reasons: first because the shown folder does
    // not exist, then because the cancelled chooser left Documents in the field.
    QCOMPARE(asked, (QStringList{"Save path|" + documents, "Save path|" + documents}));
  }
};

// The class is defined in this source file, so other code gets the test as a plain QObject that it
// owns.
std::unique_ptr<QObject> makeExportStateTest() { return std::make_unique<ExportStateTest>(); }

#include "ExportStateTest.moc"
