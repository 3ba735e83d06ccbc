// The ten ordered registries item by item: each XML text is set, the value
// the set then holds is checked (through the lookup registry's default form
// or as the dark property's bytes) and the text written back; a walk over the
// fully populated set gives every name in order, duplicates included; removed
// items are skipped. Then every failure text of the XML forms, with the item
// left unchanged, and the lookup registries.
#include "RegistryRows.h"

#include <boost/lexical_cast.hpp>

#include <functional>
#include <set>

using namespace AcquisitionMetadataMappings;
using namespace regtest;

namespace {

// Removes every second item through the ordered registry and checks that the
// walk then skips exactly those.
template <class S>
void removeAlternateAndWalk(const PropertyMappingList<S>& list, const std::vector<ItemRow>& rows,
                            const std::shared_ptr<S>& set) {
  // Built in the same pass as the removals, so it keeps the registry's order. With four optional
  // items, indexes 1 and 3 are removed and 0 and 2 stay. This works only while rows and list
  // describe the same item at each index.
  std::vector<AcquisitionRecordItem> expected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A required item cannot be left out of the set, so it is expected in the walk even when it
    // stands at an odd index.
    const bool required = std::string(rows[i].key) == "@identifier";
    if (i % 2 == 1 && !required) {
      list[i].second.remove(set);
      EXPECT_FALSE(list[i].second.has(set)) << rows[i].name;
    } else {
      expected.push_back({rows[i].name, rows[i].written});
    }
  }
  EXPECT_EQ(BuildAcquisitionRecordGroup("g", set, list, writerLocale()).items, expected);
}

// Runs one registry through both stages: populateAndCheck returns the filled set, and
// removeAlternateAndWalk then thins out that same set. The order matters, because the second stage
// expects every row it does not remove to be present already. A null table means that the registry
// has no lookup counterpart to check against.
template <class S>
void checkRegistry(const PropertyMappingList<S>& list, const PropertyMappingTable<S>* table,
                   const std::vector<ItemRow>& tableRows) {
  // Owned here and not inside compact, so that whatever compact keeps in it lives until both
  // stages are done with rows.
  std::vector<std::string> storage;
  const auto rows = compact(tableRows, storage);
  const auto set = populateAndCheck(list, table, rows);
  removeAlternateAndWalk(list, rows, set);
}

TEST(OrderedRegistries, CameraUnit) {
  checkRegistry(cameraUnitMappingList(), &cameraUnitMappingTable(), kCameraUnitRows);
}
TEST(OrderedRegistries, LensUnit) { checkRegistry(lensUnitMappingList(), &lensUnitMappingTable(), kLensUnitRows); }
TEST(OrderedRegistries, ExifGps) { checkRegistry(exifGpsMappingList(), &exifGpsMappingTable(), kExifGpsRows); }
TEST(OrderedRegistries, CameraPosture) {
  // The set type is spelled out because the compiler cannot deduce it from a nullptr table
  // argument.
  checkRegistry<UserDefinedAcquisitionMetadata>(cameraPostureMappingList(), nullptr, kCameraPostureRows);
}
TEST(OrderedRegistries, LensProtocol) {
  checkRegistry(lensProtocolMappingList(), &lensProtocolMappingTable(), kLensProtocolRows);
}
TEST(OrderedRegistries, UserDefinedGps) { checkRegistry(udamGpsMappingList(), &udamGpsMappingTable(), kUdamGpsRows); }
TEST(OrderedRegistries, CameraProcess) {
  checkRegistry(cameraProcessMappingList(), &cameraProcessMappingTable(), kCameraProcessRows);
}
TEST(OrderedRegistries, FlashBand) { checkRegistry(flashBandMappingList(), &flashBandMappingTable(), kFlashBandRows); }
TEST(OrderedRegistries, CaptureSettings) {
  checkRegistry(captureSettingsMappingList(), &captureSettingsMappingTable(), kCaptureSettingsRows);
}
TEST(OrderedRegistries, StereoConvergence) {
  checkRegistry(stereoConvergenceMappingList(), &stereoConvergenceMappingTable(), kStereoConvergenceRows);
}

