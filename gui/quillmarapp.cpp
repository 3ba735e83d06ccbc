/*
 * Brings the program's shared objects up in dependency order and takes them down again. The
 * folders are made before the property file and the log that use them, and the log runs before
 * CMasterFlow is created, so that init can write to it. The window is shown and settled before a
 * folder is opened in it.
 */
#include "quillmarapp.h"

#include "CommonUi/applicationlook.h"
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "Engine/SendMail/mailconfig.h"
#include "WindowPropertyConfig/windowconfig.h"
#include "capplog.h"
#include "cmainwindow.h"
#include "cmasterflow.h"
#include "quillmarsettings.h"

#include <QApplication>
#include <QDir>

namespace quillmar {

bool startUp(const QString& folder) {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) commonui::applyApplicationLook(*app);
  QDir().mkpath(QuillmarSettings::settingsFolder());
  QDir().mkpath(QuillmarSettings::logsFolder());
  // Data/Lut holds the LUTs a user adds: there to be found from the start.
  QDir().mkpath(QuillmarSettings::programFolder() + QStringLiteral("/Data/Lut"));
  WindowConfig::create();
  const bool logging = CAppLog::create()->start(QuillmarSettings::logsFolder());
  MailConfig::create();
  CAppLog::write(CAppLog::LOG_INFO, "quillmarapp", __LINE__, "quillmar::startUp", "Start %s",
                 folder.toUtf8().constData());
  CMasterFlow* flow = CMasterFlow::createInstance();
  flow->init();
  if (CMainWindow* window = flow->mainWindow()) {
    window->show();
    window->settleAfterShow();
    // A folder that cannot be opened is logged and reported, but the program stays up and the
    // return value still speaks of the log alone.
    if (!folder.isEmpty() && !window->openFolder(folder)) {
      CAppLog::write(CAppLog::LOG_ERROR, "quillmarapp", __LINE__, "quillmar::startUp", "No folder %s",
                     folder.toUtf8().constData());
      CCustomMessageBox box(window);
      box.warning(QStringLiteral("Open Folder"),
                  QStringLiteral("The folder \"%1\" does not exist or cannot be opened.").arg(folder));
    }
  }
  return logging;
}

// The log goes last, since the destructor of CMasterFlow and the line below still write to it.
void shutDown() {
  CMasterFlow::destroyInstance();
  MailConfig::destroy();
  WindowConfig::destroy();
  CAppLog::write(CAppLog::LOG_INFO, "quillmarapp", __LINE__, "quillmar::shutDown", "Stop.");
  CAppLog::destroy();
}

}  // namespace quillmar
