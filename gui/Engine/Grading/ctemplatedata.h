// The data objects that carry a panel's values between the panel and a
// template file: one class per template kind. A template object owns one of
// them by value for its whole life and never resets it, so members that an
// older file does not carry keep the values of the previous load or save.
#pragma once

#include "Engine/Grading/paramsettingdata.h"

#include <QObject>
#include <QString>

#include <cstdint>

class CBaseData : public QObject {
  Q_OBJECT

 public:
  explicit CBaseData(QObject* parent = nullptr) : QObject(parent) {}
  ~CBaseData() override = default;
};

// The cinema tab's values (kind 3).
class CinemaTemplateData : public CBaseData {
  Q_OBJECT

 public:
  explicit CinemaTemplateData(QObject* parent = nullptr) : CBaseData(parent) {}
  ~CinemaTemplateData() override = default;

  CinemaParam param;
};

// The video tab's values (kind 4).
class VideoTemplateData : public CBaseData {
  Q_OBJECT

 public:
  explicit VideoTemplateData(QObject* parent = nullptr) : CBaseData(parent) {}
  ~VideoTemplateData() override = default;

  LookParam look;
  CdlParam cdl;
  ViewerParam viewer;
};

// The export dialog's settings (kind 2), in the order of its file keys.
class ExportTemplateData : public CBaseData {
  Q_OBJECT

 public:
  explicit ExportTemplateData(QObject* parent = nullptr) : CBaseData(parent) {}
  ~ExportTemplateData() override = default;

  bool createSubFolder = false;
  QString format;
  QString codec;
  QString resolution;
  QString codecClass;
  QString delimiter;
  bool speed = false;
  std::int32_t scaling = 0;
  std::int32_t unsqueeze = 0;
  bool aspectMarker = false;
  std::int32_t bitDepth = 0;
  QString bake;
  QString outputFolder;
  std::int32_t digits = 0;
  double startNumber = 0.0;
  std::int32_t duplication = 0;
  bool ascCdl = false;
  bool notification = false;
  bool video = false;
  std::int32_t flip = 0;
  bool audio = false;
  std::int32_t audioOptions = 0;  // bit n-1 for audio option n (1 to 8)
  QString mailList;
  std::int32_t mailFlags = 0;
};

// The grading panel's original tab (kind 1).
class OrignalTemplateData : public CBaseData {
  Q_OBJECT

 public:
  explicit OrignalTemplateData(QObject* parent = nullptr) : CBaseData(parent) {}
  ~OrignalTemplateData() override = default;

  // Index of the seven red, green, blue triples.
  enum Triple { RGB = 0, Lift, Gain, Gamma, Slope, Offset, Power, TripleCount };

  std::int32_t exposure = 0;
  std::int32_t kelvin = 0;
  double tint = 0.0;
  std::int32_t workspaceColor = 0;
  double imageSaturation = 0.0;
  double imageContrast = 0.0;
  double imageBrightness = 0.0;
  double triples[TripleCount][3] = {};  // red, green, blue
  double ascSaturation = 0.0;
  std::int32_t viewerGamut = 0;
  std::int32_t viewerPostLut = 0;
  std::int32_t viewerAces = 0;
  bool checkInput = false;
  bool checkLook = false;
  bool checkLookImage = false;
  bool checkLookRgb = false;
  bool checkLookLift = false;
  bool checkLookAsc = false;
  bool checkViewer = false;
};
