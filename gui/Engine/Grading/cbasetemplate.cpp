/*
 * Saves and loads four kinds of grading and export settings, each in its own section of an XML
 * property file. A save gathers values from the panel into m_data, writes them through a Writer
 * and replaces the file only if every key was written. A load reads through a Reader into m_data
 * and hands it to the panel once the required keys were read. The Reader remembers a failure, so
 * long runs of reads are checked once at the end. Files of older versions are brought to the
 * current values while loading, which makes the order of the export steps matter.
 */
#include "Engine/Grading/cbasetemplate.h"

#include "CommonUi/ccollectdatawidget.h"
#include "Engine/Grading/templatekeys.h"
#include "WindowPropertyConfig/cxmlpropertyfile.h"

#include <QStringList>

#include <array>
#include <cstring>

using templatekeys::Reader;
using templatekeys::Writer;

namespace {

// These names, like the key names below, are the file format: changing one makes existing files
// unreadable.
const QString kCinemaSection = QStringLiteral("USERLOOK");
const QString kVideoSection = QStringLiteral("LOOKCONTROL");
const QString kExportSection = QStringLiteral("EXPORT");
const QString kOriginalSection = QStringLiteral("PARAMETER");

// Opens the file for a save (created when missing, version set), lets write
// fill the section and writes the document back through a temporary file.
// False when a key could not be written or the write-back failed; the old
// file then stays whole.
template <typename Fill>
bool writeTemplateFile(const QString& path, const QString& section, Fill fill) {
  CXmlPropertyFile file(path, QIODevice::ReadWrite, true);
  // The Writer is bound to one section, so the fill functions name keys only.
  Writer writer(file, section);
  fill(writer);
  // Checked before save, so a half-filled document never reaches the disk.
  if (!writer.ok()) return false;
  return file.save();
}

// Shared by the cinema and video templates. The check flag is left to the callers because they
// store it under different keys, "CheckASC" and "ASC-CDLCheck".
void writeCdl(Writer& w, const CdlParam& cdl) {
  w.real(QStringLiteral("ASC-CDLContrast"), cdl.contrast);
  w.real(QStringLiteral("ASC-CDLBrightness"), cdl.brightness);
  w.real(QStringLiteral("ASC-CDLSlopeRed"), cdl.slope[0]);
  w.real(QStringLiteral("ASC-CDLSlopeGreen"), cdl.slope[1]);
  w.real(QStringLiteral("ASC-CDLSlopeBlue"), cdl.slope[2]);
  w.real(QStringLiteral("ASC-CDLOffsetRed"), cdl.offset[0]);
  w.real(QStringLiteral("ASC-CDLOffsetGreen"), cdl.offset[1]);
  w.real(QStringLiteral("ASC-CDLOffsetBlue"), cdl.offset[2]);
  w.real(QStringLiteral("ASC-CDLPowerRed"), cdl.power[0]);
  w.real(QStringLiteral("ASC-CDLPowerGreen"), cdl.power[1]);
  w.real(QStringLiteral("ASC-CDLPowerBlue"), cdl.power[2]);
  w.real(QStringLiteral("ASC-CDLSaturation"), cdl.saturation);
}

// Mirror of writeCdl: a key added or renamed there must change here too, or the new files fail to
// load. No key has a minimum version.
void readCdl(Reader& r, CdlParam& cdl) {
  r.real(QStringLiteral("ASC-CDLContrast"), cdl.contrast);
  r.real(QStringLiteral("ASC-CDLBrightness"), cdl.brightness);
  r.real(QStringLiteral("ASC-CDLSlopeRed"), cdl.slope[0]);
  r.real(QStringLiteral("ASC-CDLSlopeGreen"), cdl.slope[1]);
  r.real(QStringLiteral("ASC-CDLSlopeBlue"), cdl.slope[2]);
  r.real(QStringLiteral("ASC-CDLOffsetRed"), cdl.offset[0]);
  r.real(QStringLiteral("ASC-CDLOffsetGreen"), cdl.offset[1]);
  r.real(QStringLiteral("ASC-CDLOffsetBlue"), cdl.offset[2]);
  r.real(QStringLiteral("ASC-CDLPowerRed"), cdl.power[0]);
  r.real(QStringLiteral("ASC-CDLPowerGreen"), cdl.power[1]);
  r.real(QStringLiteral("ASC-CDLPowerBlue"), cdl.power[2]);
  r.real(QStringLiteral("ASC-CDLSaturation"), cdl.saturation);
}

// Two knots give "(x1,y1)(x2,y2)" with nothing between the pairs, and no knots give an empty text.
// readToneCurve relies on this shape when it drops each "(" and splits at ")".
QString knotText(const QList<QPointF>& knots) {
  QString text;
  for (const QPointF& p : knots) {
    text += QLatin1Char('(') + templatekeys::realText(p.x()) + QLatin1Char(',') + templatekeys::realText(p.y()) +
            QLatin1Char(')');
  }
  return text;
}

// Writes the full current set of keys without regard to the version the values came from; only
// readCinema deals with versions. Keys with "Original" in their name hold the meta fields, next to
// the value in use.
void writeCinema(Writer& w, const CinemaParam& p) {
  const InputParam& in = p.input;
  w.flag(QStringLiteral("CheckInput"), in.checkInput);
  w.text(QStringLiteral("MaterialColorSelection"), in.materialColorSelection);
  w.flag(QStringLiteral("InputDataRange"), in.inputDataRange);
  w.text(QStringLiteral("InputInvOotf"), in.inputInvOotf);
  w.integer(QStringLiteral("InputExposure"), in.exposure);
  w.integer(QStringLiteral("InputOriginalExposure"), in.metaExposure);
  w.integer(QStringLiteral("InputKelvin"), in.kelvin);
  w.integer(QStringLiteral("InputOriginalKelvin"), in.metaKelvin);
  w.integer(QStringLiteral("InputTintV3"), in.tint);
  w.integer(QStringLiteral("InputOriginalTintV3"), in.metaTint);
  w.flag(QStringLiteral("InputVPCheck"), in.vpCheck);
  w.flag(QStringLiteral("InputVPMetaCheck"), in.vpMetaCheck);
  w.flag(QStringLiteral("InputOriginalVPCheck"), in.metaVpCheck);
  w.integer(QStringLiteral("InputVPKelvin"), in.vpKelvin);
  w.integer(QStringLiteral("InputOriginalVPKelvin"), in.metaVpKelvin);
  w.integer(QStringLiteral("InputVPBlend"), in.vpBlend);
  w.integer(QStringLiteral("InputOriginalVPBlend"), in.metaVpBlend);
  w.integer(QStringLiteral("InputSharpness"), in.sharpness);
  w.text(QStringLiteral("InputWBColorSpace"), in.wbColorSpace);
  w.real(QStringLiteral("InputLinearRed"), in.linearGain[0]);
  w.real(QStringLiteral("InputLinearGreen"), in.linearGain[1]);
  w.real(QStringLiteral("InputLinearBlue"), in.linearGain[2]);
  const LutParam& lut = in.lut;
  w.flag(QStringLiteral("LUTEditCheck"), lut.editCheck);
  w.text(QStringLiteral("LUTToneCurveCombo"), lut.toneCurve);
  w.text(QStringLiteral("LUTColorCombo"), lut.lutColor);
  w.text(QStringLiteral("LUTWorkSpaceCombo"), lut.workSpace);
  w.text(QStringLiteral("LUTProfileCombo"), lut.profile);
  w.integer(QStringLiteral("LUTEditChannel"), lut.editChannel);
  // Each of the four curves becomes one text of 256 reals, the length readToneCurve insists on.
  for (int i = 0; i < 4; ++i) {
    w.text(QStringLiteral("LUTEdit%1").arg(i), templatekeys::joinReals(lut.curves.edit[i], 256));
  }
  QStringList counts;
  // Always four counts, as the reader refuses fewer. With only two lists of 3 and 5 knots the text
  // is "3,5,0,0".
  for (int i = 0; i < 4; ++i) counts.append(QString::number(i < lut.knots.size() ? lut.knots[i].size() : 0));
  w.text(QStringLiteral("LUTEditLinePoints"), counts.join(QLatin1Char(',')));
  for (int i = 0; i < 4; ++i) {
    // The same guard as for the counts, so a missing list is stored as an empty text with count 0
    // and reads back as no knots.
    w.text(QStringLiteral("LUTEditKnotsCounts%1").arg(i), i < lut.knots.size() ? knotText(lut.knots[i]) : QString());
  }
  w.flag(QStringLiteral("CheckASC"), p.cdl.check);
  writeCdl(w, p.cdl);
  w.flag(QStringLiteral("CheckViewer"), p.viewer.check);
  w.text(QStringLiteral("ViewerMLUT"), p.viewer.monitorLut);
  w.text(QStringLiteral("AcesODT"), p.viewer.acesOdt);
  w.text(QStringLiteral("AcesLMT"), p.viewer.acesLmt);
  w.text(QStringLiteral("HdrEOTF"), p.viewer.hdrEotf);
  w.text(QStringLiteral("HdrOOTF"), p.viewer.hdrOotf);
}

// The tone curve: four lists of 256 reals (copied over the record only when
// all four were read), the four knot counts, then each channel's knots. A
// list shorter than it must be, a count outside 0..256 or a knot without ","
// fails the read; nothing is read past a list.
void readToneCurve(Reader& r, LutParam& lut) {
  // Without this an earlier failure would still clear the knots further down.
  if (!r.ok()) return;
  std::array<std::array<float, 256>, 4> scratch{};
  QString text;
  for (int i = 0; i < 4; ++i) {
    r.text(QStringLiteral("LUTEdit%1").arg(i), text);
    if (!r.ok()) return;
    // fail() marks the reader, which is how readCinema learns of it: this function returns
    // nothing.
    if (!templatekeys::parseReals(text, 256, scratch[i].data())) return r.fail();
  }
  // From here on the curves are new, even if the counts or knots below then fail.
  for (int i = 0; i < 4; ++i) std::memcpy(lut.curves.edit[i], scratch[i].data(), sizeof lut.curves.edit[i]);

  r.text(QStringLiteral("LUTEditLinePoints"), text);
  if (!r.ok()) return;
  const QStringList countParts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
  // A fifth part or more is ignored.
  if (countParts.size() < 4) return r.fail();
  std::array<int, 4> counts{};
  for (int i = 0; i < 4; ++i) {
    bool number = false;
    counts[i] = countParts[i].toInt(&number);
    // The range is checked before the count is used to reserve memory and to bound the loop. An
    // empty part is refused as well, because toInt reports it as no number.
    if (!number || counts[i] < 0 || counts[i] > CCinemaTemplate::kMaxKnots) return r.fail();
  }
  // Drops all former knots and makes four empty lists, so indexing by channel is valid below.
  lut.knots = QList<QList<QPointF>>(4);
  for (int j = 0; j < 4; ++j) {
    r.text(QStringLiteral("LUTEditKnotsCounts%1").arg(j), text);
    if (!r.ok()) return;
    text.remove(QLatin1Char('('));
    const QStringList points = text.split(QLatin1Char(')'), Qt::KeepEmptyParts);
    // "(0,0)(1,1)" becomes "0,0)1,1)" and splits into "0,0", "1,1" and an empty last part. A count
    // of 2 takes the first two. A count of 3 passes here but fails at the empty part, which has no
    // comma. Knots beyond the count are ignored.
    if (points.size() < counts[j]) return r.fail();
    QList<QPointF>& knots = lut.knots[j];
    knots.reserve(counts[j]);
    for (int m = 0; m < counts[j]; ++m) {
      const QStringList xy = points[m].split(QLatin1Char(','), Qt::KeepEmptyParts);
      if (xy.size() < 2) return r.fail();
      knots.append(QPointF(xy[0].toDouble(), xy[1].toDouble()));
    }
  }
}

// Reads straight into p, so a failure midway can leave it partly changed; a missing section is
// found before p is touched. The number after a target is the file version from which that key is
// expected.
bool readCinema(const CXmlPropertyFile& file, CinemaParam& p) {
  if (!file.hasSection(kCinemaSection)) return false;
  Reader r(file, kCinemaSection, file.versionNumber());
  InputParam& in = p.input;
  r.flag(QStringLiteral("CheckInput"), in.checkInput);
  r.text(QStringLiteral("MaterialColorSelection"), in.materialColorSelection, 3.1);
  // From 3.2 these two keys are still optional: a missing one gets a default here instead of
  // failing the whole read.
  if (r.wanted(3.2)) {
    if (!r.probeFlag(QStringLiteral("InputDataRange"), in.inputDataRange)) in.inputDataRange = true;
    if (!r.probeText(QStringLiteral("InputInvOotf"), in.inputInvOotf)) in.inputInvOotf.clear();
  }
  r.integer(QStringLiteral("InputExposure"), in.exposure);
  r.integer(QStringLiteral("InputOriginalExposure"), in.metaExposure, 2.1);
  r.integer(QStringLiteral("InputKelvin"), in.kelvin);
  r.integer(QStringLiteral("InputOriginalKelvin"), in.metaKelvin, 2.1);
  // The key name carries "V3" and is expected from 3.2 only; an older file's tint is not looked up
  // under another name.
  r.integer(QStringLiteral("InputTintV3"), in.tint, 3.2);
  r.integer(QStringLiteral("InputOriginalTintV3"), in.metaTint, 3.2);
  r.flag(QStringLiteral("InputVPCheck"), in.vpCheck, 5.0);
  r.flag(QStringLiteral("InputVPMetaCheck"), in.vpMetaCheck, 5.1);
  r.flag(QStringLiteral("InputOriginalVPCheck"), in.metaVpCheck, 5.0);
  r.integer(QStringLiteral("InputVPKelvin"), in.vpKelvin, 5.0);
  r.integer(QStringLiteral("InputOriginalVPKelvin"), in.metaVpKelvin, 5.0);
  r.integer(QStringLiteral("InputVPBlend"), in.vpBlend, 5.0);
  r.integer(QStringLiteral("InputOriginalVPBlend"), in.metaVpBlend, 5.0);
  r.integer(QStringLiteral("InputSharpness"), in.sharpness, 3.5);
  r.text(QStringLiteral("InputWBColorSpace"), in.wbColorSpace, 3.2);
  r.real(QStringLiteral("InputLinearRed"), in.linearGain[0]);
  r.real(QStringLiteral("InputLinearGreen"), in.linearGain[1]);
  r.real(QStringLiteral("InputLinearBlue"), in.linearGain[2]);
  LutParam& lut = in.lut;
  r.flag(QStringLiteral("LUTEditCheck"), lut.editCheck);
  r.text(QStringLiteral("LUTToneCurveCombo"), lut.toneCurve);
  r.text(QStringLiteral("LUTColorCombo"), lut.lutColor);
  r.text(QStringLiteral("LUTWorkSpaceCombo"), lut.workSpace, 3.0);
  r.text(QStringLiteral("LUTProfileCombo"), lut.profile, 3.0);
  r.integer(QStringLiteral("LUTEditChannel"), lut.editChannel);
  // Placed among the simple reads, it skips itself when one of them has failed and passes its own
  // failure on through r.
  readToneCurve(r, lut);
  r.flag(QStringLiteral("CheckASC"), p.cdl.check);
  readCdl(r, p.cdl);
  r.flag(QStringLiteral("CheckViewer"), p.viewer.check);
  r.text(QStringLiteral("ViewerMLUT"), p.viewer.monitorLut);
  r.text(QStringLiteral("AcesODT"), p.viewer.acesOdt, 3.1);
  r.text(QStringLiteral("AcesLMT"), p.viewer.acesLmt, 3.1);
  r.text(QStringLiteral("HdrEOTF"), p.viewer.hdrEotf, 3.1);
  r.text(QStringLiteral("HdrOOTF"), p.viewer.hdrOotf, 3.1);
  // The single check for all reads above.
  return r.ok();
}

// The seven red, green, blue triples of the original tab in file order.
const std::array<QString, OrignalTemplateData::TripleCount> kTripleNames = {
    QStringLiteral("RGB"),  QStringLiteral("Lift"),   QStringLiteral("Gain"), QStringLiteral("Gamma"),
    QStringLiteral("Slope"), QStringLiteral("Offset"), QStringLiteral("Power")};

// The three reals of a triple in file order: red, blue, green.
constexpr std::array<int, 3> kTripleFileOrder = {0, 2, 1};
// Indexed by channel, not by place in the file. For the triple "Lift" the loops visit channels 0,
// 2, 1 and so use LookLiftRed, LookLiftBlue and LookLiftGreen with values [0], [2] and [1].
const std::array<QString, 3> kTripleChannelNames = {QStringLiteral("Red"), QStringLiteral("Green"),
                                                    QStringLiteral("Blue")};

}  // namespace

