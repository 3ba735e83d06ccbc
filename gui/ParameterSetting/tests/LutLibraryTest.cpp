/*
 * Checks how Calc turns LUT files on disk into name lists and engine registrations. The tests lay
 * files out under temporary program and user folders, pass both to setDataFolders, run updateLuts
 * and compare lutLists() with the expected names. With the fake engine they also read its
 * registrations and log, and steer it through profileIds and refuseNames. The last test repeats
 * the main cases with the real engine on cubes baked by ociobakelut, then follows the registered
 * names into colour parameters and a look export. The engine object and the folders are set before
 * updateLuts, because a scan without the object lists nothing.
 */
#include "ColourTests.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <GuiMedia.h>

#include <fendrel/Host.h>
#include <fendrel/RawDevelopment.h>

#include <algorithm>

using namespace colourtest;

namespace {

// A small valid cube body; the LUT library only lists and registers files.
void writeFile(const QString& path, const QByteArray& body = "LUT_3D_SIZE 2\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n1 1 0\r\n"
                                                            "0 0 1\r\n1 0 1\r\n0 1 1\r\n1 1 1\r\n") {
  // QFile does not create missing folders, so the parent path is made first; mkpath also succeeds
  // when the folder is already there.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // A failing QVERIFY returns from this helper only: the test is marked as failed, but its caller
  // carries on.
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(body);
}

// Two separate temporary roots, removed together with this object. P() and U() end in a slash so
// that callers can append relative paths; the folders below the roots exist only once something is
// written there.
struct Trees {
  QTemporaryDir program;
  QTemporaryDir user;
  QString P() const { return program.path() + "/Data/"; }
  QString U() const { return user.path() + "/Tavrin/Quillmar/Data/"; }
};

// Collects the groups of the registrations whose path ends in fileName, in the order they were
// made. The size test comes first because the subtraction would wrap around for a shorter path.
// The match is case-sensitive.
std::vector<std::wstring> groupsOf(const fakes::FakeRawDevelopment& raw, const std::wstring& fileName) {
  std::vector<std::wstring> groups;
  for (const auto& r : raw.registrations)
    if (r.path.size() >= fileName.size() && r.path.compare(r.path.size() - fileName.size(), fileName.size(), fileName) == 0)
      groups.push_back(r.group);
  return groups;
}

}  // namespace

void LutLibraryTest::acesOrderAndLooks() {
  Trees t;
  for (const char* n : {"b.cube", "A.cube", "c.CUBE"}) writeFile(t.P() + "ACEScct/1.2/1.2/" + n);
  // c and b lead the list in this order, x has no file and drops out, and A, which is not named
  // here, comes after them. The looks show the same ranking: b before a.
  writeFile(t.P() + "ACEScct/order.txt", "c\r\nx\r\nb\r\n");
  writeFile(t.P() + "ACEScct/1.2/LMT/a.cube");
  writeFile(t.P() + "ACEScct/1.2/LMT/b.cube");
  writeFile(t.P() + "ACEScct/1.2/a/in_a.cube");
  writeFile(t.P() + "ACEScct/1.2/b/in_b.cube");
  writeFile(t.P() + "HDR/h.cube");
  fakes::FakeRawDevelopment raw;
  Calc calc;
  calc.setRawDevelopment(&raw);
  calc.setDataFolders(t.P(), t.U());
  calc.updateLuts();
  const auto& L = calc.lutLists().lists;
  QCOMPARE(L[lutListRecord::AcesOdt], (QStringList{"c", "b", "A"}));
  QCOMPARE(L[lutListRecord::AcesLmt], (QStringList{"b", "a"}));
  // The group is not the folder path as it stands: files below ACEScct/ register under ACES/, with
  // a trailing slash.
  QVERIFY(groupsOf(raw, L"c.CUBE") == std::vector<std::wstring>{L"ACES/1.2/1.2/"});
  QVERIFY(groupsOf(raw, L"in_b.cube") == std::vector<std::wstring>{L"ACES/1.2/b/"});
  QVERIFY(groupsOf(raw, L"h.cube") == std::vector<std::wstring>{L"HDR/"});
  // The per-look folders are scanned in list order: b before a.
  const auto pos = [&](const std::wstring& name) {
    // Gives the index of the first path containing the name, or the number of registrations if
    // there is none, so a missing left-hand name fails the comparisons below.
    for (std::size_t i = 0; i < raw.registrations.size(); ++i)
      if (raw.registrations[i].path.find(name) != std::wstring::npos) return i;
    return raw.registrations.size();
  };
  QVERIFY(pos(L"in_b.cube") < pos(L"in_a.cube"));
  // The folder is part of the search text because a bare b.cube would also match in_b.cube and the
  // b.cube of the 1.2/1.2 folder.
  QVERIFY(pos(L"LMT/b.cube") < pos(L"LMT/a.cube"));
}

