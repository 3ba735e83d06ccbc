/*
 * Defines the names, paths, lists and sizes shared across the program, with two lookups over them:
 * one turns a resolution text into a preset code, the other tells whether a metadata item may be
 * edited. The tile sizes are computed from the sizes defined above them, so that order must stay.
 * Many of these objects are built at program start, so a static initializer in another source file
 * cannot count on them being ready.
 */
#include "CommonUi/commonconstants.h"

// Starts and ends with a slash, so it can follow a base directory directly and a file name can be
// appended as is.
const QString kBinManagerDir = QStringLiteral("/Tavrin/Quillmar/Bin Manager/");
const QString kTemplateDir = QStringLiteral("/Tavrin/Quillmar/Template/");
const QString kTempTemplateDir = QStringLiteral("/Tavrin/Quillmar/Settings/temp template/");
const QString kParameterTemplateFolder = QStringLiteral("Parameter");
const QString kExportTemplateFolder = QStringLiteral("Export");
const QString kCinemaTemplateFolder = QStringLiteral("Parameter_Cinema");
const QString kVideoTemplateFolder = QStringLiteral("Parameter_Video");

const QString kBinClipFile = QStringLiteral("clip.XML");
const QString kTemplateSuffix = QStringLiteral(".XML");
const QString kTemplateRootText = QStringLiteral("Template");
const QString kTemplateParamName = QStringLiteral("templateParam");
const QString kTemplateFolderName = QStringLiteral("templateFolder");
const QString kTemplateIcon = QStringLiteral(":/icons/K90_image/icon/Template.png");
const QString kTemplateFolderIcon = QStringLiteral(":/temp/tempFolder.png");
const QString kTemplateDateFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

const QString kEdlBrowserDragFlag = QStringLiteral("EDLBrowserDragFlag");
const QString kExportDragFlag = QStringLiteral("ExportDragFlag");
const QString kParamDragFlag = QStringLiteral("ParamDragFlag");
const QString kStoryBoardClipboardFlag = QStringLiteral("ClipBoardFlag_EDLStoryBoard");

// Not the full set: isEditableMetadataItem() accepts three more names.
const QStringList kEditableMetadataItems = {
    "Circle", "Project", "Scene", "Cut", "Take", "Camera Index",
    "Reel", "Shot", "Director Name", "Director of Photography Name", "Production"};

const QStringList kCatalogDefaultMetadataItems = {
    "Creation Date", "Start", "End", "Duration", "Drop Frame", "Camera", "Video Codec", "Resolution",
    "Aspect Ratio", "Format FPS", "Capture FPS", "Exposure Index", "ISO Sensitivity", "White Balance",
    "Capture Gamma Equation", "Pixel Aspect Ratio"};

// The leading spaces of some labels count in the comparison. No label is the beginning of another,
// and new ones should keep to that, because resolutionPresetCode() takes the first match.
const QList<ResolutionPreset> kResolutionPresets = {
    {1, "8192*4320"},          {2, "7680*4320"},         {3, "6144*3240"},          {4, "Full"},
    {5, "1/2"},                {6, "1/4"},               {7, "1/8"},                {8, " 4K 4096*2160"},
    {9, "UHD 3840*2160"},      {10, " 2K 2048*1080"},    {11, " HD 1920*1080"},     {12, "4K Scope 4096*1716"},
    {13, " 4K Flat 3996*2160"}, {14, " 2K Scope 2048*858"}, {15, " 2K Flat 1998*1080"}, {16, "8K 8192*4320"},
    {17, "8KUHD 7680*4320"}};

const QSize kThumbnailSize(256, 135);
const QSize kCaptionSize(kThumbnailSize.width(), 15);
const QSize kTextAreaSize(480, 150);
// Works out to 256+8 = 264 by 15+135+9 = 159.
const QSize kClipTileSize(kThumbnailSize.width() + 8, kCaptionSize.height() + kThumbnailSize.height() + 9);
// 256+480+10 = 746 wide, and the same 159 high as a clip tile.
const QSize kTextTileSize(kThumbnailSize.width() + kTextAreaSize.width() + 10,
                          kCaptionSize.height() + kThumbnailSize.height() + 9);

// Matches on the beginning of the text, so "1/2" followed by anything gives 5. An empty or unknown
// text gives 0, a code that no preset uses.
std::int32_t resolutionPresetCode(const QString& text) {
  for (const ResolutionPreset& preset : kResolutionPresets) {
    if (text.startsWith(preset.label, Qt::CaseSensitive)) return preset.code;
  }
  return 0;
}

bool isEditableMetadataItem(const QString& name) {
  // Built once, on the first call. Both lists are compared with case, so "mark in" does not count
  // as editable.
  static const QStringList kAlsoEditable = {"Mark In", "Mark Out", "Description"};
  return kEditableMetadataItems.contains(name, Qt::CaseSensitive) || kAlsoEditable.contains(name, Qt::CaseSensitive);
}
