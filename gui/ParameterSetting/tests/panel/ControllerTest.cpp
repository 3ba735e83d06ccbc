/*
 * Drives the grading panel through its slots for clip, playlist and item switches and checks which
 * side each one changes: the panel's own values, the holder's colour blocks, the playlist item,
 * the scope sink or the LUT view. Most tests first switch the panel to a holder, then attach
 * signal spies, change a cinema value without a signal and call slotDataChange, so that the counts
 * belong to that one recomputation. The values are chosen so that a write to the wrong place shows
 * up as a wrong number. The last test goes through the shared hub instead of the slots.
 */
#include "PanelTests.h"

#include "ClipViewer/clutview.h"
#include "Engine/Playlist/playlist.h"
#include "ParameterSetting/ccurveadjustment.h"
#include "Engine/ParameterMng/parametermng.h"
#include "ParameterSetting/cuidelegate.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>

#include <cstring>

using namespace paneltest;

namespace {

// Counts the calls and ignores their arguments; a count above one means the same change was pushed
// twice.
class ScopeRecorder : public IScopeTargetSink {
 public:
  void setWaveformScale(bool, bool, int) override { ++waveform; }
  void setVecscopeTarget(int, int) override { ++vector; }
  int waveform = 0;
  int vector = 0;
};

// Both spies count from construction on, so build this after any set-up whose signals should not
// be counted.
struct HolderSpy {
  explicit HolderSpy(ParameterDataNotifier& holder)
      : reset(&holder, &ParameterDataNotifier::sigNotifierDataReseted),
        changed(&holder, &ParameterDataNotifier::sigNotifierDataChanged) {}
  QSignalSpy reset;
  QSignalSpy changed;
};

// A playlist whose items have the given clips and item Kelvin values.
QSharedPointer<Playlist> playlistOf(const std::vector<CClipDataNotifier*>& clips, int kelvin) {
  auto pl = QSharedPointer<Playlist>::create("pl1", "root", "Playlist 1", "01:00:00:00");
  // The items keep plain pointers to the clips, so the caller's clips have to outlive the
  // playlist. A null entry still becomes an item and still takes a Kelvin step.
  for (CClipDataNotifier* clip : clips) {
    PlaylistItem item;
    item.clip = clip;
    item.paramSettingData.cinema.input.kelvin = kelvin;
    pl->appendItem(item);
    // Gives each item its own value, so that a write to the wrong item can be told apart: a start
    // of 3200 gives 3200 for item 0 and 3300 for item 1.
    kelvin += 100;
  }
  return pl;
}

// The recorded sensitivity of 850 differs from the 800 that the panel's record holds when no clip
// has refreshed it, so a test can tell the two states apart.
const std::map<std::wstring, std::wstring> kRecorded = {
    {L"ISOSensitivity", L"850"}, {L"ExposureIndexOfPhotoMeter", L"1000"}, {L"WhiteBalance", L"3200"}};

// QTest runs each private slot as a test, and a slot with the _data suffix supplies the rows of
// the one it is named after. Because the class has Q_OBJECT inside a source file, the moc output
// has to be included at the end.
class ControllerTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void clipSwitchRecomputesAndResets();
  void switchWithoutClipOrHolder_data();
  void switchWithoutClipOrHolder();
  void playlistSwitchWritesHolderOnly();
  void itemSwitchShowsItemThenWritesBoth();
  void goneOrMissingItemsChangeNothing_data();
  void goneOrMissingItemsChangeNothing();
  void destroyedItemIsNotWritten();
  void defaultBlockTakesTheInputSide();
  void tabChangeRecomputesOnce();
  void lutViewMasksAndExport_data();
  void lutViewMasksAndExport();
  void hiddenLutViewExportsNothing();
  void hubClientDrivesThePanel();
};

