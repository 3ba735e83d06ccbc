// Constants shared by the GUI's panels: folders and files below the user's
// Documents folder, MIME format names of drags and clipboard payloads, the
// metadata item lists, the resolution presets and the clip browser's tile
// sizes. Built before main runs and read-only afterwards.
#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>

// Folders, appended to the Documents location.
extern const QString kBinManagerDir;
extern const QString kTemplateDir;
extern const QString kTempTemplateDir;
extern const QString kParameterTemplateFolder;
extern const QString kExportTemplateFolder;
extern const QString kCinemaTemplateFolder;
extern const QString kVideoTemplateFolder;

// Files, tree texts and icons.
extern const QString kBinClipFile;
extern const QString kTemplateSuffix;
extern const QString kTemplateRootText;
extern const QString kTemplateParamName;
extern const QString kTemplateFolderName;
extern const QString kTemplateIcon;
extern const QString kTemplateFolderIcon;
extern const QString kTemplateDateFormat;

// MIME formats of drag and clipboard payloads.
extern const QString kEdlBrowserDragFlag;
extern const QString kExportDragFlag;
extern const QString kParamDragFlag;
extern const QString kStoryBoardClipboardFlag;

// Metadata item names the user may edit (11) and the catalogue's default
// selection (16).
extern const QStringList kEditableMetadataItems;
extern const QStringList kCatalogDefaultMetadataItems;

struct ResolutionPreset {
  std::int32_t code;
  QString label;
};
// The 17 resolution presets in lookup order.
extern const QList<ResolutionPreset> kResolutionPresets;

// Clip browser tiles; the last three are derived from the first two and the
// text area at start-up.
extern const QSize kThumbnailSize;
extern const QSize kCaptionSize;
extern const QSize kTextAreaSize;
extern const QSize kClipTileSize;
extern const QSize kTextTileSize;

// The code of the first preset whose label the text begins with
// (case-sensitive); 0 when none does.
std::int32_t resolutionPresetCode(const QString& text);

// Whether a metadata row of this name may be edited: one of
// kEditableMetadataItems, "Mark In", "Mark Out" or "Description" (exact,
// case-sensitive).
bool isEditableMetadataItem(const QString& name);
