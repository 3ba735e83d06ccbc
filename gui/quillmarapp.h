// Start-up and shutdown of Quillmar, shared by the program's main and the
// start-up tests: the folders under Documents, the window property file,
// the log, the start-up singleton and its main window; then the reverse.
#pragma once

#include <QString>

namespace quillmar {

// With a QApplication running: sets the style sheet, makes the Settings,
// Logs and Data folders, opens the window property file, starts the log,
// creates CMasterFlow and calls init, shows the main window and opens the
// folder in the browser when one is given. False when the log cannot start
// (the program runs on without it).
bool startUp(const QString& folder);
// Deletes CMasterFlow (tasks stopped, window, then engine), writes the
// window property file back and stops the log.
void shutDown();

}  // namespace quillmar
