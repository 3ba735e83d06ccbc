// The panel's form: every named control with its kind, fixed items, range
// and initial state, the sizes, and the slots in the order of the class's
// meta-object.
#include "ExportPanelTests.h"

#include "CommonUi/ccustomtitlewidget.h"  // before the message box header, whose inline code needs it
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/customcontrols.h"
#include "ParameterSetting/templatewidget.h"
#include "CommonUi/valuecontrols.h"
#include "quillmarsettings.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QLabel>
#include <QMetaMethod>
#include <QScrollArea>
#include <QSpinBox>
#include <QValidator>

namespace {

// Checks the export panel as it stands right after construction, and a few reactions to clicks and
// settings. The data-driven tests pair a table function with a test that builds a new panel for
// each row, finds a control by object name and compares it with the table, so no row depends on
// what another did to its panel. The remaining tests go through the panel's form, the settings
// file or the static meta-object. The small helpers turn a combo box or a labelled row into plain
// values that can be compared.
QStringList itemsOf(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

// The label of a row: its first QLabel child.
QString rowLabel(const QWidget* row) {
  // Only direct children are searched, so a label nested in a control inside the row is not taken
  // for the row's own. A row without a label gives an empty text, which then fails against the
  // expected one.
  const QLabel* label = row->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  return label != nullptr ? label->text() : QString();
}

// Reads the minimum width, which is set without any layout pass, so the panel need not be shown. A
// missing label gives -1, a value no real minimum width can have.
int rowLabelWidth(const QWidget* row) {
  const QLabel* label = row->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  return label != nullptr ? label->minimumWidth() : -1;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared and pairs each test with the
// function of the same name ending in _data. Since the class is defined in a source file, its moc
// output has to be included at the end.
class ExportFormTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // The kind is the exact class name, so the table also records that m_comboScaling is a plain
  // QComboBox while the other combos are CustomComboBox.
  void objectNamesAndKinds_data() {
    // Columns must exist before the first row, and their order and types must match the values
    // streamed into each row and the QFETCH calls in the test.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    const char* const rows[][2] = {
        {"m_scrollAreaExport", "QScrollArea"},   {"m_wiExportContainer", "QWidget"},
        {"m_wiExportData", "QWidget"},
        {"m_wiExportParamsTitle", "CListTitle"}, {"m_btnExoportControlList", "CListButton"},
        {"m_editExportFilePath", "QLineEdit"},   {"m_btnExportFilePath", "CustomButton"},
        {"m_editExportFileName", "QLineEdit"},   {"m_radioCSubFolderOn", "QRadioButton"},
        {"m_radioCSubFolderOff", "QRadioButton"}, {"m_comboDuplication", "CustomComboBox"},
        {"m_radioNotificationOn", "QRadioButton"}, {"m_radioNotificationOff", "QRadioButton"},
        {"m_btnSendEmailSetting", "CustomButton"}, {"m_comboFormat", "CustomComboBox"},
        {"m_wiExportVideoTitle", "CListTitle"},  {"m_btnExoportVideoList", "CListButton"},
        {"m_checkExportVideo", "QCheckBox"},     {"m_wiVideoSetting", "QWidget"},
        {"m_comboCodec", "CustomComboBox"},      {"m_comboResolution", "CustomComboBox"},
        {"m_comboClass", "CustomComboBox"},      {"m_radioSpeedOff", "QRadioButton"},
        {"m_radioSpeedOn", "QRadioButton"},      {"m_comboScaling", "QComboBox"},
        {"m_cmbUnsqueeze", "CustomComboBox"},    {"m_rdoAspectMarkerOn", "QRadioButton"},
        {"m_rdoAspectMarkerOff", "QRadioButton"}, {"m_comboDepth", "CustomComboBox"},
        {"m_comboBake", "CustomComboBox"},       {"m_comboDelimiter", "CustomComboBox"},
        {"m_spinVideoNameDigit", "QSpinBox"},    {"m_editExportStart", "QLineEdit"},
        {"m_spinVideoNameStart", "QDoubleSpinBox"}, {"m_radioASCOn", "QRadioButton"},
        {"m_radioASCOff", "QRadioButton"},       {"m_comboFlip", "CustomComboBox"},
        {"m_wiExportAudioTitle", "CListTitle"},  {"m_btnExoportAudioList", "CListButton"},
        {"m_checkExportAudio", "QCheckBox"},     {"m_btnAudioSelect", "QPushButton"},
        {"m_checkAudioOption1", "QCheckBox"},    {"m_checkAudioOption8", "QCheckBox"},
        {"m_wiExportBtnControl", "QWidget"},     {"m_comboClipSource", "CustomComboBox"},
        {"m_btnExport", "CustomButton"},
    };
    // The object name doubles as the row tag, so a failure names the control and a single control
    // can be run by its tag.
    for (const auto& row : rows) QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
  }

  // findChild searches the whole tree below the panel, so moving a control to another container
  // does not fail here, but renaming it does. className() gives the runtime class, so a base class
  // in place of the expected subclass is caught even though the lookup by QWidget would accept it.
  void objectNamesAndKinds() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    ExportWidget panel;
    const QWidget* widget = panel.findChild<QWidget*>(name);
    QVERIFY2(widget != nullptr, qPrintable(name));
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
  }

