/*
 * Exercises ParameterMng and ParameterDataNotifier against fake engine clips and a real grading
 * panel inside a main window. setUp registers the window, through which the manager finds the
 * panel's follow switch, and tearDown withdraws it. The tests drive the manager by its public
 * calls, catch its signals with the spies in Changes, and compare the notifier's blocks with
 * values planted in the fake metadata or in playlist items. Most tests declare the manager before
 * the clips, so the clips are destroyed while it still watches them.
 */
#include "ParameterMngTest.h"

#include "FakeEngine.h"
#include "LogCapture.h"

#include "Engine/Playlist/playlist.h"
#include "Engine/Playlist/playlistmanager.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/parametercinemawidget.h"
#include "ParameterSetting/parameterinputwidget.h"
#include "cmainwindow.h"
#include "cmasterflow.h"

#include <QCheckBox>
#include <QPointer>
#include <QSignalSpy>

#include <cstring>

using corvel::CTimecode;

// A grading panel whose LED-wall follow switch the test sets, as the user
// does on the cinema tab's input section.
class StandInPanel : public CParameterSetting {
 public:
  // Sets the box and also calls its handler directly, so the handler runs even when the box
  // already stands at the wanted state. The cinema widget's signals are blocked meanwhile, which
  // keeps the change from being announced further, and the earlier blocking state is restored
  // afterwards.
  void setVpMetaCheck(bool follow) {
    ParameterInputWidget* input = form().m_cinemaWidget->m_wiInPutSeting;
    const bool blocked = form().m_cinemaWidget->blockSignals(true);
    input->m_checkVPMeta->setChecked(follow);
    input->onCheckICVFXMeta(follow);
    form().m_cinemaWidget->blockSignals(blocked);
  }
};

namespace {

// A clip object on a fake engine clip whose meta gives default colours.
struct Clip {
  explicit Clip(const std::wstring& path = L"/card/A001C001.MXF") : engine(path) {
    object = new CClipDataNotifier();
    object->setIClip(&engine);
    object->setFileName(QString::fromStdWString(engine.name));
    owned.reset(object);
  }
  fakes::FakeClipMeta& meta() { return *engine.meta; }

  // Declared before owned and therefore destroyed after it, so the clip object is gone before the
  // engine clip it points to. The raw object pointer remains after owned.reset(), but then only as
  // an address.
  fakes::FakeClip engine;
  CClipDataNotifier* object = nullptr;
  std::unique_ptr<CClipDataNotifier> owned;
};

// Sets just two fields, enough to tell by colour space and gain which source a block was filled
// from.
ColorParam colour(std::int32_t inputColor, float gain) {
  ColorParam p;
  p.input_color = inputColor;
  p.ict_gain0 = gain;
  return p;
}

// Fields not listed here are not compared, for example the sharpness, the white-balance kelvin and
// tint values and the LED-wall metadata pair. The float tables are compared bit by bit, so 0.0 and
// -0.0 would count as different.
bool same(const ColorParam& a, const ColorParam& b) {
  // Field by field over the plain values, the texts compared as texts.
  return a.input_color == b.input_color && a.input_gamma == b.input_gamma && a.input_range == b.input_range &&
         a.input_invootf == b.input_invootf && a.ict_gain_enable == b.ict_gain_enable && a.ict_gain0 == b.ict_gain0 &&
         a.ict_gain1 == b.ict_gain1 && a.ict_gain2 == b.ict_gain2 && a.ict_wb_enable == b.ict_wb_enable &&
         a.ict_vp_kelvin == b.ict_vp_kelvin && a.ict_vp_blend == b.ict_vp_blend && a.ict_color == b.ict_color &&
         a.ict_lut_enable == b.ict_lut_enable && a.ict_lut_name == b.ict_lut_name && a.cdl_enable == b.cdl_enable &&
         std::memcmp(a.asc_cdl, b.asc_cdl, sizeof a.asc_cdl) == 0 &&
         std::memcmp(a.ict_lut_data, b.ict_lut_data, sizeof a.ict_lut_data) == 0 &&
         a.oct_lut_enable == b.oct_lut_enable && a.oct_lut_name == b.oct_lut_name && a.hdr_enable == b.hdr_enable &&
         a.hdr_in_name == b.hdr_in_name && a.hdr_yinv_name == b.hdr_yinv_name && a.hdr_out_name == b.hdr_out_name &&
         a.elzone_enable == b.elzone_enable && a.force_apply == b.force_apply;
}

// The spies count from construction on, so a Changes object has to be made after the manager and
// before the first call whose signals matter.
struct Changes {
  explicit Changes(ParameterMng& mng)
      : clip(&mng, &ParameterMng::sigCurrentClipChanged),
        playlist(&mng, &ParameterMng::sigCurrentPlaylistChanged),
        item(&mng, &ParameterMng::sigCurPLItemChanged) {}
  QSignalSpy clip;
  QSignalSpy playlist;
  QSignalSpy item;
};

CClipDataNotifier* clipOf(const QList<QVariant>& args) { return args.at(0).value<CClipDataNotifier*>(); }
// Takes the last argument because the notifier comes last in all three signals, although the item
// signal has three arguments and the others two.
ParameterDataNotifier* notifierOf(const QList<QVariant>& args) {
  return args.last().value<ParameterDataNotifier*>();
}

// A playlist of items on the given clips (null: an item without clip).
QSharedPointer<Playlist> playlistOf(const QList<CClipDataNotifier*>& clips) {
  // Each item runs from frame 0 to 10 and so lasts 10 frames, a length the range and offset checks
  // rely on.
  auto pl = QSharedPointer<Playlist>::create("pl1", "root", "Playlist 1", "01:00:00:00");
  for (CClipDataNotifier* c : clips) {
    PlaylistItem item;
    item.clip = c;
    item.inPoint = CTimecode(0, corvel::FRAMEMODE_25);
    item.outPoint = CTimecode(10, corvel::FRAMEMODE_25);
    pl->appendItem(item);
  }
  return pl;
}

}  // namespace

