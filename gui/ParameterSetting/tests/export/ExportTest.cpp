// The grading panel's Save As: what each kind hands the engine's ExportLook
// (a recording RAW development object), the path, the result messages, the
// cinema template written by the panel, and the gamma editor's group export
// through the Save As dialog (driven inside the modal-run hook). The real
// engine writes an ASC CDL checked with xmllint and read back.
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/modalhook.h"
#include "FakeRawDevelopment.h"
#include "GammaEditor/GammaData.h"
#include "GammaEditor/GroupData.h"
#include "GammaEditor/WexGammaData.h"
#include "GuiMedia.h"
#include "GuiTest.h"
#include "Engine/Grading/cbasetemplate.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/saveasdialog.h"
#include "ParameterSetting/saveastypewidget.h"
#include "quillmarsettings.h"

#include <fendrel/ColorParam.h>
#include <fendrel/Host.h>
#include <fendrel/RawDevelopment.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Records every ExportLook call with a copy of its option record (the
// group list is copied: the panel frees its own after the call).
class RecordingDevelopment : public fakes::FakeRawDevelopment {
 public:
  // One engine call as the panel made it. Of camera, look and lut, the one that matches the
  // option's type is set; kind starts at -1 because 0 is a real kind.
  struct Call {
    std::wstring path;
    std::int32_t kind = -1;
    bool haveColour = false;
    // The copy still carries the panel's groups pointer, which must not be followed after the
    // call. Compare it with null at most, and read the groups member for the contents.
    std::optional<corvel::IRawDevelopment::CameraLUT> camera;
    std::vector<corvel::GammaGroup> groups;
    std::optional<corvel::IRawDevelopment::LookFile> look;
    std::optional<corvel::IRawDevelopment::PostLut> lut;
  };

  // The cinema tab loads Kelvin and tint through the white-balance
  // conversion: here it hands them back unchanged.
  corvel::RESULT ConvertWhiteBalance(std::int32_t, std::int32_t, std::int32_t, std::int32_t kelvin, std::int32_t tint,
                                     std::int32_t, std::int32_t, std::int32_t, std::int32_t* outKelvin,
                                     std::int32_t* outTint) override {
    if (outKelvin != nullptr) *outKelvin = kelvin;
    if (outTint != nullptr) *outTint = tint;
    return corvel::rc::OK;
  }

  corvel::RESULT ExportLook(const ColorParam* colour, std::wstring path, std::int32_t kind, boost::any option) override {
    Call call;
    call.path = std::move(path);
    call.kind = kind;
    call.haveColour = colour != nullptr;
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so the
    // option's own type picks the field to fill. An option of some other type leaves all three
    // empty.
    if (const auto* c = boost::any_cast<corvel::IRawDevelopment::CameraLUT>(&option)) {
      call.camera = *c;
      if (c->groups != nullptr) call.groups = *c->groups;
    } else if (const auto* l = boost::any_cast<corvel::IRawDevelopment::LookFile>(&option)) {
      call.look = *l;
    } else if (const auto* p = boost::any_cast<corvel::IRawDevelopment::PostLut>(&option)) {
      call.lut = *p;
    }
    // The call is recorded whatever answer holds, so a test can count attempts that end in an
    // error too.
    calls.push_back(std::move(call));
    return answer;
  }

  // Returned by each ExportLook call until a test changes it; setUp puts it back to 0, which the
  // panel takes as success.
  corvel::RESULT answer = 0;
  // A reference taken from this vector is valid only until the next export, since push_back may
  // move the elements.
  std::vector<Call> calls;
};

struct BoxRun {
  QString kind;
  QString title;
  QString text;
};

// Answers the modal runs: message boxes are recorded (and left, so they
// return at once); a Save As dialog run goes to the given driver.
class Hook {
 public:
  // The installed function captures this object. That is why the class cannot be copied and why
  // the destructor takes the function out again. The hook is shared by the whole program, so use
  // one Hook at a time: the end of either would clear it for both.
  explicit Hook(std::function<void(SaveAsDialog*)> driver = {}) : m_driver(std::move(driver)) {
    commonui::setModalRunHook([this](const commonui::ModalRun& run) {
      // Without a driver a Save As run falls through and is recorded like a message box.
      if (auto* dialog = qobject_cast<SaveAsDialog*>(run.widget); dialog != nullptr && m_driver) {
        ++dialogRuns;
        m_driver(dialog);
        return;
      }
      runs.push_back({run.kind, run.title, run.text});
    });
  }
  ~Hook() { commonui::setModalRunHook({}); }
  Hook(const Hook&) = delete;
  Hook& operator=(const Hook&) = delete;

