// The look control section of the video tab: its gate, the look selection
// and the Meta and Reset buttons.
#include "CommonUi/customcontrols.h"
#include "GuiTest.h"
#include "ParameterSetting/exposurewidget.h"
#include "ParameterSetting/lookcontrolinput.h"
#include "CommonUi/valuecontrols.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

namespace {

// Tests LookControlInput on its own, without engine or panel. Each test counts sigNotifyDataChange
// to tell real changes from repeated values.
class LookTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void setParamEmitsOnceAndOnlyForChanges() {
    LookControlInput look;
    // The profile list is filled before the spy exists, so the selection made by adding items is
    // not counted.
    look.profileCombo()->addItems({QStringLiteral("Profile A"), QStringLiteral("Profile B")});
    QSignalSpy changed(&look, &LookControlInput::sigNotifyDataChange);
    LookParam shown;
    look.getParam(&shown);
    look.setParam(shown);
    QCOMPARE(changed.count(), 0);

    LookParam p = shown;
    p.exposure = 1600;
    p.lookSelect = QStringLiteral("ACES");
    p.lookProfile = QStringLiteral("Profile B");
    // Exposure, look and profile all change, but the record is announced once.
    look.setParam(p);
    QCOMPARE(changed.count(), 1);
    LookParam back;
    look.getParam(&back);
    QCOMPARE(back.exposure, 1600);
    QCOMPARE(back.lookSelect, QStringLiteral("ACES"));
    QCOMPARE(back.lookProfile, QStringLiteral("Profile B"));
    QCOMPARE(look.currentLookIndex(), 1);
    look.setParam(back);
    QCOMPARE(changed.count(), 1);

    // Texts are matched exactly: another case selects nothing.
    p.lookProfile = QStringLiteral("profile a");
    look.setParam(p);
    look.getParam(&back);
    // Unmatched text clears the profile selection instead of keeping "Profile B", and that counts
    // as a change.
    QCOMPARE(back.lookProfile, QString());
    QCOMPARE(changed.count(), 2);

    // The gate survives a load: a later user change reports at once.
    look.profileCombo()->setCurrentIndex(0);
    QCOMPARE(changed.count(), 3);
  }

  void acesDisablesTheProfile() {
    LookControlInput look;
    QSignalSpy changed(&look, &LookControlInput::sigNotifyDataChange);
    QSignalSpy selected(&look, &LookControlInput::sigCombolLookSelecdChanged);
    // Row 1 is ACES, which takes no profile. The row number is sent in its own signal besides the
    // general change notification.
    look.lookCombo()->setCurrentIndex(1);
    QVERIFY(!look.profileCombo()->isEnabled());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), 1);
    QCOMPARE(changed.count(), 1);
    look.lookCombo()->setCurrentIndex(0);
    QVERIFY(look.profileCombo()->isEnabled());
    QCOMPARE(selected.at(1).at(0).toInt(), 0);
  }

  void metaAndReset() {
    LookControlInput look;
    look.lookCombo()->setCurrentIndex(1);
    QSignalSpy changed(&look, &LookControlInput::sigNotifyDataChange);
    // No metadata was given to this widget, so Meta falls back to "Look Profile" in row 0. The
    // second Meta and the Reset then find nothing to change.
    look.metaButton()->click();
    QCOMPARE(look.lookCombo()->currentText(), QStringLiteral("Look Profile"));
    QCOMPARE(changed.count(), 1);
    look.metaButton()->click();
    QCOMPARE(changed.count(), 1);
    look.resetButton()->click();
    QCOMPARE(changed.count(), 1);
  }

  void exposureAndSwitch() {
    LookControlInput look;
    QSignalSpy changed(&look, &LookControlInput::sigNotifyDataChange);
    // The slider holds a step number, not the exposure itself: step 13 reads back as 1600.
    look.exposureWidget()->m_sliderExposure->setValue(13);
    LookParam back;
    look.getParam(&back);
    QCOMPARE(back.exposure, 1600);
    QCOMPARE(changed.count(), 1);
    // Switching off disables the controls and Reset, and it counts as a change of its own because
    // inputCheck is part of the record.
    look.enableBox()->click();
    QVERIFY(!look.exposureWidget()->isEnabled());
    QVERIFY(!look.resetButton()->isEnabled());
    QCOMPARE(changed.count(), 2);
    look.getParam(&back);
    QVERIFY(!back.inputCheck);
  }
};

}  // namespace

std::unique_ptr<QObject> makeLookTest() { return std::make_unique<LookTest>(); }

#include "LookTest.moc"
