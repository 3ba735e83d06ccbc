// The panel's reactions: Submit per clip source, what each source hands to
// the job building, the start-number field, the name taken from the
// current clip, CSV locking the section boxes, and the channel pairs.
#include "ExportPanelTests.h"

#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/exposurewidget.h"
#include "ParameterSetting/parametercinemawidget.h"
#include "ParameterSetting/parameterinputwidget.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

using exportpanel::PanelRig;
using exportpanel::TestClip;

class ExportReactionsTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // Each source enables Submit when it has clips and there is something
  // to export; video off with every pair unchecked disables it for all.
  void submitPerSource_data() {
    QTest::addColumn<int>("source");
    QTest::newRow("Viewer") << int(ExportWidget::SourceViewer);
    QTest::newRow("Selected Clips") << int(ExportWidget::SourceSelected);
    QTest::newRow("Bin ") << int(ExportWidget::SourceBin);
    QTest::newRow("EDL") << int(ExportWidget::SourceEdl);
  }

  void submitPerSource() {
    QFETCH(int, source);
    PanelRig rig;
    TestClip clip(L"/media/card/A001C002_0101AB.mxf", 5, 4096, 2160, 4);
    rig.setSource(source);
    rig.panel.slotClipSourceChanged(true);
    QVERIFY2(!rig.submitEnabled(), "no clip yet");
    // The source gets its clip; a bin counts only while shown, the EDL
    // only while its window is visible.
    rig.panel.slotCurrentClipChanged(&clip.object);
    rig.selected = {&clip.object};
    rig.bin = {&clip.object};
    rig.edl = {&clip.object};
    rig.panel.slotClipSourceChanged(true);
    if (source == ExportWidget::SourceBin || source == ExportWidget::SourceEdl) {
      QVERIFY(!rig.submitEnabled());
      rig.binShown = true;
      rig.edlVisible = true;
      rig.panel.slotClipSourceChanged(true);
    }
    QVERIFY(rig.submitEnabled());

    // Video off: audio alone still counts while some pair is checked.
    rig.f().m_checkExportVideo->click();
    QVERIFY(!rig.f().m_checkExportVideo->isChecked());
    QVERIFY(rig.submitEnabled());
    // "All" unchecks every pair: nothing left to export.
    rig.f().m_btnAudioSelect->click();
    QCOMPARE(rig.panel.audioSelectState(), int(ExportWidget::AudioNone));
    QVERIFY(!rig.submitEnabled());
    // Every source stays disabled.
    for (int other = 0; other < 4; ++other) {
      rig.setSource(other);
      QVERIFY2(!rig.submitEnabled(), qPrintable(QString::number(other)));
    }
    // One pair back enables it again.
    rig.setSource(source);
    rig.f().m_checkAudioOption[0]->click();
    QCOMPARE(rig.panel.audioSelectState(), int(ExportWidget::AudioSome));
    QVERIFY(rig.submitEnabled());
  }

  // Submit hands the source's clips over; a clip that fails the checks is
  // listed in the error box and left out.
  void submitHandsOver() {
    PanelRig rig;
    TestClip good(L"/media/card/A001C001_0101AB.mxf", 5, 4096, 2160, 2);
    TestClip sequence(L"/media/seq/shot_[000100-000200].dpx", 20, 2048, 1080, 0);
    rig.panel.slotCurrentClipChanged(&good.object);
    rig.f().m_btnExport->click();
    QCOMPARE(rig.submissions.size(), 1);
    QCOMPARE(rig.submissions[0].clips, QList<CClipDataNotifier*>{&good.object});
    QVERIFY(rig.submissions[0].viewerSource);
    QCOMPARE(rig.submissions[0].state.job.fileName, QStringLiteral("A001C001_0101AB"));
    QCOMPARE(rig.submissions[0].state.exportKind, 0);

    // Trim refuses the image sequence; the other clip goes on.
    rig.setFormat(QStringLiteral("MXF"));
    rig.f().m_comboCodec->setCurrentIndex(rig.f().m_comboCodec->findText(QStringLiteral("Trim")));
    QCOMPARE(rig.panel.exportKind(), 3);
    rig.selected = {&sequence.object, &good.object};
    rig.setSource(ExportWidget::SourceSelected);
    QVERIFY(rig.submitEnabled());
    rig.f().m_btnExport->click();
    QCOMPARE(rig.submissions.size(), 2);
    QCOMPARE(rig.submissions[1].clips, QList<CClipDataNotifier*>{&good.object});
    QVERIFY(!rig.submissions[1].viewerSource);
    QCOMPARE(rig.errorTitles, QStringList{"Error|Error occurred for the following clip(s)."});
    QCOMPARE(rig.errors.size(), 1);
    QCOMPARE(rig.errors[0].path, sequence.object.clipPath());
    QCOMPARE(rig.errors[0].message, QStringLiteral("This is DPX file, can't perform MXF Trim operation."));

    // A Viewer clip that fails is not handed over at all.
    rig.setSource(ExportWidget::SourceViewer);
    rig.panel.slotCurrentClipChanged(&sequence.object);
    rig.f().m_editExportFileName->clear();
    rig.setFormat(QStringLiteral("DPX"));
    rig.f().m_btnExport->click();
    QCOMPARE(rig.submissions.size(), 2);
    QCOMPARE(rig.errors.size(), 2);
    QCOMPARE(rig.errors[1].message, QStringLiteral("The File Name is empty. Please enter it."));
  }

  // Submit creates a missing output folder with its parents.
  void submitCreatesFolder() {
    PanelRig rig;
    TestClip clip(L"/media/card/A001C001_0101AB.mxf", 5, 4096, 2160, 2);
    const QString folder = home().documents() + QStringLiteral("/out/deeper");
    rig.panel.slotCurrentClipChanged(&clip.object);
    rig.f().m_editExportFilePath->setText(folder);
    rig.f().m_btnExport->click();
    QVERIFY(QDir(folder).exists());
    QCOMPARE(rig.submissions.size(), 1);
    QCOMPARE(rig.submissions[0].state.job.folder, folder);
  }

  // The start field: paste, leading zeros, typing, and a smaller digit count.
  void startField() {
    PanelRig rig;
    QLineEdit* edit = rig.f().m_editExportStart;
    QDoubleSpinBox* spin = rig.f().m_spinVideoNameStart;
    QCOMPARE(rig.f().m_spinVideoNameDigit->value(), 5);
    spin->setValue(42);
    QCOMPARE(edit->text(), QStringLiteral("00042"));
    // A pasted 123456 exceeds 99999: the field shows the value again.
    edit->setText(QStringLiteral("123456"));
    QCOMPARE(edit->text(), QStringLiteral("00042"));
    QCOMPARE(spin->value(), 42.0);
    // A non-digit resets as well.
    edit->setText(QStringLiteral("12a"));
    QCOMPARE(edit->text(), QStringLiteral("00042"));
    // 000123: the last five digits and the value 123.
    edit->setText(QStringLiteral("000123"));
    QCOMPARE(edit->text(), QStringLiteral("00123"));
    QCOMPARE(spin->value(), 123.0);
    // Typing at the end shifts the digits in from the right.
    edit->setFocus();
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral("4"));
    QCOMPARE(edit->text(), QStringLiteral("01234"));
    QCOMPARE(spin->value(), 1234.0);
    // An empty field: five zeros, value 0.
    edit->setText(QString());
    QCOMPARE(edit->text(), QStringLiteral("00000"));
    QCOMPARE(spin->value(), 0.0);
    // The arrows step the same number.
    spin->stepBy(3);
    QCOMPARE(edit->text(), QStringLiteral("00003"));
    // 12345 with 4 digits: value 0 and 0000.
    spin->setValue(12345);
    QCOMPARE(edit->text(), QStringLiteral("12345"));
    rig.f().m_spinVideoNameDigit->setValue(4);
    QCOMPARE(spin->maximum(), 9999.0);
    QCOMPARE(spin->value(), 0.0);
    QCOMPARE(edit->text(), QStringLiteral("0000"));
    // 7 digits keep a value that fits, padded.
    spin->setValue(77);
    rig.f().m_spinVideoNameDigit->setValue(7);
    QCOMPARE(spin->maximum(), 9999999.0);
    QCOMPARE(edit->text(), QStringLiteral("0000077"));
  }

  // The name field follows the current clip.
  void nameFromClip_data() {
    QTest::addColumn<QString>("clipName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mxf") << "A001C002_0101AB.mxf" << "A001C002_0101AB";
    QTest::newRow("sequence range") << "shot_[000100-000200].dpx" << "shot";
    QTest::newRow("range with dots") << "take.-_[7-9].exr" << "take";
    QTest::newRow("leading dot only") << ".hidden" << ".hidden";
    QTest::newRow("two dots") << "A.B.mov" << "A.B";
    QTest::newRow("illegal characters") << "a:b*c?<d>|e\"f!g.mxf" << "abcdefg";
  }

  void nameFromClip() {
    QFETCH(QString, clipName);
    QFETCH(QString, expected);
    PanelRig rig;
    TestClip clip(L"/media/card/X.mxf", 5, 4096, 2160, 0);
    clip.object.setClipName(clipName);
    rig.panel.slotCurrentClipChanged(&clip.object);
    QCOMPARE(rig.f().m_editExportFileName->text(), expected);
    rig.panel.slotCurrentClipChanged(nullptr);
    QVERIFY(rig.f().m_editExportFileName->text().isEmpty());
  }

  void nameTrimmedWhenEditingEnds() {
    PanelRig rig;
    rig.f().m_editExportFileName->setText(QStringLiteral("  take 1 "));
    emit rig.f().m_editExportFileName->editingFinished();
    QCOMPARE(rig.f().m_editExportFileName->text(), QStringLiteral("take 1"));
  }

  // CSV checks and locks both section boxes; DPX unlocks them checked.
  void csvLocksBoxes() {
    PanelRig rig;
    rig.f().m_checkExportVideo->click();
    rig.f().m_checkExportAudio->click();
    QVERIFY(!rig.f().m_checkExportVideo->isChecked());
    QVERIFY(!rig.f().m_checkExportAudio->isChecked());
    rig.setFormat(QStringLiteral("CSV (All Meta)"));
    QCOMPARE(rig.panel.exportKind(), 18);
    QVERIFY(rig.f().m_checkExportVideo->isChecked());
    QVERIFY(!rig.f().m_checkExportVideo->isEnabled());
    QVERIFY(rig.f().m_checkExportAudio->isChecked());
    QVERIFY(!rig.f().m_checkExportAudio->isEnabled());
    // The CSV export has no video or audio settings.
    QVERIFY(!rig.f().m_wiCodec->isEnabled());
    QVERIFY(!rig.f().m_wiAudioParam1->isEnabled());
    rig.setFormat(QStringLiteral("DPX"));
    QVERIFY(rig.f().m_checkExportVideo->isEnabled());
    QVERIFY(rig.f().m_checkExportAudio->isEnabled());
    QVERIFY(rig.f().m_checkExportVideo->isChecked());
    QVERIFY(rig.f().m_checkExportAudio->isChecked());
    QCOMPARE(rig.f().m_comboDepth->count(), 2);
    QCOMPARE(rig.f().m_comboDepth->itemText(1), QStringLiteral("10"));
  }

  // Helvo MXF: Class offered for the 4K and UHD sizes; numbered rows off.
  void mxfRowsAndClass() {
    PanelRig rig;
    rig.setFormat(QStringLiteral("MXF"));
    QCOMPARE(rig.f().m_comboCodec->currentText(), QStringLiteral("Helvo Intra 422"));
    QVERIFY(rig.f().m_comboClass->isEnabled());
    QVERIFY(!rig.f().m_wiVideoNameDigit->isEnabled());
    QVERIFY(!rig.f().m_wiDelimiter->isEnabled());
    QVERIFY(!rig.f().m_wiVideoNameStart->isEnabled());
    QVERIFY(!rig.f().m_wiAudioParam1->isEnabled());
    QComboBox* resolution = rig.f().m_comboResolution;
    resolution->setCurrentIndex(resolution->findText(QStringLiteral(" 4K 4096*2160")));
    QCOMPARE(rig.f().m_comboClass->count(), 2);
    rig.f().m_comboClass->setCurrentIndex(1);
    QCOMPARE(rig.panel.exportKind(), 5);
    resolution->setCurrentIndex(resolution->findText(QStringLiteral(" HD 1920*1080")));
    QCOMPARE(rig.f().m_comboClass->count(), 1);
    QCOMPARE(rig.f().m_comboClass->currentText(), QStringLiteral("100"));
    QCOMPARE(rig.f().m_comboDepth->count(), 1);
    QCOMPARE(rig.f().m_comboDepth->currentText(), QStringLiteral("10"));
  }

  // The Viewer clip's channel count enables its pairs; the mask needs both
  // channels of a pair.
  void audioPairs_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("enabledPairs");
    QTest::addColumn<int>("mask");
    QTest::newRow("none") << 0 << 0 << 0;
    QTest::newRow("3 channels") << 3 << 1 << 0x01;
    QTest::newRow("5 channels") << 5 << 2 << 0x03;
    QTest::newRow("16 channels") << 16 << 8 << 0xFF;
    QTest::newRow("17 channels") << 17 << 8 << 0x00;
  }

  void audioPairs() {
    QFETCH(int, channels);
    QFETCH(int, enabledPairs);
    QFETCH(int, mask);
    PanelRig rig;
    TestClip clip(L"/media/card/A001C001_0101AB.mxf", 5, 4096, 2160, channels);
    rig.panel.slotCurrentClipChanged(&clip.object);
    for (int i = 0; i < 8; ++i)
      QCOMPARE(rig.f().m_checkAudioOption[static_cast<std::size_t>(i)]->isEnabled(), i < enabledPairs);
    QCOMPARE(int(rig.panel.channelPairMask(&clip.object)), mask);
    // Another source: every pair enabled again.
    rig.setSource(ExportWidget::SourceSelected);
    for (const QCheckBox* box : rig.f().m_checkAudioOption) QVERIFY(box->isEnabled());
  }

  // The bake names offered by the grading panel's material colour, for the
  // numbered-file formats and for the others ("" marks the separator).
  void bakeList_data() {
    QTest::addColumn<QString>("material");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("offered");
    const QStringList all = {"Q-Gamut/Linear", "Q-Gamut/Q-Log2", "Q-Gamut3/Linear", "Q-Gamut3/Q-Log3",
                             "Q-Gamut3.Cine/Q-Log3", "ACES/Linear", "", "Input Setting Only", "ALL"};
    QTest::newRow("RAW, DPX") << "RAW/V-QRL" << "DPX" << all;
    QTest::newRow("RAW, MXF") << "RAW/V-QRL" << "MXF"
                              << QStringList{"Q-Gamut/Q-Log2", "Q-Gamut3/Q-Log3", "Q-Gamut3.Cine/Q-Log3", "",
                                             "Input Setting Only", "ALL"};
    QTest::newRow("Q-Log2, OpenEXR") << "Q-Gamut/Q-Log2" << "OpenEXR"
                                     << QStringList{"Q-Gamut/Linear", "Q-Gamut/Q-Log2", "ACES/Linear", "",
                                                    "Input Setting Only", "ALL"};
    QTest::newRow("Q-Log2, MXF") << "Q-Gamut/Q-Log2" << "MXF"
                                 << QStringList{"Q-Gamut/Q-Log2", "", "Input Setting Only", "ALL"};
    QTest::newRow("Q-Log3, DPX") << "Q-Gamut3/Q-Log3" << "DPX"
                                 << QStringList{"Q-Gamut3/Linear", "Q-Gamut3/Q-Log3", "Q-Gamut3.Cine/Q-Log3",
                                                "ACES/Linear", "", "Input Setting Only", "ALL"};
    QTest::newRow("Rec709, DPX") << "Rec709" << "DPX" << QStringList{"ALL"};
  }

  void bakeList() {
    QFETCH(QString, material);
    QFETCH(QString, format);
    QFETCH(QStringList, offered);
    CParameterSetting grading;
    PanelRig rig;
    rig.panel.setParameterSetting(&grading);
    QComboBox* box = grading.form().m_cinemaWidget->m_wiInPutSeting->m_wiExposure->m_comboColorSpace;
    box->setCurrentIndex(box->findText(material));
    QCOMPARE(box->currentText(), material);
    rig.setFormat(format);
    // The exposure section asks for the list whenever its material changes.
    rig.panel.updateBakeList();
    QStringList items;
    for (int i = 0; i < rig.f().m_comboBake->count(); ++i) items << rig.f().m_comboBake->itemText(i);
    QCOMPARE(items, offered);
    // A remembered name stays chosen when it is still offered.
    rig.f().m_comboBake->setCurrentIndex(rig.f().m_comboBake->findText(QStringLiteral("ALL")));
    rig.panel.updateBakeList();
    QCOMPARE(rig.f().m_comboBake->currentText(), QStringLiteral("ALL"));
  }

  // The bake flag, desqueeze and quality as the job building reads them.
  void jobValues() {
    PanelRig rig;
    std::uint8_t flag = 9;
    rig.panel.initColourFlag(&flag);
    QCOMPARE(int(flag), 1);
    rig.f().m_comboBake->setCurrentIndex(rig.f().m_comboBake->findText(QStringLiteral("ALL")));
    rig.panel.initColourFlag(&flag);
    QCOMPARE(int(flag), 0);
    QCOMPARE(rig.panel.bakeIndex(), 7);
    QVERIFY(!rig.panel.dialogState().colourFlag);
    QCOMPARE(rig.panel.dialogState().bakeIndex, 7);
    // Desqueeze counts only while its row is enabled (" 4K" is enabled).
    rig.f().m_cmbUnsqueeze->setCurrentIndex(6);
    QVERIFY(rig.f().m_cmbUnsqueeze->isEnabled());
    QCOMPARE(rig.panel.desqueezeCode(), 6u);
    rig.setSource(ExportWidget::SourceEdl);
    QVERIFY(!rig.f().m_cmbUnsqueeze->isEnabled());
    QCOMPARE(rig.panel.desqueezeCode(), 0u);
    QVERIFY(!rig.panel.isClipSourceViewer());
    // Quality counts only while its radio is enabled.
    QVERIFY(rig.panel.qualityChosen());
    rig.f().m_radioSpeedOff->setEnabled(false);
    QVERIFY(!rig.panel.qualityChosen());
  }
};

std::unique_ptr<QObject> makeExportReactionsTest() { return std::make_unique<ExportReactionsTest>(); }

#include "ExportReactionsTest.moc"
