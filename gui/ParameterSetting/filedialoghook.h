// The grading sections' open-file questions go through here: Qt's own
// dialog, or, when a hook is installed (tests), the hook, which sees the
// same caption, folder and filter and answers with a path (empty: the user
// cancelled).
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace paramdialogs {

struct OpenFileRequest {
  QWidget* parent = nullptr;
  QString caption;
  QString folder;
  QString filter;
  QString selectedFilter;
};

using OpenFileHook = std::function<QString(const OpenFileRequest&)>;

// An empty hook restores Qt's dialog.
void setOpenFileHook(OpenFileHook hook);

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                        QString* selectedFilter);

}  // namespace paramdialogs
