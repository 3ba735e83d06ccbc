/*
 * Pins the default values and copy behaviour of ColorParam and ParamSettingData, and the reading
 * of resolution texts into size codes, widths and heights. The text tests are table-driven: each
 * _data method supplies the rows that its partner fetches.
 */
#include "ColourTests.h"

void RecordsTest::colorParamDefaults() {
  const ColorParam p;
  QCOMPARE(p.input_color, 1);
  QCOMPARE(p.input_gamma, 1);
  QCOMPARE(p.input_range, 1);
  QCOMPARE(p.input_invootf, 0);
  QCOMPARE(p.ict_color, 1);
  QVERIFY(p.oct_lut_enable);
  QVERIFY(p.oct_lut_name == L"DEFAULT");
  QVERIFY(p.hdr_in_name == L"DEFAULT" && p.hdr_yinv_name == L"DEFAULT" && p.hdr_out_name == L"DEFAULT");
  QCOMPARE(p.asc_cdl[0], 1.0f);
  QCOMPARE(p.asc_cdl[3], 0.0f);
  QCOMPARE(p.asc_cdl[9], 1.0f);
  ColorParam a, b;
  a.ict_kelvin_to = 3200;
  QVERIFY(a.IsEqual(b));  // white balance off: the value does not count
  // Both records get the switch, so the Kelvin value is the only difference left for IsEqual to
  // find.
  a.ict_wb_enable = b.ict_wb_enable = true;
  QVERIFY(!a.IsEqual(b));
}

void RecordsTest::panelRecordDefaults() {
  const ParamSettingData d;
  QCOMPARE(d.look.lookSelect, QString("Look Profile"));
  QCOMPARE(d.look.exposure, 800);
  QCOMPARE(d.cinema.input.materialColor, QString("Q-Gamut3/Q-Log3"));
  QCOMPARE(d.cinema.input.materialColorSelection, QString("Rec709"));
  QCOMPARE(d.cinema.input.inputInvOotf, QString("Bypass"));
  QCOMPARE(d.cinema.input.metaKelvin, 5500);
  QCOMPARE(d.cinema.input.lut.toneCurve, QString("709(800)"));
  QCOMPARE(d.cinema.input.lut.lutColor, QString("REC709"));
  QCOMPARE(d.cinema.input.lut.profile, QString("NoLUT"));
  QCOMPARE(d.cinema.viewer.monitorLut, QString("NoLUT"));
  QVERIFY(d.cinema.viewer.check);
  QVERIFY(!d.cinema.cdl.check);
  QCOMPARE(d.cinema.cdl.power[2], 1.0);
  QCOMPARE(d.cinema.input.lut.knots.size(), 4);
  // The default lists hold two knots; this checks that the last list ends at the upper corner of
  // the 0 to 255 range.
  QCOMPARE(d.cinema.input.lut.knots[3].last(), QPointF(255.0, 255.0));
}

void RecordsTest::copiedRecordKeepsItsOwnKnots() {
  ParamSettingData first;
  first.cinema.input.lut.curves.edit[0][5] = 5.0f;
  ParamSettingData copy = first;
  // Knots and curves are changed only in the copy; if the records shared their storage, the checks
  // on first below would see these values.
  copy.cinema.input.lut.knots[1][0] = QPointF(10.0, 20.0);
  copy.cinema.input.lut.knots[2].append(QPointF(100.0, 90.0));
  copy.cinema.input.lut.curves.edit[0][5] = 7.0f;
  QCOMPARE(first.cinema.input.lut.knots[1][0], QPointF(0.0, 0.0));
  QCOMPARE(first.cinema.input.lut.knots[2].size(), 2);
  QCOMPARE(first.cinema.input.lut.curves.edit[0][5], 5.0f);
  ParamSettingData assigned;
  // Assignment is a different operation from the copy construction above, so it gets its own
  // check, again by changing the source afterwards.
  assigned = copy;
  copy.cinema.input.lut.knots[1][0] = QPointF(1.0, 1.0);
  QCOMPARE(assigned.cinema.input.lut.knots[1][0], QPointF(10.0, 20.0));
  QCOMPARE(assigned.cinema.input.lut.curves.edit[0][5], 7.0f);
}

void RecordsTest::sizeCodes_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("code");
  // The leading blank is part of the match: without it the same text gives 0.
  QTest::newRow("4K with blank") << " 4K 4096*2160" << 8;
  QTest::newRow("4K without blank") << "4K 4096*2160" << 0;
  QTest::newRow("half") << "1/2 (2048*1080)" << 5;
  // The label matters as well as the numbers: 8K 8192*4320 gives 16, while the bare 8192*4320
  // gives 1.
  QTest::newRow("8K") << "8K 8192*4320" << 16;
  QTest::newRow("8192") << "8192*4320" << 1;
  QTest::newRow("8K UHD") << "8KUHD 7680*4320" << 17;
  QTest::newRow("case") << "full" << 0;
  QTest::newRow("empty") << "" << 0;
}

void RecordsTest::sizeCodes() {
  QFETCH(QString, text);
  QFETCH(int, code);
  QCOMPARE(sizeCodeFromText(text), code);
  QCOMPARE(textsHaveSizeCode({"Full", text}, code), true);
  // An empty list contains no code, not even 0, the code that an empty text yields.
  QVERIFY(!textsHaveSizeCode({}, code));
  QVERIFY(!isMarkerSizeCode(12));
  QVERIFY(isMarkerSizeCode(16));
  QVERIFY(isMarkerSizeCode(8) && isMarkerSizeCode(17) && !isMarkerSizeCode(0) && !isMarkerSizeCode(4));
}

void RecordsTest::parseResolution_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::newRow("UHD") << "UHD 3840*2160" << 3840 << 2160;
  // Without a * both outputs keep what the caller had put in.
  QTest::newRow("Full keeps") << "Full" << -1 << -2;
  QTest::newRow("trailing blank") << "4096*2160 " << 4096 << 2160;
  QTest::newRow("scope") << " 2K Scope 2048*858" << 2048 << 858;
  // A width that is no number becomes 0, and the height is still read.
  QTest::newRow("not a number") << "x*720" << 0 << 720;
}

void RecordsTest::parseResolution() {
  QFETCH(QString, text);
  QFETCH(int, width);
  QFETCH(int, height);
  // Two different start values, neither a possible size, show whether an output was left alone or
  // mixed up with the other.
  int w = -1, h = -2;
  parseResolutionText(text, w, h);
  QCOMPARE(w, width);
  QCOMPARE(h, height);
}