// ---------------------------------------------------------------------------
// CBaseTemplate

CBaseTemplate::CBaseTemplate(QObject* parent) : QObject(parent) {}

CBaseTemplate::~CBaseTemplate() = default;

// A template class that does not override saving or loading reports failure instead of seeming to
// succeed.
bool CBaseTemplate::saveTemplate(const QString& /*path*/) { return false; }

bool CBaseTemplate::loadTemplate(const QString& /*path*/) { return false; }

QString CBaseTemplate::realText(double value) { return templatekeys::realText(value); }

// This and the next three only forward to templatekeys, giving the class the same conversions the
// Reader and Writer files use.
bool CBaseTemplate::readBool(const CXmlPropertyFile& file, const QString& section, const QString& key, bool& value) {
  return templatekeys::readBool(file, section, key, value);
}

bool CBaseTemplate::readDouble(const CXmlPropertyFile& file, const QString& section, const QString& key,
                               double& value) {
  return templatekeys::readDouble(file, section, key, value);
}

bool CBaseTemplate::writeBool(CXmlPropertyFile& file, const QString& section, const QString& key, bool value) {
  return templatekeys::writeBool(file, section, key, value);
}

bool CBaseTemplate::writeDouble(CXmlPropertyFile& file, const QString& section, const QString& key, double value) {
  return templatekeys::writeDouble(file, section, key, value);
}

