// The main window's wiring of the EDL window's playlist tree and storyboard
// to the playlist manager: the storyboard first (setGraphView), then every
// tree signal to its manager slot and the manager's tree signals back, the
// folders saved through the manager when the tree goes, a dropped folder
// resolved through the clip browser's list, and the browser's two insert
// commands (sigInsertBinItem, sigInsertMXFItem) to the manager.
#pragma once

class CClipBrowser;
class GraphView;
class PlaylistManager;
class PlaylistTreeWidget;

// Call once, before PlaylistManager::init. clipBrowser may be null.
void connectPlaylistBoard(PlaylistManager& manager, PlaylistTreeWidget& tree, GraphView& view,
                          CClipBrowser* clipBrowser);
