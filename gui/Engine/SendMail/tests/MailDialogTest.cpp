// The mail dialogs: the address rule, the address book's Add and Delete,
// the account dialog's check order and port field, the recipient choice
// (set from outside, confirmed, pruned, refreshed) and screenshots of the
// three dialogs with a masked password.
#include "SendMailTests.h"

#include "CommonUi/customcontrols.h"
#include "Engine/SendMail/addaddressdialog.h"
#include "Engine/SendMail/getaddressdialog.h"
#include "Engine/SendMail/mailconfig.h"
#include "Engine/SendMail/mailsetdialog.h"
#include "GuiShots.h"
#include "cmainwindow.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleOptionButton>

using DialogAnswer = guitest::BoxHook::Answer;

namespace {

// Reads through MailConfig and not from a dialog's model, so a comparison with it proves what was
// stored, not what is on screen.
QStringList bookOf() {
  QStringList book;
  MailConfig::instance()->loadMailAddress(book);
  return book;
}

QStringList rowsOf(const QStandardItemModel* model) {
  QStringList rows;
  for (int r = 0; r < model->rowCount(); ++r) rows << model->item(r)->text();
  return rows;
}

}  // namespace

// The cases talk to the dialogs in two ways: through their widgets, as a user would, and through
// the MailConfig store that setUp() creates on a file under the test's home. Data saved on one
// side is expected to be seen on the other.
class MailDialogTest : public guitest::TestCase {
  Q_OBJECT

 protected:
  // Must come before any dialog or bookOf() is used, since the tests and helpers reach the store
  // through MailConfig::instance().
  void setUp() override { MailConfig::create(home().path() + QStringLiteral("/MailProperty.xml")); }
  void tearDown() override { MailConfig::destroy(); }

 private slots:
  void addressRule();
  void addressBookAddAndDelete();
  void accountCheckOrder();
  void recipientChoiceSetFromOutside();
  void recipientChoiceConfirmed();
  void screenshots();
  void mainWindowMenu();
};

void MailDialogTest::addressRule() {
  // Together the cases fix the length of the last label: "de" and "com" pass, "c" and "info" do
  // not. The address with a newline at its end catches a pattern closed with "$", which in
  // Perl-style expressions also matches just before a final newline.
  const std::vector<std::pair<const char*, bool>> cases = {
      {"a@bc.com", true},
      {"first.last-1_x@mail-host.example.org", true},
      {"a@bc.de", true},
      {"a@bc.info", false},    // four-letter top-level domain
      {"a@abcde", true},       // no dot, five characters: the group's "." takes any character
      {"a@abcd", false},
      {"a@x.com", false},      // one-character label before a dot
      {"a@bc.c", false},
      {"@bc.com", false},
      {"a b@bc.com", false},
      {"a@bc.com\n", false},   // the whole text
      {"ä@bc.com", false},
      {"", false},
  };
  // The literals are UTF-8, which matters for the address with the umlaut. The address itself is
  // the failure text.
  for (const auto& [address, valid] : cases)
    QVERIFY2(sendmail::isValidMailAddress(QString::fromUtf8(address)) == valid, address);
}

