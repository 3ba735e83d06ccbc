// The EDL window's link hooks filled with the clip checks and the reel-link
// dialog: the name match and the per-event check read the window's
// use-clip-name and "Manual Link" settings at each call; the dialog runs
// modally over the window.
#pragma once

#include "EDL/cedlimport.h"

#include <memory>

class EdlClipChecks;

// Sets the hooks' checkClipForEvent, clipMatchesReel and reelLinkDialog; the
// other hooks are left as they are. The checks' drop-condition functions
// are the caller's (the playlist manager's pair).
void installEdlCheckHooks(CEDLImport::LinkHooks& hooks, const CEDLImport* window,
                          std::shared_ptr<EdlClipChecks> checks);
