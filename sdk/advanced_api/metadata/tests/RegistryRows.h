// Per-item tables of the ten ordered registries: one valid XML text per
// item, the value it stores and the text written back (see ItemRow).
#pragma once

#include "RegistryTestSupport.h"

#include <algorithm>

namespace regtest {

inline const std::vector<ItemRow> kCameraUnitRows = {
    {"AutoExposureMode", "AutoExposureMode", "ManualExposureMode", "06.0E.2B.34.04.01.01.0B.05.10.01.01.01.01.00.00",
     "ManualExposureMode"},
    {"ExposureIndexOfPhotoMeter", "ExposureIndexOfPhotoMeter", "800", "800", "800"},
    {"ExposureIndexOfPhotoMeter", "ExposureIndexOfPhotoMeterInLongInteger", "100000", "100000", "100000"},
    {"AutoFocusSensingAreaSetting", "AutoFocusSensingAreaSetting", "CenterSensitiveAutoFocusMode", "1",
     "CenterSensitiveAutoFocusMode"},
    {"ColorCorrectionFilterWheelSetting", "ColourCorrectionFilterWheelSetting", "CCFilter5600K", "4", "CCFilter5600K"},
    {"NeutralDensityFilterWheelSetting", "NeutralDensityFilterWheelSetting", "3", "3", "3"},
    {"RotaryShutter", "RotaryShutter", "ON", "true", "ON"},
    {"OpticalAntiAliasingFilter", "OpticalAntiAliasingFilter", "2", "2", "2"},
    {"ImageSensorEffectiveWidth", "ImageSensorEffectiveWidth", "4096", "4096", "4096"},
    {"ImageSensorEffectiveHeight", "ImageSensorEffectiveHeight", "2160", "2160", "2160"},
    {"CaptureFrameRate", "CaptureFrameRate", "23.98", "24000/1001", "23.98"},
    {"ImageSensorReadoutMode", "ImageSensorReadoutMode", "ProgressiveFrame", "2", "ProgressiveFrame"},
    {"ImageSensorDecimationRatio", "ImageSensorDecimationRatio", "1", "1", "1"},
    {"ImageScanDirection", "ImageScanDirection", "horizontal", "1", "horizontal"},
    {"ShutterSpeed_Angle", "ShutterSpeedAngle", "180deg", "10800", "180.00deg"},
    {"ShutterSpeed_Time", "ShutterSpeedTime", "41.7ms", "1001/24000", "41.71ms"},
    {"CameraMasterGainAdjustment", "CameraMasterGainAdjustment", "3dB", "300", "3.00db"},
    {"ISOSensitivity", "ISOSensitivity", "800", "800", "800"},
    {"ISOSensitivity", "ISOSensitivityInLongInteger", "12800", "12800", "12800"},
    {"ColorMatrix", "ColourMatrix", "0.5,-0.25,2;0,1,0;0,0,1.25", "1/2, 1/-4, 2/1, 0/1, 1/1, 0/1, 0/1, 0/1, 5/4",
     "0.5, -0.25, 2; 0, 1, 0; 0, 0, 1.25"},
    {"ElectricalExtenderMagnification", "ElectricalExtenderMagnification", "200%", "200", "200%"},
    {"AutoWhiteBalanceMode", "AutoWhiteBalanceMode", "PresetWhiteBalanceSetup", "0", "PresetWhiteBalanceSetup"},
    {"WhiteBalance", "WhiteBalance", "5600K", "5600", "5600"},
    {"TintCorrection", "TintCorrection", "-12", "-12", "-12"},
    {"CameraMasterBlackLevel", "CameraMasterBlackLevel", "-3%", "-30", "-3%"},
    {"CameraKneePoint", "CameraKneePoint", "95.5%", "955", "95.5%"},
    {"CameraKneeSlope", "CameraKneeSlope", "1:2", "1/2", "1:2"},
    {"CameraLuminanceDynamicRange", "CameraLuminanceDynamicRange", "800%", "8000", "800%"},
    {"CaptureGammaEquation", "CaptureGammaEquation", "t-log3", "06.0E.2B.34.04.01.01.06.0E.06.04.01.01.01.06.04",
     "t-log3"},
    {"CaptureColorPrimaries", "CaptureColourPrimaries", "rec2020", "06.0E.2B.34.04.01.01.0D.04.01.01.01.03.04.00.00",
     "rec2020"},
    {"CodingEquations", "CodingEquations", "rec2020ncl", "06.0E.2B.34.04.01.01.0D.04.01.01.01.02.06.00.00",
     "rec2020ncl"},
    {"LuminanceCodeRange", "LuminanceCodeRange", "limitedRangeVideo", "7", "limitedRangeVideo"},
    {"GammaForCDL", "GammaForCDL", "t-log3", "7", "t-log3"},
    {"ColorForCDL", "ColourForCDL", "Rec2020", "2", "Rec2020"},
    {"AcquisitionSettingProcedure", "AcquisitionSettingProcedure", "proc\\x0Aline", "proc\\x0Aline", "proc\\x0Aline"},
    {"CameraSettingFileURI", "CameraSettingFileURI", "file://a\\\\b", "file://a\\\\b", "file://a\\\\b"},
    // Plain text: taken and written as it stands (the default form escapes).
    {"CameraAttributes", "CameraAttributes", "K90 v1.2 \\q", "K90 v1.2 \\\\q", "K90 v1.2 \\q"},
};

inline const std::vector<ItemRow> kLensUnitRows = {
    {"IrisFNumber", "IrisInFNumber", "2.8", "53367", "2.80"},
    // At or below F1 the nearest code that fits.
    {"IrisTNumber", "IrisInTNumber", "1.0", "65535", "1.00"},
    {"IrisRingPosition", "IrisRingPosition", "1000", "1000", "1000"},
    {"FocusPositionFromImagePlane", "FocusPositionFromImagePlane", "1.5m", "1.5", "1.500m"},
    {"FocusPositionFromFrontLensVertex", "FocusPositionFromFrontLensVertex", "2.25m", "2.25", "2.250m"},
    {"FocusRingPosition", "FocusRingPosition", "200", "200", "200"},
    {"MacroSetting", "MacroSetting", "OFF", "false", "OFF"},
    {"LensZoom35mmStillCameraEquivalent", "LensZoom35mmStillCameraEquivalent", "35mm", "0.035", "35.00mm"},
    {"LensZoomActualFocalLength", "LensZoomActualFocalLength", "24.5mm", "0.0245", "24.50mm"},
    {"ZoomRingPosition", "ZoomRingPosition", "300", "300", "300"},
    {"AnamorphicLensSqueezeRatio", "AnamorphicLensSqueezeRatio", "133%", "133", "133%"},
    {"OpticalInversion", "OpticalInversion", "vertical", "2", "vertical"},
    {"OpticalExtenderMagnification", "OpticalExtenderMagnification", "150%", "150", "150%"},
    // Written only: set through the lookup registry.
    {"LensAttributes", "LensAttributes", nullptr, "ab\\x09\\x09 cd\\x01", "ab cd."},
};

inline const std::vector<ItemRow> kExifGpsRows = {
    {"FreshnessOfData", "FreshnessOfGPSData", "5", "5", "5"},
    {"VersionID", "GPSVersionID", "2.2.0.0", "33685504", "2.2.0.0"},
    {"LatitudeRef", "GPSLatitudeRef", "N", "78", "N"},
    {"Latitude", "GPSLatitude", "35;40;30.5", "35/1; 40/1; 61/2", "35; 40; 30.5"},
    {"LongitudeRef", "GPSLongitudeRef", "E", "69", "E"},
    {"Longitude", "GPSLongitude", "139; 41; 12.123", "139/1; 41/1; 12123/1000", "139; 41; 12.123"},
    {"AltitudeRef", "GPSAltitudeRef", "-", "1", "-"},
    {"Altitude", "GPSAltitude", "1234.567", "1234567/1000", "1234.567"},
    {"TimeStamp", "GPSTimeStamp", "12:5:7", "12/1; 5/1; 7/1", "12:5:7"},
    {"Satellites", "GPSSatellites", "7", "7", "7"},
    {"Status", "GPSStatus", "Active", "65", "Active"},
    {"MeasureMode", "GPSMeasureMode", "3", "3", "3"},
    {"DOP", "GPSDOP", "0.0125", "1/80", "0.0125"},
    {"SpeedRef", "GPSSpeedRef", "knots", "78", "knots"},
    {"Speed", "GPSSpeed", "12.5", "25/2", "12.5"},
    {"TrackRef", "GPSTrackRef", "TrueDir", "84", "TrueDir"},
    {"Track", "GPSTrack", "271.5", "543/2", "271.5"},
    {"ImageDirectionRef", "GPSImageDirectionRef", "Compass", "77", "Compass"},
    {"ImageDirection", "GPSImageDirection", "90", "90/1", "90"},
    {"MapDatum", "GPSMapDatum", "WGS-84", "WGS-84", "WGS-84"},
    {"DateStamp", "GPSDateStamp", "2024:06:15", "2024:06:15", "2024:06:15"},
    {"Differential", "GPSDifferential", "1", "1", "1"},
};

inline const std::vector<ItemRow> kCameraPostureRows = {
    {"UDAMSetVersion", "@version", "1.2", "0102", "1.2"},
    {"CameraTiltAngle", "#8414", "-12.5deg", "FFF92230", "-12.5deg"},
    {"CameraRollAngle", "#8415", "45.00001deg", "0018B820", "45deg"},
};

inline const std::vector<ItemRow> kLensProtocolRows = {
    {"UDAMSetIdentifier", "@identifier", "Panchro - miniS4/i Prime", "96690800467803 1C204F0003F0C01181",
     "Panchro - miniS4/i Prime"},
    {"UDAMSetVersion", "@version", "258", "0102", "258"},
    {"StartupCommandLeaderPart", "#E20A", "0A0B", "0A0B", "0A0B"},
    {"StartupCommandShadingPart", "#E20B", "0B", "0B", "0B"},
    {"StartupCommandDistortionPart", "#E20C", "0C0c", "0C0C", "0C0C"},
    {"StartupCommandInertialCalPart", "#E20D", "0D", "0D", "0D"},
    {"StartupCommandTrailerPart", "#E210", "10", "10", "10"},
    {"StartupCommandExtension1", "#E211", "11", "11", "11"},
    {"StartupCommandExtension2", "#E212", "12", "12", "12"},
    {"StartupCommandExtension3", "#E213", "13", "13", "13"},
    {"StartupCommandExtension4", "#E214", "14", "14", "14"},
    {"CalibrationType", "#E203", "3", "03", "3"},
    {"BinaryMetadata", "#E201", "0102030405", "0102030405", "0102030405"},
    {"InertialTrackingData", "#E208", "08", "08", "08"},
    {"InertialTrackingDataExtension", "#E209", "09", "09", "09"},
    {"CarlZeissAGDataset", "#E207", "07", "07", "07"},
    {"CarlZeissAdvancedAGDataset", "#E215", "15", "15", "15"},
    {"UserMetadata", "#E202", "", "", ""},
    {"LensAttributes", "#8007", "Zeiss\\x09CP.3", "5A656973730943502E33", "Zeiss\\x09CP.3"},
};

inline const std::vector<ItemRow> kUdamGpsRows = {
    {"UDAMSetVersion", "@version", "1.0", "0100", "1.0"},
    {"FreshnessOfData", "#E021", "5", "0005", "5"},
    {"VersionID", "#8500", "2.2.0.0", "02020000", "2.2.0.0"},
    {"LatitudeRef", "#8501", "N", "4E", "N"},
    {"Latitude", "#8502", "35;40;30.5", "000000230000000100000028000000010000003D00000002", "35; 40; 30.5"},
    {"LongitudeRef", "#8503", "W", "57", "W"},
    {"Longitude", "#8504", "139;41;12", "0000008B0000000100000029000000010000000C00000001", "139; 41; 12"},
    {"AltitudeRef", "#8505", "+", "00", "+"},
    {"Altitude", "#8506", "1234.567", "0012D68700000 3E8", "1234.567"},
    {"TimeStamp", "#8507", "12:34:56.5", "0000000C000000010000002200000001000000710000000 2", "12:34:56.5"},
    {"Satellites", "#8508", "7", "37", "7"},
    {"Status", "#8509", "Void", "56", "Void"},
    {"MeasureMode", "#850A", "2", "02", "2"},
    {"DOP", "#850B", "0.0125", "0000000100000050", "0.0125"},
    {"SpeedRef", "#850C", "km/h", "4B", "km/h"},
    {"Speed", "#850D", "88", "0000005800000001", "88"},
    {"TrackRef", "#850E", "Compass", "4D", "Compass"},
    {"Track", "#850F", "271.5", "0000021F00000002", "271.5"},
    {"ImageDirectionRef", "#8510", "TrueDir", "54", "TrueDir"},
    {"ImageDirection", "#8511", "12.25", "0000003100000004", "12.25"},
    {"MapDatum", "#8512", "WGS-84", "5747532D3834", "WGS-84"},
    {"DateStamp", "#851D", "2024:06:15", "323032343A30363A3135", "2024:06:15"},
    {"Differential", "#851E", "0", "0000", "0"},
};

inline const std::vector<ItemRow> kCameraProcessRows = {
    {"EffectiveMarkerCoverage", "#E101", "9/10", "000000090000000A", "9/10"},
    {"EffectiveMarkerAspectRatio", "#E102", "16:9", "0000001000000009", "16:9"},
    {"ActiveAreaAspectRatio", "#E10F", "256:135", "0000010000000087", "256:135"},
    {"PixelAspectRatio", "#E110", "2:1", "0201", "2:1"},
    {"CameraProcessDiscriminationCode", "#E103", "1A2Bh", "1A2B", "1A2Bh"},
    {"RotaryShutterMode", "#E104", "ON", "01", "ON"},
    {"ImageOrientation", "#E10A", "VerticalFlip", "02", "VerticalFlip"},
    {"RawBlackCodeValue", "#E105", "64", "0040", "64"},
    {"RawGrayCodeValue", "#E106", "400", "0190", "400"},
    {"RawWhiteCodeValue", "#E107", "940", "03AC", "940"},
    {"MonitoringBaseCurve", "#E10B", "t-log3", "060E2B34040101060E06040101010604", "t-log3"},
    {"MonitoringBaseColor", "#E10C", "t-gamut3", "060E2B34040101060E06040101030104", "t-gamut3"},
    {"GammaForLook", "#E111", "rec709", "060E2B34040101010401010101020000", "rec709"},
    {"ColorForLook", "#E112", "rec709", "060E2B34040101060401010103030000", "rec709"},
    {"PreCDLTransform", "#E113", "a\\b", "615C62", "a\\b"},
    {"PostCDLTransform", "#E114", "x y", "782079", "x y"},
    {"LookProcessBaked", "#E115", "true", "01", "true"},
    {"MonitoringCharacteristics", "#E108", "smpte2084", "060E2B340401010D040101010 10A0000", "smpte2084"},
    {"MonitoringColorPrimaries", "#E10D", "rec2020", "060E2B340401010D0401010103040000", "rec2020"},
    {"MonitoringCodingEquations", "#E10E", "rec709", "060E2B34040101010401010102020000", "rec709"},
    {"MonitoringDescriptions", "#E109", "Monitor A", "4D6F6E69746F722041", "Monitor A"},
    {"LEDWallColorTemperature", "#E11A", "6500", "1964", "6500"},
    {"LightBlendRatioWithLEDWall", "#E11C", "50", "32", "50"},
    {"LEDWallMoireAlertLevel", "#E11D", "2", "02", "2"},
    {"UserFrameLine1", "#E116", "1920x1080+0-4", "078004380000FFFC", "1920x1080+0-4"},
    {"UserFrameLine2", "#E117", "1920x1080-10+20", "07800438FFF60014", "1920x1080-10+20"},
    {"UserFrameLine3", "#E118", "0x0+0+0", "0000000000000000", "0x0+0+0"},
    {"UserFrameLine4", "#E119", "4096x2160+32767-32768", "100008707FFF8000", "4096x2160+32767-32768"},
};

inline const std::vector<ItemRow> kFlashBandRows = {
    {"UDAMSetVersion", "@version", "1.0", "0100", "1.0"},
    {"FlashBandDetection", "#E011", "1010_0001", "A1", "1010_0001"},
    {"FlashBandCompensation", "#E012", "0000_1111", "0F", "0000_1111"},
};

inline const std::vector<ItemRow> kCaptureSettingsRows = {
    {"UDAMSetIdentifier", "@identifier", "PAVO-RG810", "966908004678031C20510000F0C01181", "PAVO-RG810"},
    {"UDAMSetVersion", "@version", "2.1", "0201", "2.1"},
    {"ImageStabilizerStatus", "#E300", "enabled", "01", "enabled"},
    {"ISOSensitivityInLongInteger", "#E301", "12800", "00003200", "12800"},
    {"GainSettingType", "#E302", "ISO", "01", "ISO"},
    {"LightingPreset", "#E303", "Sunlight", "04", "Sunlight"},
    {"RecordingTimeDateWithSettings", "#E304", "2024-06-15T13:45:30+05:30", "0B20240615134530",
     "2024-06-15T13:45:30+05:30"},
};

inline const std::vector<ItemRow> kStereoConvergenceRows = {
    {"UDAMSetVersion", "@version", "1.1", "0101", "1.1"},
    {"ConvergenceDistanceFromImagePlane", "#E001", "1.5m", "D5DC", "1.500m"},
    {"ConvergenceDistanceFromFrontLensVertex", "#E002", "12.5m", "E4E2", "12.500m"},
    {"InterAxisDistance", "#E003", "65", "0041", "65"},
    {"ConvergenceTrackingMode", "#E004", "1", "01", "1"},
    {"InterAxisDistanceControlMode", "#E005", "0", "00", "0"},
};

// Blanks in the tables above only break long hexadecimal runs for reading.
inline std::vector<ItemRow> compact(std::vector<ItemRow> rows, std::vector<std::string>& storage) {
  storage.reserve(rows.size());
  for (auto& r : rows) {
    std::string s = r.stored;
    if (std::string(r.key).rfind('@', 0) == 0 || r.key[0] == '#') {
      s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    }
    storage.push_back(s);
    r.stored = storage.back().c_str();
  }
  return rows;
}


// A set of class S populated from `rows` through the ordered registry.
template <class S>
std::shared_ptr<S> populated(const AcquisitionMetadataMappings::PropertyMappingList<S>& list,
                             const AcquisitionMetadataMappings::PropertyMappingTable<S>* table,
                             const std::vector<ItemRow>& tableRows) {
  std::vector<std::string> storage;
  const auto rows = compact(tableRows, storage);
  auto set = std::make_shared<S>();
  for (std::size_t i = 0; i < rows.size() && i < list.size(); ++i) {
    if (rows[i].text != nullptr) {
      list[i].second.set(set, rows[i].text, writerLocale());
    } else {
      AcquisitionMetadataMappings::findMapping(*table, rows[i].key)->set(set, rows[i].stored, std::locale::classic());
    }
  }
  return set;
}

// The items a walk over a set populated from `rows` gives.
inline std::vector<AcquisitionRecordItem> writtenItems(const std::vector<ItemRow>& rows) {
  std::vector<AcquisitionRecordItem> items;
  for (const auto& r : rows) {
    items.push_back({r.name, r.written});
  }
  return items;
}

}  // namespace regtest