  // Row, label text and label width of every labelled row.
  void rowLabels_data() {
    // Label widths fall into two groups: 142 for the general rows from Bin to Format, and 134 for
    // the video and audio rows.
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("width");
    const struct {
      const char* row;
      const char* label;
      int width;
    } rows[] = {
        {"m_wiExportFilePath", "Bin", 142},      {"m_wiExportFileName", "Name", 142},
        {"m_wiCSubFolder", "Create Sub Folder", 142}, {"m_wiDuplication", "Duplication", 142},
        {"m_wiSendEmail", "Notification", 142},  {"m_wiFormat", "Format", 142},
        {"m_wiCodec", "Codec", 134},             {"m_wiResolution", "Resolution", 134},
        {"m_wiClass", "Class", 134},             {"m_wiExportSpeed", "Quality/Speed", 134},
        {"m_wiExportLetter", "Scaling", 134},    {"m_wiUnsqueeze", "Desqueeze", 134},
        {"m_wiAspectMarker", "Aspect Marker", 134}, {"m_wiDepth", "Bit Depth", 134},
        {"m_wiBake", "Bake", 134},               {"m_wiDelimiter", "Delimiter", 134},
        {"m_wiVideoNameDigit", "Number of Digits", 134}, {"m_wiVideoNameStart", "Start", 134},
        {"m_wiExportASCCDL", "ASC-CDL", 134},    {"m_wiFlip", "Flip", 134},
        {"m_wiAudioParamCheck", "All", 134},
    };
    for (const auto& r : rows) QTest::newRow(r.row) << QString::fromLatin1(r.row) << QString::fromLatin1(r.label) << r.width;
  }

  // The null check has to come before the helpers, since both dereference the row they are given.
  void rowLabels() {
    QFETCH(QString, row);
    QFETCH(QString, label);
    QFETCH(int, width);
    ExportWidget panel;
    const QWidget* widget = panel.findChild<QWidget*>(row);
    QVERIFY2(widget != nullptr, qPrintable(row));
    QCOMPARE(rowLabel(widget), label);
    QCOMPARE(rowLabelWidth(widget), width);
  }

