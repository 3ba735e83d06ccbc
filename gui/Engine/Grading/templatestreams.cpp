// The colour records in the playlist data stream. The stream keeps
// QDataStream's defaults (big-endian, double precision: every
// single-precision member takes 8 bytes); nothing but the members is
// written. Readers work on a copy and hand it over only when the stream
// stayed good to the end, so a short or corrupt stream leaves the record as
// it was.
#include "Engine/Grading/cbasetemplate.h"
#include "Engine/Grading/ccolorparamtemplate.h"

#include <QDataStream>

#include <memory>

namespace {

bool good(const QDataStream& stream) { return stream.status() == QDataStream::Ok; }

// Text is stored in QString's stream form, so it is read as one and converted. The status test
// keeps a failed read from replacing value with whatever text was left.
void readWide(QDataStream& stream, std::wstring& value) {
  QString text;
  stream >> text;
  if (good(stream)) value = text.toStdWString();
}

}  // namespace

// The order of these writes is the format: readCinemaParam must take the members in the same
// sequence. All LED-wall members are written unconditionally, which is the layout its reader
// expects from version 5.1 on. metaMaterial, materialColor, isoBase and the base and result curve
// tables are not written, so a reading record keeps its own values for them.
QDataStream& CCinemaTemplate::writeCinemaParam(QDataStream& s, const CinemaParam& param) {
  const InputParam& in = param.input;
  s << in.checkInput << in.materialColorSelection << in.inputDataRange << in.inputInvOotf;
  s << in.exposure << in.metaExposure << in.kelvin << in.metaKelvin << in.tint << in.metaTint;
  s << in.vpCheck << in.vpMetaCheck << in.metaVpCheck;
  s << in.vpKelvin << in.metaVpKelvin << in.vpBlend << in.metaVpBlend;
  s << in.sharpness << in.wbColorSpace;
  s << in.linearGain[0] << in.linearGain[1] << in.linearGain[2];
  const LutParam& lut = in.lut;
  s << lut.editCheck << lut.toneCurve << lut.lutColor << lut.workSpace << lut.profile << lut.editChannel;
  for (const auto& row : lut.curves.edit) {
    for (float v : row) s << v;
  }
  for (int j = 0; j < 4; ++j) {
    // Four counts go out whatever the size of lut.knots. A channel without a list is written as
    // count 0, which keeps the reader, who expects four, in step.
    const QList<QPointF> none;
    const QList<QPointF>& knots = j < lut.knots.size() ? lut.knots[j] : none;
    s << static_cast<qint32>(knots.size());
    for (const QPointF& p : knots) s << p;
  }
  const CdlParam& cdl = param.cdl;
  s << cdl.check << cdl.contrast << cdl.brightness;
  for (double v : cdl.slope) s << v;
  for (double v : cdl.offset) s << v;
  for (double v : cdl.power) s << v;
  s << cdl.saturation;
  const ViewerParam& viewer = param.viewer;
  s << viewer.check << viewer.monitorLut << viewer.acesOdt << viewer.acesLmt << viewer.hdrEotf << viewer.hdrOotf;
  return s;
}

QDataStream& CCinemaTemplate::readCinemaParam(QDataStream& s, CinemaParam& param, double version) {
  if (!good(s)) return s;
  // Members the version does not carry keep the destination's values.
  CinemaParam p = param;
  InputParam& in = p.input;
  s >> in.checkInput >> in.materialColorSelection >> in.inputDataRange >> in.inputInvOotf;
  s >> in.exposure >> in.metaExposure >> in.kelvin >> in.metaKelvin >> in.tint >> in.metaTint;
  if (!good(s)) return s;
  // vpMetaCheck came with 5.1 but sits between two members that 5.0 already has, hence three tests
  // instead of one. A 5.0 stream goes straight from vpCheck to metaVpCheck; joining the 5.0
  // branches would shift the members after them in a 5.1 stream.
  if (version >= 5.0) s >> in.vpCheck;
  if (version >= 5.1) s >> in.vpMetaCheck;
  if (version >= 5.0) s >> in.metaVpCheck >> in.vpKelvin >> in.metaVpKelvin >> in.vpBlend >> in.metaVpBlend;
  s >> in.sharpness >> in.wbColorSpace;
  s >> in.linearGain[0] >> in.linearGain[1] >> in.linearGain[2];
  LutParam& lut = in.lut;
  s >> lut.editCheck >> lut.toneCurve >> lut.lutColor >> lut.workSpace >> lut.profile >> lut.editChannel;
  if (!good(s)) return s;
  for (auto& row : lut.curves.edit) {
    for (float& v : row) s >> v;
  }
  if (!good(s)) return s;
  // Filled apart from lut.knots, starting with four empty lists, so the loop reads exactly one
  // list for each channel.
  QList<QList<QPointF>> knots(4);
  for (auto& channel : knots) {
    qint32 count = 0;
    s >> count;
    if (!good(s)) return s;
    // The count is checked before reserve() so that a corrupt number cannot ask for a huge
    // allocation. The stream is marked corrupt because the read itself succeeded and the caller
    // would otherwise see a good status.
    if (count < 0 || count > CCinemaTemplate::kMaxKnots) {
      s.setStatus(QDataStream::ReadCorruptData);
      return s;
    }
    channel.reserve(count);
    for (qint32 m = 0; m < count; ++m) {
      QPointF point;
      s >> point;
      if (!good(s)) return s;
      channel.append(point);
    }
  }
  lut.knots = std::move(knots);
  CdlParam& cdl = p.cdl;
  s >> cdl.check >> cdl.contrast >> cdl.brightness;
  for (double& v : cdl.slope) s >> v;
  for (double& v : cdl.offset) s >> v;
  for (double& v : cdl.power) s >> v;
  s >> cdl.saturation;
  ViewerParam& viewer = p.viewer;
  s >> viewer.check >> viewer.monitorLut >> viewer.acesOdt >> viewer.acesLmt >> viewer.hdrEotf >> viewer.hdrOotf;
  // One test at the end is enough for the reads above it, because QDataStream keeps its first
  // error until the status is reset.
  if (good(s)) param = std::move(p);
  return s;
}

