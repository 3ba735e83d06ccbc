// The window property file Settings/WindowProperty.xml under the Documents
// folder: one global object, made at start-up and destroyed at shutdown,
// holding the file open for reading and writing; the document is written
// back when the object goes. Each panel's record has its load and save pair
// here; a pair given another property file (a layout) uses that one.
#pragma once

#include "WindowPropertyConfig/cxmlpropertyfile.h"

#include <QString>

#include <memory>

struct catalogConfig;

// The export panel's expanded sections and its last folder.
struct ExportProperty {
  bool reserveExpanded = true;  // "ExportReserveStatus": the template section
  bool controlExpanded = true;  // "ExportControlStatus"
  bool videoExpanded = true;    // "SettingExportVideoStatus"
  bool audioExpanded = true;    // "SettingExportAudioStatus"
  QString exportPath;           // "SettingExportPath"
};

struct ClipViewerProperty;

// The grading panel's layout state (section "ParameterSetting"): the text
// of its current tab and the open states of its sections.
struct ParameterSettingProperty {
  QString currentTab;                // "CurrentIndex"
  bool paramReserveStatus = false;   // the template section
  bool paramControlStatus = true;
  bool settingInputStatus = true;
  bool settingLookStatus = true;
  bool settingImageStatus = true;
  bool settingRGBStatus = true;
  bool settingLiftStatus = true;
  bool settingASCStatus = true;
  bool settingViewerStatus = true;   // "SettingViewerStatu"
  bool videoTemplate = true;
  bool videoControl = true;
  bool videoInput = true;
  bool videoAsc = true;
  bool videoLut = true;
  // The cinema tab's template, control, input, CDL, viewer and circle
  // sections.
  bool cinema[6] = {true, true, true, false, true, false};
};

class WindowConfig {
 public:
  // The global object; null before create and after destroy.
  static WindowConfig* instance();
  // Makes the global object on the Settings folder's WindowProperty.xml
  // (a second call changes nothing).
  static WindowConfig* create();
  // Writes the file back and deletes the global object.
  static void destroy();

  ~WindowConfig();
  WindowConfig(const WindowConfig&) = delete;
  WindowConfig& operator=(const WindowConfig&) = delete;

  CXmlPropertyFile* propertyFile() const { return m_file.get(); }

  // Section "Export". With a null file, the global one.
  static void loadExportProperty(CXmlPropertyFile* config, ExportProperty& record);
  static void saveExportProperty(CXmlPropertyFile* config, const ExportProperty& record);
  // "EDLImport"/"StoryboardStatus" of the global file: when present, shown
  // becomes (value != 0); otherwise it is left.
  static void loadStoryboardStatusProperty(bool& shown);
  static void saveStoryboardStatusProperty(bool shown);
  // Section "ClipViewer" (the viewer dock's layout state). A key that cannot
  // be read leaves its field; "ViewerClipSelect" of older files is migrated
  // to the output-size items (the width-class texts by the file's version,
  // the plain sizes always). With a null file, the global one.
  static void loadClipViewerProperty(CXmlPropertyFile* config, ClipViewerProperty& record);
  static void saveClipViewerProperty(CXmlPropertyFile* config, ClipViewerProperty record);
  // Section "ParameterSetting". A key that is missing leaves its field; an
  // integer counts as true only when it is 1; "cinema_circle" is read from
  // files of version 2.1 and later. With a null file, the global one.
  static void loadParameterSettingProperty(CXmlPropertyFile* config, ParameterSettingProperty& record);
  static void saveParameterSettingProperty(CXmlPropertyFile* config, const ParameterSettingProperty& record);
  // Section "PdfConfig" of the global file: "Title", "Description",
  // "MetaLayout" (a stored value other than 0 or 1, or a missing key, reads
  // as 0), "SelMeta" (keys each followed by ";"). A missing section leaves
  // the record. Save writes the four keys and the file at once.
  static void loadPdfConfigProperty(catalogConfig& config);
  static bool savePdfConfigProperty(const catalogConfig& config);

 private:
  explicit WindowConfig(const QString& path);
  static CXmlPropertyFile* fileOrGlobal(CXmlPropertyFile* config);

  std::unique_ptr<CXmlPropertyFile> m_file;
};