void MailDialogTest::addressBookAddAndDelete() {
  // The hook stands in for the user: it records the kind, title and text of each box in runs() and
  // gives the answers handed to push().
  guitest::BoxHook hook;
  AddAddressDialog dialog;
  QLineEdit* field = dialog.addressEdit();
  struct Step {
    QString text;
    QString refusal;  // empty: accepted
  };
  const std::vector<Step> steps = {
      {QString(), QStringLiteral("The Mail Address is not entered yet.\nPlease enter it.")},
      {QStringLiteral("a@bc.info"), QStringLiteral("The format of Mail Address is invalid.\nPlease re-enter it.")},
      {QStringLiteral("one@mail.org"), QString()},
      {QStringLiteral("ONE@Mail.org"), QStringLiteral("The Mail Address already exists.")},
      {QStringLiteral("two@mail.org"), QString()},
      {QStringLiteral("three@mail.org"), QString()},
  };
  for (const Step& step : steps) {
    // The number of recorded boxes before and after the click tells whether this step opened one.
    const std::size_t before = hook.runs().size();
    field->setText(step.text);
    QTest::mouseClick(dialog.addButton(), Qt::LeftButton);
    if (step.refusal.isEmpty()) {
      QCOMPARE(hook.runs().size(), before);
      // An accepted address leaves the field empty for the next one. A refused one stays, so that
      // it can be corrected.
      QVERIFY(field->text().isEmpty());
    } else {
      QCOMPARE(hook.runs().size(), before + 1);
      QCOMPARE(hook.runs().back().kind, QStringLiteral("critical"));
      QCOMPARE(hook.runs().back().title, QStringLiteral("Error"));
      QCOMPARE(hook.runs().back().text, step.refusal);
      QCOMPARE(field->text(), step.text);
    }
  }
  const QStringList three{QStringLiteral("one@mail.org"), QStringLiteral("two@mail.org"), QStringLiteral("three@mail.org")};
  QCOMPARE(bookOf(), three);
  // Editing a row in place would let an address into the list without the checks that Add makes.
  QCOMPARE(dialog.model()->item(0)->isEditable(), false);

  // Delete with nothing selected asks nothing; No keeps all; Yes removes
  // every selected row.
  const std::size_t before = hook.runs().size();
  QTest::mouseClick(dialog.deleteButton(), Qt::LeftButton);
  QCOMPARE(hook.runs().size(), before);
  QItemSelectionModel* selection = dialog.listView()->selectionModel();
  selection->select(dialog.model()->index(0, 0), QItemSelectionModel::Select);
  selection->select(dialog.model()->index(2, 0), QItemSelectionModel::Select);
  // The answer has to be waiting before the click, because the question opens and is answered
  // while the click is handled.
  hook.push(DialogAnswer::Reject);
  QTest::mouseClick(dialog.deleteButton(), Qt::LeftButton);
  QCOMPARE(hook.runs().back().kind, QStringLiteral("question"));
  QCOMPARE(hook.runs().back().text, QStringLiteral("Are you sure to remove this Mail Address?"));
  // The book is read from the store again, so a No must have left the saved addresses alone too.
  QCOMPARE(bookOf(), three);
  hook.push(DialogAnswer::Accept);
  QTest::mouseClick(dialog.deleteButton(), Qt::LeftButton);
  // The list and the stored book are checked separately: a row removed only on screen would be
  // back at the next load.
  QCOMPARE(rowsOf(dialog.model()), QStringList{QStringLiteral("two@mail.org")});
  QCOMPARE(bookOf(), QStringList{QStringLiteral("two@mail.org")});

  // A reload shows the file; Close and Escape announce closing.
  MailConfig::instance()->saveMailAddress({QStringLiteral("x@yz.org")});
  dialog.addressEdit()->setText(QStringLiteral("typed"));
  // The store was changed behind the dialog's back and text was left in the field. Loading
  // replaces the rows and clears the field.
  dialog.loadMailAddress();
  QCOMPARE(rowsOf(dialog.model()), QStringList{QStringLiteral("x@yz.org")});
  QVERIFY(dialog.addressEdit()->text().isEmpty());
  QSignalSpy closed(&dialog, &AddAddressDialog::sigClose);
  QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
  QTest::keyClick(&dialog, Qt::Key_Escape);
  // One signal from the button and one from the key. The dialog only announces the wish to close,
  // so the second way still works after the first.
  QCOMPARE(closed.count(), 2);
}