void ControllerTest::clipSwitchRecomputesAndResets() {
  TestPanel panel;
  ScopeRecorder scopes;
  // Installed before the switch so that the counts include the recomputation the switch itself
  // runs.
  panel.setScopeTargetSink(&scopes);
  Clip clip(kRecorded);
  ParameterDataNotifier holder;
  HolderSpy spy(holder);
  panel.slotCurrentClipChanged(clip.object.get(), &holder);
  QCOMPARE(spy.reset.count(), 1);
  QCOMPARE(spy.changed.count(), 1);
  QCOMPARE(panel.currentClip(), clip.object.get());
  // The clip's metadata became the record and the cinema values' base.
  QCOMPARE(panel.meta().iso, 850);
  QCOMPARE(panel.meta().exposureIndex, 1000);
  ParamSettingData shown;
  panel.getCurrentParam(shown);
  QCOMPARE(shown.cinema.input.metaKelvin, 3200);
  QCOMPARE(shown.cinema.input.isoBase, 850);
  // The holder's block is the calculation of the panel values.
  ParamSettingData values;
  panel.getCurrentParam(values);
  ColorParam expected;
  // Repeats the calculation by hand from the values the panel shows. It must not notify the
  // scopes, or the counts at the end would be two instead of one.
  panel.calcColorParamsQuiet(&expected, 2, values, panel.meta());
  QVERIFY(expected.IsEqual(holder.currentParam()));
  QCOMPARE(holder.currentParam().ict_kelvin_from, expected.ict_kelvin_from);
  // Only the panel's own recomputation reaches the scopes, once.
  QCOMPARE(scopes.waveform, 1);
  QCOMPARE(scopes.vector, 1);
}

void ControllerTest::switchWithoutClipOrHolder_data() {
  QTest::addColumn<bool>("withClip");
  QTest::newRow("holder without clip") << false;
  QTest::newRow("clip without holder") << true;
}

void ControllerTest::switchWithoutClipOrHolder() {
  QFETCH(bool, withClip);
  TestPanel panel;
  Clip clip(kRecorded);
  ParameterDataNotifier holder;
  HolderSpy spy(holder);
  // A text set beforehand makes the clearing visible: the edit has to be empty after the switch in
  // both rows.
  panel.form().m_editColorSpaceSrc->setText("Q-Gamut3/Q-Log3");
  if (withClip) {
    panel.slotCurrentClipChanged(clip.object.get(), nullptr);
  } else {
    panel.slotCurrentClipChanged(nullptr, &holder);
  }
  QCOMPARE(spy.reset.count(), 0);
  QCOMPARE(panel.form().m_editColorSpaceSrc->text(), QString());
  if (withClip) {
    // No holder: the record is not refreshed from the clip.
    QCOMPARE(spy.changed.count(), 0);
    // The clip records 850, so 800 shows that its metadata was not taken over although the clip
    // was passed.
    QCOMPARE(panel.meta().iso, 800);
  } else {
    // The recomputation still fills the holder it has.
    QCOMPARE(spy.changed.count(), 1);
    QCOMPARE(panel.meta().iso, 800);
  }
}

void ControllerTest::playlistSwitchWritesHolderOnly() {
  TestPanel panel;
  Clip a(kRecorded);
  Clip b;
  // The leading item has no clip, so the switch has to pass over it and make the clip of item 1
  // current.
  auto pl = playlistOf({nullptr, a.object.get(), b.object.get()}, 4000);
  ParameterDataNotifier holder;
  HolderSpy spy(holder);
  panel.slotCurrentPlaylistChanged(pl, &holder);
  QCOMPARE(panel.currentClip(), a.object.get());
  // With no current item, the recomputation below has only the holder to write to.
  QVERIFY(panel.itemParam() == nullptr);
  QCOMPARE(spy.changed.count(), 0);
  QCOMPARE(spy.reset.count(), 0);
  panel.changeCinema([](CinemaParam& c) { c.input.kelvin = 3000; });
  panel.slotDataChange();
  QCOMPARE(spy.changed.count(), 1);
  QCOMPARE(holder.currentParam().ict_kelvin_to, 3000);
  // The items were built with 4000, 4100 and 4200 and must still hold these after the panel moved
  // to 3000.
  for (int i = 0; i < pl->size(); ++i) QCOMPARE(pl->item(i)->paramSettingData.cinema.input.kelvin, 4000 + 100 * i);
}