TEST(OrderedRegistries, EmptySetsWalkEmpty) {
  const auto& loc = writerLocale();
  EXPECT_TRUE(BuildAcquisitionRecordGroup("g", std::make_shared<CameraUnitMetadata>(), cameraUnitMappingList(), loc)
                  .items.empty());
  EXPECT_TRUE(
      BuildAcquisitionRecordGroup("g", std::make_shared<LensUnitMetadata>(), lensUnitMappingList(), loc).items.empty());
  EXPECT_TRUE(
      BuildAcquisitionRecordGroup("g", std::make_shared<ExifGPSMetadata>(), exifGpsMappingList(), loc).items.empty());
  const auto udam = std::make_shared<UserDefinedAcquisitionMetadata>();
  // These lists can share one loop because they all map the same set type, so their addresses have
  // one pointer type. The lens protocol list is left out of it, since its required identifier
  // makes its walk non-empty.
  for (const auto* list : {&cameraPostureMappingList(), &udamGpsMappingList(), &cameraProcessMappingList(),
                           &flashBandMappingList(), &stereoConvergenceMappingList()}) {
    EXPECT_TRUE(BuildAcquisitionRecordGroup("g", udam, *list, loc).items.empty());
  }
  // The identifier is required: always there, all zero until set, written as
  // its code because no lens type has the all-zero identifier.
  const std::vector<AcquisitionRecordItem> idOnly = {{"UDAMSetIdentifier", "0000"}};
  EXPECT_EQ(BuildAcquisitionRecordGroup("g", udam, lensProtocolMappingList(), loc).items, idOnly);
}

TEST(OrderedRegistries, DuplicateNamesOnlyForPresentItems) {
  const auto& list = cameraUnitMappingList();
  const auto& loc = writerLocale();
  auto set = std::make_shared<CameraUnitMetadata>();
  // Two entries of the list carry the name ISOSensitivity, one for each stored property. With only
  // the long integer set, the name must come out once.
  set->setISOSensitivityInLongInteger(12800);
  set->setExposureIndexOfPhotoMeter(400);
  std::vector<AcquisitionRecordItem> expected = {{"ExposureIndexOfPhotoMeter", "400"}, {"ISOSensitivity", "12800"}};
  EXPECT_EQ(BuildAcquisitionRecordGroup("g", set, list, loc).items, expected);
  set->setISOSensitivity(800);
  // The ordinary sensitivity comes before the long one although it was set later: the walk follows
  // the list, not the order in which the values were set.
  expected = {{"ExposureIndexOfPhotoMeter", "400"}, {"ISOSensitivity", "800"}, {"ISOSensitivity", "12800"}};
  EXPECT_EQ(BuildAcquisitionRecordGroup("g", set, list, loc).items, expected);
  // ASCCDL never reaches the ordered walk.
  set->setASCCDL({Binary16::fromFloat(1.0f)});
  EXPECT_EQ(BuildAcquisitionRecordGroup("g", set, list, loc).items, expected);
}

// ---- Failures: each parse failure leaves the stored value as it was ----

struct FailureRow {
  std::size_t index;  // position in the ordered registry
  const char* name;
  // The text to be refused; it is applied after the valid text of the same row has been stored.
  const char* text;
  const char* condition;  // util::assertion_failure condition; "bad lexical cast" for the lexical reads
};

// Stores a valid text, applies the bad one and checks two things: which failure came, and that the
// item still reads back as the valid value. Only the two listed exception types are turned into
// text; a different one leaves the helper and fails the test, so an entry that fails in another
// way needs a test of its own.
template <class S>
void checkFailures(const PropertyMappingList<S>& list, const std::vector<ItemRow>& rows,
                   const std::vector<FailureRow>& failures) {
  const auto& loc = writerLocale();
  std::vector<std::string> storage;
  const auto valid = compact(rows, storage);
  for (const auto& f : failures) {
    const auto& mapping = entry(list, f.index, f.name);
    // A new set for each row, so that no row depends on what an earlier one left behind.
    auto set = std::make_shared<S>();
    // Without a stored value first, the check for an unchanged item would have nothing to compare.
    // at() throws if a row names an index beyond the table.
    mapping.set(set, valid.at(f.index).text, loc);
    std::string what;
    try {
      mapping.set(set, f.text, loc);
      // Matches none of the expected conditions, so a text that is wrongly accepted shows up in
      // the comparison below.
      what = "no failure";
    } catch (const util::assertion_failure& e) {
      what = e.condition();
    } catch (const boost::bad_lexical_cast&) {
      what = "bad lexical cast";
    }
    EXPECT_EQ(what, f.condition) << f.name << " <- " << f.text;
    // Compares with the written form, not with the input text, since the two may differ for the
    // same value.
    EXPECT_EQ(mapping.get(set, loc), valid.at(f.index).written) << f.name << " changed by " << f.text;
  }
}