void MailDialogTest::accountCheckOrder() {
  guitest::BoxHook hook;
  MailSetDialog dialog;
  // With nothing stored yet, SSL is on by default. The save further down therefore uses false, a
  // value that cannot come from the default.
  QVERIFY(dialog.sslCheckBox()->isChecked());  // never saved
  QSignalSpy closed(&dialog, &MailSetDialog::sigClose);
  struct Case {
    QString address, server, port;
    QString refusal;
    QLineEdit* focus;
  };
  const QString noAddress = QStringLiteral("The Mail Address is not entered yet.\nPlease enter it.");
  const QString badAddress = QStringLiteral("The format of Mail Address is invalid.\nPlease re-enter it.");
  const QString noServer = QStringLiteral("The SMTP Server is not entered yet.\nPlease re-enter it.");
  const QString noPort = QStringLiteral("The Server Port is not entered yet.\nPlease enter it.");
  // Each case fills in just enough to get past the check before it. In the first all fields are
  // empty and only the address is complained about, so the checks run in the order address,
  // format, server, port and stop at the first failure.
  const std::vector<Case> cases = {
      {QString(), QString(), QString(), noAddress, dialog.mailAddressEdit()},
      {QStringLiteral("bad"), QString(), QString(), badAddress, dialog.mailAddressEdit()},
      {QStringLiteral("me@mail.org"), QString(), QString(), noServer, dialog.smtpServerEdit()},
      {QStringLiteral("me@mail.org"), QStringLiteral("smtp.mail.org"), QString(), noPort, dialog.serverPortEdit()},
  };
  dialog.show();
  for (const Case& c : cases) {
    dialog.mailAddressEdit()->setText(c.address);
    dialog.smtpServerEdit()->setText(c.server);
    dialog.serverPortEdit()->setText(c.port);
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    QCOMPARE(hook.runs().back().kind, QStringLiteral("critical"));
    QCOMPARE(hook.runs().back().title, QStringLiteral("Error"));
    QCOMPARE(hook.runs().back().text, c.refusal);
    // focusWidget() gives the child that last got the focus inside the dialog, whether or not the
    // window is active, so this does not depend on the window manager.
    QCOMPARE(dialog.focusWidget(), c.focus);
    QCOMPARE(closed.count(), 0);
  }
  MailServerInfo unsaved;
  MailConfig::instance()->loadMailServer(unsaved);
  // Four refused attempts must have stored nothing, not even the fields that were valid.
  QVERIFY(unsaved.mail_address.isEmpty());

  // The port field takes at most six digits and nothing else.
  dialog.serverPortEdit()->clear();
  dialog.serverPortEdit()->setFocus();
  // Typed key by key, since setText() does not consult a validator. The letter is dropped, which
  // leaves the digits 70000099, and the field stops after the first six: 700000.
  QTest::keyClicks(dialog.serverPortEdit(), QStringLiteral("7a0000099"));
  QCOMPARE(dialog.serverPortEdit()->text(), QStringLiteral("700000"));

  // An empty account and password are allowed; Return saves and closes.
  dialog.serverPortEdit()->setText(QStringLiteral("587"));
  dialog.passwordEdit()->setText(QStringLiteral("pw"));
  dialog.sslCheckBox()->setChecked(false);
  // Kept to show that Return opens no further box: account is still empty at this point, and that
  // must not be refused.
  const std::size_t boxes = hook.runs().size();
  // Sent to the dialog itself and not to a field or the OK button.
  QTest::keyClick(&dialog, Qt::Key_Return);
  QCOMPARE(hook.runs().size(), boxes);
  QCOMPARE(closed.count(), 1);
  MailServerInfo stored;
  MailConfig::instance()->loadMailServer(stored);
  QCOMPARE(stored.mail_address, QStringLiteral("me@mail.org"));
  QCOMPARE(stored.mail_smtp, QStringLiteral("smtp.mail.org"));
  QCOMPARE(stored.serverport, QStringLiteral("587"));
  QCOMPARE(stored.account, QString());
  QCOMPARE(stored.password, QStringLiteral("pw"));
  QCOMPARE(stored.use_ssl, false);

  // The next showing reads the file again; Cancel and Escape save nothing.
  dialog.mailAddressEdit()->setText(QStringLiteral("other@mail.org"));
  QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
  QTest::keyClick(&dialog, Qt::Key_Escape);
  // One signal from Return above, one from Cancel and one from Escape.
  QCOMPARE(closed.count(), 3);
  dialog.loadMailServer();
  QCOMPARE(dialog.mailAddressEdit()->text(), QStringLiteral("me@mail.org"));
  QCOMPARE(dialog.passwordEdit()->text(), QStringLiteral("pw"));
  QCOMPARE(dialog.sslCheckBox()->isChecked(), false);
}