ParameterMngTest::ParameterMngTest() = default;
ParameterMngTest::~ParameterMngTest() = default;

void ParameterMngTest::setUp() {
  // The panel is handed to the window, and the window to the master flow, before a test body runs.
  // A manager that asks for the follow switch therefore finds this panel.
  m_panel = new StandInPanel();
  m_window = std::make_unique<CMainWindow>(m_panel);
  CMasterFlow::createInstance()->setMainWindow(m_window.get());
}

void ParameterMngTest::tearDown() {
  // The master flow lets go of the window before it is destroyed, so it does not keep a pointer to
  // a dead one. m_panel is only set to null here, not deleted.
  CMasterFlow::createInstance()->setMainWindow(nullptr);
  m_window.reset();
  m_panel = nullptr;
}

void ParameterMngTest::notifierStartsFromItsConstructionValues() {
  ParameterDataNotifier n;
  // Both blocks are checked against the same list, since they are built from the same values. The
  // two flags in which they differ follow after the loop.
  for (ColorParam* p : {&n.currentParam(), &n.defaultParam()}) {
    QCOMPARE(p->input_color, 2);
    QCOMPARE(p->input_gamma, 1);
    QCOMPARE(p->input_range, 1);
    QCOMPARE(p->input_invootf, 0);
    QCOMPARE(p->ict_gain0, 1.0f);
    QCOMPARE(p->ict_gain2, 1.0f);
    QCOMPARE(p->ict_color, 2);
    QCOMPARE(p->ict_lut_enable, false);
    QCOMPARE(p->ict_lut_name, std::wstring());
    QCOMPARE(p->ict_lut_data_enable, false);
    const float cdl[10] = {1, 0, 1, 1, 0, 1, 1, 0, 1, 1};
    QVERIFY(std::memcmp(p->asc_cdl, cdl, sizeof cdl) == 0);
    QCOMPARE(p->oct_lut_enable, true);
    QCOMPARE(p->oct_lut_name, std::wstring(L"DEFAULT"));
    QCOMPARE(p->hdr_enable, false);
    QCOMPARE(p->hdr_in_name, std::wstring());
    QCOMPARE(p->hdr_yinv_name, std::wstring());
    QCOMPARE(p->hdr_out_name, std::wstring());
    QCOMPARE(p->ict_vp_kelvin, 0);
    QCOMPARE(p->ict_sharpness, 0);
  }
  QCOMPARE(n.currentParam().ict_gain_enable, true);
  QCOMPARE(n.currentParam().cdl_enable, true);
  QCOMPARE(n.defaultParam().ict_gain_enable, false);
  QCOMPARE(n.defaultParam().cdl_enable, false);
  // The look block starts at zero throughout, the CDL table included, and not from the
  // construction values.
  QCOMPARE(n.lookParam().input_color, 0);
  QCOMPARE(n.lookParam().ict_gain0, 0.0f);
  QCOMPARE(n.lookParam().oct_lut_enable, false);
  QCOMPARE(n.lookParam().oct_lut_name, std::wstring());
  QCOMPARE(n.lookParam().asc_cdl[0], 0.0f);
  // Changes one field so that the reset has something to undo. Full equality afterwards also shows
  // that the gain and CDL flags went from true to the default's false.
  n.currentParam().input_gamma = 9;
  n.resetToDefault();
  QVERIFY(same(n.currentParam(), n.defaultParam()));
  QSignalSpy reset(&n, &ParameterDataNotifier::sigNotifierDataReseted);
  QSignalSpy changed(&n, &ParameterDataNotifier::sigNotifierDataChanged);
  n.notifyDataReseted();
  n.notifyDataChanged();
  QCOMPARE(reset.count(), 1);
  QCOMPARE(changed.count(), 1);
}