// Several items have more than one row because their parsing can fail at different stages. For
// ShutterSpeed_Angle, "180" lacks the unit, "1 80deg" has the unit but no readable number before
// it, and "-10deg" reads as a number but is out of range. The expected condition tells which stage
// refused the text.
TEST(OrderedRegistryFailures, CameraUnit) {
  // The texts stay close to valid ones, so they also pin strictness: the trailing space in
  // "rec2020 " is not trimmed, and "1/2" does not count as two components because a slash is no
  // separator here. "K" loses its suffix and leaves an empty number, hence the condition that ends
  // after the colon.
  checkFailures(cameraUnitMappingList(), kCameraUnitRows,
                {
                    {0, "AutoExposureMode", "Manual", "valid input: Manual"},
                    {3, "AutoFocusSensingAreaSetting", "1", "valid AutoFocusSensingAreaSetting value"},
                    {4, "ColorCorrectionFilterWheelSetting", "CCFilter5600", "valid ColourCorrectionFilterWheelSetting value"},
                    {6, "RotaryShutter", "on", "valid ON/OFF value"},
                    {10, "CaptureFrameRate", "fast", "valid frame rate"},
                    {11, "ImageSensorReadoutMode", "Progressive", "valid ImageSensorReadoutMode value"},
                    {13, "ImageScanDirection", "Horizontal", "valid ImageScanDirection value"},
                    {14, "ShutterSpeed_Angle", "180", "valid shutter angle"},
                    {14, "ShutterSpeed_Angle", "1 80deg", "bad lexical cast"},
                    {14, "ShutterSpeed_Angle", "-10deg", "valid shutter angle"},
                    {15, "ShutterSpeed_Time", "20", "valid shutter speed"},
                    {15, "ShutterSpeed_Time", "fastms", "valid shutter speed"},
                    {16, "CameraMasterGainAdjustment", "3", "valid gain"},
                    {16, "CameraMasterGainAdjustment", " 3dB", "bad lexical cast"},
                    {19, "ColorMatrix", "1,0,0;0,1,0", "valid ColourMatrix"},
                    {19, "ColorMatrix", "1,0,0,0;0,1,0;0,0,1", "valid ColourMatrix"},
                    {20, "ElectricalExtenderMagnification", "200", "valid percentage"},
                    {21, "AutoWhiteBalanceMode", "Auto", "valid AutoWhiteBalanceMode value"},
                    {22, "WhiteBalance", "warm", "valid input: warm"},
                    {22, "WhiteBalance", "K", "valid input: "},
                    {24, "CameraMasterBlackLevel", "-3", "valid percentage"},
                    {25, "CameraKneePoint", "95.5", "valid percentage"},
                    {25, "CameraKneePoint", "95,5%", "bad lexical cast"},
                    {26, "CameraKneeSlope", "1/2", "rational string has 2 components"},
                    {28, "CaptureGammaEquation", "T-Log3", "valid input: T-Log3"},
                    {29, "CaptureColorPrimaries", "06.0E.2B.34.04.01.01.0D.04.01.01.01.03.04.00",
                     "valid input: 06.0E.2B.34.04.01.01.0D.04.01.01.01.03.04.00"},
                    {30, "CodingEquations", "rec2020 ", "valid input: rec2020 "},
                    {31, "LuminanceCodeRange", "7", "valid LuminanceCodeRange value"},
                    {32, "GammaForCDL", "log", "valid input: log"},
                    {33, "ColorForCDL", "P3", "valid input: P3"},
                });
}