  std::vector<BoxRun> runs;
  int dialogRuns = 0;

 private:
  std::function<void(SaveAsDialog*)> m_driver;
};

// The other fields keep their defaults. The dialog's file types and the engine's kinds are
// numbered differently: type 0, the LUT, becomes kind 2, type 1, the look file, stays kind 1, and
// type 2, the camera LUT, becomes kind 0. Type 3 is the template, which does not reach the engine.
SaveAsData optionOf(int fileType) {
  SaveAsData option;
  option.fileType = fileType;
  return option;
}

// The comment is built from the name, so "Soft" carries "Soft note", which the export later hands
// over as the entry's title. An eotf of 1 makes the gamma count as HDR in the export filter, 0 as
// SDR.
std::shared_ptr<GammaData> classicGamma(const QString& name, bool hdr) {
  auto gamma = std::make_shared<GammaData>(name, name + QStringLiteral(" note"));
  gamma->conf().eotf = hdr ? 1 : 0;
  return gamma;
}

}  // namespace

// setUp empties the recorder and builds a new panel, while the recorder and the folder are members
// that live as long as the test object. Files written by one test are therefore still there for
// the next, which matters wherever the real engine writes, because it does not overwrite a CDL.
class ExportTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  void setUp() override {
    m_raw.calls.clear();
    m_raw.answer = 0;
    m_panel = std::make_unique<CParameterSetting>();
    // The panel is given a plain pointer, so m_raw has to outlive the panel or be replaced first.
    m_panel->setRawDevelopment(&m_raw);
    QVERIFY(m_folder.isValid());
  }
  // Drops the panel while m_raw still exists. The members alone would go in the wrong order: they
  // are destroyed in reverse, m_raw before m_panel. It also ends the panel's registration as
  // gradingPanel().
  void tearDown() override { m_panel.reset(); }

  // Runs the gamma editor's export of the groups; the dialog is given the
  // folder and the model text, then Save is pressed. Answers the mode the
  // panel reported while the dialog ran.
  int exportGroups(const QList<GroupData*>& groups, const QString& modelText, Hook*& hookOut,
                   std::unique_ptr<Hook>& owner) {
    // -1 means that the dialog did not run, as distinct from 0, the mode outside an export.
    m_modeSeen = -1;
    // The hook goes to the caller's owner because its recorded messages are read after this method
    // has returned.
    owner = std::make_unique<Hook>([this, modelText](SaveAsDialog* dialog) {
      m_modeSeen = gradingPanel() != nullptr ? gradingPanel()->gammaExportMode() : -1;
      dialog->setDirectory(m_folder.path());
      dialog->selectFile(QStringLiteral("groups"));
      QComboBox* models = dialog->typeWidget()->modelList();
      const int row = models->findText(modelText);
      // A text missing from the list leaves the dialog's own choice of model in place.
      if (row >= 0) models->setCurrentIndex(row);
      dialog->slotOK();
    });
    hookOut = owner.get();
    // The dialog runs inside this call through the hook, so m_modeSeen is filled by the time it
    // returns.
    m_panel->exportGammaData2(groups);
    return m_modeSeen;
  }

  std::unique_ptr<CParameterSetting> m_panel;
  RecordingDevelopment m_raw;
  QTemporaryDir m_folder;
  int m_modeSeen = -1;

 private slots:
  void registersItselfAsTheGradingPanel() {
    QCOMPARE(gradingPanel(), static_cast<IGradingPanel*>(m_panel.get()));
    QCOMPARE(m_panel->gammaExportMode(), 0);
    QVERIFY(m_panel->currentClipFileName().isEmpty());
    QVERIFY(m_panel->currentCameraModel().isEmpty());
    QCOMPARE(m_panel->rawDevelopment(), static_cast<corvel::IRawDevelopment*>(&m_raw));
    // Destroying the panel must clear the global pointer, or later callers of gradingPanel() would
    // reach a dead object. tearDown then resets an already empty pointer.
    m_panel.reset();
    QCOMPARE(gradingPanel(), nullptr);
  }

  void lutOptionsReachTheEngine_data() {
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("space");
    QTest::addColumn<int>("formatCode");
    QTest::addColumn<bool>("flags");
    // Each row pairs an input with the format of the same index. The engine's space is the index
    // plus one. The format code stays 0 for the first entry and is the index plus one from there
    // on, so code 1 does not occur: index 1 gives 2, index 5 gives 6.
    QTest::newRow("Q-Gamut/Q-Log2 Resolve") << 0 << 0 << 1 << 0 << true;
    QTest::newRow("Q-Gamut3 Resolve_CMS") << 1 << 1 << 2 << 2 << false;
    QTest::newRow("Cine Resolve_CMS(SCENE)") << 2 << 2 << 3 << 3 << true;
    QTest::newRow("Rec2020 Baselight") << 3 << 3 << 4 << 4 << false;
    QTest::newRow("ACESproxy Lustre") << 4 << 4 << 5 << 5 << true;
    QTest::newRow("ACEScct Pablo") << 5 << 5 << 6 << 6 << false;
  }
  void lutOptionsReachTheEngine() {
    QFETCH(int, input);
    QFETCH(int, format);
    QFETCH(int, space);
    QFETCH(int, formatCode);
    QFETCH(bool, flags);
    SaveAsFile file{m_folder.path(), QStringLiteral("look.cube")};
    SaveAsData option = optionOf(0);
    option.input = input;
    option.format = format;
    option.linearGain = flags;
    // Set opposite to the other two options, so a mix-up between the CDL flag and its neighbours
    // fails in each row.
    option.ascCdl = !flags;
    option.viewSetting = flags;
    Hook hook;
    QVERIFY(m_panel->onSaveAs(file, option));
    // Success is silent: no message box appears.
    QVERIFY(hook.runs.empty());
    QCOMPARE(m_raw.calls.size(), std::size_t{1});
    const RecordingDevelopment::Call& call = m_raw.calls.front();
    QCOMPARE(call.kind, 2);
    QCOMPARE(QString::fromStdWString(call.path), m_folder.path() + QStringLiteral("/look.cube"));
    QVERIFY(call.haveColour);
    QVERIFY(call.lut.has_value());
    QCOMPARE(call.lut->space, space);
    QCOMPARE(call.lut->format, formatCode);
    QCOMPARE(call.lut->keep_gain, flags);
    QCOMPARE(call.lut->keep_cdl, !flags);
    QCOMPARE(call.lut->keep_output, flags);
    QVERIFY(!call.lut->legal_scale);
    QVERIFY(!call.lut->identity);
    // The title carries the application's version, so this text has to change along with it.
    QCOMPARE(call.lut->title, std::string("Tavrin Quillmar Version 5.2.0.06040"));
    // For a file export the panel leaves the grid size at 0 and passes no table; both are filled
    // in only when a caller wants the lattice in memory, as in lutThroughTheEngineAgreesWithOcio.
    QCOMPARE(call.lut->grid_size, 0);
    QCOMPARE(call.lut->table, nullptr);
  }

  void lookAndCameraLutOptions() {
    Hook hook;
    SaveAsFile file{m_folder.path(), QStringLiteral("grade.cdl")};
    SaveAsData look = optionOf(1);
    QVERIFY(m_panel->onSaveAs(file, look));
    QCOMPARE(m_raw.calls.back().kind, 1);
    QVERIFY(m_raw.calls.back().look.has_value());
    QCOMPARE(int(m_raw.calls.back().look->flag0), 0);
    QCOMPARE(int(m_raw.calls.back().look->write_cdl), 1);
    QCOMPARE(int(m_raw.calls.back().look->flag2), 0);
    QCOMPARE(QString::fromStdWString(m_raw.calls.back().path), m_folder.path() + QStringLiteral("/grade.cdl"));

    // Dialog model 0..5 -> engine code; outside the gamma export no groups.
    const int codes[] = {0, 1, 3, 4, 7, 8};
    // The codes have gaps, so the dialog's index cannot be passed on as it is: model 2 becomes 3,
    // model 4 becomes 7 and model 5 becomes 8. The media value alternates between 0 and 1 and must
    // arrive unchanged.
    for (int model = 0; model < 6; ++model) {
      SaveAsFile camera{m_folder.path(), QStringLiteral("CAMLUT")};
      SaveAsData option = optionOf(2);
      option.model = model;
      option.media = model % 2;
      QVERIFY(m_panel->onSaveAs(camera, option));
      // back() is the export just made; the look file and the earlier models are still in the
      // list.
      const RecordingDevelopment::Call& call = m_raw.calls.back();
      QCOMPARE(call.kind, 0);
      QVERIFY(call.camera.has_value());
      QCOMPARE(call.camera->model, codes[model]);
      // 0 marks a plain camera LUT; the gamma editor's export sends 1 together with its groups.
      QCOMPARE(call.camera->user_gamma, 0);
      QCOMPARE(call.camera->media, model % 2);
      QCOMPARE(call.camera->reserved, 0);
      QCOMPARE(call.camera->groups, nullptr);
      QCOMPARE(QString::fromStdWString(call.path), m_folder.path() + QStringLiteral("/CAMLUT"));
    }
    QVERIFY(hook.runs.empty());
  }

  void engineResultsGiveTheirMessages_data() {
    // Held as unsigned because the failure codes have the top bit set; the test casts them to the
    // engine's result type.
    QTest::addColumn<quint32>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("group full") << 0x81000004u
                                << QStringLiteral("This group already has the maximum number of files.\nPlease remove "
                                                  "all of a group file(.gmg) and gamma files(.gmd).");
    QTest::newRow("file operation") << 0x81000005u << QStringLiteral("File operation error.");
    QTest::newRow("gamma files exist") << 0x8100000Au
                                       << QStringLiteral("User gamma files already exists.\nPlease select another "
                                                         "folder.");
    QTest::newRow("invalid") << 0x82000002u << QStringLiteral("Invalid Parameter.");
    QTest::newRow("not supported") << 0x82000004u << QStringLiteral("Not Supported.");
    QTest::newRow("exists") << 0x82000011u << QStringLiteral("The file name already exists.");
    QTest::newRow("gamma file") << 0x84000200u
                                << QStringLiteral("The gamma file can't be saved correctly.\nPlease remove all of a "
                                                  "group file(.gmg) and gamma files(.gmd).");
    // Codes without a text of their own share this message. The next row shows that 1 is treated
    // the same way although its top bit is clear.
    QTest::newRow("other failure") << 0x80000001u << QStringLiteral("Unknown Error.");
    QTest::newRow("other success code") << 0x00000001u << QStringLiteral("Unknown Error.");
  }
  void engineResultsGiveTheirMessages() {
    QFETCH(quint32, result);
    QFETCH(QString, text);
    m_raw.answer = static_cast<corvel::RESULT>(result);
    Hook hook;
    SaveAsFile file{m_folder.path(), QStringLiteral("look.cube")};
    SaveAsData option = optionOf(0);
    // An engine error makes onSaveAs return false and show exactly one box, with the text for that
    // code.
    QVERIFY(!m_panel->onSaveAs(file, option));
    QCOMPARE(hook.runs.size(), std::size_t{1});
    QCOMPARE(hook.runs[0].kind, QStringLiteral("critical"));
    QCOMPARE(hook.runs[0].title, QStringLiteral("Error"));
    QCOMPARE(hook.runs[0].text, text);
  }

  void templateWrittenAndReadBack() {
    ParamSettingData item;
    // Values chosen away from the defaults, such as 3200 against 5500 K, so a field that was not
    // written or not read back would show.
    item.cinema.input.kelvin = 3200;
    item.cinema.input.tint = -7;
    item.cinema.input.exposure = 1250;
    item.cinema.cdl.slope[1] = 1.25;
    item.cinema.viewer.monitorLut = QStringLiteral("MyMonitorLut");
    // There is no clip behind these values; the panel takes them from the item alone.
    m_panel->loadClipParam(nullptr, &item, false);

    Hook hook;
    SaveAsFile file{m_folder.path(), QStringLiteral("look.xml")};
    SaveAsData option = optionOf(3);
    QVERIFY(m_panel->onSaveAs(file, option));
    QVERIFY(hook.runs.empty());
    QVERIFY(m_raw.calls.empty());  // the panel writes templates itself

    CinemaParam back;
    CCinemaTemplate reader(nullptr);
    QVERIFY(reader.loadFile(m_folder.filePath(QStringLiteral("look.xml")), &back));
    QCOMPARE(back.input.kelvin, 3200);
    QCOMPARE(back.input.tint, -7);
    QCOMPARE(back.input.exposure, 1250);
    QCOMPARE(back.cdl.slope[1], 1.25);
    // The viewer section offers only the LUTs it lists: the template holds
    // what the panel shows.
    ParamSettingData shown;
    m_panel->getCurrentParam(shown);
    QCOMPARE(back.viewer.monitorLut, shown.cinema.viewer.monitorLut);
  }

  // A template that cannot be written (a folder holds its name) is an
  // error the user sees, and the dialog stays open.
  void failedTemplateWriteIsReported() {
    // A folder under the target name makes opening the file for writing fail.
    QVERIFY(QDir(m_folder.path()).mkdir(QStringLiteral("taken.xml")));
    Hook hook;
    SaveAsFile file{m_folder.path(), QStringLiteral("taken.xml")};
    SaveAsData option = optionOf(3);
    QVERIFY(!m_panel->onSaveAs(file, option));
    QCOMPARE(hook.runs.size(), std::size_t{1});
    QCOMPARE(hook.runs[0].kind, QStringLiteral("critical"));
    QCOMPARE(hook.runs[0].title, QStringLiteral("Error"));
    QCOMPARE(hook.runs[0].text, QStringLiteral("File operation error."));
    // The failed save must leave the folder in its place.
    QVERIFY(QFileInfo(m_folder.filePath(QStringLiteral("taken.xml"))).isDir());
  }

  void oneGroupThroughTheDialog() {
    // setGamma is given raw pointers, and these shared pointers keep the gammas alive through the
    // export.
    auto sdr = classicGamma(QStringLiteral("Soft"), false);
    auto hdr = classicGamma(QStringLiteral("Bright"), true);
    sdr->setGammaFix(true);
    sdr->setCameraBlack0(false);
    sdr->params().blackClip = true;
    std::shared_ptr<WexGammaData> wex = WexGammaData::newWexGamma(QStringLiteral("Free"));
    wex->setKneeOff(true);
    GroupData group;
    group.setName(QStringLiteral("Day"));
    group.setComment(QStringLiteral("exterior"));
    // Slots 0, 2 and 4 are filled and the ones between stay empty. The export closes the gaps:
    // with the HDR gamma left out, Soft and Free arrive as entries 0 and 1.
    group.setGamma(0, sdr.get());
    group.setGamma(2, hdr.get());
    group.setGamma(4, wex.get());

    std::unique_ptr<Hook> owner;
    Hook* hook = nullptr;
    const int modeSeen = exportGroups({&group}, QStringLiteral("Wex Gamma"), hook, owner);
    QCOMPARE(hook->dialogRuns, 1);
    // One group means mode 1 while the dialog is open; the mode is back to 0 once the export is
    // over.
    QCOMPARE(modeSeen, 1);
    QCOMPARE(m_panel->gammaExportMode(), 0);

    // "Wex Gamma": the HDR gamma is left out, with a warning naming it.
    QCOMPARE(hook->runs.size(), std::size_t{1});
    QCOMPARE(hook->runs[0].kind, QStringLiteral("warning"));
    QCOMPARE(hook->runs[0].title, QStringLiteral("Confirmation"));
    QCOMPARE(hook->runs[0].text, QStringLiteral("HDR gamma(s) is excluded for WEX Gamma\nBright"));
    QCOMPARE(m_raw.calls.size(), std::size_t{1});
    const RecordingDevelopment::Call& call = m_raw.calls.front();
    QCOMPARE(call.kind, 0);
    // The Wex export goes to a fixed name, Wex, inside the chosen folder; the name "groups"
    // selected in the dialog does not appear in the path.
    QCOMPARE(QString::fromStdWString(call.path), QDir(m_folder.path()).absolutePath() + QStringLiteral("/Wex"));
    QVERIFY(call.camera.has_value());
    // The same code that the dialog's last model, index 5, gives in lookAndCameraLutOptions.
    QCOMPARE(call.camera->model, 8);
    QCOMPARE(call.camera->user_gamma, 1);
    QCOMPARE(call.groups.size(), std::size_t{1});
    const corvel::GammaGroup& out = call.groups.front();
    QCOMPARE(out.name, std::string("Day"));
    QCOMPARE(out.comment, std::string("exterior"));
    QCOMPARE(out.entries.size(), std::size_t{2});
    QCOMPARE(out.entries[0].lut_name, std::wstring(L"Soft"));
    // The title is the gamma's comment, not its name.
    QCOMPARE(out.entries[0].title, std::string("Soft note"));
    // The settings made above arrive as five flag bytes. The two gammas differ in each of the last
    // four, so swapped entries would not pass.
    const std::uint8_t softFlags[5] = {0, 1, 0, 0, 1};
    const std::uint8_t freeFlags[5] = {0, 0, 1, 1, 0};
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(int(out.entries[0].flags[i]), int(softFlags[i]));
      QCOMPARE(int(out.entries[1].flags[i]), int(freeFlags[i]));
    }
    QCOMPARE(out.entries[1].lut_name, std::wstring(L"Free"));
  }

  // Several groups always export as "GVX Series": SDR and free gammas are
  // left out, a group left empty disappears, the path is the folder.
  void severalGroupsExportAsGvx() {
    auto sdr = classicGamma(QStringLiteral("Soft"), false);
    auto hdr = classicGamma(QStringLiteral("Bright"), true);
    std::shared_ptr<WexGammaData> wex = WexGammaData::newWexGamma(QStringLiteral("Free"));
    // This group holds no HDR gamma, so nothing of it is left after the filter; the second keeps
    // one of its two.
    GroupData first;
    first.setName(QStringLiteral("OnlySdr"));
    first.setGamma(1, sdr.get());
    first.setGamma(3, wex.get());
    GroupData second;
    second.setName(QStringLiteral("Mixed"));
    second.setGamma(0, hdr.get());
    second.setGamma(1, sdr.get());

    std::unique_ptr<Hook> owner;
    Hook* hook = nullptr;
    // More than one group gives mode 2, against 1 for a single group.
    QCOMPARE(exportGroups({&first, &second}, QStringLiteral("GVX Series"), hook, owner), 2);
    QCOMPARE(hook->runs.size(), std::size_t{1});
    QCOMPARE(hook->runs[0].title, QStringLiteral("Confirmation"));
    // Names are collected group by group without removing repeats: Soft and Free come from the
    // first group, and the second Soft from Mixed.
    QCOMPARE(hook->runs[0].text, QStringLiteral("SDR gamma(s) is excluded for GVX Series\nSoft\nFree\nSoft"));
    QCOMPARE(m_raw.calls.size(), std::size_t{1});
    const RecordingDevelopment::Call& call = m_raw.calls.front();
    QCOMPARE(call.camera->model, 7);
    // Here the path is the bare folder, without the fixed name that the Wex export adds.
    QCOMPARE(QString::fromStdWString(call.path), QDir(m_folder.path()).absolutePath());
    QCOMPARE(call.groups.size(), std::size_t{1});
    QCOMPARE(call.groups[0].name, std::string("Mixed"));
    QCOMPARE(call.groups[0].entries.size(), std::size_t{1});
    QCOMPARE(call.groups[0].entries[0].lut_name, std::wstring(L"Bright"));
  }

  void nothingLeftWritesNothing() {
    // Two ways to end up empty: a group whose only gamma is filtered out, and a group that had
    // none to begin with.
    auto sdr = classicGamma(QStringLiteral("Soft"), false);
    GroupData group;
    group.setName(QStringLiteral("G"));
    group.setGamma(0, sdr.get());
    GroupData other;
    other.setName(QStringLiteral("Empty"));
    std::unique_ptr<Hook> owner;
    Hook* hook = nullptr;
    exportGroups({&group, &other}, QStringLiteral("GVX Series"), hook, owner);
    QVERIFY(m_raw.calls.empty());
    // The exclusion warning comes first, then the notice that nothing is left to export.
    QCOMPARE(hook->runs.size(), std::size_t{2});
    QCOMPARE(hook->runs[0].text, QStringLiteral("SDR gamma(s) is excluded for GVX Series\nSoft"));
    QCOMPARE(hook->runs[1].kind, QStringLiteral("warning"));
    QCOMPARE(hook->runs[1].title, QStringLiteral("Information"));
    QCOMPARE(hook->runs[1].text, QStringLiteral("Please add user gamma to the group."));
    // The mode must also return to 0 when the export stops before reaching the engine.
    QCOMPARE(m_panel->gammaExportMode(), 0);
  }

  void sdrForGvxSettingTakesEveryGamma() {
    QDir().mkpath(QFileInfo(QuillmarSettings::filePath()).absolutePath());
    {
      // The inner block ends the life of this object, and its destructor writes the value to the
      // file before the export looks it up.
      QSettings settings(QuillmarSettings::filePath(), QSettings::IniFormat);
      settings.setValue(QStringLiteral("Debug/EnableSDRforGVX"), true);
    }
    auto sdr = classicGamma(QStringLiteral("Soft"), false);
    std::shared_ptr<WexGammaData> wex = WexGammaData::newWexGamma(QStringLiteral("Free"));
    GroupData group;
    group.setName(QStringLiteral("G"));
    group.setGamma(0, sdr.get());
    group.setGamma(1, wex.get());
    std::unique_ptr<Hook> owner;
    Hook* hook = nullptr;
    exportGroups({&group}, QStringLiteral("GVX Series"), hook, owner);
    // With the setting on, the same two kinds of gamma that severalGroupsExportAsGvx loses pass
    // without a warning.
    QVERIFY(hook->runs.empty());
    QCOMPARE(m_raw.calls.size(), std::size_t{1});
    QCOMPARE(m_raw.calls[0].camera->model, 7);
    QCOMPARE(m_raw.calls[0].groups.at(0).entries.size(), std::size_t{2});
  }

  // Without the modal-run hook the export runs the dialog in its own loop;
  // closing the dialog's window in any way ends it.
  void closingTheWindowEndsTheModalRun() {
    auto sdr = classicGamma(QStringLiteral("Soft"), false);
    GroupData group;
    group.setGamma(0, sdr.get());
    bool closed = false;
    int modeSeen = -1;
    // Queued before the export starts: exportGammaData2 blocks in the dialog's own event loop, and
    // that loop is what fires this timer. The code inside therefore runs while the dialog is open.
    QTimer::singleShot(0, [&] {
      modeSeen = m_panel->gammaExportMode();
      // The dialog is the content of a title frame, so the search goes through the top-level
      // frames and closes the frame, not the dialog itself.
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* frame = qobject_cast<CCustomTitleWidget*>(w);
        if (frame != nullptr && frame->isVisible() && qobject_cast<SaveAsDialog*>(frame->contentWidget()) != nullptr) {
          closed = frame->close();
        }
      }
    });
    m_panel->exportGammaData2({&group});
    QVERIFY(closed);
    QCOMPARE(modeSeen, 1);
    QCOMPARE(m_panel->gammaExportMode(), 0);
    // Closing the window counts as cancelling: nothing is exported, although the group holds a
    // gamma.
    QVERIFY(m_raw.calls.empty());
  }

  // The 3D LUT the panel exports (format code 0: a 33-point .cube), read by
  // OpenColorIO at lattice points, agrees with the lattice the engine fills
  // for the same colour parameters (format 10, blue fastest).
  void lutThroughTheEngineAgreesWithOcio() {
    QM_QT_REQUIRE_TOOL("ociochecklut");
    guimedia::Engine engine;
    QVERIFY(engine.ok());
    corvel::IRawDevelopment* raw = nullptr;
    QCOMPARE(engine.host()->GetRawDevelopment(&raw), 0);
    // Replaces the recorder from setUp, so the exports below write real files.
    m_panel->setRawDevelopment(raw);
    ParamSettingData item;
    item.cinema.cdl.check = true;
    item.cinema.cdl.slope[0] = 1.2;
    item.cinema.cdl.power[2] = 0.9;
    m_panel->loadClipParam(nullptr, &item, false);

    Hook hook;
    SaveAsFile file{m_folder.path(), QStringLiteral("look.cube")};
    SaveAsData option = optionOf(0);
    // Input 2 becomes space 3, as in the option table above. The record for the direct call
    // further down has to repeat the same space, CDL and output settings, or the two LUTs would
    // differ for that reason alone.
    option.input = 2;
    option.format = 0;
    option.ascCdl = true;
    option.viewSetting = true;
    QVERIFY(m_panel->onSaveAs(file, option));
    QVERIFY(hook.runs.empty());

    constexpr int kN = 33;
    // Three floats for each of the 33 x 33 x 33 points, 107811 in all. The engine writes into this
    // memory, so it must stay alive and keep its size until ExportLook returns.
    std::vector<float> lattice(static_cast<std::size_t>(kN * kN * kN * 3));
    corvel::IRawDevelopment::PostLut post;
    post.space = 3;
    post.keep_cdl = true;
    post.keep_output = true;
    post.format = 10;
    post.grid_size = kN;
    post.table = lattice.data();
    ParamSettingData values;
    // Takes the values back from the panel rather than from item, so that the direct call starts
    // from what the panel holds.
    m_panel->getCurrentParam(values);
    ColorParam colour;
    m_panel->calcColorParamsQuiet(&colour, 2, values, m_panel->clipMeta());
    QCOMPARE(raw->ExportLook(&colour, std::wstring(), 2, boost::any(post)), 0);

    // Besides the black and white corners there are points with three different indices, which
    // would expose swapped channels.
    const int points[][3] = {{0, 0, 0}, {32, 32, 32}, {16, 8, 24}, {5, 30, 12}, {32, 0, 16}};
    for (const auto& p : points) {
      QProcess ocio;
      // An index divided by 32 is an exact binary fraction, and 17 digits carry it over unchanged.
      // The tool is thus asked for a lattice point itself, and interpolation between points plays
      // no part.
      ocio.start(QStringLiteral("ociochecklut"),
                 {m_folder.filePath(QStringLiteral("look.cube")), QString::number(p[0] / 32.0, 'g', 17),
                  QString::number(p[1] / 32.0, 'g', 17), QString::number(p[2] / 32.0, 'g', 17)});
      QVERIFY(ocio.waitForFinished());
      QCOMPARE(ocio.exitCode(), 0);
      const QStringList out = QString::fromLatin1(ocio.readAllStandardOutput()).simplified().split(u' ');
      QCOMPARE(out.size(), 3);
      // Red is the slowest index and blue the fastest. For the point (16, 8, 24) this gives (16 x
      // 33 + 8) x 33 + 24 = 17712, times three channels = 53136.
      const std::size_t entry = static_cast<std::size_t>((p[0] * kN + p[1]) * kN + p[2]) * 3;
      for (int c = 0; c < 3; ++c) {
        const double expected = lattice[entry + static_cast<std::size_t>(c)];
        // One side has passed through decimal text, so the values are compared with a tolerance
        // rather than for equality.
        QVERIFY2(std::fabs(out[c].toDouble() - expected) < 1e-4,
                 qPrintable(QStringLiteral("point (%1,%2,%3) channel %4: ocio %5, engine %6")
                                .arg(p[0]).arg(p[1]).arg(p[2]).arg(c).arg(out[c]).arg(expected)));
      }
    }
    // The engine is local to this test, while the panel lives on until tearDown; the pointer is
    // taken back before the engine goes.
    m_panel->setRawDevelopment(nullptr);
  }

  // The real engine writes the ASC CDL (well-formed XML it reads back) and
  // refuses to overwrite it.
  void cdlThroughTheEngine() {
    QM_QT_REQUIRE_TOOL("xmllint");
    guimedia::Engine engine;
    QVERIFY(engine.ok());
    corvel::IRawDevelopment* raw = nullptr;
    QCOMPARE(engine.host()->GetRawDevelopment(&raw), 0);
    m_panel->setRawDevelopment(raw);
    ParamSettingData item;
    item.cinema.cdl.check = true;
    item.cinema.cdl.slope[0] = 1.5;
    item.cinema.cdl.offset[2] = 0.25;
    item.cinema.cdl.saturation = 0.5;
    m_panel->loadClipParam(nullptr, &item, false);

    Hook hook;
    SaveAsFile file{m_folder.path(), QStringLiteral("grade.cdl")};
    SaveAsData option = optionOf(1);
    // The first save needs a free name. lookAndCameraLutOptions uses grade.cdl too, but its
    // recorder writes no file.
    QVERIFY(m_panel->onSaveAs(file, option));
    QVERIFY(hook.runs.empty());
    const QString path = m_folder.filePath(QStringLiteral("grade.cdl"));
    QProcess lint;
    // With --noout xmllint only parses the file; exit code 0 means that the XML is well formed.
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    QVERIFY(lint.waitForFinished());
    QCOMPARE(lint.exitCode(), 0);
    corvel::ColorCorrection cdl{};
    QCOMPARE(raw->ReadAscCdl(path.toStdWString().c_str(), &cdl, nullptr), 0);
    // The grade as the engine receives it: slope (1 - offset) x slope.
    const float slope[3] = {1.5f, 1.0f, 0.75f};
    // Blue has slope 1 and offset 0.25, so its slope arrives as (1 - 0.25) x 1 = 0.75. Red has no
    // offset and keeps 1.5.
    const float offset[3] = {0.0f, 0.0f, 0.25f};
    for (int i = 0; i < 3; ++i) {
      QVERIFY2(std::fabs(cdl.slope[i] - slope[i]) < 1e-4f, qPrintable(QString::number(cdl.slope[i])));
      QVERIFY2(std::fabs(cdl.offset[i] - offset[i]) < 1e-4f, qPrintable(QString::number(cdl.offset[i])));
      QVERIFY(std::fabs(cdl.power[i] - 1.0f) < 1e-4f);
    }
    QVERIFY(std::fabs(cdl.saturation - 0.5f) < 1e-4f);

    // The bytes are taken before the second save, so that the refused one can be shown to have
    // left the file untouched.
    const QByteArray before = [&] {
      QFile f(path);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The same save again: now the name is taken, and the engine's refusal reaches the user as a
    // message.
    QVERIFY(!m_panel->onSaveAs(file, option));
    QCOMPARE(hook.runs.size(), std::size_t{1});
    QCOMPARE(hook.runs[0].text, QStringLiteral("The file name already exists."));
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
    m_panel->setRawDevelopment(nullptr);
  }
};

// The class is defined in this source file only, so the test runner gets an instance through this
// function, as a plain QObject that the caller owns.
std::unique_ptr<QObject> makeExportTest() { return std::make_unique<ExportTest>(); }

#include "ExportTest.moc"