void ParameterMngTest::clipWithoutEngineClipKeepsThem() {
  ParameterMng mng;
  // No engine clip is set, so there is no metadata to ask and the blocks have to stay as
  // constructed.
  CClipDataNotifier clip;
  QVERIFY(mng.setCurrentClip(&clip));
  ParameterDataNotifier* n = mng.getParameterData(&clip);
  QVERIFY(n != nullptr);
  ParameterDataNotifier fresh;
  QVERIFY(same(n->defaultParam(), fresh.defaultParam()));
  // Compared with the fresh default block and not the fresh current one, because choosing the clip
  // already ran a reset that switched gain and CDL off.
  QVERIFY(same(n->currentParam(), fresh.defaultParam()));  // reset to the defaults
  QVERIFY(same(n->lookParam(), fresh.lookParam()));
  mng.clearCurrentClip();
}

void ParameterMngTest::defaultsAndLookFromTheClipsMetadata() {
  ParameterMng mng;
  Clip withLook;
  // Kind 0 is planted as the default and kind 1 as the look, with different colour spaces (7 and
  // 4), so a swap of the two would show.
  withLook.meta().defaults[0] = colour(7, 1.5f);
  withLook.meta().defaults[1] = colour(4, 2.5f);
  QVERIFY(mng.setCurrentClip(withLook.object));
  ParameterDataNotifier* n = mng.getParameterData(withLook.object);
  QCOMPARE(n->defaultParam().input_color, 7);
  QCOMPARE(n->currentParam().input_color, 7);
  QCOMPARE(n->lookParam().input_color, 4);
  // A clip whose metadata has no look: the look block equals the default block.
  Clip noLook(L"/card/B.MXF");
  noLook.meta().defaults[0] = colour(8, 0.5f);
  QVERIFY(mng.setCurrentClip(noLook.object));
  ParameterDataNotifier* m = mng.getParameterData(noLook.object);
  QVERIFY(same(m->lookParam(), m->defaultParam()));
  QCOMPARE(m->lookParam().input_color, 8);
  // Kind 0 is asked for twice, once for the default block and once as the stand-by for the look
  // after kind 1 failed.
  QCOMPARE(noLook.meta().log.Count("GetDefaultColorParam(0)"), 2);
  QCOMPARE(noLook.meta().log.Count("GetDefaultColorParam(1)"), 1);
  // Without kind 0 the default block keeps the construction values.
  Clip none(L"/card/C.MXF");
  QVERIFY(mng.setCurrentClip(none.object));
  // 2 is the construction value of input_color, left in place because the request for kind 0
  // delivered nothing.
  QCOMPARE(mng.getParameterData(none.object)->defaultParam().input_color, 2);
  mng.clearCurrentClip();
}

void ParameterMngTest::reselectingAClipResetsItsOwnNotifier() {
  testsupport::LogCapture log(2);
  ParameterMng mng;
  Changes changes(mng);
  Clip a(L"/card/A.MXF");
  a.meta().defaults[0] = colour(7, 1.5f);
  Clip b(L"/card/B.MXF");
  QVERIFY(mng.setCurrentClip(a.object));
  ParameterDataNotifier* na = notifierOf(changes.clip.last());
  QCOMPARE(clipOf(changes.clip.last()), a.object);
  // A viewer connected to it, and an edit of the current values.
  int reached = 0;
  // Stands for a viewer's connection from the first visit. Choosing the clip again has to cut it,
  // so the counter must still be 0 at the end.
  QObject::connect(na, &ParameterDataNotifier::sigNotifierDataChanged, na, [&] { ++reached; });
  // The edit to 3.0 differs from the metadata's 1.5, so the later comparison shows whether the
  // reset took place.
  na->currentParam().ict_gain0 = 3.0f;
  QVERIFY(mng.setCurrentClip(b.object));
  QVERIFY(mng.setCurrentClip(a.object));
  // The same pointer as on the first visit: choosing another clip in between must not replace the
  // notifier.
  QCOMPARE(notifierOf(changes.clip.last()), na);
  QCOMPARE(na->currentParam().ict_gain0, 1.5f);  // back to the defaults
  na->notifyDataChanged();
  QCOMPARE(reached, 0);  // the previous connections went
  // One signal for each of the three choices a, b and a again; a clip replaced by another is not
  // announced as null in between.
  QCOMPARE(changes.clip.count(), 3);
  QCOMPARE(mng.currentClip(), a.object);
  QCOMPARE(log.Count("<ParameterMng::setCurrentClip> set current clip = A.MXF"), 2);
  // Two notifiers are created, for a and for b. The third choice finds its notifier in the map and
  // logs the other line once.
  QCOMPARE(log.Count("<ParameterMng::setCurrentClip> create a new VpData and insert into map, then send "
                     "sigCurrentClipChanged to Viewer and VpSetting"),
           2);
  QCOMPARE(log.Count("<ParameterMng::setCurrentClip> get the VpData from map, and send sigCurrentClipChanged to "
                     "Viewer and VpSetting"),
           1);
  QVERIFY(log.Has("[2] [INFO_] [Engine\\ParameterMng\\parametermng:"));
  mng.clearCurrentClip();
}