TEST(OrderedRegistryFailures, LensUnit) {
  // "35mm" is not taken as millimetres: only the last m is removed as the unit, and the remaining
  // "35m" is not a number. "-1m" passes the unit and number steps and is refused by Decimal16,
  // which holds no negative values. For IrisFNumber, "f2.8" fails as a number, while 0 and -2 fail
  // the range check.
  checkFailures(lensUnitMappingList(), kLensUnitRows,
                {
                    {0, "IrisFNumber", "f2.8", "valid input: f2.8"},
                    {0, "IrisFNumber", "0", "valid f-number"},
                    {0, "IrisFNumber", "-2", "valid f-number"},
                    {3, "FocusPositionFromImagePlane", "1.5", "valid length"},
                    {3, "FocusPositionFromImagePlane", "-1m", "valid Decimal16 value"},
                    {3, "FocusPositionFromImagePlane", "35mm", "valid input: 35m"},
                    {6, "MacroSetting", "Off", "valid ON/OFF value"},
                    {7, "LensZoom35mmStillCameraEquivalent", "35", "valid length"},
                    {10, "AnamorphicLensSqueezeRatio", "133", "valid percentage"},
                    {11, "OpticalInversion", "flipped", "valid ImageScanDirection value"},
                });
  // LensAttributes has no text-to-value direction: its set is empty.
  const auto& attributes = entry(lensUnitMappingList(), 13, "LensAttributes");
  auto set = std::make_shared<LensUnitMetadata>();
  // Stored with the typed setter, because the mapping has no way to put a value in.
  set->setLensAttributes("kept");
  // Calling an empty std::function throws this type. checkFailures does not catch it and needs a
  // valid text to start from, so this entry is checked by hand.
  EXPECT_THROW(attributes.set(set, "new", writerLocale()), std::bad_function_call);
  EXPECT_EQ(set->getLensAttributes(), "kept");
}

TEST(OrderedRegistryFailures, ExifGps) {
  // A reference letter must be exactly one character, so both "NN" and the empty text fail.
  // "35;39" has too few parts, whereas "35;39;29,5" splits correctly and fails on its last number,
  // which is why that condition quotes only "29,5".
  checkFailures(exifGpsMappingList(), kExifGpsRows,
                {
                    {1, "VersionID", "2.2", "valid GPS Version"},
                    {2, "LatitudeRef", "NN", "valid char"},
                    {2, "LatitudeRef", "", "valid char"},
                    {3, "Latitude", "35;39", "valid GPS coordinate"},
                    {3, "Latitude", "35;39;29,5", "valid input: 29,5"},
                    {6, "AltitudeRef", "up", "valid altitude ref"},
                    {8, "TimeStamp", "12:34", "valid GPS time"},
                    {10, "Status", "A", "valid gps status"},
                    {12, "DOP", "x", "valid input: x"},
                    {13, "SpeedRef", "kph", "valid speed ref"},
                    {15, "TrackRef", "North", "valid direction ref"},
                });
}

