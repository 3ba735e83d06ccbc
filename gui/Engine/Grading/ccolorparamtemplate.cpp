/*
 * Stores one ColorParam record as an XML property file and reads it back, one key per member, all
 * under a single section. saveFile feeds the members through a Writer and loadFile mirrors it with
 * a Reader; both check the helper's ok state once at the end instead of after every key. The two
 * key lists have to stay in step, because a key renamed or dropped on one side is no longer
 * matched on the other. No state is kept in the object between calls, so the two can be called in
 * any order.
 */
#include "Engine/Grading/ccolorparamtemplate.h"

#include "Engine/Grading/templatekeys.h"
#include "WindowPropertyConfig/cxmlpropertyfile.h"

using templatekeys::Reader;
using templatekeys::Writer;

namespace {

// Shared by both directions: loadFile turns away a file that lacks the section saveFile writes.
const QString kSection = QStringLiteral("ColorParam");
// The oldest ColorParam file the reader accepts.
constexpr double kOldestVersion = 3.5;

}  // namespace

CColorParamTemplate::CColorParamTemplate(QObject* parent) : CBaseTemplate(parent) {}

CColorParamTemplate::~CColorParamTemplate() = default;

// Members pass to the writer in a fixed sequence, and the file is saved only after the last one.
// elzone_enable and force_apply are not written, so they do not survive a save and load.
bool CColorParamTemplate::saveFile(const QString& path, const ColorParam* param) {
  if (path.isEmpty() || param == nullptr) return false;
  const ColorParam& p = *param;
  CXmlPropertyFile file(path, QIODevice::ReadWrite, true);
  Writer w(file, kSection);
  w.integer(QStringLiteral("input_color"), p.input_color);
  w.integer(QStringLiteral("input_gamma"), p.input_gamma);
  // The range as it is (0 as the clip records it, 1 full, 2 legal): writing
  // every non-zero value as 1 would turn a legal-range item into a full-range
  // one on the next load.
  w.integer(QStringLiteral("input_range"), p.input_range);
  w.integer(QStringLiteral("input_invootf"), p.input_invootf);
  w.flag(QStringLiteral("ict_gain_enable"), p.ict_gain_enable);
  w.real(QStringLiteral("ict_gain0"), static_cast<double>(p.ict_gain0));
  w.real(QStringLiteral("ict_gain1"), static_cast<double>(p.ict_gain1));
  w.real(QStringLiteral("ict_gain2"), static_cast<double>(p.ict_gain2));
  w.flag(QStringLiteral("ict_wb_enable"), p.ict_wb_enable);
  w.integer(QStringLiteral("ict_wb_camtype"), p.ict_wb_camtype);
  w.integer(QStringLiteral("ict_kelvin_from"), p.ict_kelvin_from);
  w.integer(QStringLiteral("ict_kelvin_to"), p.ict_kelvin_to);
  w.integer(QStringLiteral("ict_tint_from"), p.ict_tint_from);
  w.integer(QStringLiteral("ict_tint_to"), p.ict_tint_to);
  w.flag(QStringLiteral("ict_vp_enable"), p.ict_vp_enable);
  w.integer(QStringLiteral("ict_vp_kelvin"), p.ict_vp_kelvin);
  w.real(QStringLiteral("ict_vp_blend"), static_cast<double>(p.ict_vp_blend));
  w.integer(QStringLiteral("ict_vp_meta_kelvin"), p.ict_vp_meta_kelvin);
  w.real(QStringLiteral("ict_vp_meta_blend"), static_cast<double>(p.ict_vp_meta_blend));
  w.integer(QStringLiteral("ict_sharpness"), p.ict_sharpness);
  w.integer(QStringLiteral("ict_color"), p.ict_color);
  w.flag(QStringLiteral("ict_lut_enable"), p.ict_lut_enable);
  w.text(QStringLiteral("ict_lut_name"), p.ict_lut_name);
  w.flag(QStringLiteral("ict_lut_data_enable"), p.ict_lut_data_enable);
  // ict_lut_data is one flat array of 1024 values, split into four keys of 256. For i = 2 the key
  // is ict_lut_data2 and it holds elements 512 to 767.
  for (int i = 0; i < 4; ++i) {
    w.text(QStringLiteral("ict_lut_data%1").arg(i), templatekeys::joinReals(p.ict_lut_data + 256 * i, 256));
  }
  w.flag(QStringLiteral("cdl_enable"), p.cdl_enable);
  // All ten values share one key; loadFile parses the same count, so the two numbers must change
  // together.
  w.text(QStringLiteral("asc_cdl"), templatekeys::joinReals(p.asc_cdl, 10));
  w.flag(QStringLiteral("oct_lut_enable"), p.oct_lut_enable);
  w.text(QStringLiteral("oct_lut_name"), p.oct_lut_name);
  w.flag(QStringLiteral("hdr_enable"), p.hdr_enable);
  w.text(QStringLiteral("hdr_in_name"), p.hdr_in_name);
  w.text(QStringLiteral("hdr_yinv_name"), p.hdr_yinv_name);
  w.text(QStringLiteral("hdr_out_name"), p.hdr_out_name);
  // One check covers all the writes above; if the writer is not ok, save() is never called.
  if (!w.ok()) return false;
  return file.save();
}

