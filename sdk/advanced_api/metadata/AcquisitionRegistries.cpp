/*
 * Describes how each item of the camera unit, lens unit and Exif GPS sets is read as text, set
 * from text, tested for and removed. Every set class has two registries: a table keyed by the
 * member name, with no item-specific conversions, and a list with the names, order and conversions
 * chosen for output. The record writer walks the camera and lens lists from front to back, so the
 * spelling and order given here reach the document. Each registry is a static local built on the
 * first call and returned by const reference, so callers may ask for them in any order and keep
 * the reference.
 */
#include "metadata/AcquisitionRegistries.h"

#include "metadata/RegistryForms.h"

namespace AcquisitionMetadataMappings {

namespace {

using namespace itemcodec;
using namespace forms;

// The four kit members of item `Name` of set class S.
#define QM_MEMBERS(S, Name) &S::set##Name, &S::get##Name, &S::has##Name, &S::remove##Name

// Appends without looking for the name first, so a list may hold one name twice, as the camera
// list does for ISOSensitivity. The mapping is taken by value and moved on, which spares a second
// copy of its functions.
template <class S>
void add(PropertyMappingList<S>& list, const char* name, PropertyMapping<S> mapping) {
  list.emplace_back(name, std::move(mapping));
}

}  // namespace

// ---- Camera unit ----

const PropertyMappingTable<CameraUnitMetadata>& cameraUnitMappingTable() {
  // The lambda runs once, on the first call; the language makes other threads wait until the table
  // is complete.
  static const PropertyMappingTable<CameraUnitMetadata> table = [] {
    PropertyMappingTable<CameraUnitMetadata> t;
// #Name turns the member name into the key, so the key always matches the accessors beside it. The
// tag and Type arguments of the item list are not used here.
#define QM_ITEM(tag, Type, Name) t.emplace(#Name, makePropertyMapping(QM_MEMBERS(CameraUnitMetadata, Name)));
    GRVN_CAMERA_UNIT_ITEMS(QM_ITEM)
#undef QM_ITEM
    return t;
  }();
  return table;
}

const PropertyMappingList<CameraUnitMetadata>& cameraUnitMappingList() {
  // The order of the add calls is the order of the items in the camera group; moving one moves its
  // item in the document.
  static const PropertyMappingList<CameraUnitMetadata> list = [] {
    using S = CameraUnitMetadata;
    PropertyMappingList<S> l;
    // One slot for each add call below, so the list grows without reallocating. A new entry still
    // works if the number is left alone, at the cost of a reallocation.
    l.reserve(37);
    // Parser and formatter are given the same label table, so a label added there reaches both
    // directions. The other label items and the enum items follow the same pattern.
    add(l, "AutoExposureMode",
        makePropertyMapping(QM_MEMBERS(S, AutoExposureMode), labelParse(autoExposureModeLabels()),
                            labelFormat(autoExposureModeLabels())));
    add(l, "ExposureIndexOfPhotoMeter", makePropertyMapping(QM_MEMBERS(S, ExposureIndexOfPhotoMeter)));
    // Second entry under the same name, bound to the long integer member. The group builder does
    // not merge names: a set with both members gives two ExposureIndexOfPhotoMeter items, this one
    // second, and a set with one of them gives a single item.
    add(l, "ExposureIndexOfPhotoMeter", makePropertyMapping(QM_MEMBERS(S, ExposureIndexOfPhotoMeterInLongInteger)));
    add(l, "AutoFocusSensingAreaSetting",
        makePropertyMapping(QM_MEMBERS(S, AutoFocusSensingAreaSetting),
                            enumParse(autoFocusSensingAreaNames(), "AutoFocusSensingAreaSetting", true),
                            enumFormat(autoFocusSensingAreaNames())));
    // The output name is spelled "Color" while the member and the name given to enumParse are
    // spelled "Colour". The two are separate strings, so changing one does not change the other;
    // ColorForCDL is split in the same way.
    add(l, "ColorCorrectionFilterWheelSetting",
        makePropertyMapping(QM_MEMBERS(S, ColourCorrectionFilterWheelSetting),
                            enumParse(colourCorrectionFilterWheelNames(), "ColourCorrectionFilterWheelSetting", true),
                            enumFormat(colourCorrectionFilterWheelNames())));
    add(l, "NeutralDensityFilterWheelSetting", makePropertyMapping(QM_MEMBERS(S, NeutralDensityFilterWheelSetting)));
    add(l, "RotaryShutter", makePropertyMapping(QM_MEMBERS(S, RotaryShutter), &parseOnOff, &formatOnOff));
    add(l, "OpticalAntiAliasingFilter", makePropertyMapping(QM_MEMBERS(S, OpticalAntiAliasingFilter)));
    add(l, "ImageSensorEffectiveWidth", makePropertyMapping(QM_MEMBERS(S, ImageSensorEffectiveWidth)));
    add(l, "ImageSensorEffectiveHeight", makePropertyMapping(QM_MEMBERS(S, ImageSensorEffectiveHeight)));
    add(l, "CaptureFrameRate",
        makePropertyMapping(QM_MEMBERS(S, CaptureFrameRate), &parseFrameRate, &formatFrameRate));
    add(l, "ImageSensorReadoutMode",
        makePropertyMapping(QM_MEMBERS(S, ImageSensorReadoutMode),
                            enumParse(imageSensorReadoutModeNames(), "ImageSensorReadoutMode", true),
                            enumFormat(imageSensorReadoutModeNames())));
    add(l, "ImageSensorDecimationRatio", makePropertyMapping(QM_MEMBERS(S, ImageSensorDecimationRatio)));
    add(l, "ImageScanDirection",
        makePropertyMapping(QM_MEMBERS(S, ImageScanDirection),
                            enumParse(imageScanDirectionNames(), "ImageScanDirection", true),
                            enumFormat(imageScanDirectionNames())));
    // Angle and time are separate members with their own conversions, so a set that carries both
    // gives two items, the angle first.
    add(l, "ShutterSpeed_Angle",
        makePropertyMapping(QM_MEMBERS(S, ShutterSpeedAngle), &parseShutterAngle, &formatShutterAngle));
    add(l, "ShutterSpeed_Time",
        makePropertyMapping(QM_MEMBERS(S, ShutterSpeedTime), &parseShutterSpeed, &formatShutterSpeed));
    add(l, "CameraMasterGainAdjustment",
        makePropertyMapping(QM_MEMBERS(S, CameraMasterGainAdjustment), &parseGain, &formatGain));
    add(l, "ISOSensitivity", makePropertyMapping(QM_MEMBERS(S, ISOSensitivity)));
    // The long integer form shares its name with the entry above, as for the photo meter index.
    add(l, "ISOSensitivity", makePropertyMapping(QM_MEMBERS(S, ISOSensitivityInLongInteger)));
    add(l, "ColorMatrix", makePropertyMapping(QM_MEMBERS(S, ColourMatrix), &parseColourMatrix, &formatColourMatrix));
    // The leading :: picks the global template rather than itemcodec's function of the same name,
    // which CameraKneePoint uses below. The template argument is 16 bits wide here and 8 for
    // AnamorphicLensSqueezeRatio in the lens list.
    add(l, "ElectricalExtenderMagnification",
        makePropertyMapping(QM_MEMBERS(S, ElectricalExtenderMagnification), &::parsePercentage<std::uint16_t>,
                            &::formatPercentage<std::uint16_t>));
    add(l, "AutoWhiteBalanceMode",
        makePropertyMapping(QM_MEMBERS(S, AutoWhiteBalanceMode),
                            enumParse(autoWhiteBalanceModeNames(), "AutoWhiteBalanceMode", true),
                            enumFormat(autoWhiteBalanceModeNames())));
    add(l, "WhiteBalance", makePropertyMapping(QM_MEMBERS(S, WhiteBalance), &parseKelvin, &formatKelvin));
    add(l, "TintCorrection", makePropertyMapping(QM_MEMBERS(S, TintCorrection)));
    add(l, "CameraMasterBlackLevel",
        makePropertyMapping(QM_MEMBERS(S, CameraMasterBlackLevel), &parseSignedPercentage, &formatSignedPercentage));
    add(l, "CameraKneePoint",
        makePropertyMapping(QM_MEMBERS(S, CameraKneePoint), &itemcodec::parsePercentage,
                            &itemcodec::formatPercentage));
    add(l, "CameraKneeSlope",
        makePropertyMapping(QM_MEMBERS(S, CameraKneeSlope), &parseColonRational, &formatColonRational));
    add(l, "CameraLuminanceDynamicRange",
        makePropertyMapping(QM_MEMBERS(S, CameraLuminanceDynamicRange), &itemcodec::parsePercentage,
                            &itemcodec::formatPercentage));
    add(l, "CaptureGammaEquation",
        makePropertyMapping(QM_MEMBERS(S, CaptureGammaEquation), labelParse(gammaEquationLabels()),
                            labelFormat(gammaEquationLabels())));
    add(l, "CaptureColorPrimaries",
        makePropertyMapping(QM_MEMBERS(S, CaptureColourPrimaries), labelParse(colourPrimariesLabels()),
                            labelFormat(colourPrimariesLabels())));
    add(l, "CodingEquations",
        makePropertyMapping(QM_MEMBERS(S, CodingEquations), labelParse(codingEquationsLabels()),
                            labelFormat(codingEquationsLabels())));
    add(l, "LuminanceCodeRange",
        makePropertyMapping(QM_MEMBERS(S, LuminanceCodeRange),
                            enumParse(luminanceCodeRangeNames(), "LuminanceCodeRange", true),
                            enumFormat(luminanceCodeRangeNames())));
    // The last enumParse argument is false for this item and ColorForCDL but true for the other
    // enum items, so take care when copying an entry from one to the other.
    add(l, "GammaForCDL",
        makePropertyMapping(QM_MEMBERS(S, GammaForCDL), enumParse(gammaForCdlNames(), "GammaForCDL", false),
                            enumFormat(gammaForCdlNames())));
    add(l, "ColorForCDL",
        makePropertyMapping(QM_MEMBERS(S, ColourForCDL), enumParse(colourForCdlNames(), "ColourForCDL", false),
                            enumFormat(colourForCdlNames())));
    add(l, "AcquisitionSettingProcedure", makePropertyMapping(QM_MEMBERS(S, AcquisitionSettingProcedure)));
    add(l, "CameraSettingFileURI", makePropertyMapping(QM_MEMBERS(S, CameraSettingFileURI)));
    // Converted in both directions, unlike LensAttributes at the end of the lens list, which only
    // has a way out to text.
    add(l, "CameraAttributes",
        makePropertyMapping(QM_MEMBERS(S, CameraAttributes), &parsePlainText, &formatPlainText));
    return l;
  }();
  return list;
}

// ---- Lens unit ----

const PropertyMappingTable<LensUnitMetadata>& lensUnitMappingTable() {
  static const PropertyMappingTable<LensUnitMetadata> table = [] {
    PropertyMappingTable<LensUnitMetadata> t;
// Defined anew for each table because the set class is written into its body; the #undef after use
// leaves the name free for the next table.
#define QM_ITEM(tag, Type, Name) t.emplace(#Name, makePropertyMapping(QM_MEMBERS(LensUnitMetadata, Name)));
    GRVN_LENS_UNIT_ITEMS(QM_ITEM)
#undef QM_ITEM
    return t;
  }();
  return table;
}

const PropertyMappingList<LensUnitMetadata>& lensUnitMappingList() {
  static const PropertyMappingList<LensUnitMetadata> list = [] {
    using S = LensUnitMetadata;
    PropertyMappingList<S> l;
    // Counts the 13 direct entries and LensAttributes, which is put together by hand at the end.
    l.reserve(14);
    // The output name drops the "In" of the member: IrisInFNumber becomes IrisFNumber. The
    // T-number entry does the same and shares the conversions, so a change to formatIrisNumber
    // shows in both items.
    add(l, "IrisFNumber", makePropertyMapping(QM_MEMBERS(S, IrisInFNumber), &parseIrisNumber, &formatIrisNumber));
    add(l, "IrisTNumber", makePropertyMapping(QM_MEMBERS(S, IrisInTNumber), &parseIrisNumber, &formatIrisNumber));
    add(l, "IrisRingPosition", makePropertyMapping(QM_MEMBERS(S, IrisRingPosition)));
    add(l, "FocusPositionFromImagePlane",
        makePropertyMapping(QM_MEMBERS(S, FocusPositionFromImagePlane), &parseLengthMetres, &formatLengthMetres));
    add(l, "FocusPositionFromFrontLensVertex",
        makePropertyMapping(QM_MEMBERS(S, FocusPositionFromFrontLensVertex), &parseLengthMetres,
                            &formatLengthMetres));
    add(l, "FocusRingPosition", makePropertyMapping(QM_MEMBERS(S, FocusRingPosition)));
    add(l, "MacroSetting", makePropertyMapping(QM_MEMBERS(S, MacroSetting), &parseOnOff, &formatOnOff));
    // The two focal length items go through the millimetre conversions, while the focus positions
    // above use metres; swapping the pairs would change the scale of the text.
    add(l, "LensZoom35mmStillCameraEquivalent",
        makePropertyMapping(QM_MEMBERS(S, LensZoom35mmStillCameraEquivalent), &parseLengthMillimetres,
                            &formatLengthMillimetres));
    add(l, "LensZoomActualFocalLength",
        makePropertyMapping(QM_MEMBERS(S, LensZoomActualFocalLength), &parseLengthMillimetres,
                            &formatLengthMillimetres));
    add(l, "ZoomRingPosition", makePropertyMapping(QM_MEMBERS(S, ZoomRingPosition)));
    add(l, "AnamorphicLensSqueezeRatio",
        makePropertyMapping(QM_MEMBERS(S, AnamorphicLensSqueezeRatio), &::parsePercentage<std::uint8_t>,
                            &::formatPercentage<std::uint8_t>));
    // Borrows the names of the camera's ImageScanDirection item, and that name for enumParse as
    // well. A change to imageScanDirectionNames therefore alters items in both the lens and the
    // camera list.
    add(l, "OpticalInversion",
        makePropertyMapping(QM_MEMBERS(S, OpticalInversion),
                            enumParse(imageScanDirectionNames(), "ImageScanDirection", true),
                            enumFormat(imageScanDirectionNames())));
    add(l, "OpticalExtenderMagnification",
        makePropertyMapping(QM_MEMBERS(S, OpticalExtenderMagnification), &::parsePercentage<std::uint16_t>,
                            &::formatPercentage<std::uint16_t>));
    // Written only: the set operation stays empty.
    PropertyMapping<S> attributes;
    // Filled in member by member because makePropertyMapping is given a setter along with the
    // rest. The lambdas read through p without testing it, so the set must not be null; the group
    // builder calls has first and get only when that answers true.
    attributes.get = [](const std::shared_ptr<S>& p, const std::locale& loc) {
      return formatAttributeText(p->getLensAttributes(), loc);
    };
    attributes.has = [](const std::shared_ptr<S>& p) { return p->hasLensAttributes(); };
    attributes.remove = [](const std::shared_ptr<S>& p) { p->removeLensAttributes(); };
    // The local mapping is not used again, so its functions can be moved into the list.
    add(l, "LensAttributes", std::move(attributes));
    return l;
  }();
  return list;
}

// ---- Exif GPS ----

const PropertyMappingTable<ExifGPSMetadata>& exifGpsMappingTable() {
  static const PropertyMappingTable<ExifGPSMetadata> table = [] {
    PropertyMappingTable<ExifGPSMetadata> t;
// Keys keep the member spelling, so an item whose accessors are named for GPSLatitude is keyed
// with its prefix, whereas the list below calls it Latitude. A name taken from one registry may
// not be found in the other.
#define QM_ITEM(tag, Type, Name) t.emplace(#Name, makePropertyMapping(QM_MEMBERS(ExifGPSMetadata, Name)));
    GRVN_EXIF_GPS_ITEMS(QM_ITEM)
#undef QM_ITEM
    return t;
  }();
  return table;
}

const PropertyMappingList<ExifGPSMetadata>& exifGpsMappingList() {
  static const PropertyMappingList<ExifGPSMetadata> list = [] {
    using S = ExifGPSMetadata;
    PropertyMappingList<S> l;
    l.reserve(22);
    // List names leave out "GPS" wherever it stands in the member name: FreshnessOfGPSData becomes
    // FreshnessOfData and GPSVersionID becomes VersionID.
    add(l, "FreshnessOfData", makePropertyMapping(QM_MEMBERS(S, FreshnessOfGPSData)));
    add(l, "VersionID", makePropertyMapping(QM_MEMBERS(S, GPSVersionID), &parseGPSVersion, &formatGPSVersion));
    // Each reference entry stands directly before the value it qualifies, here and for longitude,
    // altitude, speed, track and image direction. Keep such pairs together when adding or moving
    // entries.
    add(l, "LatitudeRef", makePropertyMapping(QM_MEMBERS(S, GPSLatitudeRef), &parseRefChar, &formatRefChar));
    add(l, "Latitude", makePropertyMapping(QM_MEMBERS(S, GPSLatitude), &parseGPSCoordinate, &formatGPSCoordinate));
    add(l, "LongitudeRef", makePropertyMapping(QM_MEMBERS(S, GPSLongitudeRef), &parseRefChar, &formatRefChar));
    add(l, "Longitude", makePropertyMapping(QM_MEMBERS(S, GPSLongitude), &parseGPSCoordinate, &formatGPSCoordinate));
    add(l, "AltitudeRef",
        makePropertyMapping(QM_MEMBERS(S, GPSAltitudeRef), &parseAltitudeRef, &formatAltitudeRef));
    // gpsDecimalFormat is called here and its result is the formatter, so there is no & as with
    // the plain functions. The parser is the same for all the rational items; only the argument
    // differs: 3 for altitude and speed, 4 for DOP, 2 for track and image direction.
    add(l, "Altitude", makePropertyMapping(QM_MEMBERS(S, GPSAltitude), &parseGPSRational, gpsDecimalFormat(3)));
    add(l, "TimeStamp", makePropertyMapping(QM_MEMBERS(S, GPSTimeStamp), &parseGPSTime, &formatGPSTime));
    add(l, "Satellites", makePropertyMapping(QM_MEMBERS(S, GPSSatellites)));
    add(l, "Status", makePropertyMapping(QM_MEMBERS(S, GPSStatus), &parseGPSStatus, &formatGPSStatus));
    add(l, "MeasureMode", makePropertyMapping(QM_MEMBERS(S, GPSMeasureMode)));
    add(l, "DOP", makePropertyMapping(QM_MEMBERS(S, GPSDOP), &parseGPSRational, gpsDecimalFormat(4)));
    add(l, "SpeedRef", makePropertyMapping(QM_MEMBERS(S, GPSSpeedRef), &parseSpeedRef, &formatSpeedRef));
    add(l, "Speed", makePropertyMapping(QM_MEMBERS(S, GPSSpeed), &parseGPSRational, gpsDecimalFormat(3)));
    add(l, "TrackRef", makePropertyMapping(QM_MEMBERS(S, GPSTrackRef), &parseDirectionRef, &formatDirectionRef));
    add(l, "Track", makePropertyMapping(QM_MEMBERS(S, GPSTrack), &parseGPSRational, gpsDecimalFormat(2)));
    add(l, "ImageDirectionRef",
        makePropertyMapping(QM_MEMBERS(S, GPSImageDirectionRef), &parseDirectionRef, &formatDirectionRef));
    add(l, "ImageDirection",
        makePropertyMapping(QM_MEMBERS(S, GPSImageDirection), &parseGPSRational, gpsDecimalFormat(2)));
    // The last three items name no conversions, so they get whatever makePropertyMapping supplies
    // for the member's type, as Satellites and MeasureMode do.
    add(l, "MapDatum", makePropertyMapping(QM_MEMBERS(S, GPSMapDatum)));
    add(l, "DateStamp", makePropertyMapping(QM_MEMBERS(S, GPSDateStamp)));
    add(l, "Differential", makePropertyMapping(QM_MEMBERS(S, GPSDifferential)));
    return l;
  }();
  return list;
}

#undef QM_MEMBERS

}  // namespace AcquisitionMetadataMappings