void ParameterMngTest::nullClipWithAndWithoutCurrent() {
  testsupport::LogCapture log(2);
  ParameterMng mng;
  Changes changes(mng);
  // With nothing current, null is refused without a signal, since nothing on screen changes.
  QVERIFY(!mng.setCurrentClip(nullptr));
  QCOMPARE(changes.clip.count(), 0);
  Clip a;
  QVERIFY(mng.setCurrentClip(a.object));
  QVERIFY(!mng.setCurrentClip(nullptr));
  // The first signal belongs to choosing the clip and the second to dropping it with null.
  QCOMPARE(changes.clip.count(), 2);
  QCOMPARE(clipOf(changes.clip.last()), nullptr);
  QCOMPARE(notifierOf(changes.clip.last()), nullptr);
  QCOMPARE(mng.currentClip(), nullptr);
  mng.clearCurrentClip();  // nothing current: the log line, no signal
  QCOMPARE(changes.clip.count(), 2);
  // Once and not twice, because setCurrentClip(nullptr) announces the change itself and does not
  // pass through clearCurrentClip().
  QCOMPARE(log.Count("<ParameterMng::clearCurrentClip> send sigCurrentClipChanged to the Veiwer and VpSetting, set "
                     "All UI to Default"),
           1);
}

void ParameterMngTest::getParameterDataOnlyForClipsMadeCurrent() {
  ParameterMng mng;
  Clip a;
  Clip b(L"/card/B.MXF");
  QCOMPARE(mng.getParameterData(a.object), nullptr);
  QVERIFY(mng.setCurrentClip(a.object));
  ParameterDataNotifier* n = mng.getParameterData(a.object);
  QVERIFY(n != nullptr);
  QVERIFY(mng.setCurrentClip(b.object));
  // The pointer to the first clip's notifier stays the same while another clip is current, so
  // holders may keep it as long as the clip lives.
  QCOMPARE(mng.getParameterData(a.object), n);
  QCOMPARE(mng.getParameterData(a.object), n);
  QVERIFY(mng.getParameterData(b.object) != n);
  // Null was not made current and so has no entry; the lookup answers null for it as for an
  // unknown clip.
  QCOMPARE(mng.getParameterData(nullptr), nullptr);
  mng.clearCurrentClip();
}

void ParameterMngTest::clipWithAnErrorIsNeverCurrent() {
  ParameterMng mng;
  Changes changes(mng);
  Clip erred;
  // The error is raised before the manager knows the clip, so the signal reaches nobody and only
  // the stored error state can give it away.
  erred.object->notifyClipError();
  QVERIFY(!mng.setCurrentClip(erred.object));
  QCOMPARE(mng.currentClip(), nullptr);
  // The single signal carries null: the clip was taken as current for a moment and then cleared
  // again, without being announced itself.
  QCOMPARE(changes.clip.count(), 1);
  QCOMPARE(clipOf(changes.clip.last()), nullptr);
  // The refusal comes before a notifier is made, so the clip leaves nothing in the map.
  QCOMPARE(mng.getParameterData(erred.object), nullptr);
  // A clip that errs while current is cleared through its error signal.
  Clip a(L"/card/A.MXF");
  QVERIFY(mng.setCurrentClip(a.object));
  a.object->notifyClipError();
  QCOMPARE(mng.currentClip(), nullptr);
  // Three in all: null for the erred clip, then this clip, then null again through its error
  // signal.
  QCOMPARE(changes.clip.count(), 3);
  QCOMPARE(clipOf(changes.clip.last()), nullptr);
  // Once cleared, its later errors reach nothing.
  a.object->notifyClipError();
  // Clearing removed the error connection, so a second error changes neither the current clip nor
  // the count.
  QCOMPARE(changes.clip.count(), 3);
}

