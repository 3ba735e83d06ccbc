/*
 * Binds item names to accessor mappings for the user-defined metadata sets. Small factories turn
 * an item tag, a value type and a pair of text converters into a mapping; the registry functions
 * list those mappings as rows, which tableOf or listOf copies into a container. Each registry is a
 * function-local static, built on the first call and handed out by const reference afterwards.
 * Where a set has both a table and a list, the two repeat the same tags with the same value types
 * but may differ in names and text forms, so a change to a tag or type belongs in both.
 */
#include "metadata/UserDefinedRegistries.h"

#include "metadata/RegistryForms.h"

#include <initializer_list>

namespace AcquisitionMetadataMappings {

namespace {

using namespace itemcodec;
using namespace forms;
using S = UserDefinedAcquisitionMetadata;

// One registry line before it goes into a container. The name is a bare pointer, so it has to
// outlive the row; the rows here use string literals.
struct Row {
  const char* name;
  UserDefinedMapping mapping;
};

// Builds a lookup registry, where the order of the rows carries no meaning for the caller.
UserDefinedMappingTable tableOf(std::initializer_list<Row> rows) {
  UserDefinedMappingTable t;
  for (const auto& r : rows) {
    // Elements of an initializer_list are const, so the mapping is copied here and cannot be moved
    // out.
    t.emplace(r.name, r.mapping);
  }
  return t;
}

// Builds an ordered registry: the entries keep the order in which the rows are written, so moving
// a row changes what a caller sees when it walks the list.
UserDefinedMappingList listOf(std::initializer_list<Row> rows) {
  UserDefinedMappingList l;
  l.reserve(rows.size());
  for (const auto& r : rows) {
    l.emplace_back(r.name, r.mapping);
  }
  return l;
}

// The required set identifier with the given converters.
template <class Parse, class Format>
UserDefinedMapping identifier(Parse parse, Format format) {
  // Unlike the version mapping, which is made from four member functions, this one is filled by
  // hand so that the converters can be objects holding a family as well as plain functions.
  UserDefinedMapping m;
  m.set = [parse](const std::shared_ptr<S>& p, const std::string& text, const std::locale& loc) {
    // Parsing comes first, so text that makes the converter throw leaves the set's identifier as
    // it was.
    const KLVKey key = parse(text, loc);
    p->setUDAMSetIdentifier(key);
  };
  m.get = [format](const std::shared_ptr<S>& p, const std::locale& loc) -> std::string {
    return format(p->getUDAMSetIdentifier(), loc);
  };
  // The set class's own has and remove members are not used for the identifier; the shared
  // functions for required properties stand in for them.
  m.has = &hasRequiredProperty;
  m.remove = &removeRequiredProperty;
  return m;
}

// Uses the plain key converters, with no table of known identifiers.
UserDefinedMapping defaultIdentifier() { return identifier(&fromString<KLVKey>, &toString<KLVKey>); }

// The converters made here keep a pointer to the family, so the family must live as long as the
// registry that holds the mapping.
UserDefinedMapping familyIdentifier(const SetIdentifierFamily& family) {
  return identifier(setIdentifierParse(family), setIdentifierFormat(family));
}

// Passes no converters, so makePropertyMapping falls back on its default text form.
UserDefinedMapping defaultVersion() {
  return makePropertyMapping(&S::setUDAMSetVersion, &S::getUDAMSetVersion, &S::hasUDAMSetVersion,
                             &S::removeUDAMSetVersion);
}

// Reads and writes the same member as defaultVersion; just the text form differs. The ordered
// registries use it, except the lens protocol list, which keeps the default form, and the camera
// process list, which has no version row.
UserDefinedMapping xmlVersion() {
  return makePropertyMapping(&S::setUDAMSetVersion, &S::getUDAMSetVersion, &S::hasUDAMSetVersion,
                             &S::removeUDAMSetVersion, &parseSetVersion, &formatSetVersion);
}

// T cannot be deduced from the tag, so each row has to name it. It must be the type stored under
// that tag, and the same in the table and the list.
template <class T>
UserDefinedMapping dark(std::uint16_t tag) {
  return makeDarkPropertyMapping<T>(tag);
}

// Chosen over the overload above by its number of arguments. Parse and Format are deduced, so
// function pointers and the function objects from RegistryForms.h both fit.
template <class T, class Parse, class Format>
UserDefinedMapping dark(std::uint16_t tag, Parse parse, Format format) {
  return makeDarkPropertyMapping<T>(tag, std::move(parse), std::move(format));
}

// Both converters take the same label table, so a name written by one is looked up in the same
// place by the other. They point at the table, which must outlive the registry. The next two
// helpers follow the same pattern.
UserDefinedMapping gammaLabel(std::uint16_t tag) {
  return dark<KLVKey>(tag, labelParse(gammaEquationLabels()), labelFormat(gammaEquationLabels()));
}
UserDefinedMapping primariesLabel(std::uint16_t tag) {
  return dark<KLVKey>(tag, labelParse(colourPrimariesLabels()), labelFormat(colourPrimariesLabels()));
}
UserDefinedMapping codingLabel(std::uint16_t tag) {
  return dark<KLVKey>(tag, labelParse(codingEquationsLabels()), labelFormat(codingEquationsLabels()));
}
// For string items whose XML form needs its own converters; rows that write dark<std::string>(tag)
// keep the default text form instead.
UserDefinedMapping plainText(std::uint16_t tag) { return dark<std::string>(tag, &parsePlainText, &formatPlainText); }
// The parser is a plain function while the formatter is a lambda made by frameLineFormat(), which
// drops the locale argument that the mapping passes.
UserDefinedMapping frameLine(std::uint16_t tag) { return dark<std::uint64_t>(tag, &parseFrameLine, frameLineFormat()); }
UserDefinedMapping flags(std::uint16_t tag) { return dark<std::uint8_t>(tag, &parseFlags, &formatFlags); }
// Keeps the Decimal16 storage that the stereo convergence table uses for the same tags, and
// changes the text form alone.
UserDefinedMapping metres(std::uint16_t tag) { return dark<Decimal16>(tag, &parseLengthMetres, &formatLengthMetres); }
// The item holds a signed 32-bit integer; the conversion between it and the text of an angle lies
// wholly in the two converters.
UserDefinedMapping angle(std::uint16_t tag) { return dark<std::int32_t>(tag, &parseAngle, &formatAngle); }

}  // namespace

// ---- Camera posture ----

const UserDefinedMappingList& cameraPostureMappingList() {
  // This set has no table, so its names can be reached just by walking this list. It also carries
  // no identifier row.
  static const UserDefinedMappingList list = listOf({
      {"UDAMSetVersion", xmlVersion()},
      {"CameraTiltAngle", angle(0x8414)},
      {"CameraRollAngle", angle(0x8415)},
  });
  return list;
}

// ---- Lens protocol ----

namespace {

// The dark items of the lens protocol set in order; CarlZeissAdvancedAGDataset
// only in the ordered registry.
std::vector<Row> lensProtocolDarkRows(bool ordered) {
  // Shared by the table and the list, so a tag or type changed here changes in both. The order
  // matters for the list, which appends the rows as they stand after the identifier and the
  // version.
  std::vector<Row> rows = {
      {"StartupCommandLeaderPart", dark<MXFDataStream>(0xE20A)},
      {"StartupCommandShadingPart", dark<MXFDataStream>(0xE20B)},
      {"StartupCommandDistortionPart", dark<MXFDataStream>(0xE20C)},
      {"StartupCommandInertialCalPart", dark<MXFDataStream>(0xE20D)},
      {"StartupCommandTrailerPart", dark<MXFDataStream>(0xE210)},
      {"StartupCommandExtension1", dark<MXFDataStream>(0xE211)},
      {"StartupCommandExtension2", dark<MXFDataStream>(0xE212)},
      {"StartupCommandExtension3", dark<MXFDataStream>(0xE213)},
      {"StartupCommandExtension4", dark<MXFDataStream>(0xE214)},
      {"CalibrationType", dark<std::uint8_t>(0xE203)},
      {"BinaryMetadata", dark<MXFDataStream>(0xE201)},
      {"InertialTrackingData", dark<MXFDataStream>(0xE208)},
      {"InertialTrackingDataExtension", dark<MXFDataStream>(0xE209)},
      {"CarlZeissAGDataset", dark<MXFDataStream>(0xE207)},
  };
  // Inserted at this point, and not at the end, so that it directly follows CarlZeissAGDataset in
  // the ordered registry.
  if (ordered) {
    rows.push_back({"CarlZeissAdvancedAGDataset", dark<MXFDataStream>(0xE215)});
  }
  // These two are pushed after the optional row to stay last in either form. The result has 16
  // rows without the optional one and 17 with it.
  rows.push_back({"UserMetadata", dark<MXFDataStream>(0xE202)});
  rows.push_back({"LensAttributes", dark<std::string>(0x8007)});
  return rows;
}

}  // namespace

const UserDefinedMappingTable& lensProtocolMappingTable() {
  // The lambda lets the static be filled in several steps while staying const. Initialisation of a
  // local static runs once even when several threads make the first call together.
  static const UserDefinedMappingTable table = [] {
    // The identifier and version are members of the set class and not dark items, so they are
    // added here and not in lensProtocolDarkRows.
    UserDefinedMappingTable t = tableOf({{"UDAMSetIdentifier", defaultIdentifier()}, {"UDAMSetVersion", defaultVersion()}});
    // The loop keeps the returned vector alive until it ends. Its rows are not const, so the
    // mappings can be moved out, unlike those of an initializer_list.
    for (auto& r : lensProtocolDarkRows(false)) {
      t.emplace(r.name, std::move(r.mapping));
    }
    return t;
  }();
  return table;
}

const UserDefinedMappingList& lensProtocolMappingList() {
  static const UserDefinedMappingList list = [] {
    // The identifier goes through the lens family here and through the plain key form in the
    // table, so the two registries can give different text for one set.
    UserDefinedMappingList l = listOf({{"UDAMSetIdentifier", familyIdentifier(lensProtocolIdentifierFamily())},
                                       {"UDAMSetVersion", defaultVersion()}});
    for (auto& r : lensProtocolDarkRows(true)) {
      // Appending keeps the order set by lensProtocolDarkRows; the pointer in r.name refers to a
      // literal and stays valid after the rows are gone.
      l.emplace_back(r.name, std::move(r.mapping));
    }
    return l;
  }();
  return list;
}

// ---- GPS in user-defined form ----

const UserDefinedMappingTable& udamGpsMappingTable() {
  // Names here carry a GPS part that the list below leaves out: tag 0x8502 is GPSLatitude here and
  // Latitude there, and 0xE021 is FreshnessOfGPSData here and FreshnessOfData there. A name from
  // one registry therefore can't be used to search the other; the tag is what they share.
  static const UserDefinedMappingTable table = tableOf({
      {"UDAMSetVersion", defaultVersion()},
      {"FreshnessOfGPSData", dark<std::uint16_t>(0xE021)},
      {"GPSVersionID", dark<std::uint32_t>(0x8500)},
      {"GPSLatitudeRef", dark<std::uint8_t>(0x8501)},
      {"GPSLatitude", dark<TavrinTriple>(0x8502)},
      {"GPSLongitudeRef", dark<std::uint8_t>(0x8503)},
      {"GPSLongitude", dark<TavrinTriple>(0x8504)},
      {"GPSAltitudeRef", dark<std::uint8_t>(0x8505)},
      {"GPSAltitude", dark<TavrinRational<std::uint32_t>>(0x8506)},
      {"GPSTimeStamp", dark<TavrinTriple>(0x8507)},
      {"GPSSatellites", dark<std::string>(0x8508)},
      {"GPSStatus", dark<std::uint8_t>(0x8509)},
      {"GPSMeasureMode", dark<std::uint8_t>(0x850A)},
      {"GPSDOP", dark<TavrinRational<std::uint32_t>>(0x850B)},
      {"GPSSpeedRef", dark<std::uint8_t>(0x850C)},
      {"GPSSpeed", dark<TavrinRational<std::uint32_t>>(0x850D)},
      {"GPSTrackRef", dark<std::uint8_t>(0x850E)},
      {"GPSTrack", dark<TavrinRational<std::uint32_t>>(0x850F)},
      {"GPSImageDirectionRef", dark<std::uint8_t>(0x8510)},
      {"GPSImageDirection", dark<TavrinRational<std::uint32_t>>(0x8511)},
      {"GPSMapDatum", dark<std::string>(0x8512)},
      {"GPSDateStamp", dark<std::string>(0x851D)},
      {"GPSDifferential", dark<std::uint16_t>(0x851E)},
  });
  return table;
}

const UserDefinedMappingList& udamGpsMappingList() {
  using Rational = TavrinRational<std::uint32_t>;
  // The rational rows share one parser and differ in the number of decimals they may write: four
  // for DOP, three for Altitude and Speed, two for Track and ImageDirection. Rows without
  // converters, such as Satellites and MeasureMode, use the same default text as the table.
  static const UserDefinedMappingList list = listOf({
      {"UDAMSetVersion", xmlVersion()},
      {"FreshnessOfData", dark<std::uint16_t>(0xE021)},
      {"VersionID", dark<std::uint32_t>(0x8500, &parseGPSVersion, &formatGPSVersion)},
      {"LatitudeRef", dark<std::uint8_t>(0x8501, &parseRefChar, &formatRefChar)},
      {"Latitude", dark<TavrinTriple>(0x8502, &parseGPSCoordinate, &formatGPSCoordinate)},
      {"LongitudeRef", dark<std::uint8_t>(0x8503, &parseRefChar, &formatRefChar)},
      {"Longitude", dark<TavrinTriple>(0x8504, &parseGPSCoordinate, &formatGPSCoordinate)},
      {"AltitudeRef", dark<std::uint8_t>(0x8505, &parseAltitudeRef, &formatAltitudeRef)},
      {"Altitude", dark<Rational>(0x8506, &parseGPSRational, gpsDecimalFormat(3))},
      {"TimeStamp", dark<TavrinTriple>(0x8507, &parseGPSTime, &formatGPSTime)},
      {"Satellites", dark<std::string>(0x8508)},
      {"Status", dark<std::uint8_t>(0x8509, &parseGPSStatus, &formatGPSStatus)},
      {"MeasureMode", dark<std::uint8_t>(0x850A)},
      {"DOP", dark<Rational>(0x850B, &parseGPSRational, gpsDecimalFormat(4))},
      {"SpeedRef", dark<std::uint8_t>(0x850C, &parseSpeedRef, &formatSpeedRef)},
      {"Speed", dark<Rational>(0x850D, &parseGPSRational, gpsDecimalFormat(3))},
      {"TrackRef", dark<std::uint8_t>(0x850E, &parseDirectionRef, &formatDirectionRef)},
      {"Track", dark<Rational>(0x850F, &parseGPSRational, gpsDecimalFormat(2))},
      {"ImageDirectionRef", dark<std::uint8_t>(0x8510, &parseDirectionRef, &formatDirectionRef)},
      {"ImageDirection", dark<Rational>(0x8511, &parseGPSRational, gpsDecimalFormat(2))},
      {"MapDatum", dark<std::string>(0x8512)},
      {"DateStamp", dark<std::string>(0x851D)},
      {"Differential", dark<std::uint16_t>(0x851E)},
  });
  return list;
}

// ---- Camera process ----

const UserDefinedMappingTable& cameraProcessMappingTable() {
  // Spellings differ from the list below for some items: RawGreyCodeValue, MonitoringBaseColour
  // and ColourForLook here are RawGrayCodeValue, MonitoringBaseColor and ColorForLook there.
  // Labels appear here as plain keys and not as names.
  static const UserDefinedMappingTable table = tableOf({
      {"UDAMSetIdentifier", defaultIdentifier()},
      {"UDAMSetVersion", defaultVersion()},
      {"EffectiveMarkerCoverage", dark<MXFRational>(0xE101)},
      {"EffectiveMarkerAspectRatio", dark<MXFRational>(0xE102)},
      {"ActiveAreaAspectRatio", dark<MXFRational>(0xE10F)},
      {"PixelAspectRatio", dark<TavrinRational<std::uint8_t>>(0xE110)},
      {"CameraProcessDiscriminationCode", dark<std::uint16_t>(0xE103)},
      {"RotaryShutterMode", dark<bool>(0xE104)},
      {"ImageOrientation", dark<std::uint8_t>(0xE10A)},
      {"RawBlackCodeValue", dark<std::uint16_t>(0xE105)},
      {"RawGreyCodeValue", dark<std::uint16_t>(0xE106)},
      {"RawWhiteCodeValue", dark<std::uint16_t>(0xE107)},
      {"MonitoringBaseCurve", dark<KLVKey>(0xE10B)},
      {"MonitoringBaseColour", dark<KLVKey>(0xE10C)},
      {"GammaForLook", dark<KLVKey>(0xE111)},
      {"ColourForLook", dark<KLVKey>(0xE112)},
      {"PreCDLTransform", dark<std::string>(0xE113)},
      {"PostCDLTransform", dark<std::string>(0xE114)},
      {"LookProcessBaked", dark<bool>(0xE115)},
      {"MonitoringCharacteristics", dark<KLVKey>(0xE108)},
      {"MonitoringColourPrimaries", dark<KLVKey>(0xE10D)},
      {"MonitoringCodingEquations", dark<KLVKey>(0xE10E)},
      {"MonitoringDescriptions", dark<std::string>(0xE109)},
  });
  return table;
}

const UserDefinedMappingList& cameraProcessMappingList() {
  // Five rows at the end, from LEDWallColorTemperature up to the user frame lines, have no partner
  // in the table beyond their tags being absent there, so looking them up by canonical name finds
  // nothing. The two boolean items also differ in form: RotaryShutterMode has on/off converters,
  // while LookProcessBaked keeps the default one.
  static const UserDefinedMappingList list = listOf({
      {"EffectiveMarkerCoverage", dark<MXFRational>(0xE101)},
      {"EffectiveMarkerAspectRatio", dark<MXFRational>(0xE102, &parseColonRational, &formatColonRational)},
      {"ActiveAreaAspectRatio", dark<MXFRational>(0xE10F, &parseColonRational, &formatColonRational)},
      {"PixelAspectRatio",
       dark<TavrinRational<std::uint8_t>>(0xE110, &parsePixelAspectRatio, &formatPixelAspectRatio)},
      {"CameraProcessDiscriminationCode", dark<std::uint16_t>(0xE103, &parseHexCode, &formatHexCode)},
      {"RotaryShutterMode", dark<bool>(0xE104, &parseOnOff, &formatOnOff)},
      {"ImageOrientation", dark<std::uint8_t>(0xE10A, enumParse(imageOrientationNames(), "ImageOrientation", true),
                                              enumFormat(imageOrientationNames()))},
      {"RawBlackCodeValue", dark<std::uint16_t>(0xE105)},
      {"RawGrayCodeValue", dark<std::uint16_t>(0xE106)},
      {"RawWhiteCodeValue", dark<std::uint16_t>(0xE107)},
      {"MonitoringBaseCurve", gammaLabel(0xE10B)},
      {"MonitoringBaseColor", primariesLabel(0xE10C)},
      {"GammaForLook", gammaLabel(0xE111)},
      {"ColorForLook", primariesLabel(0xE112)},
      {"PreCDLTransform", plainText(0xE113)},
      {"PostCDLTransform", plainText(0xE114)},
      {"LookProcessBaked", dark<bool>(0xE115)},
      {"MonitoringCharacteristics", gammaLabel(0xE108)},
      {"MonitoringColorPrimaries", primariesLabel(0xE10D)},
      {"MonitoringCodingEquations", codingLabel(0xE10E)},
      {"MonitoringDescriptions", plainText(0xE109)},
      {"LEDWallColorTemperature", dark<std::uint16_t>(0xE11A)},
      {"LightBlendRatioWithLEDWall", dark<std::uint8_t>(0xE11C)},
      {"LEDWallMoireAlertLevel", dark<std::uint8_t>(0xE11D)},
      {"UserFrameLine1", frameLine(0xE116)},
      {"UserFrameLine2", frameLine(0xE117)},
      {"UserFrameLine3", frameLine(0xE118)},
      {"UserFrameLine4", frameLine(0xE119)},
  });
  return list;
}

// ---- Flash band ----

const UserDefinedMappingTable& flashBandMappingTable() {
  // Both items are read as plain numbers here; the list below gives the same bytes a flags form.
  static const UserDefinedMappingTable table = tableOf({
      {"UDAMSetVersion", defaultVersion()},
      {"FlashBandDetection", dark<std::uint8_t>(0xE011)},
      {"FlashBandCompensation", dark<std::uint8_t>(0xE012)},
  });
  return table;
}

const UserDefinedMappingList& flashBandMappingList() {
  // Version and both items change their text form against the table, while names and tags stay
  // equal.
  static const UserDefinedMappingList list = listOf({
      {"UDAMSetVersion", xmlVersion()},
      {"FlashBandDetection", flags(0xE011)},
      {"FlashBandCompensation", flags(0xE012)},
  });
  return list;
}

// ---- Capture settings ----

const UserDefinedMappingTable& captureSettingsMappingTable() {
  // RecordingTimeDateWithSettings is a raw byte stream here, so its default text is the bytes and
  // not a date.
  static const UserDefinedMappingTable table = tableOf({
      {"UDAMSetIdentifier", defaultIdentifier()},
      {"UDAMSetVersion", defaultVersion()},
      {"ImageStabilizerStatus", dark<std::uint8_t>(0xE300)},
      {"ISOSensitivityInLongInteger", dark<std::uint32_t>(0xE301)},
      {"GainSettingType", dark<std::uint8_t>(0xE302)},
      {"LightingPreset", dark<std::uint8_t>(0xE303)},
      {"RecordingTimeDateWithSettings", dark<MXFDataStream>(0xE304)},
  });
  return table;
}

const UserDefinedMappingList& captureSettingsMappingList() {
  // LightingPreset passes false for the strict argument of enumParse, where ImageOrientation in
  // the camera process list passes true. The type name given beside it must match the row, since
  // it is handed to the reader along with the text.
  static const UserDefinedMappingList list = listOf({
      {"UDAMSetIdentifier", familyIdentifier(captureSettingsIdentifierFamily())},
      {"UDAMSetVersion", xmlVersion()},
      {"ImageStabilizerStatus", dark<std::uint8_t>(0xE300, &parseEnabledDisabled, &formatEnabledDisabled)},
      {"ISOSensitivityInLongInteger", dark<std::uint32_t>(0xE301)},
      {"GainSettingType", dark<std::uint8_t>(0xE302, &parseGainSettingType, &formatGainSettingType)},
      {"LightingPreset", dark<std::uint8_t>(0xE303, enumParse(lightingPresetNames(), "LightingPreset", false),
                                            enumFormat(lightingPresetNames()))},
      {"RecordingTimeDateWithSettings",
       dark<MXFDataStream>(0xE304, &parseRecordingTimeDate, &formatRecordingTimeDate)},
  });
  return list;
}

// ---- Stereo convergence ----

const UserDefinedMappingTable& stereoConvergenceMappingTable() {
  // Has no identifier row; the version is the one item here that is not dark.
  static const UserDefinedMappingTable table = tableOf({
      {"UDAMSetVersion", defaultVersion()},
      {"ConvergenceDistanceFromImagePlane", dark<Decimal16>(0xE001)},
      {"ConvergenceDistanceFromFrontLensVertex", dark<Decimal16>(0xE002)},
      {"InterAxisDistance", dark<std::uint16_t>(0xE003)},
      {"ConvergenceTrackingMode", dark<std::uint8_t>(0xE004)},
      {"InterAxisDistanceControlMode", dark<std::uint8_t>(0xE005)},
  });
  return table;
}

const UserDefinedMappingList& stereoConvergenceMappingList() {
  // The two distances switch to the metre form. InterAxisDistance stays a plain 16-bit number, as
  // in the table, so it does not go through metres().
  static const UserDefinedMappingList list = listOf({
      {"UDAMSetVersion", xmlVersion()},
      {"ConvergenceDistanceFromImagePlane", metres(0xE001)},
      {"ConvergenceDistanceFromFrontLensVertex", metres(0xE002)},
      {"InterAxisDistance", dark<std::uint16_t>(0xE003)},
      {"ConvergenceTrackingMode", dark<std::uint8_t>(0xE004)},
      {"InterAxisDistanceControlMode", dark<std::uint8_t>(0xE005)},
  });
  return list;
}

}  // namespace AcquisitionMetadataMappings