void MailDialogTest::recipientChoiceSetFromOutside() {
  MailConfig::instance()->saveMailAddress({QStringLiteral("a@bc.com"), QStringLiteral("d@ef.org")});
  GetAddressDialog dialog;
  QCOMPARE(rowsOf(dialog.model()), (QStringList{QStringLiteral("a@bc.com"), QStringLiteral("d@ef.org")}));
  QCOMPARE(dialog.model()->item(0)->checkState(), Qt::Unchecked);
  QVERIFY(dialog.model()->item(0)->isCheckable());

  // 0x21 is 100001 in binary: two bits set, one for MailStart and one for MailClose. "bad" is not
  // in the address book, so it must not turn up in any list.
  dialog.setMailSetting({QStringLiteral("bad"), QStringLiteral("a@bc.com")}, 0x21);
  // The view follows at the next refresh.
  QVERIFY(!dialog.conditionBox(MailStart)->isChecked());
  // The answer comes from the choice just set and not from the check boxes, which are still clear.
  // There is one list per condition, indexed by MailCondition: the chosen addresses where the
  // condition is on, an empty list where it is off.
  QList<QStringList> lists = dialog.getMailSetting();
  QCOMPARE(lists.size(), 7);
  for (int k = 0; k < 7; ++k) {
    const QStringList expected = (k == MailStart || k == MailClose) ? QStringList{QStringLiteral("a@bc.com")} : QStringList{};
    QVERIFY2(lists.at(k) == expected, qPrintable(QString::number(k)));
  }
  dialog.loadMailAddress();
  QVERIFY(dialog.conditionBox(MailStart)->isChecked());
  QVERIFY(dialog.conditionBox(MailClose)->isChecked());
  QVERIFY(!dialog.conditionBox(MailFinished)->isChecked());
  QCOMPARE(dialog.model()->item(0)->checkState(), Qt::Checked);
  QCOMPARE(dialog.model()->item(1)->checkState(), Qt::Unchecked);

  // Removed from the address book: dropped from every list, and with no
  // chosen address left the refresh clears the conditions. Letter case
  // counts here.
  MailConfig::instance()->saveMailAddress({QStringLiteral("A@bc.com"), QStringLiteral("d@ef.org")});
  // The dialog has not been refreshed since the save, so getMailSetting() itself has to compare
  // the choice with the book as it is stored now.
  lists = dialog.getMailSetting();
  for (const QStringList& list : lists) QVERIFY(list.isEmpty());
  dialog.loadMailAddress();
  QCOMPARE(dialog.model()->item(0)->checkState(), Qt::Unchecked);
  for (int k = 0; k < 7; ++k) QVERIFY(!dialog.conditionBox(static_cast<MailCondition>(k))->isChecked());
}

void MailDialogTest::recipientChoiceConfirmed() {
  guitest::BoxHook hook;
  // Three addresses, so that a choice of the first and the last leaves one out in between.
  MailConfig::instance()->saveMailAddress({QStringLiteral("a@bc.com"), QStringLiteral("d@ef.org"), QStringLiteral("g@hi.net")});
  GetAddressDialog dialog;
  QSignalSpy closed(&dialog, &GetAddressDialog::sigClose);
  // Nothing checked, then addresses without a condition: the warning.
  QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
  dialog.model()->item(0)->setCheckState(Qt::Checked);
  QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
  // One warning for each click: the first with nothing checked, the second with an address but no
  // condition.
  QCOMPARE(hook.runs().size(), std::size_t(2));
  QCOMPARE(hook.runs().back().kind, QStringLiteral("warning"));
  QCOMPARE(hook.runs().back().title, QStringLiteral("Confirmation"));
  QCOMPARE(hook.runs().back().text, QStringLiteral("Mail Address or Condition is not checked yet.\nPlease check it."));
  QCOMPARE(closed.count(), 0);

  dialog.model()->item(2)->setCheckState(Qt::Checked);
  dialog.conditionBox(MailError)->setChecked(true);
  dialog.conditionBox(MailResume)->setChecked(true);
  // Key_Enter is the key on the number pad, which Qt keeps apart from the Key_Return used for the
  // account dialog.
  QTest::keyClick(&dialog, Qt::Key_Enter);
  QCOMPARE(closed.count(), 1);
  const QStringList chosen{QStringLiteral("a@bc.com"), QStringLiteral("g@hi.net")};
  QCOMPARE(dialog.selectedAddresses(), chosen);
  // The numbers are Qt's check states, 2 for checked and 0 for unchecked, in the order of
  // MailCondition: MailError is at index 3 and MailResume at index 6.
  QCOMPARE(dialog.conditionStates(), (QList<int>{0, 0, 0, 2, 0, 0, 2}));
  const QList<QStringList> lists = dialog.getMailSetting();
  // Both conditions get the same full list of addresses; the other five stay empty.
  for (int k = 0; k < 7; ++k) QCOMPARE(lists.at(k), (k == MailError || k == MailResume) ? chosen : QStringList{});

  // Marks changed on screen and cancelled come back from the choice.
  dialog.model()->item(1)->setCheckState(Qt::Checked);
  dialog.conditionBox(MailStart)->setChecked(true);
  QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
  // One signal from the confirmation and one from Cancel. No box is involved in leaving without
  // saving.
  QCOMPARE(closed.count(), 2);
  dialog.loadMailAddress();
  QCOMPARE(dialog.model()->item(1)->checkState(), Qt::Unchecked);
  QCOMPARE(dialog.model()->item(2)->checkState(), Qt::Checked);
  QVERIFY(!dialog.conditionBox(MailStart)->isChecked());
  QVERIFY(dialog.conditionBox(MailError)->isChecked());
}