// Without a panel the data stays as it is, so a save then writes what m_data already holds.
void CBaseTemplate::collectFromPanel(CBaseData* data) {
  if (m_panel != nullptr) m_panel->getTemplateData(data);
}

// Without a panel a load still succeeds and its values stay in m_data.
void CBaseTemplate::applyToPanel(CBaseData* data) {
  if (m_panel != nullptr) m_panel->setTemplateData(data);
}

// ---------------------------------------------------------------------------
// CCinemaTemplate

CCinemaTemplate::CCinemaTemplate(QObject* parent) : CBaseTemplate(parent) {}

CCinemaTemplate::~CCinemaTemplate() = default;

// Common end of saveTemplate and saveFile; it writes m_data as it stands and does not ask the
// panel.
bool CCinemaTemplate::writeFile(const QString& path) {
  return writeTemplateFile(path, kCinemaSection, [this](Writer& w) { writeCinema(w, m_data.param); });
}

// Reads over m_data in place. After a failure m_data may mix old and new values, so callers pass
// it on only when this returns true.
bool CCinemaTemplate::readFile(const QString& path) {
  const CXmlPropertyFile file(path, QIODevice::ReadOnly);
  return readCinema(file, m_data.param);
}

bool CCinemaTemplate::saveTemplate(const QString& path) {
  collectFromPanel(&m_data);
  return writeFile(path);
}

