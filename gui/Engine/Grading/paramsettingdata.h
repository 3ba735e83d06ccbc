// The grading panel's value set of one clip or playlist item: the values of
// every control, the ones the engine never sees included (metadata values,
// combo selections, curve knots). The video tab's look, CDL and viewer
// sections come first, then the cinema tab. Plain values: a copy owns all of
// its members, the knot lists included.
#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <cstdint>

struct LookParam {
  bool inputCheck = true;        // look input section enabled
  QString lookText;              // handed to the exposure control with `exposure`
  std::int32_t isoBase = 800;    // base ISO the exposure control reports
  std::int32_t metaExposure = 800;
  std::int32_t exposure = 800;   // chosen exposure index
  QString lookSelect = "Look Profile";
  QString lookProfile;
};

// The CDL section as the panel shows it: slope holds the Gain values,
// offset the Lift values, power the Gamma values.
struct CdlParam {
  bool check = false;
  double contrast = 0.0;
  double brightness = 0.0;
  double slope[3] = {1.0, 1.0, 1.0};   // red, green, blue
  double offset[3] = {0.0, 0.0, 0.0};
  double power[3] = {1.0, 1.0, 1.0};
  double saturation = 1.0;
};

struct ViewerParam {
  bool check = true;              // output section enabled
  QString monitorLut = "NoLUT";   // "NoLUT", "Embedded3DLUT" or a LUT name
  QString acesLmt;                // its first three characters name the ACES version ("None": 1.2)
  QString acesOdt;                // ACES output transform
  QString hdrEotf;                // "Q-Log3", "PQ", "HLG Variable", "HLG SG12", "Q-Log3(Live)"
  QString hdrOotf;                // "Bypass", "Q-Log3(Live)", "PQ", "HLG"
};

// The three curve tables the LUT editor reports: the edited table (four rows
// of 256: master, red, green, blue) that becomes the colour parameters'
// curve, and the base and result tables it displays.
struct LutCurves {
  float edit[4][256] = {};
  std::int32_t base[4][256] = {};
  std::int32_t result[4][256] = {};
};

struct LutParam {
  LutParam();

  bool editCheck = true;
  LutCurves curves;
  QString workSpace = "Q-Gamut3/Q-Log3";  // "Rec2020/Q-Log3" turns on the HDR chain
  QString toneCurve = "709(800)";
  QString lutColor = "REC709";
  QString profile = "NoLUT";              // "NoLUT", "Embedded3DLUT" or a name
  std::int32_t editChannel = 0;
  // The four editable curves, both coordinates in 0..255; always four lists.
  QList<QList<QPointF>> knots;
};

inline LutParam::LutParam() {
  for (int i = 0; i < 4; ++i) knots.append(QList<QPointF>{QPointF(0.0, 0.0), QPointF(255.0, 255.0)});
}

struct InputParam {
  bool checkInput = true;                            // also switches white balance on
  QString metaMaterial;                              // as the clip's metadata gives it
  QString materialColorSelection = "Rec709";         // the user's choice for Rec709/Rec2020 material
  QString materialColor = "Q-Gamut3/Q-Log3";         // effective material colour space and gamma
  bool inputDataRange = true;                        // full-range input
  QString inputInvOotf = "Bypass";                   // "Bypass", "Q-Log3(Live)", "PQ"
  std::int32_t isoBase = 800;
  std::int32_t metaExposure = 800;
  std::int32_t exposure = 800;
  double linearGain[3] = {0.0, 0.0, 0.0};            // stops, red, green, blue
  std::int32_t metaKelvin = 5500;
  std::int32_t kelvin = 5500;
  std::int32_t metaTint = 0;
  std::int32_t tint = 0;
  bool vpCheck = false;              // LED-wall correction enabled
  bool vpMetaCheck = true;           // LED-wall values follow the metadata
  bool metaVpCheck = false;          // LED-wall metadata present in the clip
  std::int32_t vpKelvin = 6500;      // chosen LED-wall colour temperature
  std::int32_t metaVpKelvin = 6500;  // LED-wall colour temperature from metadata
  std::int32_t vpBlend = 100;        // chosen LED-wall blend in percent
  std::int32_t metaVpBlend = 100;    // LED-wall blend from metadata in percent
  std::int32_t sharpness = 0;
  QString wbColorSpace;              // camera model text of the white-balance camera type
  LutParam lut;
};

struct CinemaParam {
  InputParam input;
  CdlParam cdl;
  ViewerParam viewer;
};

struct ParamSettingData {
  LookParam look;
  CdlParam cdl;
  ViewerParam viewer;
  CinemaParam cinema;
};
