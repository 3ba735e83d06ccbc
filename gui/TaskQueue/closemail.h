// The application-close notice: at shutdown every recipient that an
// unfinished task names in its close list gets one mail listing the source
// clips of those of its tasks, in row order. This file decides who gets
// which mail and builds it; the task queue window sends them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace closemail {

// What one queue row gives the close notice.
struct Row {
  std::uint32_t transcodeState = 0;
  std::uint32_t taskState = 0;
  QString closeList;   // the record's close recipients, each followed by ';'
  QString sourcePath;  // the source clip's full path
};

struct Mail {
  QString recipients;  // one recipient text, as the list wrote it (';' kept)
  QString subject;
  QString body;
  QList<int> rows;     // the rows it lists, in row order
};

// Whether the row's task had not finished: running, pausing, aborting or
// paused in the engine, or idle there and neither aborted nor missing its
// clip.
bool isUnfinished(std::uint32_t transcodeState, std::uint32_t taskState);

// The pieces of a close list, each up to and including its ';'; a last
// address without ';' is one more recipient (given its ';'); blank pieces
// are left out.
QStringList splitRecipients(const QString& list);

// The mails, one per distinct (case-sensitive) recipient text in the order
// first met. templateText: the page with "$ClipItems" (an empty text gives
// empty bodies).
QList<Mail> compose(const QList<Row>& rows, const QString& templateText);

// "Quillmar Notification[APPLICATION CLOSE]".
QString subject();

}  // namespace closemail
