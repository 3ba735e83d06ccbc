// Shared helpers of the library and group tests: a RAW development object
// that also records removed LUTs, an editor on screen with a few gammas, the
// answers of the Import and Save dialogs, and a driver for context menus.
#pragma once

#include "../files/FileTests.h"
#include "GammaEditor/GammaData.h"
#include "GammaEditor/GammaEditor.h"
#include "GammaEditor/GammaTree.h"
#include "GammaEditor/GroupData.h"
#include "GammaEditor/WexGammaData.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace librarytest {

class Development : public filetest::RecordingDevelopment {
 public:
  corvel::RESULT RemoveLut(std::wstring name) override {
    removed.push_back(std::move(name));
    return corvel::rc::OK;
  }
  std::vector<std::wstring> removed;
};

inline QStringList names(const std::vector<std::wstring>& list) {
  QStringList out;
  for (const std::wstring& name : list) out << QString::fromStdWString(name);
  return out;
}

inline QStringList lutNames(const Development& raw) {
  QStringList out;
  for (const auto& lut : raw.luts) out << QString::fromStdWString(lut.name);
  return out;
}

// What a context menu showed.
struct MenuRun {
  bool shown = false;
  QStringList entries;
  QStringList subEntries;  // of the submenu the path walked through
};

// Calls open, which runs a context menu; once the menu is up its entries
// are recorded, the menu is closed and the entry at path (submenu titles,
// then the entry) is triggered. An empty path closes it without a choice.
inline MenuRun runMenu(const std::function<void()>& open, const QStringList& path = {}) {
  MenuRun run;
  QObject guard;
  QTimer::singleShot(0, &guard, [&run, &path] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    run.shown = true;
    for (QAction* a : menu->actions()) run.entries << a->text();
    QMenu* level = menu;
    QAction* pick = nullptr;
    for (int i = 0; i < path.size() && level != nullptr; ++i) {
      QAction* found = nullptr;
      for (QAction* a : level->actions()) {
        if (a->text() == path.at(i)) found = a;
      }
      if (found == nullptr) break;
      if (found->menu() != nullptr) {
        level = found->menu();
        for (QAction* a : level->actions()) run.subEntries << a->text();
      } else {
        pick = found;
        break;
      }
    }
    menu->close();
    if (pick != nullptr) pick->trigger();
  });
  open();
  return run;
}

// Answers the editor's file questions from a script and records them.
class DialogScript {
 public:
  DialogScript() {
    GammaEditor::setFileDialogHook([this](const GammaEditor::FileDialogRequest& request) {
      requests.push_back(request);
      return answers.isEmpty() ? QString() : answers.takeFirst();
    });
  }
  ~DialogScript() { GammaEditor::setFileDialogHook({}); }
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  QStringList answers;
  std::vector<GammaEditor::FileDialogRequest> requests;
};

// An editor on the offscreen screen, registering with a recording RAW
// development object.
struct Library {
  Development raw;
  std::unique_ptr<GammaEditor> editor = std::make_unique<GammaEditor>();

  Library() {
    editor->setRawDevelopment(&raw);
    editor->show();
    editor->rootItem()->setExpanded(true);
  }
  ~Library() { editor.reset(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  QTreeWidgetItem* addClassic(const QString& name) {
    return editor->addGammaItem(editor->rootItem(), std::make_shared<GammaData>(name));
  }
  QTreeWidgetItem* addWex(const QString& name) {
    return editor->addWexItem(editor->rootItem(), WexGammaData::newWexGamma(name));
  }
  QTreeWidgetItem* item(const QString& name) const {
    for (int i = 0; i < editor->rootItem()->childCount(); ++i) {
      if (editor->rootItem()->child(i)->text(0) == name) return editor->rootItem()->child(i);
    }
    return nullptr;
  }
  GammaData* classic(const QString& name) const {
    return qobject_cast<GammaData*>(GammaEditor::gammaDataOf(item(name)));
  }
  void select(QTreeWidgetItem* it) const { editor->treeWidget()->setCurrentItem(it); }
  QPoint pointOf(QTreeWidgetItem* it) const {
    QCoreApplication::processEvents();
    return editor->treeWidget()->visualItemRect(it).center();
  }
  // A right click on the item: it becomes current, then its menu runs.
  MenuRun treeMenu(QTreeWidgetItem* it, const QStringList& path = {}) const {
    if (it != nullptr) select(it);
    const QPoint at = it != nullptr ? pointOf(it) : QPoint(4, editor->treeWidget()->viewport()->height() - 4);
    return runMenu([this, at] { editor->slotCustomTreeMenuRequested(at); }, path);
  }
  QStringList names() const { return filetest::treeNames(*editor); }

  QTableWidget* groupTable() const { return editor->findChild<QTableWidget*>(QStringLiteral("m_tableWidgetGroup")); }
  QTableWidget* entryTable() const {
    return editor->findChild<QTableWidget*>(QStringLiteral("m_tableWidgetGroupItem"));
  }
  GroupData* addGroup(const QString& name, const QList<BaseGammaData*>& places = {},
                      const QString& comment = QString()) {
    auto group = std::make_unique<GroupData>();
    group->setName(name);
    group->setComment(comment);
    for (int i = 0; i < places.size(); ++i) group->setGamma(i, places.at(i));
    GroupData* raw = group.get();
    editor->appendGroup(std::move(group));
    return raw;
  }
  int rowOf(const GroupData* group) const {
    for (int row = 0; row < groupTable()->rowCount(); ++row) {
      const QTableWidgetItem* cell = groupTable()->item(row, 0);
      if (cell != nullptr && cell->data(Qt::UserRole).value<QObject*>() == group) return row;
    }
    return -1;
  }
  void showGroup(const GroupData* group) const { groupTable()->setCurrentCell(rowOf(group), 0); }
  QStringList groupNames() const {
    QStringList out;
    for (int row = 0; row < groupTable()->rowCount(); ++row) out << groupTable()->item(row, 0)->text();
    return out;
  }
  // The "Name" column of the entry table.
  QStringList entryNames() const {
    QStringList out;
    for (int row = 0; row < entryTable()->rowCount(); ++row) {
      const QTableWidgetItem* cell = entryTable()->item(row, 1);
      out << (cell != nullptr ? cell->text() : QStringLiteral("<none>"));
    }
    return out;
  }
};

}  // namespace librarytest