void LutLibraryTest::profileIds() {
  Trees t;
  for (const char* n : {"x.cube", "y.cube", "z.cube"}) writeFile(t.P() + "LookProfile/QGamut3/" + n);
  writeFile(t.P() + "LookProfile/QGamut3Cine/far.cube");
  fakes::FakeRawDevelopment raw;
  raw.profileIds = {{L"x.cube", 2}, {L"y.cube", 0}, {L"z.cube", 2}, {L"far.cube", 20}};
  Calc calc;
  calc.setRawDevelopment(&raw);
  calc.setDataFolders(t.P(), t.U());
  calc.updateLuts();
  // The ids set the order, not the file names: y (0) comes before x (2). z repeats the id 2 that x
  // already holds and is left out.
  QCOMPARE(calc.lutLists().lists[lutListRecord::LookQGamut3], (QStringList{"y", "x"}));
  // far.cube, with id 20, reaches the engine but not the list, so being registered does not imply
  // being listed.
  QVERIFY(calc.lutLists().lists[lutListRecord::LookQGamut3Cine].isEmpty());
  QVERIFY(groupsOf(raw, L"far.cube") == std::vector<std::wstring>{L"QGamut3Cine/"});
}

void LutLibraryTest::twoTreesAndCase() {
  Trees t;
  // Folder names in another case than the scan builds them.
  writeFile(t.P() + "lookprofile/look.cube");
  // The same file name sits in the parent folder and in its subfolder, so only the group tells the
  // two registrations apart: empty for the parent, QGamut1/ for the subfolder.
  writeFile(t.P() + "lookprofile/qgamut1/look.cube");
  writeFile(t.P() + "OutputLut/out.cube");
  writeFile(t.P() + "OutputLut/.hidden.cube");
  // A .txt file is ignored here, while curve2.TXT in the user's Lut folder counts as a 1D LUT.
  writeFile(t.P() + "OutputLut/notes.txt");
  writeFile(t.P() + "System/sys.cube");
  writeFile(t.U() + "Lut/B.cube");
  writeFile(t.U() + "Lut/a.cube");
  writeFile(t.U() + "Lut/curve.spi1d");
  writeFile(t.U() + "Lut/curve2.TXT");
  writeFile(t.U() + "Oct_Lut/o.lut");
  writeFile(t.U() + "Oct_Matrix/m.spimtx");
  QDir().mkpath(t.U() + "Lut/sub.cube");  // a folder is no file
  fakes::FakeRawDevelopment raw;
  Calc calc;
  calc.setRawDevelopment(&raw);
  calc.setDataFolders(t.P(), t.U());
  calc.updateLuts();
  const auto& L = calc.lutLists().lists;
  // Common profiles are scanned before (and separately from) QGamut1.
  QCOMPARE(L[lutListRecord::LookCommon], QStringList{"look"});
  QCOMPARE(L[lutListRecord::LookQGamut], QStringList{"look"});
  QVERIFY((groupsOf(raw, L"look.cube") == std::vector<std::wstring>{L"", L"QGamut1/"}));
  QCOMPARE(L[lutListRecord::OutputViewing], QStringList{"out"});
  // Names sort without regard to case: by character code B would come before a.
  QCOMPARE(L[lutListRecord::User3D], (QStringList{"a", "B"}));
  // One list takes files from two folders: curve and curve2 come from Lut, o from Oct_Lut.
  QCOMPARE(L[lutListRecord::User1D], (QStringList{"curve", "curve2", "o"}));
  QVERIFY(groupsOf(raw, L".hidden.cube").empty());
  // The matrix and the system cube are checked through the engine's log, not through a name list.
  QCOMPARE(raw.log.Count("Load3x3("), 1);
  QCOMPARE(raw.log.Count("Load3D(" + t.P().toStdString() + "System/sys.cube,)"), 1);
  for (int i = 8; i <= 10; ++i) QVERIFY(L[i].isEmpty());
}