void ControllerTest::itemSwitchShowsItemThenWritesBoth() {
  TestPanel panel;
  Clip a(kRecorded);
  Clip b;
  auto pl = playlistOf({a.object.get(), b.object.get()}, 3200);
  // Set on item 1 only, so that finding 1.5 in the panel proves the values came from that item.
  pl->item(1)->paramSettingData.cinema.cdl.slope[0] = 1.5;
  ParameterDataNotifier holder;
  // Marks the holder's block before the copy is taken; any write during the item switch would
  // disturb it. The field is also checked by itself afterwards, apart from IsEqual.
  holder.currentParam().ict_gain0 = 0.25f;
  const ColorParam before = holder.currentParam();
  HolderSpy spy(holder);
  panel.slotCurPLItemChanged(pl, 1, &holder);
  QCOMPARE(panel.currentClip(), b.object.get());
  // The addresses are compared, not the contents: the panel refers to the item's own settings,
  // which is how a later change reaches the playlist without another call.
  QCOMPARE(panel.itemParam(), &pl->item(1)->paramSettingData);
  ParamSettingData shown;
  panel.getCurrentParam(shown);
  // Item 1 is one step of 100 above the start value of 3200.
  QCOMPARE(shown.cinema.input.kelvin, 3300);
  QCOMPARE(shown.cinema.cdl.slope[0], 1.5);
  // Nothing recomputed or signalled yet.
  QCOMPARE(spy.changed.count(), 0);
  QCOMPARE(spy.reset.count(), 0);
  QVERIFY(before.IsEqual(holder.currentParam()));
  QCOMPARE(holder.currentParam().ict_gain0, 0.25f);
  // The next change writes holder and item.
  panel.changeCinema([](CinemaParam& c) { c.input.kelvin = 4100; });
  panel.slotDataChange();
  QCOMPARE(spy.changed.count(), 1);
  QCOMPARE(holder.currentParam().ict_kelvin_to, 4100);
  QCOMPARE(pl->item(1)->paramSettingData.cinema.input.kelvin, 4100);
  QCOMPARE(pl->item(0)->paramSettingData.cinema.input.kelvin, 3200);
  // A clip switch leaves the item.
  panel.slotCurrentClipChanged(a.object.get(), &holder);
  // Without this release the 5000 set below would land in item 1, which has to stay at 4100.
  QVERIFY(panel.itemParam() == nullptr);
  panel.changeCinema([](CinemaParam& c) { c.input.kelvin = 5000; });
  panel.slotDataChange();
  QCOMPARE(pl->item(1)->paramSettingData.cinema.input.kelvin, 4100);
}

void ControllerTest::goneOrMissingItemsChangeNothing_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<bool>("gone");
  // The playlist offered has three items, so the valid indexes are 0 to 2 and 3 is the first one
  // past the end.
  QTest::newRow("index 7 of 3") << 7 << false;
  QTest::newRow("index -1") << -1 << false;
  QTest::newRow("index 3 of 3") << 3 << false;
  // Index 0 would be valid, so here the expired pointer alone has to stop the switch.
  QTest::newRow("expired playlist") << 0 << true;
}

