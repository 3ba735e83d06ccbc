// The Save-As dialog and its type panel on Qt's non-native file dialog
// (offscreen), driven as a user would: typing into the name edit, choosing
// the kind in the file-type list and pressing Save; the grading panel is a
// recording one.
#include "CommonUi/customcontrols.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/screenhelpers.h"
#include "CommonUi/titlechrome.h"
#include "GuiShots.h"
#include "GuiTest.h"
#include "SaveAsTests.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QGridLayout>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <memory>

namespace {

// Takes the texts in row order, so comparisons check the order of the entries as well as their
// presence.
QStringList itemsOf(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// Gives -1 for a kind the dialog does not offer; setCurrentIndex(-1) would then clear the
// selection.
int kindRow(const SaveAsDialog& dialog, const QString& kind) {
  return static_cast<int>(dialog.nameFilters().indexOf(kind));
}

// A file that cannot be opened reads the same as an empty one, so callers have to check existence
// separately.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Most tests follow one path: build a SaveAsDialog, choose kind and name, press Save, then look at
// what arrived in m_panel->saves or in the message box hook. The panel's mode field selects the
// kind of export, and its answer field decides whether an export is accepted.
class SaveAsTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  // The dialogs are not handed the panel, yet their exports arrive in it, so it must exist before
  // any dialog is built. A new one for each test also resets mode, answer and the recorded saves.
  void setUp() override {
    m_panel = std::make_unique<saveastest::RecordingPanel>();
    m_folder = std::make_unique<QTemporaryDir>();
    QDir().mkpath(home().documents());
  }
  void tearDown() override {
    m_folder.reset();
    m_panel.reset();
  }

  // Types name, selects the kind and presses Save; the messages shown come
  // back through the hook.
  std::vector<guitest::BoxHook::Run> save(SaveAsDialog& dialog, const QString& kind, const QString& name) {
    // Installed before the click so that a message raised during the save is caught and does not
    // wait for a user.
    guitest::BoxHook hook;
    dialog.setDirectory(m_folder->path());
    // The kind is chosen before the name is set, because the name rules depend on it: switching to
    // Camera LUT afterwards could empty the name. An empty kind leaves the dialog's own selection.
    if (!kind.isEmpty()) dialog.fileTypeList()->setCurrentIndex(kindRow(dialog, kind));
    dialog.nameEdit()->setText(name);
    dialog.typeWidget()->saveButton()->click();
    return hook.runs();
  }

 private slots:
  void nameCompletionTable() {
    struct Row {
      const char* kind;
      const char* typed;
      const char* saved;  // null: the empty-name message
    };
    // The suffix test is case-sensitive, so "abc.CUBE" still gets ".cube", and a foreign suffix is
    // kept in front of the new one. Surrounding blanks are dropped first. A name that is nothing
    // but the suffix counts as empty.
    const Row rows[] = {
        {"3D-LUT", "abc", "abc.cube"},          {"3D-LUT", "abc.cube", "abc.cube"},
        {"3D-LUT", "abc.CUBE", "abc.CUBE.cube"}, {"3D-LUT", "abc.txt", "abc.txt.cube"},
        {"3D-LUT", "  abc  ", "abc.cube"},      {"3D-LUT", ".cube", nullptr},
        {"3D-LUT", "", nullptr},                {"3D-LUT", "   ", nullptr},
        {"ASC-CDL", "look", "look.cdl"},        {"ASC-CDL", "look.cdl", "look.cdl"},
        {"Camera LUT", "lut01", "lut01.ltd"},
    };
    for (const Row& row : rows) {
      SaveAsDialog dialog(0, 0);
      // The panel is shared by all rows, so the saves of the row before have to go.
      m_panel->saves.clear();
      const auto runs = save(dialog, QString::fromLatin1(row.kind), QString::fromLatin1(row.typed));
      const QString what = QStringLiteral("%1 '%2'").arg(QLatin1String(row.kind), QLatin1String(row.typed));
      if (row.saved == nullptr) {
        QVERIFY2(m_panel->saves.empty(), qPrintable(what));
        QCOMPARE(runs.size(), std::size_t{1});
        QCOMPARE(runs[0].kind, QStringLiteral("critical"));
        QCOMPARE(runs[0].title, QStringLiteral("Error"));
        QCOMPARE(runs[0].text, QStringLiteral("The File Name is empty. \nPlease enter it."));
        continue;
      }
      QVERIFY2(runs.empty(), qPrintable(what));
      QCOMPARE(m_panel->saves.size(), std::size_t{1});
      // Name and folder are passed separately here; the gamma export instead puts the full path
      // into the name.
      QCOMPARE(m_panel->saves[0].first.name, QString::fromLatin1(row.saved));
      QCOMPARE(m_panel->saves[0].first.path, QDir(m_folder->path()).absolutePath());
      // fileType is the position of the kind in this fixed order: 0 for 3D-LUT, 1 for ASC-CDL, 2
      // for Camera LUT.
      QCOMPARE(m_panel->saves[0].second.fileType, static_cast<int>(QStringList({"3D-LUT", "ASC-CDL", "Camera LUT"})
                                                                       .indexOf(QLatin1String(row.kind))));
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
  }

  void gammaExportTakesTheSelectedPathWithoutGmd() {
    m_panel->mode = 1;
    // The first argument is a bit mask of hidden kinds. 11 is binary 1011, so bits 0 and 1 hide
    // 3D-LUT and ASC-CDL, while the clear bit 2 keeps Camera LUT.
    SaveAsDialog dialog(11, 0);
    QCOMPARE(dialog.nameFilters(), QStringList{QStringLiteral("Camera LUT")});
    QVERIFY(dialog.nameEdit()->isHidden());
    QVERIFY(dialog.fileTypeList()->isHidden());
    QCOMPARE(dialog.typeWidget()->cameraLutGroup()->title(), QString());
    dialog.setDirectory(m_folder->path());
    // The name edit is hidden in this mode, so the name comes from the selected file: "grade.gmd"
    // is handed on as the absolute path ending in "grade".
    dialog.selectFile(QStringLiteral("grade.gmd"));
    dialog.typeWidget()->saveButton()->click();
    QCOMPARE(m_panel->saves.size(), std::size_t{1});
    QCOMPARE(m_panel->saves[0].first.name, QDir(m_folder->path()).absoluteFilePath(QStringLiteral("grade")));
    QCOMPARE(m_panel->saves[0].second.lutType, 1);
    QCOMPARE(m_panel->saves[0].second.fileType, 2);
  }

  void pathLengthLimit() {
    const QString folder = QDir(m_folder->path()).absolutePath();
    for (const int total : {259, 260}) {
      SaveAsDialog dialog(0, 0);
      m_panel->saves.clear();
      // Leaves room for the slash (1) and ".cube" (5). With a folder path of 20 characters and a
      // total of 259 the stem is 233, since 20 + 1 + 233 + 5 = 259. The limit therefore applies to
      // the completed name, not to the typed one.
      const int stem = total - static_cast<int>(folder.size()) - 1 - 5;
      const auto runs = save(dialog, QStringLiteral("3D-LUT"), QString(stem, QLatin1Char('n')));
      if (total == 259) {
        QVERIFY(runs.empty());
        QCOMPARE(m_panel->saves.size(), std::size_t{1});
        QCOMPARE(folder.size() + 1 + m_panel->saves[0].first.name.size(), 259);
      } else {
        QVERIFY(m_panel->saves.empty());
        QCOMPARE(runs.size(), std::size_t{1});
        QCOMPARE(runs[0].text, QStringLiteral("The length of the file path (including the File name) exceeds the "
                                              "maximum limit.Please make sure it is less than 260 characters."));
        QVERIFY(dialog.isVisible() || dialog.result() != QDialog::Accepted);
      }
    }
  }

  // Does not use save(), which would set the directory back to the existing test folder.
  void missingFolderIsRefused() {
    SaveAsDialog dialog(0, 0);
    guitest::BoxHook hook;
    const QString gone = m_folder->path() + QStringLiteral("/gone");
    QDir().mkpath(gone);
    dialog.setDirectory(gone);
    // The folder is removed only after the dialog has accepted it, so the check has to happen at
    // save time.
    QDir().rmdir(gone);
    dialog.nameEdit()->setText(QStringLiteral("abc"));
    dialog.slotOK();
    QVERIFY(m_panel->saves.empty());
    QCOMPARE(hook.runs().size(), std::size_t{1});
    QCOMPARE(hook.runs()[0].text, QStringLiteral("Please choose a valid directory!"));
  }

  void excludedCharactersAndCameraLutNames() {
    for (const QString& kind : {QStringLiteral("3D-LUT"), QStringLiteral("ASC-CDL"), QStringLiteral("Camera LUT")}) {
      SaveAsDialog dialog(0, 0);
      dialog.fileTypeList()->setCurrentIndex(kindRow(dialog, kind));
      QTest::keyClicks(dialog.nameEdit(), QStringLiteral("a:b*c"));
      QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("abc"));
      // setText bypasses the keyboard, so this shows that excluded characters are also taken out
      // of text set in one go, such as a pasted name.
      dialog.nameEdit()->setText(QStringLiteral("x\\/\"*!<>|?:y"));
      QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("xy"));
    }
    SaveAsDialog dialog(0, 0);
    dialog.fileTypeList()->setCurrentIndex(kindRow(dialog, QStringLiteral("Camera LUT")));
    QTest::keyClicks(dialog.nameEdit(), QStringLiteral("abc"));
    // keyClicks types plain ASCII text, so the accented letter is inserted directly. Camera LUT
    // names take no such letter.
    dialog.nameEdit()->insert(QString(QChar(0x00E9)));  // typed at the cursor
    QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("abc"));
    // Thirteen letters are cut to twelve, the longest Camera LUT name.
    dialog.nameEdit()->setText(QStringLiteral("abcdefghijklm"));
    QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("abcdefghijkl"));
    // The order matters: excluded characters go first, then the cut to twelve. Cutting first would
    // keep "a:bcdefghijk" and leave only eleven letters once the colon is gone.
    dialog.nameEdit()->setText(QStringLiteral("a:bcdefghijklm"));  // the excluded colon is not counted
    QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("abcdefghijkl"));

    // Switching to Camera LUT empties a name it would not take.
    struct Row {
      QString name;
      QString after;
    };
    const Row rows[] = {{QStringLiteral("abcdefghijkl"), QStringLiteral("abcdefghijkl")},
                        {QStringLiteral("abcdefghijklm"), QString()},
                        {QStringLiteral("ab") + QChar(0x00E9), QString()}};
    for (const Row& row : rows) {
      SaveAsDialog other(0, 0);
      other.fileTypeList()->setCurrentIndex(kindRow(other, QStringLiteral("3D-LUT")));
      other.nameEdit()->setText(row.name);
      // Shows that 3D-LUT takes all three names unchanged, so an empty edit afterwards is the work
      // of the switch.
      QCOMPARE(other.nameEdit()->text(), row.name);
      other.fileTypeList()->setCurrentIndex(kindRow(other, QStringLiteral("Camera LUT")));
      QCOMPARE(other.nameEdit()->text(), row.after);
    }
  }

  void proposedNames() {
    SaveAsDialog dialog(0, 0);
    dialog.fileTypeList()->setCurrentIndex(kindRow(dialog, QStringLiteral("3D-LUT")));
    // A proposed name with a non-ASCII letter is dropped whole, even for 3D-LUT, where the same
    // letter is accepted when the edit is set directly.
    dialog.setFileName(QStringLiteral("caf") + QChar(0x00E9));
    QCOMPARE(dialog.nameEdit()->text(), QString());
    dialog.setFileName(QStringLiteral("A001C002_200101_ABCD"));
    QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("A001C002_200101_ABCD"));
    dialog.nameEdit()->clear();
    dialog.fileTypeList()->setCurrentIndex(kindRow(dialog, QStringLiteral("Camera LUT")));
    // A proposed name that is too long is cut, here from 20 characters to 12, whereas switching
    // the kind empties such a name.
    dialog.setFileName(QStringLiteral("A001C002_200101_ABCD"));
    QCOMPARE(dialog.nameEdit()->text(), QStringLiteral("A001C002_200"));
  }

  void hiddenInputsTable() {
    struct Row {
      int hidden;
      QStringList items;
      int input;
    };
    const QStringList all = {"Q-Gamut/Q-Log2", "Q-Gamut3/Q-Log3", "Q-Gamut3.Cine/Q-Log3",
                             "Rec2020/Q-Log3", "ACESproxy",       "ACEScct"};
    // A set bit hides the entry at that position. -2 has only bit 0 clear and leaves entry 0; -15
    // ends in binary 0001, with bits 1 to 3 clear, and leaves entries 1 to 3; 48 sets bits 4 and 5
    // and hides the two ACES entries. The recorded input is the position in the full list, so -15
    // starts at 1, not 0.
    const Row rows[] = {{-2, {all[0]}, 0},
                        {-15, {all[1], all[2], all[3]}, 1},
                        {48, all.mid(0, 4), 0},
                        {0, all, 0}};
    for (const Row& row : rows) {
      SaveAsTypeWidget panel(row.hidden);
      QCOMPARE(itemsOf(panel.inputList()), row.items);
      QCOMPARE(panel.getData().input, row.input);
    }
  }

  void formatsFollowTheProgramSettings() {
    struct Row {
      std::vector<std::pair<QString, QVariant>> keys;
      QStringList items;
    };
    // Resolve is offered without any key. The single ResolveCMS key adds two entries, and a key
    // set to false acts like a missing one.
    const Row rows[] = {
        {{}, {"Resolve"}},
        {{{"/Export3DLUT/ResolveCMS", true}}, {"Resolve", "Resolve_CMS", "Resolve_CMS(SCENE)"}},
        {{{"/Export3DLUT/ResolveCMS", false}, {"/Export3DLUT/Lustre", true}, {"/Export3DLUT/Pablo", true}},
         {"Resolve", "Lustre", "Pablo"}},
        {{{"/Export3DLUT/Baselight", true}, {"/Export3DLUT/Lustre", true}, {"/Export3DLUT/Pablo", false}},
         {"Resolve", "Baselight", "Lustre"}},
    };
    for (const Row& row : rows) {
      // Removes the file so that keys of the previous row cannot carry over into this one.
      QFile::remove(QuillmarSettings::filePath());
      saveastest::writeProgramSettings(row.keys);
      SaveAsTypeWidget panel(0);
      QCOMPARE(itemsOf(panel.formatList()), row.items);
      QCOMPARE(panel.getData().format, 0);
    }
    // The record holds the position in the full list, never the row.
    SaveAsTypeWidget panel(0);
    QSignalSpy shown(&panel, &SaveAsTypeWidget::sigUpdateShowView);
    // The settings of the last table row are still on disk and give Resolve, Baselight, Lustre.
    // Lustre is therefore row 2 here but is recorded as 4, its place in the full list.
    panel.formatList()->setCurrentIndex(panel.formatList()->findText(QStringLiteral("Lustre")));
    QCOMPARE(panel.getData().format, 4);
    QCOMPARE(shown.takeLast().at(0).toStringList(), QStringList{QStringLiteral("*.lut")});
  }

  void cameraModelReactions() {
    SaveAsTypeWidget panel(0);
    panel.setType(2);
    QVERIFY(panel.cameraLutGroup()->isVisibleTo(&panel));
    QVERIFY(!panel.post3DLutGroup()->isVisibleTo(&panel));
    // Mode 0 offers only the two first models; the later models come with a
    // user-gamma export.
    QCOMPARE(itemsOf(panel.modelList()), (QStringList{"K90", "K70/K50"}));
    panel.mediaList()->setCurrentIndex(1);
    QCOMPARE(panel.getData().media, 1);
    // A change of model rebuilds the media list and selects its first entry, so the SD chosen
    // above is lost although the new list still offers it.
    panel.modelList()->setCurrentIndex(1);
    QCOMPARE(panel.getData().model, 1);
    QCOMPARE(itemsOf(panel.mediaList()), (QStringList{"VK", "SD"}));
    QCOMPARE(panel.getData().media, 0);

    // Set before the widget is built, since the model list is expected to be right from
    // construction.
    m_panel->mode = 1;
    SaveAsTypeWidget gamma(0);
    QCOMPARE(itemsOf(gamma.modelList()), (QStringList{"K90", "TOLBRA", "TOLBRA 2", "GVX Series", "Wex Gamma"}));
    struct Row {
      QString model;
      int code;
      QStringList media;
      bool enabled;
      int mediaCode;
    };
    // The codes are fixed and independent of the visible row. TOLBRA lists only SD, in row 0, yet
    // records media 1 because SD is the second medium overall. A model without media disables the
    // list and records 0.
    const Row rows[] = {{"TOLBRA", 2, {"SD"}, true, 1},     {"TOLBRA 2", 3, {"SD"}, true, 1},
                        {"GVX Series", 4, {}, false, 0},    {"Wex Gamma", 5, {}, false, 0},
                        {"K90", 0, {"VK", "SD"}, true, 0}};
    for (const Row& row : rows) {
      gamma.modelList()->setCurrentIndex(gamma.modelList()->findText(row.model));
      QCOMPARE(gamma.getData().model, row.code);
      QCOMPARE(itemsOf(gamma.mediaList()), row.media);
      QCOMPARE(gamma.mediaList()->isEnabled(), row.enabled);
      QCOMPARE(gamma.getData().media, row.mediaCode);
    }
    QSignalSpy shown(&gamma, &SaveAsTypeWidget::sigUpdateShowView);
    gamma.setType(2);
    QCOMPARE(gamma.getData().lutType, 1);
    // A user-gamma export changes the file patterns shown for Camera LUT as well as lutType.
    QCOMPARE(shown.takeLast().at(0).toStringList(), (QStringList{"*.gmd", "*.gmg"}));

    m_panel->mode = 2;
    SaveAsTypeWidget several(0);
    QCOMPARE(itemsOf(several.modelList()), QStringList{QStringLiteral("GVX Series")});
    // In mode 2 the single model is recorded as 0, although the same text has code 4 in mode 1.
    QCOMPARE(several.getData().model, 0);
    QVERIFY(!several.mediaList()->isEnabled());
  }

  void configurationFileRoundTrip() {
    QM_QT_REQUIRE_TOOL("python3");
    // Needed before the dialog is built: without this key Pablo is not offered and findText would
    // return -1.
    saveastest::writeProgramSettings({{"/Export3DLUT/Pablo", true}});
    {
      SaveAsDialog dialog(0, 0);
      const int pablo = dialog.typeWidget()->formatList()->findText(QStringLiteral("Pablo"));
      dialog.typeWidget()->formatList()->setCurrentIndex(pablo);
      dialog.typeWidget()->inputList()->setCurrentIndex(3);
      dialog.typeWidget()->ascCdlBox()->setChecked(false);
      const auto runs = save(dialog, QStringLiteral("3D-LUT"), QStringLiteral("look"));
      QVERIFY(runs.empty());
      // The suffix follows the chosen format, so a 3D LUT for Pablo ends in ".txt" instead of
      // ".cube".
      QCOMPARE(m_panel->saves.back().first.name, QStringLiteral("look.txt"));
    }
    const QString ini = SaveAsDialog::configFilePath();
    QVERIFY(QFileInfo::exists(ini));
    QProcess python;
    // Reading the file with Python's configparser checks that it is ordinary INI, not just
    // something QSettings can read back. optionxform=str keeps the case of the keys, and
    // interpolation=None leaves percent signs alone.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import configparser,sys\n"
                                 "c=configparser.ConfigParser(interpolation=None)\n"
                                 "c.optionxform=str\n"
                                 "c.read(sys.argv[1])\n"
                                 "for s in c.sections():\n"
                                 "  for k,v in c[s].items(): print(s+'|'+k+'|'+v)\n"),
                  ini});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QString folder = QDir(m_folder->path()).absolutePath();
    // Keys saved without a group stand under General, as QSettings writes them. Format 5 and Input
    // 3 are full-list positions, for Pablo and Rec2020/Q-Log3.
    const QStringList expected = {
        "General|FileType|0",         "General|PATH|" + folder,         "Camera-LUT|Model|0",
        "Camera-LUT|Type|0",          "Camera-LUT|Media|0",             "Post-3DLUT|LinearGain|true",
        "Post-3DLUT|ASC-CDL|false",   "Post-3DLUT|ViewSetting|true",    "Post-3DLUT|Format|5",
        "Post-3DLUT|Input|3"};
    // Compared as sets because the order of the keys in the file does not matter; an extra or
    // missing key still fails.
    QCOMPARE(QSet<QString>(lines.begin(), lines.end()), QSet<QString>(expected.begin(), expected.end()));
    // No temporary or lock file may stay behind next to the configuration.
    const QStringList leftovers = QDir(QFileInfo(ini).absolutePath()).entryList(QDir::Files);
    QCOMPARE(leftovers, QStringList{QStringLiteral("SaveAsConfigure.ini")});

    // A new dialog restores the choices.
    SaveAsDialog again(0, 0);
    const SaveAsData restored = again.typeWidget()->getData();
    QCOMPARE(restored.format, 5);
    QCOMPARE(restored.input, 3);
    QVERIFY(!restored.ascCdl);
    QVERIFY(restored.linearGain);
    QCOMPARE(again.directory().absolutePath(), folder);

    // A refused export leaves the file as it was.
    const QByteArray before = readAll(ini);
    // The panel now refuses exports. The request still reaches it, but no message is shown, the
    // dialog is not accepted, and the choices are not stored.
    m_panel->answer = false;
    // Differs from the stored false, as the kind ASC-CDL differs from the stored 0, so a wrongly
    // written file could not match the earlier bytes.
    again.typeWidget()->ascCdlBox()->setChecked(true);
    const auto runs = save(again, QStringLiteral("ASC-CDL"), QStringLiteral("other"));
    QVERIFY(runs.empty());
    QCOMPARE(m_panel->saves.back().first.name, QStringLiteral("other.cdl"));
    QCOMPARE(readAll(ini), before);
    QVERIFY(again.result() != QDialog::Accepted);
  }

  void storedKindOfAHiddenOrUnknownKindSelectsTheFirstShown() {
    QDir().mkpath(QFileInfo(SaveAsDialog::configFilePath()).absolutePath());
    // 2 is a known kind that this dialog hides, while 7 and -1 are no kinds at all. All three must
    // fall back to the first visible one.
    for (const int stored : {2, 7, -1}) {
      {
        // QSettings writes its changes at the latest when it is destroyed, so the block has to end
        // before the dialog reads the file.
        QSettings settings(SaveAsDialog::configFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("FileType"), stored);
      }
      SaveAsDialog dialog(4, 0);  // Camera LUT hidden
      QCOMPARE(dialog.nameFilters(), (QStringList{"3D-LUT", "ASC-CDL"}));
      QCOMPARE(dialog.fileTypeList()->currentText(), QStringLiteral("3D-LUT"));
      QCOMPARE(dialog.kind(), 0);
      QCOMPARE(dialog.typeWidget()->getData().fileType, 0);
    }
    {
      QSettings settings(SaveAsDialog::configFilePath(), QSettings::IniFormat);
      settings.setValue(QStringLiteral("FileType"), 1);
    }
    SaveAsDialog dialog(0, 0);
    QCOMPARE(dialog.fileTypeList()->currentText(), QStringLiteral("ASC-CDL"));
    QCOMPARE(dialog.typeWidget()->getData().fileType, 1);
  }

  void returnSavesAndCancelRejects() {
    SaveAsDialog dialog(0, 0);
    dialog.setDirectory(m_folder->path());
    dialog.fileTypeList()->setCurrentIndex(kindRow(dialog, QStringLiteral("ASC-CDL")));
    dialog.nameEdit()->setText(QStringLiteral("grade"));
    // Return in the name edit must take the same way as the Save button, including the completion
    // of the suffix.
    QTest::keyClick(dialog.nameEdit(), Qt::Key_Return);
    QCOMPARE(m_panel->saves.size(), std::size_t{1});
    QCOMPARE(m_panel->saves[0].first.name, QStringLiteral("grade.cdl"));

    SaveAsDialog other(0, 0);
    other.typeWidget()->cancelButton()->click();
    QCOMPARE(other.result(), int(QDialog::Rejected));
    QCOMPARE(m_panel->saves.size(), std::size_t{1});
  }

  void activatingAFolderOpensItAndAFileSaves() {
    const QString sub = QDir(m_folder->path()).absoluteFilePath(QStringLiteral("shots"));
    QDir().mkpath(sub);
    SaveAsDialog dialog(0, 0);
    dialog.setDirectory(m_folder->path());
    dialog.fileTypeList()->setCurrentIndex(kindRow(dialog, QStringLiteral("ASC-CDL")));
    dialog.selectFile(sub);
    // accept() is protected in QFileDialog, so it is called by name through the meta-object
    // system. With a folder selected it only enters that folder; the second call, with a name
    // typed, saves there.
    QMetaObject::invokeMethod(&dialog, "accept");
    QCOMPARE(dialog.directory().absolutePath(), sub);
    QVERIFY(m_panel->saves.empty());
    dialog.nameEdit()->setText(QStringLiteral("night"));
    QMetaObject::invokeMethod(&dialog, "accept");
    QCOMPARE(m_panel->saves.size(), std::size_t{1});
    QCOMPARE(m_panel->saves[0].first.path, sub);
    QCOMPARE(m_panel->saves[0].first.name, QStringLiteral("night.cdl"));
  }

  void storedCameraLutChoicesComeBack() {
    QDir().mkpath(QFileInfo(SaveAsDialog::configFilePath()).absolutePath());
    {
      QSettings settings(SaveAsDialog::configFilePath(), QSettings::IniFormat);
      settings.setValue(QStringLiteral("FileType"), 2);
      settings.setValue(QStringLiteral("Camera-LUT/Model"), 1);
      // Restoring has to apply the model before the medium, because a change of model selects the
      // first medium again and would turn the stored 1 into 0.
      settings.setValue(QStringLiteral("Camera-LUT/Media"), 1);
    }
    SaveAsDialog dialog(0, 0);
    QCOMPARE(dialog.fileTypeList()->currentText(), QStringLiteral("Camera LUT"));
    QCOMPARE(dialog.typeWidget()->modelList()->currentText(), QStringLiteral("K70/K50"));
    QCOMPARE(dialog.typeWidget()->mediaList()->currentText(), QStringLiteral("SD"));
    const SaveAsData data = dialog.typeWidget()->getData();
    QCOMPARE(data.model, 1);
    QCOMPARE(data.media, 1);
    QCOMPARE(data.fileType, 2);
    // With Camera LUT hidden the stored camera choices are not read.
    SaveAsDialog hidden(4, 0);
    QCOMPARE(hidden.typeWidget()->getData().model, 0);
    QCOMPARE(hidden.typeWidget()->getData().media, 0);
  }

  // The dialog reworks Qt's own widgets, found by their object names, so this test also notices
  // when those inner names or the label texts no longer match.
  void fileDialogPartsAreAdopted() {
    SaveAsDialog dialog(0, 0);
    QVERIFY(dialog.nameEdit() != nullptr);
    QVERIFY(dialog.fileTypeList() != nullptr);
    QVERIFY(dialog.listView() != nullptr);
    QCOMPARE(dialog.fileTypeList()->minimumHeight(), 26);
    for (const char* name : {"listModeButton", "detailModeButton", "sidebar", "buttonBox"}) {
      auto* w = dialog.findChild<QWidget*>(QLatin1String(name));
      // The widgets are hidden, not deleted, since QFileDialog itself goes on using them.
      QVERIFY2(w != nullptr && w->isHidden(), name);
    }
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    QVERIFY(labels.contains(QStringLiteral("File Name:")));
    QVERIFY(labels.contains(QStringLiteral("Files of Type:")));
    QVERIFY(!labels.contains(QStringLiteral("File &name:")));
    const auto* model = qobject_cast<QFileSystemModel*>(dialog.listView()->model());
    QVERIFY(model != nullptr);
    QVERIFY(model->filter().testFlag(QDir::NoSymLinks));
    QVERIFY(model->filter().testFlag(QDir::NoDotAndDotDot));
    QVERIFY(!dialog.listView()->dragEnabled());
    QCOMPARE(dialog.frame()->hTitleBar()->titleLabel()->text(), QStringLiteral("Save as"));
    // The dialog sits inside a frame that carries the title bar. The frame is the top-level
    // window, so the modality belongs to it.
    QCOMPARE(dialog.parentWidget(), static_cast<QWidget*>(dialog.frame()));
    QCOMPARE(dialog.frame()->windowModality(), Qt::ApplicationModal);
  }

  void fileListShowsTheKindsPatterns() {
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(m_folder->path() + QStringLiteral("/a.cube")).open(QIODevice::WriteOnly);
    QFile(m_folder->path() + QStringLiteral("/b.cdl")).open(QIODevice::WriteOnly);
    SaveAsDialog dialog(0, 0);
    dialog.setDirectory(m_folder->path());
    auto* model = qobject_cast<QFileSystemModel*>(dialog.listView()->model());
    QVERIFY(model != nullptr);
    dialog.fileTypeList()->setCurrentIndex(kindRow(dialog, QStringLiteral("ASC-CDL")));
    QCOMPARE(model->nameFilters(), QStringList{QStringLiteral("*.cdl")});
    dialog.fileTypeList()->setCurrentIndex(kindRow(dialog, QStringLiteral("3D-LUT")));
    QCOMPARE(model->nameFilters(), QStringList{QStringLiteral("*.cube")});
    // False means that files which miss the pattern disappear from the list instead of being shown
    // greyed out.
    QVERIFY(!model->nameFilterDisables());
  }

  void screenshotShowsThePanelInTheLastRow() {
    qApp->setStyleSheet(commonui::applicationStyleSheet());
    // Takes the style sheet off again even when a check returns early, so that later tests measure
    // unstyled widgets.
    const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    SaveAsDialog dialog(0, 0);
    dialog.setDirectory(m_folder->path());
    dialog.fileTypeList()->setCurrentIndex(kindRow(dialog, QStringLiteral("3D-LUT")));
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    QVERIFY(grid != nullptr);
    // Row -1 stands for "not found". If no nested layout holds the type panel, the comparison with
    // the last row fails.
    int row = -1, column = 0, rowSpan = 0, columnSpan = 0;
    for (int i = 0; i < grid->count(); ++i) {
      QLayout* nested = grid->itemAt(i)->layout();
      // The panel is not a direct grid item but sits in a nested layout, so the position wanted is
      // that of the layout.
      if (nested != nullptr && nested->indexOf(dialog.typeWidget()) >= 0) {
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
      }
    }
    QCOMPARE(row, grid->rowCount() - 1);
    QCOMPARE(columnSpan, grid->columnCount());
    dialog.frame()->show();
    // Shown and grabbed before anything is measured, because geometry and isVisible() mean
    // something only once the frame has been laid out.
    guitest::grabShot(dialog.frame(), QStringLiteral("kind0"));
    QVERIFY(dialog.typeWidget()->post3DLutGroup()->isVisible());
    const QRect panel = dialog.typeWidget()->geometry();
    const auto* splitter = dialog.findChild<QWidget*>(QStringLiteral("splitter"));
    QVERIFY(splitter != nullptr);
    const int listBottom = splitter->geometry().bottom();
    QVERIFY2(panel.top() > listBottom, qPrintable(QStringLiteral("%1 %2").arg(panel.top()).arg(listBottom)));
    dialog.fileTypeList()->setCurrentIndex(kindRow(dialog, QStringLiteral("ASC-CDL")));
    guitest::grabShot(dialog.frame(), QStringLiteral("kind1"));
    // ASC-CDL has no options of its own: both groups disappear, while the Save button in the same
    // panel has to stay.
    QVERIFY(!dialog.typeWidget()->post3DLutGroup()->isVisible());
    QVERIFY(!dialog.typeWidget()->cameraLutGroup()->isVisible());
    QVERIFY(dialog.typeWidget()->saveButton()->isVisible());
  }

 private:
  std::unique_ptr<saveastest::RecordingPanel> m_panel;
  std::unique_ptr<QTemporaryDir> m_folder;
};

}  // namespace

std::unique_ptr<QObject> makeSaveAsTest() { return std::make_unique<SaveAsTest>(); }

#include "SaveAsTest.moc"
