// The export of the user gamma groups that the gamma library asks for. The
// grading panel (a floor above the gamma editor) does it; the start-up sets
// the source (commonui::MainPart<IGammaGroupExport>), and without one the
// library has no panel to export the groups.
#pragma once

#include <QList>

class GroupData;

class IGammaGroupExport {
 public:
  virtual ~IGammaGroupExport() = default;
  // Runs the Save As dialog restricted to camera LUTs for the groups.
  virtual void exportGammaData2(QList<GroupData*> listGammaGroup) = 0;
};