void ControllerTest::goneOrMissingItemsChangeNothing() {
  QFETCH(int, index);
  QFETCH(bool, gone);
  TestPanel panel;
  Clip a(kRecorded);
  Clip b;
  auto pl = playlistOf({a.object.get(), b.object.get(), nullptr}, 3200);
  ParameterDataNotifier holder;
  // Puts the panel on a valid item first, so that there is a clip, an item and a holder to lose if
  // the bad switch were accepted.
  panel.slotCurPLItemChanged(pl, 0, &holder);
  const ParamSettingData* item = panel.itemParam();
  QVERIFY(item != nullptr);
  ParamSettingData shown;
  panel.getCurrentParam(shown);

  ParameterDataNotifier other;
  HolderSpy spy(other);
  QWeakPointer<Playlist> target = pl;
  // Every item has the other clip and at least 6000 Kelvin, so even a partly accepted switch would
  // show in the checks below.
  auto second = playlistOf({b.object.get(), b.object.get(), b.object.get()}, 6000);
  if (gone) {
    target = second;
    // This is the last strong reference; the weak pointer does not keep the playlist alive, so it
    // is null from here on.
    second.reset();
    QVERIFY(target.isNull());
  } else {
    target = second;
  }
  panel.slotCurPLItemChanged(target, index, &other);
  // An expired playlist has to be ignored by the playlist slot too, with the same result.
  if (gone) panel.slotCurrentPlaylistChanged(target, &other);
  QCOMPARE(panel.currentClip(), a.object.get());
  QCOMPARE(panel.itemParam(), item);
  ParamSettingData after;
  panel.getCurrentParam(after);
  QCOMPARE(after.cinema.input.kelvin, shown.cinema.input.kelvin);
  // The panel still writes its own holder, not the one passed.
  panel.changeCinema([](CinemaParam& c) { c.input.kelvin = 4200; });
  panel.slotDataChange();
  QCOMPARE(spy.changed.count(), 0);
  QCOMPARE(holder.currentParam().ict_kelvin_to, 4200);
  QCOMPARE(pl->item(0)->paramSettingData.cinema.input.kelvin, 4200);
}

void ControllerTest::destroyedItemIsNotWritten() {
  // The playlist goes while its item is current: the next change still
  // writes the holder, and nothing into the freed item.
  TestPanel panel;
  Clip a(kRecorded);
  auto pl = playlistOf({a.object.get()}, 3200);
  ParameterDataNotifier holder;
  panel.slotCurPLItemChanged(pl, 0, &holder);
  QVERIFY(panel.itemParam() != nullptr);
  HolderSpy spy(holder);
  // Drops the only strong reference, which frees the items. The panel gets no call about it, so
  // itemParam has to find out by itself that its item is gone.
  pl.reset();
  QVERIFY(panel.itemParam() == nullptr);
  panel.changeCinema([](CinemaParam& c) { c.input.kelvin = 4400; });
  panel.slotDataChange();
  QCOMPARE(spy.changed.count(), 1);
  QCOMPARE(holder.currentParam().ict_kelvin_to, 4400);
}

