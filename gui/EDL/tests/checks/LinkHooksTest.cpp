// The EDL window's link hooks filled with the clip checks and the reel-link
// dialog: the window's settings are read at each call, the event row's
// source points reach the check, the dialog's answer reaches the caller.
#include "ChecksTests.h"
#include "GuiShots.h"
#include "GuiTest.h"

#include "EDL/cedlimport.h"
#include "EDL/coverlinkdlg.h"
#include "EDL/edllinkhooks.h"
#include "EDL/edltableitem.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace edltest;

// Each test installs the hooks on a window of its own and then calls them as the window would,
// without driving the window's own linking steps.
class LinkHooksTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void nameMatchFollowsTheWindow() {
    CEDLImport window;
    CEDLImport::LinkHooks hooks;
    // Installed once, before the settings are changed. The hooks are not reinstalled below, so
    // every changed answer proves that the settings are read during the call and not copied here.
    installEdlCheckHooks(hooks, &window, std::make_shared<EdlClipChecks>());
    ClipRig rig;
    CClipDataNotifier* clip = rig.clip({});  // A001C002_220101AB.MXF
    window.setUseClipName(false);
    window.setManualLink(false);
    QVERIFY(hooks.clipMatchesReel(clip, "A001"));
    QVERIFY(!hooks.clipMatchesReel(clip, "B003"));
    QVERIFY(!hooks.clipMatchesReel(clip, ""));
    window.setUseClipName(true);
    QVERIFY(!hooks.clipMatchesReel(clip, "A001"));
    QVERIFY(hooks.clipMatchesReel(clip, "A001C002_220101AB"));
    // Use-clip-name is still on at this point, so this also shows that Manual Link takes
    // precedence over it.
    window.setManualLink(true);
    QVERIFY(hooks.clipMatchesReel(clip, "B003"));
  }

  void checkReadsTheEventRow() {
    CEDLImport window;
    auto checks = std::make_shared<EdlClipChecks>();
    DropCondition stored;
    // Both callbacks refer to the local condition, standing in for a playlist: what a passing clip
    // writes is what the next call reads.
    checks->getDropCondition = [&](DropCondition& c) { c = stored; };
    checks->setDropCondition = [&](DropCondition c) { stored = c; };
    CEDLImport::LinkHooks hooks;
    installEdlCheckHooks(hooks, &window, checks);
    ClipRig rig;
    CClipDataNotifier* clip = rig.clip({});
    EDLTableItem row(12);
    // The in point is one second before the clip's start at 01:00:00:00, so the single message
    // proves that the row's source texts were used.
    row.srcIn = L"00:59:59:00";
    row.srcOut = L"01:00:02:00";
    QList<errorInfoList> errors;
    bool raw = false;
    bool helvo = false;
    QVERIFY(!hooks.checkClipForEvent(clip, &row, errors, raw, helvo));
    QCOMPARE(messagesOf(errors), QStringList{"In Point is smaller than Start TC"});
    row.srcIn = L"01:00:00:00";
    errors.clear();
    QVERIFY(hooks.checkClipForEvent(clip, &row, errors, raw, helvo));
    QVERIFY(errors.isEmpty());
    // The clip that passed fixed the rate through the hook, so the shared checks object, with its
    // callbacks, is the one in use.
    QCOMPARE(stored.frameMode, static_cast<std::int32_t>(corvel::FRAMEMODE_24));
    // Without an event row there are no source points to check, so the hook answers false,
    // although the same clip has just passed.
    QVERIFY(!hooks.checkClipForEvent(clip, nullptr, errors, raw, helvo));
  }

  void dialogAnswersTheCaller() {
    CEDLImport window;
    CEDLImport::LinkHooks hooks;
    installEdlCheckHooks(hooks, &window, std::make_shared<EdlClipChecks>());
    // Two groups of two candidates make four table rows: 0 and 1 for A001, 2 and 3 for B002. The
    // semicolon joins two paths into one candidate.
    const QList<ReelLinkGroup> groups{{{"/media/A1.MXF;/media/A3.MXF", "/media/A2.MXF"}, "A001", true},
                                      {{"/media/B1.MXF", "/media/B2.MXF"}, "B002", false}};
    // Both answers are queued beforehand because the dialog call does not return until the dialog
    // is closed. The callbacks run in this order, one for each dialog shown.
    guitest::BoxHook hook;
    hook.push(guitest::BoxHook::Answer::Leave, [](QWidget* shown) {
      auto* dlg = qobject_cast<COverLinkDlg*>(shown);
      QVERIFY(dlg != nullptr);
      QCOMPARE(dlg->table()->rowCount(), 4);
      // Row 3 is the second candidate of the second group, so its choice is 1. The first group
      // keeps its preset first row, choice 0.
      dlg->rowCheckBox(3)->click();
      dlg->okButton()->click();
    });
    hook.push(guitest::BoxHook::Answer::Leave, [](QWidget* shown) {
      qobject_cast<COverLinkDlg*>(shown)->cancelButton()->click();
    });
    QList<int> choices;
    QVERIFY(hooks.reelLinkDialog(&window, groups, choices));
    QCOMPARE(choices, (QList<int>{0, 1}));
    // Cancel reaches the caller as false. The choices are not compared again, so callers should go
    // by the return value.
    QVERIFY(!hooks.reelLinkDialog(&window, groups, choices));
    QCOMPARE(hook.runs().size(), std::size_t{2});
  }
};

std::unique_ptr<QObject> makeLinkHooksTest() { return std::make_unique<LinkHooksTest>(); }

#include "LinkHooksTest.moc"