// Values go directly into the caller's record, so a false after the version check can leave it
// partly overwritten. A caller that needs the old values on failure should load into a copy.
bool CColorParamTemplate::loadFile(const QString& path, ColorParam* param) {
  if (path.isEmpty() || param == nullptr) return false;
  const CXmlPropertyFile file(path, QIODevice::ReadOnly);
  // Runs before the record is touched. The comparison is strict, so version 3.5 itself passes and
  // 3.4 is refused.
  if (!file.hasSection(kSection) || file.versionNumber() < kOldestVersion) return false;
  ColorParam& p = *param;
  Reader r(file, kSection, file.versionNumber());
  r.integer(QStringLiteral("input_color"), p.input_color);
  r.integer(QStringLiteral("input_gamma"), p.input_gamma);
  // A failed probe is not an error here: the range falls back to 1, full. The ok test comes first
  // so that an earlier failure does not trigger the fallback.
  if (r.ok() && !r.probeInteger(QStringLiteral("input_range"), p.input_range)) p.input_range = 1;
  if (r.ok() && !r.probeInteger(QStringLiteral("input_invootf"), p.input_invootf)) p.input_invootf = 0;
  r.flag(QStringLiteral("ict_gain_enable"), p.ict_gain_enable);
  r.real(QStringLiteral("ict_gain0"), p.ict_gain0);
  r.real(QStringLiteral("ict_gain1"), p.ict_gain1);
  r.real(QStringLiteral("ict_gain2"), p.ict_gain2);
  r.flag(QStringLiteral("ict_wb_enable"), p.ict_wb_enable);
  r.integer(QStringLiteral("ict_wb_camtype"), p.ict_wb_camtype);
  r.integer(QStringLiteral("ict_kelvin_from"), p.ict_kelvin_from);
  r.integer(QStringLiteral("ict_kelvin_to"), p.ict_kelvin_to);
  r.integer(QStringLiteral("ict_tint_from"), p.ict_tint_from);
  r.integer(QStringLiteral("ict_tint_to"), p.ict_tint_to);
  r.flag(QStringLiteral("ict_vp_enable"), p.ict_vp_enable);
  r.integer(QStringLiteral("ict_vp_kelvin"), p.ict_vp_kelvin);
  r.real(QStringLiteral("ict_vp_blend"), p.ict_vp_blend);
  r.integer(QStringLiteral("ict_vp_meta_kelvin"), p.ict_vp_meta_kelvin);
  r.real(QStringLiteral("ict_vp_meta_blend"), p.ict_vp_meta_blend);
  r.integer(QStringLiteral("ict_sharpness"), p.ict_sharpness);
  r.integer(QStringLiteral("ict_color"), p.ict_color);
  r.flag(QStringLiteral("ict_lut_enable"), p.ict_lut_enable);
  r.text(QStringLiteral("ict_lut_name"), p.ict_lut_name);
  r.flag(QStringLiteral("ict_lut_data_enable"), p.ict_lut_data_enable);
  QString text;
  // Stops at the first bad list, leaving the later blocks of the array unread.
  for (int i = 0; i < 4 && r.ok(); ++i) {
    r.text(QStringLiteral("ict_lut_data%1").arg(i), text);
    // A list shorter than 256 fails the load; nothing is read past it.
    if (r.ok() && !templatekeys::parseReals(text, 256, p.ict_lut_data + 256 * i)) r.fail();
  }
  r.flag(QStringLiteral("cdl_enable"), p.cdl_enable);
  r.text(QStringLiteral("asc_cdl"), text);
  // text is reused from the loop above, so the ok test keeps a leftover list from being parsed as
  // asc_cdl.
  if (r.ok() && !templatekeys::parseReals(text, 10, p.asc_cdl)) r.fail();
  r.flag(QStringLiteral("oct_lut_enable"), p.oct_lut_enable);
  r.text(QStringLiteral("oct_lut_name"), p.oct_lut_name);
  r.flag(QStringLiteral("hdr_enable"), p.hdr_enable);
  r.text(QStringLiteral("hdr_in_name"), p.hdr_in_name);
  r.text(QStringLiteral("hdr_yinv_name"), p.hdr_yinv_name);
  r.text(QStringLiteral("hdr_out_name"), p.hdr_out_name);
  // Failed list parses end up here too, since fail() puts them into the same reader state.
  if (!r.ok()) return false;
  // No file carries the trailing flags.
  p.elzone_enable = false;
  // Without these resets a reused record would keep the flags of the item it held before.
  p.force_apply = false;
  return true;
}
