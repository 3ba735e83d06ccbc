/*
 * Binds the shared clip checks and the reel-link dialog to the window's hooks; both check closures
 * copy the window's two settings into the checks just before using them, so a changed setting
 * takes effect at the next call.
 */
#include "EDL/edllinkhooks.h"

#include "EDL/coverlinkdlg.h"
#include "Engine/Playlist/edlclipchecks.h"
#include "EDL/edltableitem.h"

#include <QPointer>

void installEdlCheckHooks(CEDLImport::LinkHooks& hooks, const CEDLImport* window,
                          std::shared_ptr<EdlClipChecks> checks) {
  // Becomes null when the window is destroyed, so a hook that outlives it reads both settings as
  // false instead of following a dangling pointer.
  const QPointer<const CEDLImport> owner(window);
  const auto follow = [owner](EdlClipChecks& c) {
    c.useClipName = owner != nullptr && owner->useClipName();
    c.manualLink = owner != nullptr && owner->manualLink();
  };
  hooks.checkClipForEvent = [checks, follow](CClipDataNotifier* clip, EDLTableItem* row, QList<errorInfoList>& errors,
                                             bool& raw, bool& helvo) {
    // A missing row ends the check before errors, raw and helvo are touched.
    if (row == nullptr) return false;
    follow(*checks);
    return checks->checkClipForEvent(clip, row->srcIn, row->srcOut, errors, raw, helvo);
  };
  hooks.clipMatchesReel = [checks, follow](CClipDataNotifier* clip, const QString& name) {
    follow(*checks);
    return checks->clipMatchesReel(clip, name);
  };
  hooks.reelLinkDialog = [](QWidget* parent, const QList<ReelLinkGroup>& groups, QList<int>& choices) {
    COverLinkDlg dialog(parent);
    for (const ReelLinkGroup& group : groups) dialog.addReelGroup(group.entries, group.reelName, group.preselectFirst);
    return dialog.showAndSelect(&choices);
  };
}
