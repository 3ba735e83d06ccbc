/*
 * Keeps one hook for the whole program, which getOpenFileName asks first.
 */
#include "ParameterSetting/filedialoghook.h"

#include <QFileDialog>

namespace paramdialogs {

namespace {

OpenFileHook& hookSlot() {
  static OpenFileHook hook;  // GUI thread only
  return hook;
}

}  // namespace

void setOpenFileHook(OpenFileHook hook) { hookSlot() = std::move(hook); }

QString getOpenFileName(QWidget* parent, const QString& caption, const QString& folder, const QString& filter,
                        QString* selectedFilter) {
  if (const OpenFileHook& hook = hookSlot()) {
    // The hook gets a copy of the selected filter, or an empty text for null; unlike Qt's dialog,
    // this path writes nothing back to selectedFilter.
    return hook({parent, caption, folder, filter, selectedFilter != nullptr ? *selectedFilter : QString()});
  }
  return QFileDialog::getOpenFileName(parent, caption, folder, filter, selectedFilter);
}

}  // namespace paramdialogs