TEST(OrderedRegistryFailures, UserDefinedSets) {
  // The first angle lacks its unit; the second has it and is a readable number, but lies outside
  // the accepted range.
  checkFailures(cameraPostureMappingList(), kCameraPostureRows,
                {
                    {0, "UDAMSetVersion", "1", "valid input: 1"},
                    {1, "CameraTiltAngle", "-12.5", "valid angle"},
                    {1, "CameraTiltAngle", "1e9deg", "valid angle"},
                });
  // "0E0102" is well-formed hex but no complete identifier, so it gets past the hex reader and
  // fails the later key check. "0E0" has an odd number of digits and "0G" has a character that is
  // no hex digit, so both fail in the hex reader itself.
  checkFailures(lensProtocolMappingList(), kLensProtocolRows,
                {
                    {0, "UDAMSetIdentifier", "0E0102", "valid UDAM key"},
                    {0, "UDAMSetIdentifier", "0E0", "valid hex data"},
                    {2, "StartupCommandLeaderPart", "0G", "valid hex data"},
                });
  // The discrimination code needs its closing h and the right number of digits; the odd count in
  // "0FFh" is caught by the hex reader and so gives another condition. In the frame lines, the
  // first text has no offsets, 40000 is above 32767 and 70000 is above 65535, the largest signed
  // and unsigned 16-bit values.
  checkFailures(cameraProcessMappingList(), kCameraProcessRows,
                {
                    {1, "EffectiveMarkerAspectRatio", "16/9", "rational string has 2 components"},
                    {4, "CameraProcessDiscriminationCode", "FFh", "valid hex"},
                    {4, "CameraProcessDiscriminationCode", "0FFh", "valid hex data"},
                    {4, "CameraProcessDiscriminationCode", "00FF", "valid hex"},
                    {6, "ImageOrientation", "Flipped", "valid ImageOrientation value"},
                    {24, "UserFrameLine1", "1920x1080", "valid frame line"},
                    {24, "UserFrameLine1", "1920x1080+0+40000", "valid frame line"},
                    {24, "UserFrameLine1", "70000x1080+0+0", "valid frame line"},
                });
  // The flags need two groups of four binary digits with an underscore between them: the rows drop
  // the underscore, replace it with a dash, and use the digit 2.
  checkFailures(flashBandMappingList(), kFlashBandRows,
                {
                    {1, "FlashBandDetection", "10100001", "valid flags"},
                    {1, "FlashBandDetection", "1010-0001", "valid flags"},
                    {1, "FlashBandDetection", "1010_0002", "valid flags"},
                });
  // The first two times break the layout, with both Z and an offset, or with a space in place of
  // T. The third has the right layout and fails only when the day "1x" is read as hex digits,
  // hence the different condition.
  checkFailures(captureSettingsMappingList(), kCaptureSettingsRows,
                {
                    {2, "ImageStabilizerStatus", "on", "valid enabled/disabled value"},
                    {4, "GainSettingType", "db", "valid gain setting value"},
                    {6, "RecordingTimeDateWithSettings", "2024-06-15T13:45:30Z+05:00",
                     "valid RecordingTimeDateWithSettings"},
                    {6, "RecordingTimeDateWithSettings", "2024-06-15 13:45:30+05:00",
                     "valid RecordingTimeDateWithSettings"},
                    {6, "RecordingTimeDateWithSettings", "2024-06-1xT13:45:30+05:00", "valid hex data"},
                });
  checkFailures(stereoConvergenceMappingList(), kStereoConvergenceRows,
                {
                    {1, "ConvergenceDistanceFromImagePlane", "1.5", "valid length"},
                });
}

// Stored values without a word fail when written.
TEST(OrderedRegistryFailures, FormatsOfUnnamedCodes) {
  // Here the values go in through typed setters or as raw bytes, because the text forms would
  // refuse them. This reaches the writing side of each codec, which has to cope with codes that no
  // text could have produced.
  const auto& loc = writerLocale();
  auto gps = std::make_shared<ExifGPSMetadata>();
  gps->setGPSAltitudeRef(2);
  gps->setGPSStatus('X');
  gps->setGPSSpeedRef('X');
  gps->setGPSTrackRef('X');
  const auto& list = exifGpsMappingList();
  // Writing fails with the same condition as parsing: an altitude reference of 2 gives the
  // condition that the text "up" gives in the ExifGps test.
  EXPECT_EQ(failureOf([&] { entry(list, 6, "AltitudeRef").get(gps, loc); }), "valid altitude ref");
  EXPECT_EQ(failureOf([&] { entry(list, 10, "Status").get(gps, loc); }), "valid gps status");
  EXPECT_EQ(failureOf([&] { entry(list, 13, "SpeedRef").get(gps, loc); }), "valid speed ref");
  EXPECT_EQ(failureOf([&] { entry(list, 15, "TrackRef").get(gps, loc); }), "valid direction ref");

  auto camera = std::make_shared<CameraUnitMetadata>();
  // Eight numbers cannot form the matrix. The setter takes them without complaint, so the error
  // appears only when the item is written.
  camera->setColourMatrix(std::vector<MXFRational>(8, MXFRational{1, 1}));
  EXPECT_EQ(failureOf([&] { entry(cameraUnitMappingList(), 19, "ColorMatrix").get(camera, loc); }),
            "valid ColourMatrix");
  // Enumerations and labels without a name fall back to numbers.
  camera->setAutoFocusSensingAreaSetting(9);
  camera->setCaptureGammaEquation(KLVKey{});
  // Unlike the GPS codes above, these two items return a text for an unnamed value instead of
  // failing.
  EXPECT_EQ(entry(cameraUnitMappingList(), 3, "AutoFocusSensingAreaSetting").get(camera, loc), "9");
  EXPECT_EQ(entry(cameraUnitMappingList(), 28, "CaptureGammaEquation").get(camera, loc),
            "00.00.00.00.00.00.00.00.00.00.00.00.00.00.00.00");

  auto capture = std::make_shared<UserDefinedAcquisitionMetadata>();
  // A dark property takes raw bytes under its key, so a code such as 2, which has no word in
  // either item, can be stored directly.
  capture->setDarkProperty(darkPropertyKey(0xE300), {2});
  capture->setDarkProperty(darkPropertyKey(0xE302), {2});
  capture->setDarkProperty(darkPropertyKey(0xE304), {0x0B, 0x20, 0x24, 0x06, 0x15, 0x13});
  const auto& c = captureSettingsMappingList();
  EXPECT_EQ(failureOf([&] { entry(c, 2, "ImageStabilizerStatus").get(capture, loc); }),
            "valid enabled/disabled value");
  EXPECT_EQ(failureOf([&] { entry(c, 4, "GainSettingType").get(capture, loc); }), "valid gain setting value");
  // Six bytes are too few for this item. The failure is a standard exception and not an assertion,
  // so EXPECT_THROW is used in place of failureOf.
  EXPECT_THROW(entry(c, 6, "RecordingTimeDateWithSettings").get(capture, loc), std::out_of_range);
}

