// A notification mail to three recipients on the assembled program: the
// mail account and the address book as the user stored them, the export
// panel's notification choice made in its address dialog, an export of the
// demo clip; the task's start mail reaches python3-aiosmtpd on 127.0.0.1 for
// all three, and python's email package (with the policy of current mail
// readers) finds all three in its To header.
#include "KeptTests.h"
#include "MailTestTools.h"

#include "CommonUi/customcontrols.h"
#include "CommonUi/modalhook.h"
#include "Engine/SendMail/getaddressdialog.h"
#include "Engine/SendMail/mailconfig.h"
#include "Engine/TaskManager/taskexecutor.h"
#include "Engine/cengine.h"
#include "Engine/taskdatanotifier.h"
#include "Engine/taskmanager.h"
#include "TaskQueue/exportwidget.h"
#include "cmainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTemporaryDir>

using guitest::QuillmarSession;

namespace {

// The order counts: the dialog's setting, the SMTP envelope and the parsed To header are each
// compared with this list as a whole, element by element.
const QStringList kRecipients{QStringLiteral("grade@post.example"), QStringLiteral("dit@post.example"),
                              QStringLiteral("producer@post.example")};

// Selects an entry by its visible text. findText gives -1 for a missing one, and passing that on
// would only clear the selection, so false is returned for the caller's QVERIFY to catch.
bool chooseText(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  if (index < 0) return false;
  combo->setCurrentIndex(index);
  return true;
}

}  // namespace

class MailRecipientsTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void startMailNamesEveryRecipient() {
    const QString python = sendmailtest::pythonWithAiosmtpd();
    // Without aiosmtpd the test is skipped on a developer's machine but fails in CI, so it cannot
    // drop out of the CI run unnoticed.
    if (python.isEmpty()) {
      if (guitest::inCi()) QFAIL("no python3 with aiosmtpd (python3-aiosmtpd)");
      QSKIP("python3-aiosmtpd is missing");
    }
    // Declared before the server, so the folder is removed only after the server object is gone,
    // also when a failing check returns early.
    QTemporaryDir spoolDir;
    sendmailtest::LocalSmtpServer server;
    QString error;
    QVERIFY2(server.start(python, spoolDir.path(), &error), qPrintable(error));

    QuillmarSession app;
    QVERIFY2(app.start(), qPrintable(app.failure()));
    // The account and the address book the user stored.
    MailConfig* mail = MailConfig::instance();
    QVERIFY(mail != nullptr);
    MailServerInfo account;
    account.mail_address = QStringLiteral("quillmar@post.example");
    account.mail_smtp = QStringLiteral("127.0.0.1");
    // Read from the server started above, so the account points at this run's listener.
    account.serverport = QString::number(server.port());
    account.use_ssl = false;
    mail->saveMailServer(account);
    // Stored before the settings button is clicked: the hook ticks every row the dialog lists, and
    // the comparison after it expects exactly these three.
    mail->saveMailAddress(kRecipients);

    // The export panel: notification on, all three told of the start.
    CMainWindow* window = app.window();
    window->exportDock()->show();
    ExportWidget* panel = window->exportWidget();
    const ExportWidgetForm& f = panel->form();
    f.m_radioNotificationOn->click();
    // click() does nothing on a disabled button, so a disabled one is reported here and not later
    // as a dialog that never came. The export button is checked the same way.
    QVERIFY(f.m_btnSendEmailSetting->isEnabled());
    int dialogs = 0;
    // Must be installed before the click that opens the dialog, because it answers the dialog
    // during that click. Modal runs of other widgets pass through uncounted.
    commonui::setModalRunHook([&dialogs](const commonui::ModalRun& run) {
      auto* choice = qobject_cast<GetAddressDialog*>(run.widget);
      if (choice == nullptr) return;
      ++dialogs;
      for (int row = 0; row < choice->model()->rowCount(); ++row) choice->model()->item(row)->setCheckState(Qt::Checked);
      choice->conditionBox(MailStart)->setChecked(true);
      choice->okButton()->click();
    });
    // The hook holds a reference to the local counter, and a failing QVERIFY or QCOMPARE returns
    // at once. The destructor removes the hook on every way out, before the counter goes out of
    // scope.
    struct HookReset {
      ~HookReset() { commonui::setModalRunHook({}); }
    } hookReset;
    f.m_btnSendEmailSetting->click();
    QCOMPARE(dialogs, 1);
    QCOMPARE(panel->addressDialog()->getMailSetting().value(MailStart), kRecipients);

    const QString out = app.home().path() + QStringLiteral("/export");
    QVERIFY(QDir().mkpath(out));
    QVERIFY(chooseText(f.m_comboClipSource, QStringLiteral("Viewer")));
    QVERIFY(chooseText(f.m_comboFormat, QStringLiteral("DPX")));
    f.m_editExportFilePath->setText(out);
    f.m_editExportFileName->setText(QStringLiteral("mailed"));
    QVERIFY(f.m_btnExport->isEnabled());
    f.m_btnExport->click();
    TaskManager* tasks = app.engine()->taskManager();
    // last() needs a non-empty list, so the executor is awaited first.
    QVERIFY(QTest::qWaitFor([&] { return !tasks->executors().isEmpty(); }, guitest::kWaitMs));
    TaskDataNotifier* task = tasks->executors().last()->task();
    QVERIFY(QTest::qWaitFor([&] { return TaskDataNotifier::isFinal(task->state()); }, QuillmarSession::kDefaultWaitMs));
    const QString stored = server.spool() + QStringLiteral("/mail-1.eml");
    // A file can exist before it is fully written, so both mail files are read only after the
    // server has stopped.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(server.spool() + QStringLiteral("/mail-1.json")); },
                            guitest::kWaitMs));
    app.shutDown();
    QVERIFY(server.stop());

    // Delivered to all three, and all three in the To header.
    QFile envelopeFile(server.spool() + QStringLiteral("/mail-1.json"));
    QVERIFY(envelopeFile.open(QIODevice::ReadOnly));
    QStringList envelopeTo;
    // The envelope decides who gets the mail, the To header only what a reader displays. They can
    // differ, so each is compared on its own.
    for (const QJsonValue& v : QJsonDocument::fromJson(envelopeFile.readAll()).object().value(QStringLiteral("to")).toArray())
      envelopeTo << v.toString();
    QCOMPARE(envelopeTo, kRecipients);
    QByteArray parsed;
    QVERIFY(sendmailtest::runProgram(python, {server.parseScript(), stored}, &parsed));
    const QJsonObject m = QJsonDocument::fromJson(parsed).object();
    // Output that is not JSON parses to an empty object, and the script's raw output then becomes
    // the failure message.
    QVERIFY2(!m.isEmpty(), parsed.constData());
    QStringList toAddresses;
    for (const QJsonValue& v : m.value(QStringLiteral("to_addresses")).toArray()) toAddresses << v.toString();
    QCOMPARE(toAddresses, kRecipients);
    QVERIFY(m.value(QStringLiteral("subject")).toString().startsWith(QStringLiteral("Quillmar Notification[TASK START]")));
    QCOMPARE(m.value(QStringLiteral("defects")).toArray().size(), 0);
  }
};

std::unique_ptr<QObject> makeMailRecipientsTest() { return std::make_unique<MailRecipientsTest>(); }

#include "MailRecipientsTest.moc"