// Sequence and types must match readColorParam. The five LED-wall members are all written, so the
// result has to be read back as version 5.1 or later. elzone_enable and force_apply are left out.
QDataStream& CColorParamTemplate::writeColorParam(QDataStream& s, const ColorParam& p) {
  s << p.input_color << p.input_gamma << p.input_range << p.input_invootf;
  s << p.ict_gain_enable << p.ict_gain0 << p.ict_gain1 << p.ict_gain2;
  s << p.ict_wb_enable << p.ict_wb_camtype << p.ict_kelvin_from << p.ict_kelvin_to << p.ict_tint_from
    << p.ict_tint_to;
  s << p.ict_vp_enable << p.ict_vp_kelvin << p.ict_vp_blend << p.ict_vp_meta_kelvin << p.ict_vp_meta_blend;
  s << p.ict_sharpness << p.ict_color;
  s << p.ict_lut_enable << QString::fromStdWString(p.ict_lut_name);
  s << p.ict_lut_data_enable;
  for (float v : p.ict_lut_data) s << v;
  s << p.cdl_enable;
  for (float v : p.asc_cdl) s << v;
  s << p.oct_lut_enable << QString::fromStdWString(p.oct_lut_name);
  s << p.hdr_enable << QString::fromStdWString(p.hdr_in_name) << QString::fromStdWString(p.hdr_yinv_name)
    << QString::fromStdWString(p.hdr_out_name);
  return s;
}

QDataStream& CColorParamTemplate::readColorParam(QDataStream& s, ColorParam& param, double version) {
  if (!good(s)) return s;
  // The working copy is held by a unique_ptr, so each early return below frees it and leaves param
  // untouched.
  auto p = std::make_unique<ColorParam>(param);
  s >> p->input_color >> p->input_gamma >> p->input_range >> p->input_invootf;
  s >> p->ict_gain_enable >> p->ict_gain0 >> p->ict_gain1 >> p->ict_gain2;
  s >> p->ict_wb_enable >> p->ict_wb_camtype >> p->ict_kelvin_from >> p->ict_kelvin_to >> p->ict_tint_from >>
      p->ict_tint_to;
  if (version >= 5.0) {
    s >> p->ict_vp_enable >> p->ict_vp_kelvin >> p->ict_vp_blend;
  } else {
    // Unlike readCinemaParam, members the version lacks get fixed values here and do not keep the
    // destination's. The blend is a fraction, 1.0, where the panel's record holds 100 percent.
    p->ict_vp_enable = false;
    p->ict_vp_kelvin = 6500;
    p->ict_vp_blend = 1.0f;
  }
  if (version >= 5.1) {
    // A 5.0 stream has the three members above but not this pair, so it takes the stored kelvin
    // and blend together with the fixed metadata values.
    s >> p->ict_vp_meta_kelvin >> p->ict_vp_meta_blend;
  } else {
    p->ict_vp_meta_kelvin = 6500;
    p->ict_vp_meta_blend = 1.0f;
  }
  s >> p->ict_sharpness >> p->ict_color >> p->ict_lut_enable;
  if (!good(s)) return s;
  readWide(s, p->ict_lut_name);
  s >> p->ict_lut_data_enable;
  if (!good(s)) return s;
  for (float& v : p->ict_lut_data) s >> v;
  s >> p->cdl_enable;
  for (float& v : p->asc_cdl) s >> v;
  s >> p->oct_lut_enable;
  if (!good(s)) return s;
  readWide(s, p->oct_lut_name);
  s >> p->hdr_enable;
  readWide(s, p->hdr_in_name);
  readWide(s, p->hdr_yinv_name);
  readWide(s, p->hdr_out_name);
  if (!good(s)) return s;
  // No stream carries the trailing flags.
  p->elzone_enable = false;
  p->force_apply = false;
  param = *p;
  return s;
}
