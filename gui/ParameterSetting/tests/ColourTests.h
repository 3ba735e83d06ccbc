// The colour computations' suites: fixtures shared by the test classes.
#pragma once

#include "Engine/Grading/cparameterCalc.h"

#include <FakeRawDevelopment.h>

#include <QObject>
#include <QTest>

#include <utility>
#include <vector>

namespace colourtest {

// Records what a calculation sends to the scopes.
class RecordingSink : public IScopeTargetSink {
 public:
  // The arguments of one setWaveformScale call. The override fills it by position with a braced
  // list, so the fields must stay in the order of the parameters.
  struct Scale {
    bool logScale;
    bool hdrOutput;
    int hdrCurve;
  };
  // One entry for each call, in call order, so an empty vector proves that a calculation left the
  // waveform scale alone.
  std::vector<Scale> scales;
  std::vector<std::pair<int, int>> targets;
  void setWaveformScale(bool logScale, bool hdrOutput, int hdrCurve) override {
    scales.push_back({logScale, hdrOutput, hdrCurve});
  }
  void setVecscopeTarget(int gamut, int gamma) override { targets.emplace_back(gamut, gamma); }
};

// The calculation with a context the test sets.
class Calc : public CParameterCalc {
 public:
  // False by default, so a test that needs a current clip has to set it before it calls the
  // calculation.
  bool currentClip = false;
  // Borrowed, not owned: a test points it at a local ColorParam, which has to outlive the calls.
  // Null means there is no record to start from.
  ColorParam* holder = nullptr;
  ParamSettingData panel;
  using CParameterCalc::m_lutLists;
  using CParameterCalc::readClipMeta;

 protected:
  bool hasCurrentClip() const override { return currentClip; }
  ColorParam* currentColorParam() const override { return holder; }
  // Replaces the whole of data, so nothing the caller put there survives, and a test has to fill
  // panel before the call.
  void panelValues(ParamSettingData& data) const override { data = panel; }
};

// The metadata of a clip without information (codec 0).
clipMetaText noClipMeta();

}  // namespace colourtest

class RecordsTest : public QObject {
  Q_OBJECT
 private slots:
  void colorParamDefaults();
  void panelRecordDefaults();
  void copiedRecordKeepsItsOwnKnots();
  // Qt Test runs sizeCodes once for each row added by the slot with the _data suffix, so the two
  // names have to change together.
  void sizeCodes_data();
  void sizeCodes();
  void parseResolution_data();
  void parseResolution();
};

class MetaTest : public QObject {
  Q_OBJECT
 private slots:
  void noClip();
  void codecTable_data();
  void codecTable();
  void materialDecisions_data();
  void materialDecisions();
  void integerItems_data();
  void integerItems();
  void clampsAndLedWall();
  void cdlRounding();
  void monitoringPrecedence();
  void transformTexts_data();
  void transformTexts();
  void embeddedKeyAndFailedInfo();
};

class CalcTest : public QObject {
  Q_OBJECT
 private slots:
  void table_data();
  void table();
  void contrastAndPower();
  void gains();
  void hdrPairsAndLog();
  void lutTypes();
  void modeOneLeavesOutput();
};

class DefaultsTest : public QObject {
  Q_OBJECT
 private slots:
  void exposureCarryOver_data();
  void exposureCarryOver();
  void cameraModelCodes();
  void whiteBalanceArguments();
  void lookChoices();
  void recordedCdl();
  void recordedCdlStaysInRange();
  void noCurrentClip();
  void rangeOfACompressedClip();
};

class ExportTest : public QObject {
  Q_OBJECT
 private slots:
  void bakeTable_data();
  void bakeTable();
  void hdrFlagOnlySet();
  void currentClipAll();
  void toHdrMaterial();
  void offPanelNullArguments();
  void offPanelCalculation();
  void applyColorParam();
};

class LutLibraryTest : public QObject {
  Q_OBJECT
 private slots:
  void acesOrderAndLooks();
  void profileIds();
  void twoTreesAndCase();
  void missingFoldersAndRefusals();
  void longPath();
  void realEngine();
};