  // Fixed items of the combos (before any clip) and their initial entry.
  void comboItems_data() {
    // The lists hold the exact texts in their order, and an empty string stands for a separator,
    // which a combo box counts as an item.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("current");
    QTest::newRow("duplication") << "m_comboDuplication" << QStringList{"Error", "Over Write", "Sub Folder"} << "Error";
    // The list has no "TIFF" entry, so this row holds only while the setting that tiffBySetting
    // turns on is not set.
    QTest::newRow("format") << "m_comboFormat"
                            << QStringList{"DPX", "OpenEXR", "OpenEXR (Inject Meta)", "MXF", "CSV (Cooke Lens Meta)",
                                           "CSV (Spirit Level Meta)", "CSV (All Meta)"}
                            << "DPX";
    QTest::newRow("codec") << "m_comboCodec" << QStringList{"RGB444"} << "RGB444";
    // The design-time sizes are replaced by the list for "no clip".
    QTest::newRow("resolution") << "m_comboResolution"
                                << QStringList{"Full", "1/2", "", "8K 8192*4320", "8KUHD 7680*4320", " 4K 4096*2160",
                                               "UHD 3840*2160", " 2K 2048*1080", " HD 1920*1080", "4K Scope 4096*1716",
                                               " 4K Flat 3996*2160", " 2K Scope 2048*858", " 2K Flat 1998*1080"}
                                << " 4K 4096*2160";
    // The class list starts empty; a combo box without items has no current index, and its current
    // text is then empty.
    QTest::newRow("class") << "m_comboClass" << QStringList{} << "";
    QTest::newRow("scaling") << "m_comboScaling" << QStringList{"Entire Fit", "Crop and Fit"} << "Entire Fit";
    QTest::newRow("desqueeze") << "m_cmbUnsqueeze" << QStringList{"x1", "x1.25", "x1.3", "x1.5", "x1.65", "x1.8", "x2.0"}
                               << "x1";
    QTest::newRow("depth") << "m_comboDepth" << QStringList{"16", "10"} << "16";
    // Design-time order, with the separator at 6.
    QTest::newRow("bake") << "m_comboBake"
                          << QStringList{"Q-Gamut/Linear", "Q-Gamut/Q-Log2", "ACES/Linear", "Q-Gamut3/Linear",
                                         "Q-Gamut3/Q-Log3", "Q-Gamut3.Cine/Q-Log3", "", "Input Setting Only", "ALL"}
                          << "ACES/Linear";
    QTest::newRow("delimiter") << "m_comboDelimiter" << QStringList{".", "-", "_"} << ".";
    QTest::newRow("flip") << "m_comboFlip" << QStringList{"Unturned", "Flip H", "Flip V", "Flip HV"} << "Unturned";
    // The space after "Bin" is part of the expected text, like the leading spaces of some
    // resolutions: trimming either side breaks the exact comparison.
    QTest::newRow("source") << "m_comboClipSource" << QStringList{"Viewer", "Selected Clips", "Bin ", "EDL"} << "Viewer";
  }

  // The lookup asks for QComboBox, which also accepts subclasses, so one test serves both the
  // plain and the custom combos. The items are compared before the current text, so a wrong list
  // is reported first.
  void comboItems() {
    QFETCH(QString, name);
    QFETCH(QStringList, items);
    QFETCH(QString, current);
    ExportWidget panel;
    const auto* box = panel.findChild<QComboBox*>(name);
    QVERIFY(box != nullptr);
    QCOMPARE(itemsOf(box), items);
    QCOMPARE(box->currentText(), current);
  }