void MailDialogTest::screenshots() {
  MailConfig::instance()->saveMailAddress({QStringLiteral("a@bc.com"), QStringLiteral("d@ef.org"), QStringLiteral("g@hi.net")});
  MailServerInfo info;
  info.mail_address = QStringLiteral("me@mail.org");
  info.mail_smtp = QStringLiteral("smtp.mail.org");
  info.serverport = QStringLiteral("465");
  info.account = QStringLiteral("me");
  info.password = QStringLiteral("secret-9");
  MailConfig::instance()->saveMailServer(info);

  MailSetDialog account;
  // Taken before the two comparison fields are laid over the password field, so neither of them is
  // in the picture.
  const QImage accountShot = guitest::grabShot(&account, QStringLiteral("account"));
  QCOMPARE(accountShot.size(), QSize(320, 215));
  QCOMPARE(account.passwordEdit()->text(), QStringLiteral("secret-9"));
  // The password field shows exactly what a masked field of as many
  // characters shows, and not what a plain one shows.
  auto* masked = new QLineEdit(&account);
  masked->setEchoMode(QLineEdit::Password);
  // Eight characters, as many as "secret-9" has. A masked field draws the same sign for each
  // character, so other text of the same length must give the same image.
  masked->setText(QString(8, QLatin1Char('x')));
  // Images are equal only if their sizes are, hence the same geometry and minimum size as the real
  // field.
  masked->setGeometry(account.passwordEdit()->geometry());
  masked->setMinimumSize(account.passwordEdit()->minimumSize());
  masked->show();
  auto* plain = new QLineEdit(&account);
  plain->setText(QStringLiteral("secret-9"));
  plain->setGeometry(account.passwordEdit()->geometry());
  plain->show();
  masked->raise();
  // Lets the pending layout and show events of the new fields run before their images are taken.
  QCoreApplication::processEvents();
  const QImage passwordImage = account.passwordEdit()->grab().toImage();
  QCOMPARE(passwordImage, masked->grab().toImage());
  // The counter-check: a field with the same text and no mask has to look different, or the
  // comparison above would prove nothing.
  QVERIFY(passwordImage != plain->grab().toImage());

  AddAddressDialog book;
  const QImage bookShot = guitest::grabShot(&book, QStringLiteral("addressbook"));
  QCOMPARE(bookShot.size(), QSize(320, 215));
  // Alternating row colours: the free right end of rows 0 and 2 alike, row 1 other.
  auto rowBackground = [&book, &bookShot](int row) {
    const QRect rect = book.listView()->visualRect(book.model()->index(row, 0));
    // visualRect() is in viewport coordinates, so the point is mapped to the dialog, whose picture
    // is sampled. Four pixels from the right edge it lies beyond the short addresses and hits only
    // the background.
    const QPoint at = book.listView()->viewport()->mapTo(&book, QPoint(book.listView()->viewport()->width() - 4, rect.center().y()));
    return bookShot.pixelColor(at);
  };
  QCOMPARE(rowBackground(0), rowBackground(2));
  QVERIFY(rowBackground(0) != rowBackground(1));
  GetAddressDialog choice;
  choice.setMailSetting({QStringLiteral("d@ef.org")}, 0x21);
  // setMailSetting() alone does not touch the view. Without this refresh the picture would show
  // every box clear.
  choice.loadMailAddress();
  const QImage choiceShot = guitest::grabShot(&choice, QStringLiteral("recipients"));
  QCOMPARE(choiceShot.size(), QSize(320, 460));
  // The condition boxes as set: the indicators of the two checked boxes
  // look alike, those of the unchecked ones alike, and the two kinds differ.
  auto indicator = [&choice, &choiceShot](MailCondition condition) {
    QCheckBox* box = choice.conditionBox(condition);
    QStyleOptionButton option;
    option.initFrom(box);
    // The style knows where it draws the square of a check box. Cutting out only that part keeps
    // the labels, which differ, out of the comparison.
    const QRect rect = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    return choiceShot.copy(QRect(box->mapTo(&choice, rect.topLeft()), rect.size()));
  };
  // MailStart and MailClose are the two conditions set by 0x21 above; MailPause and MailResume
  // were left off.
  QCOMPARE(indicator(MailStart), indicator(MailClose));
  QCOMPARE(indicator(MailPause), indicator(MailResume));
  QVERIFY(indicator(MailStart) != indicator(MailPause));
  // The list's rows: the chosen address's row is checked, the others not.
  auto rowMark = [&choice, &choiceShot](int row) {
    const QRect rect = choice.listView()->visualRect(choice.model()->index(row, 0));
    const QPoint at = choice.listView()->viewport()->mapTo(&choice, rect.topLeft());
    // A square as high as the row, cut at its left end, takes in the check mark and leaves out the
    // address. Rows 0 and 2 hold different addresses and must still look the same.
    return choiceShot.copy(QRect(at, QSize(rect.height(), rect.height())));
  };
  QCOMPARE(rowMark(0), rowMark(2));
  QVERIFY(rowMark(1) != rowMark(0));
}