void LutLibraryTest::missingFoldersAndRefusals() {
  Trees t;
  writeFile(t.P() + "OutputLut/good.cube");
  writeFile(t.P() + "OutputLut/bad.cube", "not a lut");
  fakes::FakeRawDevelopment raw;
  raw.refuseNames = {L"bad.cube"};
  Calc calc;
  calc.setRawDevelopment(&raw);
  // Planted before the scan: updateLuts must empty a list even when the folder behind it does not
  // exist, as is the case for the user's Lut folder here.
  calc.m_lutLists.lists[lutListRecord::User3D] = QStringList{"stale"};
  calc.setDataFolders(t.P(), t.U());
  calc.updateLuts();
  const auto& L = calc.lutLists().lists;
  QCOMPARE(L[lutListRecord::OutputViewing], QStringList{"good"});
  QVERIFY(L[lutListRecord::User3D].isEmpty());
  QVERIFY(L[lutListRecord::User1D].isEmpty());
  // One attempt each for good.cube and the refused bad.cube; the missing folders cause none.
  QCOMPARE(raw.log.Count("Load"), 2);
  // Without the engine nothing registers and nothing is listed.
  Calc bare;
  bare.setDataFolders(t.P(), t.U());
  bare.updateLuts();
  QVERIFY(bare.lutLists().lists[lutListRecord::OutputViewing].isEmpty());
}

void LutLibraryTest::longPath() {
  Trees t;
  // Each pass of the loop adds a 60-character folder and a slash, so the whole path grows long
  // while each single name stays within the usual file system limit of 255.
  QString deep = t.U();
  while (deep.size() < 1500) deep += QString(60, u'd') + "/";
  // The user folder itself lies deep down: the file's path passes 1,500
  // characters.
  writeFile(deep + "Lut/long.cube");
  QVERIFY((deep + "Lut/long.cube").size() > 1500);
  fakes::FakeRawDevelopment raw;
  Calc calc;
  calc.setRawDevelopment(&raw);
  calc.setDataFolders(t.P(), deep);
  calc.updateLuts();
  QCOMPARE(calc.lutLists().lists[lutListRecord::User3D], QStringList{"long"});
  QCOMPARE(raw.registrations.size(), std::size_t(1));
  // The whole path is compared, so a path cut short on its way to the engine would show.
  QCOMPARE(QString::fromStdWString(raw.registrations[0].path), deep + "Lut/long.cube");
  // Second scan of the same file, now refused: the name listed by the first scan has to disappear.
  raw.refuseNames = {L"long.cube"};
  raw.registrations.clear();
  calc.updateLuts();
  QVERIFY(calc.lutLists().lists[lutListRecord::User3D].isEmpty());
}

namespace {

// A 3D LUT baked by OpenColorIO's ociobakelut, with a PROFILE_ID line added
// when id >= 0.
bool bakeLut(const QString& path, double slope, int id) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QProcess p;
  p.start("ociobakelut", {"--slope", QString::number(slope), "1", "1", "--sat", "0.9", "--format", "iridas_cube",
                          "--cubesize", "3", path});
  // waitForFinished is false when the tool does not start or runs over 30 seconds. The exit status
  // is tested before the code because the code means nothing after a crash.
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
  if (id < 0) return true;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // The line has to stand in front of the cube data, so the file is read whole, then truncated and
  // written again.
  const QByteArray body = f.readAll();
  f.close();
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  f.write("PROFILE_ID " + QByteArray::number(id) + "\n" + body);
  return true;
}

}  // namespace