// The panel changes only after a complete read, so a bad file leaves the display alone.
bool CCinemaTemplate::loadTemplate(const QString& path) {
  if (!readFile(path)) return false;
  applyToPanel(&m_data);
  return true;
}

// Loads for a caller without involving the panel. The caller's record is written only on success,
// though m_data is overwritten either way.
bool CCinemaTemplate::loadFile(const QString& path, CinemaParam* param) {
  if (path.isEmpty() || param == nullptr) return false;
  if (!readFile(path)) return false;
  *param = m_data.param;
  return true;
}

// The record replaces m_data before writing and stays there even if the write fails.
bool CCinemaTemplate::saveFile(const QString& path, const CinemaParam* param) {
  if (path.isEmpty() || param == nullptr) return false;
  m_data.param = *param;
  return writeFile(path);
}

// ---------------------------------------------------------------------------
// CVideoTemplate

CVideoTemplate::CVideoTemplate(QObject* parent) : CBaseTemplate(parent) {}

CVideoTemplate::~CVideoTemplate() = default;

// Unlike the cinema template there is no path that bypasses the panel: whatever the panel supplies
// replaces m_data first.
bool CVideoTemplate::saveTemplate(const QString& path) {
  collectFromPanel(&m_data);
  return writeTemplateFile(path, kVideoSection, [this](Writer& w) {
    w.flag(QStringLiteral("InputCheck"), m_data.look.inputCheck);
    w.integer(QStringLiteral("InputExposure"), m_data.look.exposure);
    w.text(QStringLiteral("InputLookSelect"), m_data.look.lookSelect);
    w.text(QStringLiteral("InputProfile"), m_data.look.lookProfile);
    w.flag(QStringLiteral("ASC-CDLCheck"), m_data.cdl.check);
    writeCdl(w, m_data.cdl);
    w.flag(QStringLiteral("ViewerCheck"), m_data.viewer.check);
    // The key says ACES_ODT but the value is the monitorLut field; loadTemplate pairs them the
    // same way.
    w.text(QStringLiteral("ViewerACES_ODT"), m_data.viewer.monitorLut);
  });
}