void ParameterMngTest::settingAClipReseatsItsMarks() {
  ParameterMng mng;
  Clip a;
  METADATE own;
  own.startTimecode = CTimecode(1000, corvel::FRAMEMODE_25);
  own.durationTimecode = CTimecode(100, corvel::FRAMEMODE_25);
  a.object->setMetadata(own);
  a.object->setTimecodeSource(3);
  // With the clip starting at 1000, marks at 1010 and 1080 lie 10 and 80 frames into it. These are
  // the numbers expected after the clip is chosen.
  a.object->setEdlMarkIn(CTimecode(1010, corvel::FRAMEMODE_25));
  a.object->setEdlMarkOut(CTimecode(1080, corvel::FRAMEMODE_25));
  QVERIFY(mng.setCurrentClip(a.object));
  // Read with source 0 to see the stored frames as such, while the marks were given in the
  // timecode of source 3.
  QCOMPARE(a.object->getInFrame(0), 10u);
  QCOMPARE(a.object->getOutFrame(0), 80);
  mng.clearCurrentClip();
}

void ParameterMngTest::deletingTheCurrentClipClearsIt() {
  ParameterMng mng;
  Changes changes(mng);
  Clip a;
  QPointer<ParameterDataNotifier> notifier;
  QVERIFY(mng.setCurrentClip(a.object));
  notifier = mng.getParameterData(a.object);
  // Kept as a bare address for the lookup after deletion, which compares it but does not
  // dereference it.
  CClipDataNotifier* address = a.object;
  a.owned.reset();  // the clip list deletes its clips
  QCOMPARE(mng.currentClip(), nullptr);
  // The deletion adds one signal with null for clip and notifier, so viewers let go without
  // touching the dead clip.
  QCOMPARE(changes.clip.count(), 2);
  QCOMPARE(clipOf(changes.clip.last()), nullptr);
  QCOMPARE(notifierOf(changes.clip.last()), nullptr);
  QCOMPARE(mng.getParameterData(address), nullptr);
  // The QPointer turns null by itself, which shows that the notifier was really deleted and not
  // merely taken out of the map.
  QVERIFY(notifier.isNull());
  // A new clip object (perhaps at the same address) starts afresh.
  Clip b;
  // A colour space of 9 can only come from this clip's own metadata. An entry left over at a
  // reused address would show another value.
  b.meta().defaults[0] = colour(9, 1.0f);
  QVERIFY(mng.setCurrentClip(b.object));
  QCOMPARE(mng.getParameterData(b.object)->defaultParam().input_color, 9);
  mng.clearCurrentClip();
}

void ParameterMngTest::deletingAnotherClipDropsItsNotifier() {
  ParameterMng mng;
  Changes changes(mng);
  Clip a(L"/card/A.MXF");
  Clip b(L"/card/B.MXF");
  QVERIFY(mng.setCurrentClip(a.object));
  QVERIFY(mng.setCurrentClip(b.object));
  QPointer<ParameterDataNotifier> old = mng.getParameterData(a.object);
  CClipDataNotifier* address = a.object;
  a.owned.reset();
  QVERIFY(old.isNull());
  QCOMPARE(mng.getParameterData(address), nullptr);
  QCOMPARE(mng.currentClip(), b.object);
  // Still the two signals from choosing a and b; the deletion removes the notifier of a silently.
  QCOMPARE(changes.clip.count(), 2);  // nothing announced for a clip not shown
  mng.clearCurrentClip();
}

void ParameterMngTest::playlistRefusals() {
  ParameterMng mng;
  Changes changes(mng);
  Clip a;
  QVERIFY(mng.setCurrentClip(a.object));
  // A vanished playlist is refused before anything changes.
  QWeakPointer<Playlist> gone;
  {
    // The strong reference ends with this block, so the weak one left outside refers to a playlist
    // that no longer exists.
    auto pl = playlistOf({a.object});
    gone = pl;
  }
  QVERIFY(!mng.setCurrentPlaylist(gone));
  QCOMPARE(mng.currentClip(), a.object);
  // Just the signal from choosing the clip: the refusal left the screen as it was.
  QCOMPARE(changes.clip.count(), 1);
  // An empty one clears the previous clip first.
  auto empty = playlistOf({});
  QVERIFY(!mng.setCurrentPlaylist(empty));
  QCOMPARE(mng.currentClip(), nullptr);
  // The second signal is the null from clearing, which happens before the playlist is found to be
  // empty.
  QCOMPARE(changes.clip.count(), 2);
  QCOMPARE(changes.playlist.count(), 0);
}

void ParameterMngTest::playlistWithoutLinkedClipsIsRefusedWithItsLog() {
  testsupport::LogCapture log(2);
  ParameterMng mng;
  Changes changes(mng);
  // Two items without clips pass the test for an empty playlist and fail only at the search for a
  // first clip, the case that writes the log line.
  auto pl = playlistOf({nullptr, nullptr});
  QVERIFY(!mng.setCurrentPlaylist(pl));
  QCOMPARE(changes.playlist.count(), 0);
  QVERIFY(log.Has("[0] [ERROR] [Engine\\ParameterMng\\parametermng:"));
  QCOMPARE(log.Count("<ParameterMng::setCurrentPlaylist> There is no valid clip in current playlist"), 1);
}