  // The panel is never shown here, so the checks use enabled and checked states instead of
  // visibility, which would be false for all controls. The order matters around the resolution
  // steps, which change the form and then put it back.
  void initialStates() {
    ExportWidget panel;
    const ExportWidgetForm& f = panel.form();
    QCOMPARE(panel.windowTitle(), QStringLiteral("ExportWidget"));
    // Taken before any show or resize, so this is the size the set-up itself gives the panel.
    QCOMPARE(panel.size(), QSize(358, 516));
    QCOMPARE(panel.minimumSize(), QSize(358, 339));
    QVERIFY(f.m_scrollAreaExport->widgetResizable());
    QCOMPARE(f.m_scrollAreaExport->alignment(), Qt::AlignLeft | Qt::AlignTop);
    // The bottom bar lies outside the scroll area.
    QVERIFY(!f.m_scrollAreaExport->isAncestorOf(f.m_wiExportBtnControl));
    QVERIFY(f.m_editExportFilePath->isReadOnly());
    // The expected path is asked from the system at run time, because the documents folder differs
    // between users and platforms.
    QCOMPARE(f.m_editExportFilePath->text(),
             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QVERIFY(f.m_editExportFileName->text().isEmpty());
    QVERIFY(f.m_radioCSubFolderOn->isChecked());
    // With sub folders switched on, the duplication row starts disabled as a whole.
    QVERIFY(!f.m_wiDuplication->isEnabled());
    QVERIFY(f.m_radioNotificationOff->isChecked());
    QVERIFY(!f.m_btnSendEmailSetting->isEnabled());
    QCOMPARE(f.m_btnSendEmailSetting->text(), QStringLiteral("Setting"));
    QCOMPARE(f.m_btnExportFilePath->text(), QStringLiteral("..."));
    QVERIFY(f.m_checkExportVideo->isChecked());
    QVERIFY(!f.m_comboClass->isEnabled());
    QVERIFY(f.m_radioSpeedOff->isChecked());
    // The resolution reaction at the end of the set-up enables Scaling for
    // " 4K 4096*2160"; "Full" keeps it off.
    QVERIFY(f.m_wiExportLetter->isEnabled());
    // Index 0 is "Full", the first entry in the resolution table of comboItems_data.
    f.m_comboResolution->setCurrentIndex(0);
    QVERIFY(!f.m_wiExportLetter->isEnabled());
    // Goes back by text, with its leading space, so the later checks again see the initial
    // resolution. Without the space, findText would return -1 and clear the selection.
    f.m_comboResolution->setCurrentIndex(f.m_comboResolution->findText(QStringLiteral(" 4K 4096*2160")));
    QVERIFY(f.m_rdoAspectMarkerOff->isChecked());
    QVERIFY(f.m_radioASCOff->isChecked());
    QCOMPARE(f.m_spinVideoNameDigit->minimum(), 4);
    QCOMPARE(f.m_spinVideoNameDigit->maximum(), 10);
    // Five digits agree with the start values checked below: the text is "00000" and the spin box
    // ends at 99999, the largest five-digit number.
    QCOMPARE(f.m_spinVideoNameDigit->value(), 5);
    // Tests the right-alignment bit alone, so any vertical alignment passes; the scroll area above
    // is compared with its complete flag set.
    QVERIFY(f.m_spinVideoNameDigit->alignment() & Qt::AlignRight);
    QCOMPARE(f.m_editExportStart->maxLength(), 12);
    QVERIFY(f.m_editExportStart->alignment() & Qt::AlignRight);
    QVERIFY(!f.m_editExportStart->acceptDrops());
    QCOMPARE(f.m_editExportStart->text(), QStringLiteral("00000"));
    QVERIFY(f.m_editExportStart->validator() != nullptr);
    // validate() takes the text and cursor position by non-const reference, so both need to be
    // variables. Invalid, unlike Intermediate, means that a line edit refuses the letter while it
    // is being typed.
    QString digits = QStringLiteral("12a");
    int pos = 0;
    QCOMPARE(f.m_editExportStart->validator()->validate(digits, pos), QValidator::Invalid);
    QCOMPARE(f.m_spinVideoNameStart->size(), QSize(20, 24));
    QCOMPARE(f.m_spinVideoNameStart->decimals(), 0);
    QCOMPARE(f.m_spinVideoNameStart->minimum(), 0.0);
    QCOMPARE(f.m_spinVideoNameStart->maximum(), 99999.0);
    QCOMPARE(f.m_spinVideoNameStart->value(), 0.0);
    QVERIFY(f.m_checkExportAudio->isChecked());
    QVERIFY(f.m_btnAudioSelect->isFlat());
    for (const QCheckBox* box : f.m_checkAudioOption) QVERIFY(box->isChecked());
    // The state has to agree with the option boxes just checked: all of them on gives AudioAll.
    // The cast is there because QCOMPARE wants the same type on both sides.
    QCOMPARE(panel.audioSelectState(), int(ExportWidget::AudioAll));
    QCOMPARE(f.m_btnExport->text(), QStringLiteral("Submit"));
    QVERIFY(!f.m_btnExport->isEnabled());
    QVERIFY(panel.isClipSourceViewer());
    // This list is ordered differently from the combo and has no separator, so it has 8 names
    // against 9 combo items. "ACES/Linear" is combo row 2 but name 5, which means a combo row must
    // not be used as a bake index.
    QCOMPARE(panel.bakeNames(),
             (QStringList{"Q-Gamut/Linear", "Q-Gamut/Q-Log2", "Q-Gamut3/Linear", "Q-Gamut3/Q-Log3",
                          "Q-Gamut3.Cine/Q-Log3", "ACES/Linear", "Input Setting Only", "ALL"}));
    // The design-time "ACES/Linear" is bake index 5.
    QCOMPARE(panel.bakeIndex(), 5);
    // Compares pointers: the widget found by name must be the very one the form refers to.
    QCOMPARE(panel.findChild<TemplateWidget*>(QStringLiteral("m_wiTemplate")), f.m_wiTemplate);
    QCOMPARE(f.m_wiTemplate->templateKind(), 2);
    QCOMPARE(panel.addressDialog()->windowTitle(), QStringLiteral("Notification"));
  }

  // "TIFF" ends the format list only with /TIFF/EnableExport.
  void tiffBySetting() {
    {
      // The extra scope destroys this first panel before the setting is written, so the later
      // check relies on a panel built afterwards.
      ExportWidget panel;
      QCOMPARE(panel.form().m_comboFormat->findText(QStringLiteral("TIFF")), -1);
    }
    const QString ini = QuillmarSettings::filePath();
    // Creates the folder of the settings file if it is not there yet; mkpath also succeeds when it
    // already exists.
    QDir().mkpath(QFileInfo(ini).absolutePath());
    // The temporary QSettings is destroyed at the end of this statement, which writes the value to
    // disk before the next panel is constructed.
    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("TIFF/EnableExport"), true);
    ExportWidget panel;
    // Looks at the last item specifically, so an entry added elsewhere in the list would fail.
    QCOMPARE(panel.form().m_comboFormat->itemText(panel.form().m_comboFormat->count() - 1), QStringLiteral("TIFF"));
  }