bool CVideoTemplate::loadTemplate(const QString& path) {
  const CXmlPropertyFile file(path, QIODevice::ReadOnly);
  // Leaves before m_data is touched when the file holds another kind of template.
  if (!file.hasSection(kVideoSection)) return false;
  // The version is given as 0.0 because none of the reads below sets a minimum version.
  Reader r(file, kVideoSection, 0.0);
  r.flag(QStringLiteral("InputCheck"), m_data.look.inputCheck);
  r.integer(QStringLiteral("InputExposure"), m_data.look.exposure);
  r.text(QStringLiteral("InputLookSelect"), m_data.look.lookSelect);
  r.text(QStringLiteral("InputProfile"), m_data.look.lookProfile);
  r.flag(QStringLiteral("ASC-CDLCheck"), m_data.cdl.check);
  readCdl(r, m_data.cdl);
  r.flag(QStringLiteral("ViewerCheck"), m_data.viewer.check);
  r.text(QStringLiteral("ViewerACES_ODT"), m_data.viewer.monitorLut);
  // A failure returns before the panel is touched, but m_data may already be partly overwritten.
  if (!r.ok()) return false;
  applyToPanel(&m_data);
  return true;
}

// ---------------------------------------------------------------------------
// COrignalTemplate

COrignalTemplate::COrignalTemplate(QObject* parent) : CBaseTemplate(parent) {}

COrignalTemplate::~COrignalTemplate() = default;