void ParameterMngTest::playlistSwitchAdoptsLedWallValuesWhenFollowing_data() {
  // Each row sets the panel's follow switch, so the same preparation is checked once with adoption
  // and once without.
  QTest::addColumn<bool>("follow");
  QTest::newRow("following the metadata") << true;
  QTest::newRow("not following") << false;
}

void ParameterMngTest::playlistSwitchAdoptsLedWallValuesWhenFollowing() {
  QFETCH(bool, follow);
  m_panel->setVpMetaCheck(follow);
  ParameterMng mng;
  Changes changes(mng);
  Clip a(L"/card/A.MXF");
  Clip b(L"/card/B.MXF");
  // The first item has no clip, so the search for the current clip has to skip it and arrive at
  // the second.
  auto pl = playlistOf({nullptr, a.object, b.object});
  for (int i = 0; i < pl->size(); ++i) {
    InputParam& input = pl->item(i)->paramSettingData.cinema.input;
    input.metaVpCheck = true;
    // Kelvin and blend differ from item to item (3200, 3201, 3202 and 40, 41, 42), so values
    // adopted from the wrong item would be noticed.
    input.metaVpKelvin = 3200 + i;
    input.metaVpBlend = 40 + i;
  }
  // Chosen and metadata values differ (6500 against 4300, 1.0 against 0.25), so the stored colours
  // show whether adoption reached them. Only the item at index 2 receives such a record.
  ColorParam stored = colour(7, 1.0f);
  stored.ict_vp_kelvin = 6500;
  stored.ict_vp_blend = 1.0f;
  stored.ict_vp_meta_kelvin = 4300;
  stored.ict_vp_meta_blend = 0.25f;
  pl->setItemColorParam(2, stored);
  QVERIFY(mng.setCurrentPlaylist(pl));
  QCOMPARE(mng.currentClip(), a.object);  // the first item with a clip
  QCOMPARE(changes.playlist.count(), 1);
  ParameterDataNotifier* n = notifierOf(changes.playlist.last());
  QVERIFY(n != nullptr);
  // A playlist's notifier is not entered in the map, even though the manager now names this clip
  // as current.
  QCOMPARE(mng.getParameterData(a.object), nullptr);  // not stored per clip
  // 2 is the construction value; the 7 stored in the last item is not copied into a playlist's
  // notifier.
  QCOMPARE(n->currentParam().input_color, 2);  // constructed values
  for (int i = 0; i < pl->size(); ++i) {
    const InputParam& input = pl->item(i)->paramSettingData.cinema.input;
    QCOMPARE(input.vpCheck, follow);
    // When not following, the chosen values stay at the defaults of InputParam, 6500 and 100
    // percent, whatever the metadata members hold.
    QCOMPARE(input.vpKelvin, follow ? 3200 + i : 6500);
    QCOMPARE(input.vpBlend, follow ? 40 + i : 100);
  }
  QCOMPARE(pl->item(2)->colorParam.ict_vp_kelvin, follow ? 4300 : 6500);
  QCOMPARE(pl->item(2)->colorParam.ict_vp_blend, follow ? 0.25f : 1.0f);
  QVERIFY(!pl->item(1)->haveParam);  // an item without its own colours gets none
  mng.clearCurrentClip();
}

void ParameterMngTest::itemSwitchFillsTheNotifierFromTheItem_data() {
  QTest::addColumn<bool>("follow");
  QTest::newRow("following the metadata") << true;
  QTest::newRow("not following") << false;
}

