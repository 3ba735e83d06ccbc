// Rows of the job list tests: a filled row per output format, with or
// without WAV audio, and the comparison of a record read back with the one
// written.
#pragma once

#include "TaskQueue/tasklistfile.h"

#include <QTest>

#include <boost/any.hpp>

#include <cstdint>
#include <cstring>

namespace tasklisttest {

// The video formats the file knows, and one it does not (no video).
inline const std::uint32_t kFormats[] = {corvel::FORMAT_TYPE_DPX,    corvel::FORMAT_TYPE_TIFF,
                                         corvel::FORMAT_TYPE_EXR,    corvel::FORMAT_TYPE_DNXHD,
                                         corvel::FORMAT_TYPE_PRORES, corvel::FORMAT_TYPE_VESP,
                                         corvel::FORMAT_TYPE_HELVO,  corvel::FORMAT_TYPE_TAVRINHELVO,
                                         corvel::FORMAT_TYPE_MXF,    corvel::FORMAT_NONE};

// Formats without a case of their own, including DNXHD and FORMAT_NONE, fall to the default and
// get the .mxf name. The %07d stays in the path as plain text, since nothing here formats it, so
// it has to survive the round trip unchanged, as does the space in the folder name.
inline QString outputName(std::uint32_t format) {
  switch (format) {
    case corvel::FORMAT_TYPE_DPX: return QStringLiteral("/out/day 1/A001_%07d.dpx");
    case corvel::FORMAT_TYPE_TIFF: return QStringLiteral("/out/day 1/A001_%07d.tif");
    case corvel::FORMAT_TYPE_EXR: return QStringLiteral("/out/day 1/A001_%07d.exr");
    case corvel::FORMAT_TYPE_PRORES: return QStringLiteral("/out/day 1/B002.mov");
    default: return QStringLiteral("/out/day 1/C003.mxf");
  }
}

// A row whose every field differs from the record's defaults; seed varies
// the numbers between rows.
inline TaskListRow makeRow(std::uint32_t format, bool wav, int seed) {
  // The text and frame fields are filled before the parameter block, because the EXR case further
  // down copies clipPath and inFrame out of the record.
  TaskListRow row;
  TaskRecord& r = row.record;
  // Expects a seed of zero or more: a negative remainder would wrap to a huge unsigned mode. Seed
  // 4 gives mode 1 with createSubFolder false, seed 5 gives mode 2 with it true.
  r.head.overwriteMode = std::uint32_t(seed % 3);
  r.head.createSubFolder = seed % 2 == 1;
  // Pads the seed to three digits, so seed 7 gives "A007_C001.mxf"; a seed above 999 widens the
  // name instead of being cut.
  r.fileName = QStringLiteral("A%1_C001.mxf").arg(seed, 3, 10, QLatin1Char('0'));
  // The angle brackets, ampersand and spaces are characters a markup or text format must escape,
  // so they must come back exactly. Seed 7 gives "/media/card <7> & co/Clip/A007_C001.mxf".
  r.clipPath = QStringLiteral("/media/card <%1> & co/Clip/").arg(seed) + r.fileName;
  r.stateText = QStringLiteral("Succeed");
  // Both marks move with the seed, so the distance stays 468 frames in every row while the values
  // themselves differ.
  r.inFrame = 12u + std::uint32_t(seed);
  r.outFrame = 480u + std::uint32_t(seed);
  // The last field wraps at 24 to stay a valid frame count at that rate: seed 25 gives
  // "01:00:00:01".
  r.markInText = QStringLiteral("01:00:00:%1").arg(seed % 24, 2, 10, QLatin1Char('0'));
  r.markOutText = QStringLiteral("01:00:20:00");
  r.mailStart = QStringLiteral("start@example.com;");
  r.mailFinished = QStringLiteral("done@example.com;b@example.org;");
  r.mailAborted = QStringLiteral("abort@example.com;");
  r.mailError = QStringLiteral("error@example.com;");
  r.mailPause = QStringLiteral("pause@example.com;");
  r.mailClose = QStringLiteral("close@example.com;");
  r.mailResume = QStringLiteral("resume@example.com;");
  row.statusText = QStringLiteral("Succeed");
  // The marks exist both in the row and in its record; copying them keeps the two in agreement.
  row.markInText = r.markInText;
  row.markOutText = r.markOutText;
  row.submitTime = QStringLiteral("10:00:%1").arg(seed % 60, 2, 10, QLatin1Char('0'));
  row.startTime = QStringLiteral("10:01:00");
  row.endTime = QStringLiteral("10:09:30");
  row.progress = QStringLiteral("100.0%");
  row.source = QStringLiteral("K90");
  row.target = QStringLiteral("target %1").arg(seed);

  corvel::TRANSCODE_PARAM& p = r.transcodeParam;
  p.video_format = format;
  p.output_path = outputName(format).toStdWString();
  p.start_number = 86400u + std::uint64_t(seed);
  p.debayer.quality = corvel::DebayerSetting::QUALITY_HIGH;
  // True for even seeds, the opposite of createSubFolder, so one of these two flags is set and the
  // other clear in a row from any seed.
  p.debayer.dist_correction = seed % 2 == 0;
  p.export_cdl = true;
  // Seed 3 gives 4093 x 2157. Width and height stay 1936 apart, so swapped fields show up in the
  // comparison; a seed above 2160 would wrap the unsigned height.
  const std::uint16_t w = std::uint16_t(4096 - seed), h = std::uint16_t(2160 - seed);
  // Each case must store exactly the type that compareRecords asks held() for under the same
  // format. DNXHD and FORMAT_NONE reach the default and leave video_param empty, which
  // compareRecords also expects.
  switch (format) {
    case corvel::FORMAT_TYPE_DPX: p.video_param = corvel::ParamDPX{w, h, 12, L"REEL <01>", true}; break;
    case corvel::FORMAT_TYPE_TIFF: p.video_param = corvel::ParamTIF{w, h, 16, corvel::TIFF_ADOBE_DEFLATE}; break;
    case corvel::FORMAT_TYPE_EXR: {
      corvel::ParamEXR exr;
      exr.width = w;
      exr.height = h;
      exr.bit_depth = 32;
      exr.compression = corvel::EXR_DWAB;
      exr.desqueeze = corvel::DEANA_20;
      exr.threads = 4;
      exr.add_metadata = true;
      // The path and frame repeat the record's own clipPath and inFrame; compareRecords checks the
      // restored values against those two fields, not against this copy.
      exr.source_path = r.clipPath.toStdWString();
      exr.source_frame = r.inFrame;
      p.video_param = exr;
      break;
    }
    case corvel::FORMAT_TYPE_PRORES: p.video_param = corvel::ParamProres{w, h, corvel::PRORES_4444_XQ, 3, true}; break;
    case corvel::FORMAT_TYPE_VESP: p.video_param = corvel::ParamVesp{corvel::VESP_444_HQ12, true}; break;
    case corvel::FORMAT_TYPE_HELVO:
    case corvel::FORMAT_TYPE_TAVRINHELVO: p.video_param = corvel::ParamHelvo{corvel::HELVO_CLASS300, w, h, true}; break;
    case corvel::FORMAT_TYPE_MXF: p.video_param = corvel::ParamTrim{-1, 7, 2}; break;
    default: break;
  }
  // Format and parameter block are set together: with the BWF format but an empty audio_param,
  // held() would abort the comparison. The cast gives both branches of the conditional the same
  // integer type.
  p.audio_format = wav ? std::uint32_t(corvel::FORMAT_TYPE_BWF) : corvel::FORMAT_NONE;
  // 0xA5 has bits 0, 2, 5 and 7 set, a pattern that shows lost or shifted bits. It fits in the low
  // byte, so the mask in compareRecords leaves it unchanged.
  if (wav) p.audio_param = corvel::ParamBWF{0xA5u};
  r.extraFormat = corvel::FORMAT_NONE;

  ColorParam& c = p.color_param;
  c.input_color = ColorParam::COLOR_Q_GAMUT3CINE;
  c.input_gamma = ColorParam::GAMMA_Q_LOG3;
  c.ict_gain_enable = true;
  // 0.1 and 1/3 have no exact binary form and 1.25e-05 is usually printed with an exponent.
  // Writing them as text with too few digits would change their bits and fail sameFloats.
  c.ict_gain0 = 0.1f;
  c.ict_gain1 = 1.0f / 3.0f;
  c.ict_gain2 = 1.25e-05f;
  c.ict_wb_enable = true;
  c.ict_wb_camtype = 3;
  c.ict_kelvin_from = 3200;
  c.ict_kelvin_to = 5600 + seed;
  c.ict_tint_from = -15;
  c.ict_tint_to = 20;
  c.ict_color = ColorParam::COLOR_REC2020;
  c.ict_lut_enable = true;
  // Quotes join the markup characters here, so a name placed inside a quoted attribute needs its
  // escaping too.
  c.ict_lut_name = L"Look <A&B> \"night\"";
  c.ict_lut_data_enable = true;
  // The ramp restarts every 256 entries and the seed shifts the whole table, so rows with
  // different seeds carry different data. For seed 2, entry 300 is 44 / 3 + 0.2, about 14.87, well
  // outside 0 to 1.
  for (int i = 0; i < 1024; ++i) c.ict_lut_data[i] = float(i % 256) / 3.0f + float(seed) * 0.1f;
  c.cdl_enable = true;
  const float cdl[10] = {1.0f, 0.5f, 1.25e-05f, 0.1f, -0.1f, 1.0f / 3.0f, 2.2f, 0.9f, 1.1f, 0.75f};
  // The byte count comes from the local array, so asc_cdl must hold at least ten floats, the same
  // number compareRecords compares.
  std::memcpy(c.asc_cdl, cdl, sizeof cdl);
  // The name is filled although the switch is off, so a row also shows whether a name survives
  // when its feature is disabled.
  c.oct_lut_enable = false;
  c.oct_lut_name = L"Out LUT";
  c.hdr_enable = true;
  c.hdr_in_name = L"hdr in";
  c.hdr_yinv_name = L"hdr yinv";
  c.hdr_out_name = L"hdr out";
  p.framing = corvel::FramingSetting{2, corvel::DEANA_13, corvel::ASPECT_MODE_239_1, corvel::SCALING_MODE_CROP, 5, 0, 2};
  return row;
}

// The pointer form of any_cast yields null on an empty holder or another type instead of throwing,
// and the match is exact, with no conversion. qFatal then ends the test program. The returned
// reference points into the holder, so it lasts only while the holder keeps that value.
template <typename T>
const T& held(const boost::any& holder) {
  const T* value = boost::any_cast<T>(&holder);
  if (!value) qFatal("the holder does not hold the expected record");
  return *value;
}

// Compares bits, whereas QCOMPARE accepts nearly equal floats. A change in the last digit
// therefore fails, as would -0.0 against 0.0.
inline bool sameFloats(const float* a, const float* b, int n) { return std::memcmp(a, b, sizeof(float) * std::size_t(n)) == 0; }

// Every field the file carries, compared; the restored record's own
// starting values where the file carries nothing.
inline void compareRecords(const TaskRecord& got, const TaskRecord& want) {
  // The arguments are not interchangeable: some checks apply to got alone. A failing macro returns
  // from this function only, so a caller that must stop has to ask QTest::currentTestFailed().
  QCOMPARE(got.head.overwriteMode, want.head.overwriteMode);
  QCOMPARE(got.head.createSubFolder, want.head.createSubFolder);
  QCOMPARE(got.fileName, want.fileName);
  QCOMPARE(got.clipPath, want.clipPath);
  QCOMPARE(got.stateText, want.stateText);
  QCOMPARE(got.inFrame, want.inFrame);
  QCOMPARE(got.outFrame, want.outFrame);
  QCOMPARE(got.markInText, want.markInText);
  QCOMPARE(got.markOutText, want.markOutText);
  QCOMPARE(got.mailStart, want.mailStart);
  QCOMPARE(got.mailFinished, want.mailFinished);
  QCOMPARE(got.mailAborted, want.mailAborted);
  QCOMPARE(got.mailError, want.mailError);
  QCOMPARE(got.mailPause, want.mailPause);
  QCOMPARE(got.mailClose, want.mailClose);
  QCOMPARE(got.mailResume, want.mailResume);
  // Checked on the record read back only; makeRow does not set it on the written one.
  QVERIFY(got.restored);
  QCOMPARE(got.extraFormat, std::uint32_t(corvel::FORMAT_NONE));

  const corvel::TRANSCODE_PARAM& g = got.transcodeParam;
  const corvel::TRANSCODE_PARAM& w = want.transcodeParam;
  QVERIFY(g.output_path == w.output_path);
  QCOMPARE(g.start_number, w.start_number);
  QCOMPARE(g.debayer.quality, w.debayer.quality);
  QCOMPARE(g.debayer.dist_correction, w.debayer.dist_correction);
  QCOMPARE(g.export_cdl, w.export_cdl);
  QCOMPARE(g.audio_format, w.audio_format);
  // Only the low eight bits of the written mask are expected back: 0x1A5 would have to return as
  // 0xA5. The restored side is not masked, so stray higher bits there fail.
  if (w.audio_format == corvel::FORMAT_TYPE_BWF)
    QCOMPARE(held<corvel::ParamBWF>(g.audio_param).channel_pairs, held<corvel::ParamBWF>(w.audio_param).channel_pairs & 0xFFu);
  else
    QVERIFY(g.audio_param.empty());
  QCOMPARE(g.framing.flip, w.framing.flip);
  QCOMPARE(g.framing.anamorphic, w.framing.anamorphic);
  QCOMPARE(g.framing.aspect, w.framing.aspect);
  QCOMPARE(g.framing.scaling, w.framing.scaling);
  QCOMPARE(g.framing.thickness, w.framing.thickness);
  QCOMPARE(g.framing.intensity, w.framing.intensity);
  QCOMPARE(g.framing.mask, w.framing.mask);

  // The two formats without a video stream are expected to come back as 0 instead of their own
  // value. The switch below uses this adjusted value, so they end in the default case.
  const std::uint32_t format = w.video_format == corvel::FORMAT_NONE || w.video_format == corvel::FORMAT_METADATA_CSV
                                   ? 0u
                                   : w.video_format;
  QCOMPARE(g.video_format, format);
  switch (format) {
    case corvel::FORMAT_TYPE_DPX: {
      const auto &a = held<corvel::ParamDPX>(g.video_param), &b = held<corvel::ParamDPX>(w.video_param);
      QCOMPARE(a.width, b.width);
      QCOMPARE(a.height, b.height);
      QCOMPARE(a.bit_depth, b.bit_depth);
      QVERIFY(a.reel_name == b.reel_name);
      QCOMPARE(a.use_12m_tc, b.use_12m_tc);
      break;
    }
    case corvel::FORMAT_TYPE_TIFF: {
      const auto &a = held<corvel::ParamTIF>(g.video_param), &b = held<corvel::ParamTIF>(w.video_param);
      QCOMPARE(a.width, b.width);
      QCOMPARE(a.height, b.height);
      QCOMPARE(a.bit_depth, b.bit_depth);
      QCOMPARE(a.compression, b.compression);
      break;
    }
    case corvel::FORMAT_TYPE_EXR: {
      const auto &a = held<corvel::ParamEXR>(g.video_param), &b = held<corvel::ParamEXR>(w.video_param);
      QCOMPARE(a.width, b.width);
      QCOMPARE(a.height, b.height);
      QCOMPARE(a.bit_depth, b.bit_depth);
      QCOMPARE(a.compression, b.compression);
      QCOMPARE(a.desqueeze, b.desqueeze);
      // Compared with a fixed 4 and not with the written value; makeRow writes 4 as well, so both
      // agree.
      QCOMPARE(a.threads, 4u);
      QCOMPARE(a.add_metadata, b.add_metadata);
      // Source path and frame are measured against the record's clip path and in frame, while the
      // application and version texts, which makeRow leaves alone, must be empty.
      QVERIFY(a.source_path == want.clipPath.toStdWString());
      QCOMPARE(a.source_frame, want.inFrame);
      QVERIFY(a.application.empty() && a.version.empty());
      break;
    }
    case corvel::FORMAT_TYPE_PRORES: {
      const auto &a = held<corvel::ParamProres>(g.video_param), &b = held<corvel::ParamProres>(w.video_param);
      QCOMPARE(a.width, b.width);
      QCOMPARE(a.height, b.height);
      QCOMPARE(a.profile, b.profile);
      QCOMPARE(a.format_select, b.format_select);
      QCOMPARE(a.bake_flag, b.bake_flag);
      break;
    }
    case corvel::FORMAT_TYPE_VESP: {
      const auto &a = held<corvel::ParamVesp>(g.video_param), &b = held<corvel::ParamVesp>(w.video_param);
      QCOMPARE(a.profile, b.profile);
      QCOMPARE(a.bake_flag, b.bake_flag);
      break;
    }
    case corvel::FORMAT_TYPE_HELVO:
    case corvel::FORMAT_TYPE_TAVRINHELVO: {
      const auto &a = held<corvel::ParamHelvo>(g.video_param), &b = held<corvel::ParamHelvo>(w.video_param);
      QCOMPARE(a.width, b.width);
      QCOMPARE(a.height, b.height);
      QCOMPARE(a.class_, b.class_);
      QCOMPARE(a.bake_flag, b.bake_flag);
      break;
    }
    case corvel::FORMAT_TYPE_MXF: {
      const auto &a = held<corvel::ParamTrim>(g.video_param), &b = held<corvel::ParamTrim>(w.video_param);
      // The slot must read back as -1 whatever the written record held, unlike the two modes after
      // it.
      QCOMPARE(a.nrt_slot, -1);
      QCOMPARE(a.frame_mode, b.frame_mode);
      QCOMPARE(a.regen_mode, b.regen_mode);
      break;
    }
    default:
      // Reached by DNXHD and by the formats mapped to 0: none of them has a parameter block, so
      // the holder must be empty.
      QVERIFY(g.video_param.empty());
      break;
  }

  const ColorParam& a = g.color_param;
  const ColorParam& b = w.color_param;
  QCOMPARE(a.input_color, b.input_color);
  QCOMPARE(a.input_gamma, b.input_gamma);
  QCOMPARE(a.ict_gain_enable, b.ict_gain_enable);
  QVERIFY(sameFloats(&a.ict_gain0, &b.ict_gain0, 1) && sameFloats(&a.ict_gain1, &b.ict_gain1, 1) &&
          sameFloats(&a.ict_gain2, &b.ict_gain2, 1));
  QCOMPARE(a.ict_wb_enable, b.ict_wb_enable);
  QCOMPARE(a.ict_wb_camtype, b.ict_wb_camtype);
  QCOMPARE(a.ict_kelvin_from, b.ict_kelvin_from);
  QCOMPARE(a.ict_kelvin_to, b.ict_kelvin_to);
  QCOMPARE(a.ict_tint_from, b.ict_tint_from);
  QCOMPARE(a.ict_tint_to, b.ict_tint_to);
  QCOMPARE(a.ict_color, b.ict_color);
  QCOMPARE(a.ict_lut_enable, b.ict_lut_enable);
  QVERIFY(a.ict_lut_name == b.ict_lut_name);
  QCOMPARE(a.ict_lut_data_enable, b.ict_lut_data_enable);
  // The lengths 1024 and 10 here must follow the array sizes makeRow fills; a smaller number would
  // leave the tail unchecked.
  QVERIFY(sameFloats(a.ict_lut_data, b.ict_lut_data, 1024));
  QCOMPARE(a.cdl_enable, b.cdl_enable);
  QVERIFY(sameFloats(a.asc_cdl, b.asc_cdl, 10));
  QCOMPARE(a.oct_lut_enable, b.oct_lut_enable);
  QVERIFY(a.oct_lut_name == b.oct_lut_name);
  QCOMPARE(a.hdr_enable, b.hdr_enable);
  QVERIFY(a.hdr_in_name == b.hdr_in_name && a.hdr_yinv_name == b.hdr_yinv_name && a.hdr_out_name == b.hdr_out_name);
}

}  // namespace tasklisttest