// Panel first, then the file, as in the other templates. Key and field order here match
// loadTemplate, which makes the two easy to compare when a field is added.
bool COrignalTemplate::saveTemplate(const QString& path) {
  collectFromPanel(&m_data);
  return writeTemplateFile(path, kOriginalSection, [this](Writer& w) {
    const OrignalTemplateData& d = m_data;
    w.integer(QStringLiteral("InputExposure"), d.exposure);
    w.integer(QStringLiteral("InputKelvin"), d.kelvin);
    w.real(QStringLiteral("InputTint"), d.tint);
    w.integer(QStringLiteral("InputWorkSpaceColor"), d.workspaceColor);
    // The spelling "Satuation" is part of the format and must stay the same in save and load.
    w.real(QStringLiteral("LookImageSatuation"), d.imageSaturation);
    w.real(QStringLiteral("LookImageContrast"), d.imageContrast);
    w.real(QStringLiteral("LookImageBrightness"), d.imageBrightness);
    for (int t = 0; t < OrignalTemplateData::TripleCount; ++t) {
      // Only the order in the file is red, blue, green; c still picks the matching name and value,
      // so no channels are swapped.
      for (int c : kTripleFileOrder) {
        w.real(QStringLiteral("Look") + kTripleNames[t] + kTripleChannelNames[c], d.triples[t][c]);
      }
    }
    w.real(QStringLiteral("LookASCSaturation"), d.ascSaturation);
    w.integer(QStringLiteral("ViewerGamut"), d.viewerGamut);
    w.integer(QStringLiteral("ViewerMLUT"), d.viewerPostLut);
    w.integer(QStringLiteral("ViewerACES"), d.viewerAces);
    w.flag(QStringLiteral("CheckInput"), d.checkInput);
    w.flag(QStringLiteral("CheckLook"), d.checkLook);
    w.flag(QStringLiteral("CheckLookImage"), d.checkLookImage);
    w.flag(QStringLiteral("CheckLookRGB"), d.checkLookRgb);
    w.flag(QStringLiteral("CheckLookLift"), d.checkLookLift);
    w.flag(QStringLiteral("CheckLookASC"), d.checkLookAsc);
    w.flag(QStringLiteral("CheckViewer"), d.checkViewer);
  });
}

// The section is not checked on its own here; success rests on r.ok() after the last read.
bool COrignalTemplate::loadTemplate(const QString& path) {
  const CXmlPropertyFile file(path, QIODevice::ReadOnly);
  Reader r(file, kOriginalSection, 0.0);
  OrignalTemplateData& d = m_data;
  r.integer(QStringLiteral("InputExposure"), d.exposure);
  r.integer(QStringLiteral("InputKelvin"), d.kelvin);
  r.real(QStringLiteral("InputTint"), d.tint);
  r.integer(QStringLiteral("InputWorkSpaceColor"), d.workspaceColor);
  r.real(QStringLiteral("LookImageSatuation"), d.imageSaturation);
  r.real(QStringLiteral("LookImageContrast"), d.imageContrast);
  r.real(QStringLiteral("LookImageBrightness"), d.imageBrightness);
  for (int t = 0; t < OrignalTemplateData::TripleCount; ++t) {
    for (int c : kTripleFileOrder) {
      // Builds the key from the same tables as the save, so a change to the tables moves both
      // sides together.
      r.real(QStringLiteral("Look") + kTripleNames[t] + kTripleChannelNames[c], d.triples[t][c]);
    }
  }
  r.real(QStringLiteral("LookASCSaturation"), d.ascSaturation);
  r.integer(QStringLiteral("ViewerGamut"), d.viewerGamut);
  r.integer(QStringLiteral("ViewerMLUT"), d.viewerPostLut);
  r.integer(QStringLiteral("ViewerACES"), d.viewerAces);
  r.flag(QStringLiteral("CheckInput"), d.checkInput);
  r.flag(QStringLiteral("CheckLook"), d.checkLook);
  r.flag(QStringLiteral("CheckLookImage"), d.checkLookImage);
  r.flag(QStringLiteral("CheckLookRGB"), d.checkLookRgb);
  r.flag(QStringLiteral("CheckLookLift"), d.checkLookLift);
  r.flag(QStringLiteral("CheckLookASC"), d.checkLookAsc);
  r.flag(QStringLiteral("CheckViewer"), d.checkViewer);
  // All keys are needed: one failed read keeps the whole set from the panel.
  if (!r.ok()) return false;
  applyToPanel(&m_data);
  return true;
}

// ---------------------------------------------------------------------------
// CExportTemplate

CExportTemplate::CExportTemplate(QObject* parent) : CBaseTemplate(parent) {}

CExportTemplate::~CExportTemplate() = default;

