/*
 * Tells the recipients of unfinished tasks that the application is closing. sendCloseMail copies
 * each queue row into a plain Row, compose groups those rows by recipient and fills the template,
 * and the result goes out through the tasks' own mailers. Mail::rows holds indices into the queue,
 * so the rows must keep their order between the copy and the sending. The mailers are flushed
 * last, after every mail has been passed on.
 */
#include "TaskQueue/closemail.h"

#include "Engine/SendMail/mailtemplate.h"
#include "Engine/TaskManager/taskmailer.h"
#include "Engine/taskdatanotifier.h"
#include "Engine/taskmanager.h"
#include "TaskQueue/taskqueue.h"
#include "capplog.h"

#include <fendrel/TranscodeResult.h>

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <utility>

namespace closemail {

bool isUnfinished(std::uint32_t transcodeState, std::uint32_t taskState) {
  using TS = corvel::CTranscodeResult;
  switch (transcodeState) {
    case TS::TRANSCODE_STATE_RUNNING:
    case TS::TRANSCODE_STATE_PAUSE_REQUESTED:
    case TS::TRANSCODE_STATE_CANCEL_REQUESTED:
    case TS::TRANSCODE_STATE_PAUSED:
      return true;
    // An idle engine state does not settle the matter, so the task's own state decides: Aborted
    // and NoInput count as finished, anything else as still open.
    case TS::TRANSCODE_STATE_IDLE:
      return taskState != TaskDataNotifier::Aborted && taskState != TaskDataNotifier::NoInput;
    default:
      return false;
  }
}

QStringList splitRecipients(const QString& list) {
  QStringList pieces;
  qsizetype from = 0;
  while (from < list.size()) {
    qsizetype end = list.indexOf(QLatin1Char(';'), from);
    // A last address without its ';' (a hand-edited list) is one more
    // recipient, the same one as when it had it.
    QString piece = end < 0 ? list.mid(from) + QLatin1Char(';') : list.mid(from, end - from + 1);
    // Moving end to the list's size ends the loop. For "a;b" the second pass yields "b;", sets end
    // to 3 and from to 4; with end left at -1, from would return to 0 and the loop would never
    // stop.
    if (end < 0) end = list.size();
    from = end + 1;
    // Blank pieces name nobody.
    if (piece.chopped(1).trimmed().isEmpty()) continue;
    pieces.append(piece);
  }
  return pieces;
}

QString subject() { return QCoreApplication::translate("CTaskQueue", "Quillmar Notification[APPLICATION CLOSE]"); }

QList<Mail> compose(const QList<Row>& rows, const QString& templateText) {
  QList<Mail> mails;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const Row& row = rows.at(i);
    if (!isUnfinished(row.transcodeState, row.taskState) || row.closeList.isEmpty()) continue;
    for (const QString& piece : splitRecipients(row.closeList)) {
      auto found = std::find_if(mails.begin(), mails.end(), [&](const Mail& mail) { return mail.recipients == piece; });
      if (found == mails.end()) {
        mails.append(Mail{piece, subject(), QString(), {}});
        // Appending can move the list's storage, so the iterator is taken again before it is used.
        found = mails.end() - 1;
      }
      found->rows.append(static_cast<int>(i));
    }
  }
  for (Mail& mail : mails) {
    QStringList paths;
    for (int row : mail.rows) paths.append(rows.at(row).sourcePath);
    mail.body = mailtemplate::fill(templateText, {}, {{QStringLiteral("$ClipItems"), mailtemplate::closeRows(paths)}});
  }
  return mails;
}

}  // namespace closemail

void CTaskQueue::sendCloseMail() {
  CAppLog::write(CAppLog::LOG_INFO, "TaskQueue\\closemail", __LINE__, "CTaskQueue::sendCloseMail", "%s",
                 "CTaskQueue::sendCloseMail");
  QList<closemail::Row> states;
  states.reserve(rows().size());
  for (const auto& holder : rows()) {
    TaskDataNotifier* task = holder->taskNotifier();
    states.append(closemail::Row{task->transcodeState(), task->state(), task->record().mailClose, task->sourcePath()});
  }
  const QList<closemail::Mail> mails =
      closemail::compose(states, mailtemplate::load(mailtemplate::kCloseMail));
  QSet<TaskMailer*> used;
  for (const closemail::Mail& mail : mails) {
    // compose adds a row index right after creating a mail, so first() has an element. That first
    // task sends the mail for all the rows it lists.
    TaskDataNotifier* task = rows().at(mail.rows.first())->taskNotifier();
    task->sendMail(mail.recipients, mail.subject, mail.body);
    if (task->mailer() != nullptr) used.insert(task->mailer());
  }
  // Shutdown goes on once every mail has been handed to the server or has
  // failed within the client's waits.
  for (TaskMailer* mailer : used) mailer->flush();
  CAppLog::write(CAppLog::LOG_INFO, "TaskQueue\\closemail", __LINE__, "CTaskQueue::sendCloseMail", "%s",
                 "CTaskQueue::sendCloseMail end");
}