void ControllerTest::defaultBlockTakesTheInputSide() {
  TestPanel panel;
  Clip clip(kRecorded);
  ParameterDataNotifier holder;
  panel.slotCurrentClipChanged(clip.object.get(), &holder);
  // Sentinels in every field of the default block.
  ColorParam& d = holder.defaultParam();
  d.input_color = d.input_gamma = d.ict_color = 99;
  d.input_range = 9;
  d.input_invootf = 9;
  d.ict_gain_enable = true;
  d.ict_gain0 = d.ict_gain1 = d.ict_gain2 = 7.0f;
  d.ict_wb_enable = true;
  d.ict_wb_camtype = d.ict_kelvin_from = d.ict_kelvin_to = d.ict_tint_from = d.ict_tint_to = 99;
  d.ict_vp_enable = true;
  d.ict_vp_kelvin = d.ict_vp_meta_kelvin = d.ict_sharpness = 99;
  d.ict_vp_blend = d.ict_vp_meta_blend = 9.0f;
  d.ict_lut_enable = true;
  d.ict_lut_name = d.oct_lut_name = d.hdr_in_name = d.hdr_yinv_name = d.hdr_out_name = L"sentinel";
  d.ict_lut_data_enable = true;
  d.ict_lut_data[5] = 9.0f;
  d.cdl_enable = true;
  d.asc_cdl[0] = 9.0f;
  d.oct_lut_enable = false;
  d.hdr_enable = true;
  panel.changeCinema([](CinemaParam& c) { c.input.kelvin = 4300; });
  panel.slotDataChange();
  const ColorParam& c = holder.currentParam();
  // The 21 fields of the input side follow the current block ...
  QCOMPARE(d.input_color, c.input_color);
  QCOMPARE(d.input_gamma, c.input_gamma);
  QCOMPARE(d.ict_color, c.ict_color);
  QCOMPARE(d.ict_wb_camtype, c.ict_wb_camtype);
  QCOMPARE(d.ict_kelvin_from, c.ict_kelvin_from);
  // Compared with the number and not with the current block, which rules out that both blocks
  // merely kept the same old value.
  QCOMPARE(d.ict_kelvin_to, 4300);
  QCOMPARE(d.ict_tint_from, c.ict_tint_from);
  QCOMPARE(d.ict_tint_to, c.ict_tint_to);
  QCOMPARE(d.ict_vp_enable, c.ict_vp_enable);
  QCOMPARE(d.ict_vp_kelvin, c.ict_vp_kelvin);
  QCOMPARE(d.ict_vp_blend, c.ict_vp_blend);
  QCOMPARE(d.ict_vp_meta_kelvin, c.ict_vp_meta_kelvin);
  QCOMPARE(d.ict_vp_meta_blend, c.ict_vp_meta_blend);
  QCOMPARE(d.ict_sharpness, c.ict_sharpness);
  QVERIFY(d.ict_lut_name == c.ict_lut_name);
  QCOMPARE(d.oct_lut_enable, c.oct_lut_enable);
  QVERIFY(d.oct_lut_name == c.oct_lut_name);
  QCOMPARE(d.hdr_enable, c.hdr_enable);
  QVERIFY(d.hdr_in_name == c.hdr_in_name);
  QVERIFY(d.hdr_yinv_name == c.hdr_yinv_name);
  QVERIFY(d.hdr_out_name == c.hdr_out_name);
  // ... white balance is off, and every other field keeps its value.
  QVERIFY(!d.ict_wb_enable);
  QCOMPARE(d.input_range, 9);
  QCOMPARE(d.input_invootf, 9);
  QVERIFY(d.ict_gain_enable);
  QCOMPARE(d.ict_gain0, 7.0f);
  QCOMPARE(d.ict_gain2, 7.0f);
  QVERIFY(d.ict_lut_enable);
  QVERIFY(d.ict_lut_data_enable);
  QCOMPARE(d.ict_lut_data[5], 9.0f);
  QVERIFY(d.cdl_enable);
  QCOMPARE(d.asc_cdl[0], 9.0f);
}

void ControllerTest::tabChangeRecomputesOnce() {
  TestPanel panel;
  ParameterDataNotifier holder;
  // Attaches the holder before the spy exists, so the signal of this switch is not counted.
  panel.slotCurrentClipChanged(nullptr, &holder);
  HolderSpy spy(holder);
  // A new panel starts on tab 0; QTabWidget signals only a real change of index, so the test has
  // to pick another one.
  panel.form().tabWidget->setCurrentIndex(1);
  QCOMPARE(spy.changed.count(), 1);
}

void ControllerTest::lutViewMasksAndExport_data() {
  QTest::addColumn<QString>("workSpace");
  QTest::addColumn<QString>("lutColor");
  QTest::addColumn<quint32>("mask");
  QTest::newRow("Q-Gamut3.Cine") << "Q-Gamut3.Cine/Q-Log3" << "Q-Gamut3.Cine" << 0xFFFFFFF1u;
  QTest::newRow("ACES") << "ACEScc" << "ACES Primaries 1" << 0u;
  QTest::newRow("REC709") << "Custom" << "REC709" << 0x30u;
  QTest::newRow("Q-Gamut") << "Q-Gamut/Q-Log2" << "Q-Gamut" << 0xFFFFFFFEu;
}