// Always writes the current layout with texts instead of codes. Several keys differ from their
// fields, such as "LetterBox" for scaling, "Deana" for unsqueeze and "Bin" for outputFolder, and
// loadTemplate depends on these exact spellings.
bool CExportTemplate::saveTemplate(const QString& path) {
  collectFromPanel(&m_data);
  return writeTemplateFile(path, kExportSection, [this](Writer& w) {
    const ExportTemplateData& d = m_data;
    w.flag(QStringLiteral("CreateSubFolder"), d.createSubFolder);
    w.text(QStringLiteral("Format"), d.format);
    w.text(QStringLiteral("Codec"), d.codec);
    w.text(QStringLiteral("Resolution"), d.resolution);
    w.text(QStringLiteral("Helvo4KClass"), d.codecClass);
    w.flag(QStringLiteral("Speed"), d.speed);
    w.integer(QStringLiteral("LetterBox"), d.scaling);
    w.integer(QStringLiteral("Deana"), d.unsqueeze);
    w.flag(QStringLiteral("AspectMarker"), d.aspectMarker);
    w.integer(QStringLiteral("BitDepth"), d.bitDepth);
    w.text(QStringLiteral("Bake"), d.bake);
    w.text(QStringLiteral("Delimiter"), d.delimiter);
    w.text(QStringLiteral("Bin"), d.outputFolder);
    w.integer(QStringLiteral("NumberOfDigits"), d.digits);
    w.real(QStringLiteral("Start"), d.startNumber);
    w.integer(QStringLiteral("Duplication"), d.duplication);
    w.flag(QStringLiteral("ASCCDL"), d.ascCdl);
    w.flag(QStringLiteral("Notification"), d.notification);
    w.flag(QStringLiteral("Vedeo"), d.video);
    w.integer(QStringLiteral("Flip"), d.flip);
    w.flag(QStringLiteral("Audio"), d.audio);
    w.integer(QStringLiteral("AudioOption"), d.audioOptions);
    w.text(QStringLiteral("MailList"), d.mailList);
    w.integer(QStringLiteral("MailFlag"), d.mailFlags);
  });
}