void LutLibraryTest::realEngine() {
  if (QStandardPaths::findExecutable("ociobakelut").isEmpty()) {
    // On CI a missing tool is a failure, so the test cannot drop out unnoticed; elsewhere it is
    // skipped.
    if (qgetenv("CI") == "true") QFAIL("the independent tool 'ociobakelut' is not on PATH");
    QSKIP("ociobakelut is missing");
  }
  Trees t;
  QVERIFY(bakeLut(t.P() + "ACEScct/1.2/1.2/Rec.709.cube", 1.0, -1));
  QVERIFY(bakeLut(t.P() + "ACEScct/1.2/LMT/BlueLightArtifactFix.cube", 0.95, -1));
  // The same ids as in profileIds, this time read by the engine from the PROFILE_ID lines, with
  // the same expected result of y, then x.
  QVERIFY(bakeLut(t.P() + "LookProfile/QGamut3/x.cube", 1.1, 2));
  QVERIFY(bakeLut(t.P() + "LookProfile/QGamut3/y.cube", 1.2, 0));
  QVERIFY(bakeLut(t.P() + "LookProfile/QGamut3/z.cube", 1.3, 2));
  QVERIFY(bakeLut(t.U() + "Lut/good.cube", 0.9, -1));
  // Size 3 calls for 27 rows, but only one follows.
  writeFile(t.U() + "Lut/broken.cube", "LUT_3D_SIZE 3\n0 0 0\n");
  guimedia::Engine engine;
  QVERIFY(engine.ok());
  corvel::IRawDevelopment* raw = nullptr;
  QVERIFY(engine.host()->GetRawDevelopment(&raw) == corvel::rc::OK && raw != nullptr);
  Calc calc;
  calc.setRawDevelopment(raw);
  calc.setDataFolders(t.P(), t.U());
  calc.updateLuts();
  const auto& L = calc.lutLists().lists;
  QCOMPARE(L[lutListRecord::LookQGamut3], (QStringList{"y", "x"}));
  QCOMPARE(L[lutListRecord::User3D], QStringList{"good"});  // the engine refuses the broken cube
  // Only the last extension is cut, so the dot inside Rec.709 stays.
  QCOMPARE(L[lutListRecord::AcesOdt], QStringList{"Rec.709"});

  // The output transform the panel names for the look "None" is the one the
  // library registered.
  ParamSettingData v;
  v.cinema.input.lut.lutColor = "ACES Primaries 1";
  v.cinema.viewer.acesLmt = "None";
  v.cinema.viewer.acesOdt = "Rec.709";
  ColorParam out;
  calc.calcColorParams(&out, 2, v, noClipMeta());
  // (The engine's list, not GetLutType: that one answers 0 for any name.)
  const auto registered = [raw](const std::wstring& name) {
    // The list is fetched anew on each call, so names added by a later ExportLook are seen.
    std::vector<std::wstring> names;
    raw->GetLutList(&names);
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  QVERIFY(registered(out.oct_lut_name));

  // A look before the output: the colour set-up generates the look-plus-
  // output LUT for the four-part name the panel gives.
  v.cinema.viewer.acesLmt = "BlueLightArtifactFix";
  calc.calcColorParams(&out, 2, v, noClipMeta());
  // The look enters the name with its first three letters only: BlueLightArtifactFix becomes Blu.
  QVERIFY(out.oct_lut_name == L"ACES/1.2/Blu/Rec.709");
  // calcColorParams has only named the LUT so far; the ExportLook call below makes the engine
  // generate it.
  QVERIFY(!registered(out.oct_lut_name));
  // Three channels for each of the 5 x 5 x 5 lattice points, 375 floats; the engine fills this
  // memory, which is why the path passed below is empty.
  std::vector<float> lattice(3 * 5 * 5 * 5, -1.0f);
  corvel::IRawDevelopment::PostLut post;
  post.space = 1;
  post.keep_output = true;
  post.format = 10;
  post.grid_size = 5;
  post.table = lattice.data();
  QCOMPARE(raw->ExportLook(&out, L"", 2, boost::any(post)), corvel::rc::OK);
  QVERIFY(registered(out.oct_lut_name));
  raw->ResetLut();
}
