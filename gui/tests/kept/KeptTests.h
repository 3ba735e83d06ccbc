// What the user keeps, followed on the assembled program (Quillmar's own
// start-up, tests/support/QuillmarSession.h): M01 sidecars, the EDL window's
// state, gamma library files, the recipients of a notification mail.
#pragma once

#include "GuiTest.h"
#include "QuillmarSession.h"

#include <QString>

#include <memory>

class QTemporaryDir;

namespace kepttest {

// A restart: the program's folder under Documents ("Tavrin": settings,
// window properties, gamma library, logs) of a session that has shut down
// is copied to a keeper folder, and from there into the next session's
// Documents before it starts (each session has a HOME of its own).
bool keepDocuments(const guitest::QuillmarSession& from, const QTemporaryDir& keeper);
bool restoreDocuments(const QTemporaryDir& keeper, const guitest::QuillmarSession& to);

// Closes the main window as the user does (its close event saves what is
// saved at close), then shuts the session down as the process ends.
void closeAndShutDown(guitest::QuillmarSession& app);

}  // namespace kepttest

std::unique_ptr<QObject> makeM01QuestionTest();
std::unique_ptr<QObject> makeEdlWindowStateTest();
std::unique_ptr<QObject> makeGammaFilesTest();
std::unique_ptr<QObject> makeMailRecipientsTest();