void ParameterMngTest::itemSwitchFillsTheNotifierFromTheItem() {
  QFETCH(bool, follow);
  m_panel->setVpMetaCheck(follow);
  ParameterMng mng;
  Changes changes(mng);
  Clip a(L"/card/A.MXF");
  // The clip's metadata gives colour space 12 and gain 0.75 while the item stores 7 and 2.0, so
  // each value in the two blocks tells its source.
  a.meta().defaults[0] = colour(12, 0.75f);
  Clip b(L"/card/B.MXF");
  auto pl = playlistOf({a.object, b.object});
  ColorParam stored = colour(7, 2.0f);
  stored.ict_vp_kelvin = 6500;
  stored.ict_vp_meta_kelvin = 5000;
  stored.ict_vp_blend = 1.0f;
  stored.ict_vp_meta_blend = 0.5f;
  pl->setItemColorParam(0, stored);
  // A reference into the item itself, so the checks at the end see what the switch wrote there.
  InputParam& input = pl->item(0)->paramSettingData.cinema.input;
  input.metaVpCheck = true;
  input.metaVpKelvin = 5000;
  input.metaVpBlend = 50;
  QVERIFY(mng.setCurPLItem(pl, 0));
  QCOMPARE(changes.item.count(), 1);
  QCOMPARE(changes.item.last().at(1).toInt(), 0);
  QCOMPARE(mng.currentClip(), a.object);
  ParameterDataNotifier* n = notifierOf(changes.item.last());
  // Current: the item's stored parameters (after the adoption when following).
  QCOMPARE(n->currentParam().input_color, 7);
  QCOMPARE(n->currentParam().ict_gain0, 2.0f);
  // Following replaces the stored 6500 by the metadata's 5000 before the block is filled, so the
  // notifier already carries the adopted value.
  QCOMPARE(n->currentParam().ict_vp_kelvin, follow ? 5000 : 6500);
  QCOMPARE(n->currentParam().ict_vp_blend, follow ? 0.5f : 1.0f);
  // Default: the clip's block with the item's colour-space choices laid over it.
  QCOMPARE(n->defaultParam().input_color, 7);
  QCOMPARE(n->defaultParam().ict_gain0, 0.75f);
  QCOMPARE(input.vpCheck, follow);
  QCOMPARE(input.vpKelvin, follow ? 5000 : 6500);
  QCOMPARE(input.vpBlend, follow ? 50 : 100);
  // Only the chosen item is adopted.
  QCOMPARE(pl->item(1)->paramSettingData.cinema.input.vpCheck, false);
  mng.clearCurrentClip();
}

void ParameterMngTest::itemSwitchRefusesABadIndexOrAVanishedPlaylist() {
  ParameterMng mng;
  Changes changes(mng);
  Clip a;
  QVERIFY(mng.setCurrentClip(a.object));
  auto pl = playlistOf({a.object});
  // The playlist has one item, so 1 is the first index past its end; -1 tests the other side.
  QVERIFY(!mng.setCurPLItem(pl, 1));
  QVERIFY(!mng.setCurPLItem(pl, -1));
  QWeakPointer<Playlist> gone;
  {
    auto temporary = playlistOf({a.object});
    gone = temporary;
  }
  QVERIFY(!mng.setCurPLItem(gone, 0));
  QCOMPARE(mng.currentClip(), a.object);
  // The count is still that of the first choice: a refused item clears nothing, unlike a refused
  // empty playlist.
  QCOMPARE(changes.clip.count(), 1);
  QCOMPARE(changes.item.count(), 0);
  mng.clearCurrentClip();
}

void ParameterMngTest::listNotifiersGoAtTheNextChange() {
  Clip a;
  // Clip and playlist are declared outside the inner block so that they outlive the manager, whose
  // destruction is part of the test.
  auto pl = playlistOf({a.object});
  QPointer<ParameterDataNotifier> first;
  QPointer<ParameterDataNotifier> second;
  QPointer<ParameterDataNotifier> third;
  {
    ParameterMng mng;
    Changes changes(mng);
    QVERIFY(mng.setCurrentPlaylist(pl));
    first = notifierOf(changes.playlist.last());
    QVERIFY(mng.setCurPLItem(pl, 0));
    second = notifierOf(changes.item.last());
    // The old notifier is only marked for deletion and still occupies its memory, so the new one
    // must have a different address.
    QVERIFY(first != second);
    QVERIFY(!first.isNull());  // it goes once the events already queued are done
    // No event loop runs here, so the pending deletions are carried out by hand. The event type is
    // named because a plain pass over posted events can leave deferred deletions waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    QVERIFY(!second.isNull());
    QVERIFY(mng.setCurrentClip(a.object));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Choosing a clip also drops the item's notifier, although clips keep their own notifiers
    // elsewhere.
    QVERIFY(second.isNull());
    QVERIFY(mng.setCurPLItem(pl, 0));
    third = notifierOf(changes.item.last());
  }
  // The manager deletes the one still shown.
  QVERIFY(third.isNull());
}