// Reads and converts in numbered steps, since later steps work on what earlier ones left in
// m_data. Unlike the other loads it can return false after the panel was updated, namely when only
// MailFlag is missing.
bool CExportTemplate::loadTemplate(const QString& path) {
  const CXmlPropertyFile file(path, QIODevice::ReadOnly);
  const QString t = file.version();
  const double v = file.versionNumber();
  // Compared as text because the number 1.10 cannot be told from 1.1.
  const bool t110 = t == QStringLiteral("1.10");
  // These two layouts share the format codes and may lack the letterbox key; only "1.10" also
  // codes the resolution.
  const bool oldCodes = t110 || t == QStringLiteral("2.0");
  Reader r(file, kExportSection, v);
  ExportTemplateData& d = m_data;

  // 1. The sub-folder flag (missing in the oldest files).
  if (t110) {
    // The result is ignored on purpose: a missing flag must not fail the load of such a file.
    r.probeFlag(QStringLiteral("CreateSubFolder"), d.createSubFolder);
  } else {
    r.flag(QStringLiteral("CreateSubFolder"), d.createSubFolder);
  }
  // 2. The format; the two oldest layouts store a code.
  r.text(QStringLiteral("Format"), d.format);
  // r.ok() matters here: after a failed read d.format may still hold an earlier value, which must
  // not be decoded as a code.
  if (r.ok() && oldCodes) {
    // The position is the code, so the order must not change. Code 2 becomes "RAW (Trim)" here and
    // "Trim" in step 15.
    static const QStringList kFormats = {QStringLiteral("DPX"), QStringLiteral("OpenEXR"),
                                         QStringLiteral("RAW (Trim)")};
    bool number = false;
    const int code = d.format.toInt(&number);
    // Returns before the panel is touched; code 3 or a text such as "DPX" is refused in these
    // layouts.
    if (!number || code < 0 || code >= kFormats.size()) return false;
    d.format = kFormats[code];
  }
  // 3. The codec from 2.1.
  r.text(QStringLiteral("Codec"), d.codec, 2.1);
  // 4. The resolution; "1.10" stores a code.
  r.text(QStringLiteral("Resolution"), d.resolution);
  if (r.ok() && t110) {
    // Indexed by the stored code like the formats: code 3 gives "1920*1080", which step 5 then
    // turns into " HD 1920*1080".
    static const QStringList kSizes = {QStringLiteral("4096*2160"), QStringLiteral("3840*2160"),
                                       QStringLiteral("2048*1080"), QStringLiteral("1920*1080")};
    bool number = false;
    const int code = d.resolution.toInt(&number);
    if (!number || code < 0 || code >= kSizes.size()) return false;
    d.resolution = kSizes[code];
  }
  // 5. Older resolution texts, and the de-anamorphic value they imply.
  if (r.ok() && v < 3.2) {
    // These files have no key for this value, so one left by an earlier load is cleared.
    d.unsqueeze = 0;
    static const QList<QPair<QString, QString>> kTexts = {
        {QStringLiteral("4096 * 2160"), QStringLiteral(" 4K 4096*2160")},
        {QStringLiteral("3840*2160"), QStringLiteral("UHD 3840*2160")},
        {QStringLiteral("2048*1080"), QStringLiteral(" 2K 2048*1080")},
        {QStringLiteral("1920*1080"), QStringLiteral(" HD 1920*1080")},
        {QStringLiteral("8192*2160 (De-Ana 2x"), QStringLiteral(" 4K 4096*2160")},
        {QStringLiteral("4096*1080 (De-Ana 2x"), QStringLiteral(" 2K 2048*1080")}};
    for (const auto& [from, to] : kTexts) {
      // The whole text must match, including spaces; a text that is not in the table is kept
      // unchanged.
      if (d.resolution == from) {
        // The replaced width is twice the new one, 8192 against 4096, so the factor 2 moves from
        // the text into unsqueeze.
        if (from.contains(QStringLiteral("(De-Ana 2x"))) d.unsqueeze = 2;
        d.resolution = to;
        // Leaves at the first match, so the new text is not compared with the remaining rows.
        break;
      }
    }
  }
  // 6. The class from 3.1.
  if (r.ok() && v < 3.1) {
    // The key does not exist before 3.1, so a fixed class stands in and nothing from an earlier
    // load remains.
    d.codecClass = QStringLiteral("300");
  } else {
    r.text(QStringLiteral("Helvo4KClass"), d.codecClass);
  }
  // 7, 8. Speed and the letterbox code.
  r.flag(QStringLiteral("Speed"), d.speed);
  if (oldCodes) {
    // A missing key means 0 in these layouts. The r.ok() test keeps a failed load from going on to
    // change the value.
    if (r.ok() && !r.probeInteger(QStringLiteral("LetterBox"), d.scaling)) d.scaling = 0;
  } else {
    r.integer(QStringLiteral("LetterBox"), d.scaling);
  }
  // 9. Older letterbox codes.
  if (r.ok() && v < 3.2) {
    // One old code held both settings. Code 2 becomes unsqueeze 2 with scaling 1, code 3 unsqueeze
    // 1 with scaling 1. Codes 0 to 3 set unsqueeze whatever step 5 left there; other codes keep
    // both values.
    switch (d.scaling) {
      case 0:
      case 1: d.unsqueeze = 0; d.scaling = 0; break;
      case 2: d.unsqueeze = 2; d.scaling = 1; break;
      case 3: d.unsqueeze = 1; d.scaling = 1; break;
      default: break;
    }
    // There is no such key before 3.2, so the marker is switched off rather than kept from an
    // earlier load.
    d.aspectMarker = false;
  }
  // 10. De-anamorphic and aspect marker from 3.2.
  r.integer(QStringLiteral("Deana"), d.unsqueeze, 3.2);
  r.flag(QStringLiteral("AspectMarker"), d.aspectMarker, 3.2);
  // 11.
  r.integer(QStringLiteral("BitDepth"), d.bitDepth);
  r.text(QStringLiteral("Bake"), d.bake);
  r.text(QStringLiteral("Delimiter"), d.delimiter);
  r.text(QStringLiteral("Bin"), d.outputFolder);
  r.integer(QStringLiteral("NumberOfDigits"), d.digits);
  r.real(QStringLiteral("Start"), d.startNumber);
  r.integer(QStringLiteral("Duplication"), d.duplication);
  r.flag(QStringLiteral("ASCCDL"), d.ascCdl);
  r.flag(QStringLiteral("Notification"), d.notification);
  r.flag(QStringLiteral("Vedeo"), d.video);
  // 12. Flip (missing in the oldest files).
  if (t110) {
    // Like the letterbox key, a missing flip is taken as 0 instead of failing the load.
    if (r.ok() && !r.probeInteger(QStringLiteral("Flip"), d.flip)) d.flip = 0;
  } else {
    r.integer(QStringLiteral("Flip"), d.flip);
  }
  // 13.
  r.flag(QStringLiteral("Audio"), d.audio);
  r.integer(QStringLiteral("AudioOption"), d.audioOptions);
  r.text(QStringLiteral("MailList"), d.mailList);
  // Last point at which a failure keeps the panel unchanged.
  if (!r.ok()) return false;
  // 14. MailFlag decides the result, but the panel takes the values anyway.
  std::int32_t mailFlags = -1;
  // Probed, so a missing key does not stop the load. The local starts at -1 and is copied in
  // either case, so flags from an earlier load do not carry over.
  const bool haveMailFlag = r.probeInteger(QStringLiteral("MailFlag"), mailFlags);
  d.mailFlags = mailFlags;
  // 15. The oldest trimmed-RAW format name.
  if ((oldCodes || v <= 2.1) && d.format == QStringLiteral("RAW (Trim)")) d.format = QStringLiteral("Trim");
  // 16.
  applyToPanel(&m_data);
  // False here does not mean that nothing happened: m_data and the panel already hold the loaded
  // values.
  return haveMailFlag;
}