  // The 24 slots, in this order, one after another in the meta-object.
  void slotOrder() {
    // indexOfSlot needs normalised signatures, so a const reference parameter is written as plain
    // QString with no spaces. Every signature has its own entry, which is why two slots appear
    // twice, once with a bool and once without.
    const char* const signatures[] = {"slotCurrentClipChanged(CClipDataNotifier*)",
                                      "slotClipSourceChanged(bool)",
                                      "slotClipSourceChanged()",
                                      "onComboCodecChange(int)",
                                      "formatChanged()",
                                      "onComboFormatChange(int)",
                                      "onComboResolutionChange(int)",
                                      "onCmbScalingChanged(int)",
                                      "onBtnExportClick()",
                                      "onBtnExportFilePathClick()",
                                      "onExportFileNameChanged(QString)",
                                      "onSpinVideoNameDigit(int)",
                                      "onSpinExportStartFrame(double)",
                                      "onEditExportStartValueChange(QString)",
                                      "onCheckExportVideo(bool)",
                                      "onCheckExportAudio(bool)",
                                      "onCheckSendEmail(bool)",
                                      "onCheckSendEmail()",
                                      "slotBtnMailSettingPress()",
                                      "onComboSourceClipChange(int)",
                                      "slotBtnAudioSelect()",
                                      "slotCheckAudioOptions(bool)",
                                      "slotNameEditingFinished()",
                                      "slotCheckSubFoloderOption(bool)"};
    const QMetaObject& meta = ExportWidget::staticMetaObject;
    // methodOffset() is where the class's own methods begin. A lower index would mean an inherited
    // slot, and -1, for a slot not found, fails here too.
    const int first = meta.indexOfSlot(signatures[0]);
    QVERIFY(first >= meta.methodOffset());
    for (int i = 0; i < 24; ++i) {
      // Both order and adjacency are checked: slotClipSourceChanged() must sit at first + 2,
      // directly after its bool form. Inserting, removing or moving a slot in the middle of the
      // class shifts the later ones and fails, so the list here has to change with the class.
      QCOMPARE(meta.indexOfSlot(signatures[i]), first + i);
      QCOMPARE(meta.method(first + i).methodType(), QMetaMethod::Slot);
    }
  }

  // "Off" of the notification row reaches the same slot with false.
  void notificationRadios() {
    // The panel is shown because the radio buttons receive simulated mouse clicks and the dialog's
    // visibility is examined, neither of which suits a hidden window.
    ExportWidget panel;
    const ExportWidgetForm& f = panel.form();
    panel.show();
    QTest::mouseClick(f.m_radioNotificationOn, Qt::LeftButton);
    QVERIFY(f.m_btnSendEmailSetting->isEnabled());
    // "Setting" shows the notification dialog in its fixed-size frame.
    f.m_btnSendEmailSetting->click();
    // click() returns only after the connected slot has finished, so the frame must be visible
    // without blocking. A dialog running its own modal loop would hold the test at the click.
    QVERIFY(panel.addressFrame()->frame()->isVisible());
    // Equal minimum and maximum sizes are what makes a widget impossible to resize.
    QCOMPARE(panel.addressFrame()->frame()->minimumSize(), panel.addressFrame()->frame()->maximumSize());
    // Closes the frame through its own slot and checks that it is hidden before the panel is used
    // again.
    panel.addressFrame()->slotClose();
    QVERIFY(!panel.addressFrame()->frame()->isVisible());
    QTest::mouseClick(f.m_radioNotificationOff, Qt::LeftButton);
    QVERIFY(!f.m_btnSendEmailSetting->isEnabled());
  }
};

// Hands the test out as a QObject, so a runner needs no declaration of the class; the virtual
// destructor of QObject makes deletion through the base pointer correct.
std::unique_ptr<QObject> makeExportFormTest() { return std::make_unique<ExportFormTest>(); }

#include "ExportFormTest.moc"