// ---- Hostile texts ----

// Every entry of every ordered registry, given hostile text, either stores a
// value it can write back or refuses with one of the codecs' own errors.
template <class S>
void feedHostileTexts(const PropertyMappingList<S>& list, const std::vector<std::string>& texts) {
  const auto& loc = writerLocale();
  for (const auto& [name, mapping] : list) {
    for (const auto& text : texts) {
      // A new set for each text, so that the has() check below can only be satisfied by the text
      // just given.
      auto set = std::make_shared<S>();
      // Some of the texts are up to 100000 characters long; the cut keeps failure messages
      // readable.
      const std::string shown = text.substr(0, 40);
      try {
        // There are three accepted ways to refuse a text, and each moves on to the next one.
        // Another exception type, such as std::out_of_range, is not caught and fails the test.
        mapping.set(set, text, loc);
      } catch (const util::assertion_failure&) {
        continue;
      } catch (const boost::bad_lexical_cast&) {
        continue;
      } catch (const std::bad_function_call&) {
        // An unbound setter is expected for this one entry only; in another entry it would mean
        // that an operation was left out.
        EXPECT_EQ(name, "LensAttributes");
        continue;
      }
      // Accepting a text without storing anything counts as a failure too, since the caller could
      // not tell that the value was lost.
      ASSERT_TRUE(mapping.has(set)) << name << " <- " << shown;
      try {
        // The returned text is not compared, because the written form may differ from the input.
        // What matters is that a value accepted by set can also be written.
        mapping.get(set, loc);
      } catch (const util::assertion_failure& e) {
        ADD_FAILURE() << name << " stored " << shown << " and cannot write it: " << e.what();
      }
    }
  }
}

TEST(OrderedRegistryFailures, HostileTexts) {
  // The explicit length keeps the NUL characters in the third text, which would otherwise end
  // after "1". The rest probe number limits (4294967296 is 2^32, 1e400 exceeds a double), zero
  // denominators, bare units, very long input and bytes that are not ASCII. The nan forms with
  // units matter because a NaN compares false with every bound and can slip through a range check
  // written as two comparisons.
  const std::vector<std::string> texts = {
      "", " ", std::string("1\0", 3), "-", "+", ".", "1.", ".5", "1.2.3", "0x", "0xFFFFFFFFFF",
      "99999999999999999999", "-99999999999999999999", "1.99999999999999999999999", "4294967296",
      "1e308", "1e400", "nan", "inf", "-inf", "nandeg", "infdb", "1e400deg", "-1e300deg", "nan%", "1e30%",
      "nanms", "1e30ms", "-5ms", "0ms", "0", "1/0", "0:0", "1:0", "-1:-1", "300:300", "%", "deg", "ms", "m", "mm",
      "h", "K", "99999999999K", "1e300m", "nanm", "\xFF\xFE", "\\x", "\\x4", "\\", std::string(100000, '9'),
      std::string(10000, ';'), std::string(10000, ','), std::string(10001, 'A'), std::string(4096, '\xFF'),
      "1;2;3;4", ";;", "::", "..", "1,2,3;4,5,6;7,8,9;", "65535x65535-32768-32768", "2024-13-45T99:99:99+99:99",
      "9999-99-99T99:99:99-99:30", "FFFFh", "1111_1111", "\xC3\xA9",
  };
  feedHostileTexts(cameraUnitMappingList(), texts);
  feedHostileTexts(lensUnitMappingList(), texts);
  feedHostileTexts(exifGpsMappingList(), texts);
  for (const auto* list : {&cameraPostureMappingList(), &lensProtocolMappingList(), &udamGpsMappingList(),
                           &cameraProcessMappingList(), &flashBandMappingList(), &captureSettingsMappingList(),
                           &stereoConvergenceMappingList()}) {
    feedHostileTexts(*list, texts);
  }
}

