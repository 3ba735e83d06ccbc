/*
 * Holds the one registered panel without owning it; null until set.
 */
#include "ParameterSetting/igradingpanel.h"

namespace {

IGradingPanel* g_panel = nullptr;  // GUI thread only

}  // namespace

IGradingPanel* gradingPanel() { return g_panel; }

void setGradingPanel(IGradingPanel* panel) { g_panel = panel; }
