#include "quillmarapp.h"

#include "CommonUi/screenhelpers.h"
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
  commonui::initResources();
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    app->setStyleSheet(commonui::applicationStyleSheet());
  }
  QDir().mkpath(QuillmarSettings::settingsFolder());
  QDir().mkpath(QuillmarSettings::logsFolder());
  QDir().mkpath(QuillmarSettings::programFolder() + QStringLiteral("/Data"));
  WindowConfig::create();
  const bool logging = CAppLog::create()->start(QuillmarSettings::logsFolder());
  MailConfig::create();
  CAppLog::write(CAppLog::LOG_INFO, "quillmarapp", __LINE__, "quillmar::startUp", "Start %s",
                 folder.toUtf8().constData());
  CMasterFlow* flow = CMasterFlow::createInstance();
  flow->init();
  if (CMainWindow* window = flow->mainWindow()) {
    window->show();
    if (!folder.isEmpty() && !window->openFolder(folder)) {
      CAppLog::write(CAppLog::LOG_ERROR, "quillmarapp", __LINE__, "quillmar::startUp", "No folder %s",
                     folder.toUtf8().constData());
    }
  }
  return logging;
}

void shutDown() {
  CMasterFlow::destroyInstance();
  MailConfig::destroy();
  WindowConfig::destroy();
  CAppLog::write(CAppLog::LOG_INFO, "quillmarapp", __LINE__, "quillmar::shutDown", "Stop.");
  CAppLog::destroy();
}

}  // namespace quillmar