// ---- Lookup registries ----

template <class S>
std::vector<std::string> keysOf(const PropertyMappingTable<S>& t) {
  // Keeps the order in which the table is walked and does not sort, because NamesAndCounts uses
  // the result to check that very order.
  std::vector<std::string> keys;
  for (const auto& [k, v] : t) {
    keys.push_back(k);
  }
  return keys;
}

TEST(LookupRegistries, NamesAndCounts) {
  // The sizes are fixed numbers, so adding or removing an entry in a lookup table means changing
  // its count here as well.
  EXPECT_EQ(cameraUnitMappingTable().size(), 38u);
  EXPECT_EQ(lensUnitMappingTable().size(), 14u);
  EXPECT_EQ(exifGpsMappingTable().size(), 22u);
  EXPECT_EQ(lensProtocolMappingTable().size(), 18u);
  EXPECT_EQ(udamGpsMappingTable().size(), 23u);
  EXPECT_EQ(cameraProcessMappingTable().size(), 23u);
  EXPECT_EQ(flashBandMappingTable().size(), 3u);
  EXPECT_EQ(captureSettingsMappingTable().size(), 7u);
  EXPECT_EQ(stereoConvergenceMappingTable().size(), 6u);

  // Exact names only: no aliases, no case folding.
  EXPECT_EQ(findMapping(cameraUnitMappingTable(), "ColorMatrix"), nullptr);
  // The lookup name differs from the XML name: the ordered registry calls this item ColorMatrix.
  // RawGreyCodeValue and RawGrayCodeValue below form the same kind of pair.
  EXPECT_NE(findMapping(cameraUnitMappingTable(), "ColourMatrix"), nullptr);
  EXPECT_EQ(findMapping(cameraUnitMappingTable(), "colourmatrix"), nullptr);
  EXPECT_NE(findMapping(cameraUnitMappingTable(), "ASCCDL"), nullptr);
  EXPECT_NE(findMapping(cameraProcessMappingTable(), "RawGreyCodeValue"), nullptr);
  EXPECT_EQ(findMapping(cameraProcessMappingTable(), "RawGrayCodeValue"), nullptr);
  // This item can be reached only through the ordered registry, where it stands at index 24.
  EXPECT_EQ(findMapping(cameraProcessMappingTable(), "UserFrameLine1"), nullptr);
  EXPECT_EQ(findMapping(lensProtocolMappingTable(), "CarlZeissAdvancedAGDataset"), nullptr);

  // Canonical names = the XML names of the ordered registries where those
  // are the kit's stems; byte order of the names.
  const auto keys = keysOf(cameraUnitMappingTable());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  std::set<std::string> canonical;
  // The rows' key field holds the lookup name, unlike their name field, which is the XML name.
  // Collecting into a std::set merges repeated keys, and comparing whole sets finds missing
  // entries as well as unexpected ones.
  for (const auto& r : kCameraUnitRows) canonical.insert(r.key);
  // Added by hand, because this item exists only in the lookup registry and the ordered walk never
  // shows it.
  canonical.insert("ASCCDL");
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), canonical);
  std::set<std::string> lensCanonical;
  for (const auto& r : kLensUnitRows) lensCanonical.insert(r.key);
  const auto lensKeys = keysOf(lensUnitMappingTable());
  EXPECT_EQ(std::set<std::string>(lensKeys.begin(), lensKeys.end()), lensCanonical);
  std::set<std::string> gpsCanonical;
  for (const auto& r : kExifGpsRows) gpsCanonical.insert(r.key);
  const auto gpsKeys = keysOf(exifGpsMappingTable());
  EXPECT_EQ(std::set<std::string>(gpsKeys.begin(), gpsKeys.end()), gpsCanonical);
}

