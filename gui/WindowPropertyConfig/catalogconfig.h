// The catalogue's value types: the settings the configuration dialog hands
// through the clip browser to the generation thread, and one clip's block
// as the collector fills it and the page writer and the preview draw it.
#pragma once

#include <fendrel/Timecode.h>

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct catalogConfig {
  QStringList metaKeys;  // the selected metadata keys
  int layout = 0;        // 0 one still per clip, 1 three stills
  QString title;
  QString description;   // plain text
  QString pdfPath;       // the PDF file; for a CSV catalogue the CSV file
};

// One still of a block: the clip's start plus the still's frame number, and
// a picture of at most 450 x 238 (null when the engine gave none).
struct ClipThumbnail {
  corvel::CTimecode timecode;
  QImage image;
};

// One clip's block. The thumbnails are held by value: discarding the block
// frees them.
struct ClipBlockInfo {
  QString clipName;
  QString fullPath;  // the clip's folder, "/" and its name
  QList<QPair<QString, QString>> metaRows;  // (key, value), at most 16
  QList<ClipThumbnail> thumbnails;          // 1 or 3
};

// The 16 keys of the dialog's "Default" button, in order.
const QStringList& defaultCatalogMetaKeys();

// The catalogue's fit of a still: the picture scaled into box width x box
// height with its aspect kept (h = height x boxWidth / width; when h is
// above the box, w = width x boxHeight / height), smooth; a null image when
// a side is below 1, the image itself when it already measures the box.
QImage fitCatalogStill(const QImage& image, int boxWidth, int boxHeight);

// The text of a still's timecode (separators on, half steps off).
QString catalogTimecodeText(const corvel::CTimecode& timecode);

// The catalogue's save-file question ("Save path" and a filter): the
// platform's file dialog, or the installed hook (tests answer through it).
// Empty when the user cancelled.
using CatalogSaveFileHook = std::function<QString(const QString& caption, const QString& folder, const QString& filter)>;
void setCatalogSaveFileHook(CatalogSaveFileHook hook);
QString askCatalogSaveFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
// The Documents folder, where the file questions start before a first answer.
QString catalogDocumentsFolder();