void MailDialogTest::mainWindowMenu() {
  guitest::BoxHook hook;
  // Created before the store is filled, so whatever its dialogs loaded at start-up is out of date
  // by the time the menu is used.
  CMainWindow window;
  // Changes on disk after start-up show at the next opening.
  MailServerInfo info;
  info.mail_address = QStringLiteral("me@mail.org");
  MailConfig::instance()->saveMailServer(info);
  MailConfig::instance()->saveMailAddress({QStringLiteral("a@bc.com")});
  // Leftover text in the field, which the next opening has to replace with the stored address.
  window.mailSetDialog()->mailAddressEdit()->setText(QStringLiteral("typed@mail.org"));
  QVERIFY(window.serverSettingAction() != nullptr);
  // The dialog opens modally. The hook records it like a box and ends it, so trigger() returns
  // without a user.
  window.serverSettingAction()->trigger();
  QCOMPARE(hook.runs().size(), std::size_t(1));
  QCOMPARE(hook.runs().back().kind, QStringLiteral("modalDialog"));
  QCOMPARE(hook.runs().back().title, QStringLiteral("Mail Account"));
  // The stored address has won over both the start-up state and the typed text, so the menu action
  // loads before it shows.
  QCOMPARE(window.mailSetDialog()->mailAddressEdit()->text(), QStringLiteral("me@mail.org"));
  window.addAddressAction()->trigger();
  QCOMPARE(hook.runs().back().title, QStringLiteral("Add Mail Address"));
  QCOMPARE(rowsOf(window.addAddressDialog()->model()), QStringList{QStringLiteral("a@bc.com")});
}

std::unique_ptr<QObject> makeMailDialogTest() { return std::make_unique<MailDialogTest>(); }

#include "MailDialogTest.moc"