void ControllerTest::lutViewMasksAndExport() {
  QFETCH(QString, workSpace);
  QFETCH(QString, lutColor);
  QFETCH(quint32, mask);
  TestPanel panel;
  RecordingDevelopment& development = panel.development();
  CLutView view;
  // The view has to be visible: a hidden one gets neither a mask nor an export, as
  // hiddenLutViewExportsNothing checks.
  view.show();
  panel.setLutView(&view);
  panel.changeCinema([&](CinemaParam& c) {
    c.input.lut.workSpace = workSpace;
    c.input.lut.lutColor = lutColor;
  });
  ParamSettingData shown;
  panel.getCurrentParam(shown);
  // Read back first, since the mask below would mean nothing if the tab had not kept the colour.
  QCOMPARE(shown.cinema.input.lut.lutColor, lutColor);
  // Drops whatever the set-up exported, so that the single export found later belongs to
  // slotDataChange.
  development.exports.clear();
  panel.slotDataChange();
  QCOMPARE(view.gamutMask(), mask);
  QCOMPARE(development.exports.size(), std::size_t(1));
  const RecordingDevelopment::Export& e = development.exports.front();
  QCOMPARE(e.kind, 2);
  QCOMPARE(e.format, 10);
  // The export's gamut code is one higher than the view's own: a view gamut of 0 is exported as 1.
  QCOMPARE(e.space, view.gamut() + 1);
  QCOMPARE(e.size, view.cubeSize());
  // Both sides are pointers, so this checks that the export fills the view's own buffer and not a
  // copy of it.
  QCOMPARE(e.table, view.lattice());
}

void ControllerTest::hiddenLutViewExportsNothing() {
  TestPanel panel;
  RecordingDevelopment& development = panel.development();
  CLutView view;
  // The view is never shown, which is the only difference in its set-up from
  // lutViewMasksAndExport.
  panel.setLutView(&view);
  panel.slotDataChange();
  QVERIFY(development.exports.empty());
  QCOMPARE(view.gamutMask(), 0u);
}

void ControllerTest::hubClientDrivesThePanel() {
  // Held by pointer so that the test can destroy the panel while the hub, a singleton, lives on.
  auto panel = std::make_unique<TestPanel>();
  CUiDelegate& hub = CUiDelegate::getInstance();
  QCOMPARE(hub.panel(), static_cast<IHubPanel*>(panel.get()));
  ParameterDataNotifier holder;
  panel->slotCurrentClipChanged(nullptr, &holder);
  HolderSpy spy(holder);
  // A CDL from the hub reaches the cinema tab and the holder, once.
  CdlParam cdl;
  // Starts from the panel's present values, so that only the check flag and the red slope differ
  // in what is sent back.
  panel->getCinemaCdl(cdl);
  cdl.check = true;
  cdl.slope[0] = 1.5;
  panel->setCinemaCdl(cdl);
  QCOMPARE(spy.changed.count(), 1);
  CdlParam shown;
  panel->getCinemaCdl(shown);
  QCOMPARE(shown.slope[0], 1.5);
  QVERIFY(shown.check);
  // The same values again change nothing.
  panel->setCinemaCdl(cdl);
  QCOMPARE(spy.changed.count(), 1);
  // A panel that goes is forgotten by the client.
  panel.reset();
  // The hub outlives each panel; if it kept the old pointer, its next use would reach freed
  // memory.
  QCOMPARE(hub.panel(), nullptr);
}

}  // namespace

std::unique_ptr<QObject> makeControllerTest() { return std::make_unique<ControllerTest>(); }

#include "ControllerTest.moc"