void ParameterMngTest::panelAnnouncesTheResetOfANewClip() {
  ParameterMng mng;
  QObject::connect(&mng, &ParameterMng::sigCurrentClipChanged, m_panel, &CParameterSetting::slotCurrentClipChanged);
  Clip a;
  QSignalSpy none(&mng, &ParameterMng::sigCurrentClipChanged);
  QVERIFY(mng.setCurrentClip(a.object));
  ParameterDataNotifier* n = mng.getParameterData(a.object);
  // The reset reaches whoever connects to the notifier after the change.
  QSignalSpy reset(n, &ParameterDataNotifier::sigNotifierDataReseted);
  m_panel->slotCurrentClipChanged(a.object, n);
  QCOMPARE(reset.count(), 1);
  // With either argument null the panel announces no reset, so the count stays at 1.
  m_panel->slotCurrentClipChanged(nullptr, n);
  m_panel->slotCurrentClipChanged(a.object, nullptr);
  QCOMPARE(reset.count(), 1);
  mng.clearCurrentClip();
  // A fresh value set follows the metadata, with the correction itself off and the chosen and
  // metadata values equal, so adopting the latter would change nothing.
  ParamSettingData defaults;
  QCOMPARE(defaults.cinema.input.vpCheck, false);
  QCOMPARE(defaults.cinema.input.vpMetaCheck, true);
  QCOMPARE(defaults.cinema.input.metaVpCheck, false);
  QCOMPARE(defaults.cinema.input.vpKelvin, 6500);
  QCOMPARE(defaults.cinema.input.metaVpKelvin, 6500);
  QCOMPARE(defaults.cinema.input.vpBlend, 100);
  QCOMPARE(defaults.cinema.input.metaVpBlend, 100);
}

void ParameterMngTest::playlistLeastForms() {
  Clip a;
  a.meta().defaults[0] = colour(12, 0.5f);
  // The first and last items share one clip and the middle one has none, so per-item values can be
  // told apart from per-clip ones.
  auto pl = playlistOf({a.object, nullptr, a.object});
  pl->item(1)->outPoint = CTimecode(20, corvel::FRAMEMODE_25);  // 20 frames
  QCOMPARE(pl->size(), 3);
  QCOMPARE(pl->firstClip(), a.object);
  // An index of -1 gives the whole length, 10 + 20 + 10 = 40, while 1 gives only the 10 frames of
  // the item before it.
  QCOMPARE(pl->framesBefore(-1), 40);
  QCOMPARE(pl->framesBefore(1), 10);
  QCOMPARE(pl->framesBefore(0), 0);
  QCOMPARE(playlistOf({})->framesBefore(-1), 0);
  QVERIFY(!pl->item(3));
  // The engine clip goes to the player only when its file exists.
  QCOMPARE(pl->getPlayItems(), std::vector<corvel::IClip*>(3, nullptr));
  const auto ranges = pl->getItemRanges();
  QCOMPARE(ranges.size(), std::size_t(3));
  QCOMPARE(ranges[1].first.GetFrame(), 0u);
  // The end of a range is the last frame shown, so 20 frames from 0 end at 19.
  QCOMPARE(ranges[1].second.GetFrame(), 19u);
  pl->setItemColorParam(0, colour(5, 1.0f));
  pl->setItemFlip(2, corvel::FLIP_TYPE_VERTICAL);
  // The two calls below act on the item at currentIndex, here the last one, and must leave the
  // first item alone even though it has the same clip.
  pl->currentIndex = 2;
  pl->setCurrentItemAnamorphic(150);
  pl->setCurrentItemColorParam(colour(6, 1.0f));
  pl->setItemColorParam(7, colour(1, 1.0f));  // outside: ignored
  // True asks for the stored parameters and false for those computed from the clip's block, so the
  // first item's gain is 1.0 in one pass and 0.5 in the other.
  for (bool stored : {true, false}) {
    const EdlParamList params = pl->calcColorParams(stored);
    QCOMPARE(params.size(), std::size_t(3));
    QVERIFY(params[0].colorParam != nullptr);
    QCOMPARE(params[0].colorParam->input_color, 5);  // computed: the stored choice over the clip's block
    QCOMPARE(params[0].colorParam->ict_gain0, stored ? 1.0f : 0.5f);
    // An item without a clip or colours still has an entry, with a null parameter pointer and
    // neutral geometry, so callers must test the pointer.
    QCOMPARE(params[1].colorParam, nullptr);
    QCOMPARE(params[1].anamorphic, 100u);
    QCOMPARE(params[1].flip, corvel::FLIP_TYPE_NONE);
    QCOMPARE(params[2].anamorphic, 150u);
    QCOMPARE(params[2].flip, corvel::FLIP_TYPE_VERTICAL);
    QCOMPARE(params[2].colorParam->input_color, 6);
  }
  PlaylistItem fresh;
  QCOMPARE(fresh.anamorphic, 100u);
  QCOMPARE(fresh.flip, corvel::FLIP_TYPE_NONE);
  QVERIFY(fresh.colorParam.ict_lut_name.empty() && fresh.colorParam.oct_lut_name.empty() &&
          fresh.colorParam.hdr_out_name.empty());
  ColorParam out;
  fresh.colorParam.input_color = 3;
  // Even when computed values are asked for, an item without a clip has no block to start from and
  // hands out its own.
  fresh.getColorParam(false, &out);  // no clip: the item's own values
  QCOMPARE(out.input_color, 3);
  PlaylistManager manager;
  QCOMPARE(manager.player, nullptr);
  manager.init();
}