TEST(LookupRegistries, DefaultTextForms) {
  // The classic locale has no digit grouping and uses a decimal point, so the expected texts do
  // not depend on the machine's settings.
  const std::locale& loc = std::locale::classic();
  auto camera = std::make_shared<CameraUnitMetadata>();
  const auto& t = cameraUnitMappingTable();
  // The same item that the ordered registry writes as 5600 and -3%.
  findMapping(t, "WhiteBalance")->set(camera, "5600", loc);
  EXPECT_EQ(camera->getWhiteBalance(), 5600);
  // The default form takes a bare number. The ordered registry removes a K before reading, but
  // here the suffix stays in the text and the whole of it is quoted in the failure.
  EXPECT_EQ(failureOf([&] { findMapping(t, "WhiteBalance")->set(camera, "5600K", loc); }), "valid input: 5600K");
  // The default form shows the stored integer, in tenths of a percent: -30 here is what the
  // ordered registry writes as -3%.
  findMapping(t, "CameraMasterBlackLevel")->set(camera, "-30", loc);
  EXPECT_EQ(camera->getCameraMasterBlackLevel(), -30);
  findMapping(t, "ASCCDL")->set(camera, "1, 0.5, 2", loc);
  // 1, 0.5 and 2 are exact in half precision, so the text comes back unchanged; a value like 0.1
  // would be rounded when stored.
  EXPECT_EQ(findMapping(t, "ASCCDL")->get(camera, loc), "1, 0.5, 2");
  findMapping(t, "ASCCDL")->remove(camera);
  EXPECT_FALSE(findMapping(t, "ASCCDL")->has(camera));

  // Lens attributes: all four operations bound in the lookup registry.
  auto lens = std::make_shared<LensUnitMetadata>();
  const auto* attributes = findMapping(lensUnitMappingTable(), "LensAttributes");
  // The text given is the six characters a\x09b, with the backslash doubled only for C++. Reading
  // turns the escape into a real tab, and writing turns the tab back into the escape.
  attributes->set(lens, "a\\x09b", loc);
  EXPECT_EQ(lens->getLensAttributes(), "a\tb");
  EXPECT_EQ(attributes->get(lens, loc), "a\\x09b");

  // The user-defined version in the default form; the identifier too.
  auto udam = std::make_shared<UserDefinedAcquisitionMetadata>();
  // The default form is the plain integer, while the ordered registry splits it into two bytes:
  // 258 = 1 x 256 + 2, written as 1.2. Both registries work on the same set, so a value stored
  // through one can be read through the other.
  findMapping(flashBandMappingTable(), "UDAMSetVersion")->set(udam, "258", loc);
  EXPECT_EQ(findMapping(flashBandMappingTable(), "UDAMSetVersion")->get(udam, loc), "258");
  EXPECT_EQ(entry(flashBandMappingList(), 0, "UDAMSetVersion").get(udam, writerLocale()), "1.2");
  findMapping(cameraProcessMappingTable(), "UDAMSetIdentifier")
      ->set(udam, "96.69.08.00.46.78.03.1C.20.50.00.03.F0.C0.11.81", loc);
  // The dotted bytes of the text must land in the key in the order in which they were written.
  EXPECT_EQ(hexKey(udam->getUDAMSetIdentifier()), "966908004678031C20500003F0C01181");
  findMapping(cameraProcessMappingTable(), "RawGreyCodeValue")->set(udam, "400", loc);
  // Set under the lookup spelling and read under the XML spelling, which shows that both names
  // lead to the same stored property.
  EXPECT_EQ(entry(cameraProcessMappingList(), 8, "RawGrayCodeValue").get(udam, loc), "400");
  // The ordered camera process registry never writes identifier or version.
  EXPECT_EQ(BuildAcquisitionRecordGroup("g", udam, cameraProcessMappingList(), loc).items,
            (std::vector<AcquisitionRecordItem>{{"RawGrayCodeValue", "400"}}));
}

}  // namespace
