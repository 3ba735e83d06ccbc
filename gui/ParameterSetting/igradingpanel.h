// What the grading sections, tabs and the Save-As dialog ask of the grading
// panel that holds them: the export of a Save-As choice, the user-gamma
// export mode, the current clip's file name and camera model, and the RAW
// development engine the panel works with. The panel registers itself once
// it exists; before that (start order) and in tests without one, the
// sections see no panel: no clip, no camera model, and every engine call
// counts as failed.
#pragma once

#include <QString>

struct SaveAsFile;
struct SaveAsData;

namespace corvel {
class IRawDevelopment;
}

class IGradingPanel {
 public:
  virtual ~IGradingPanel() = default;

  // Performs the export chosen in the Save-As dialog; false after the panel
  // told the user why.
  virtual bool onSaveAs(SaveAsFile& file, SaveAsData& option) = 0;
  // 0 while no user-gamma export runs, 1 for one group, 2 for several.
  virtual int gammaExportMode() const = 0;
  // The current clip's file name; empty without a clip.
  virtual QString currentClipFileName() const = 0;
  // The current clip's camera model text; empty without a clip.
  virtual QString currentCameraModel() const = 0;
  // The engine's RAW development object; null when there is no engine.
  virtual corvel::IRawDevelopment* rawDevelopment() const = 0;
};

// The registered panel, or null. A panel registers itself with
// setGradingPanel(this) and unregisters with setGradingPanel(nullptr).
IGradingPanel* gradingPanel();
void setGradingPanel(IGradingPanel* panel);
