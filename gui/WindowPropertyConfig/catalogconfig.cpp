/*
 * Supplies the catalogue's helpers for stills, timecode text and save paths, where an installed
 * hook takes the place of the file dialog.
 */
#include "WindowPropertyConfig/catalogconfig.h"

#include "CommonUi/commonconstants.h"

#include <QFileDialog>
#include <QStandardPaths>

#include <utility>

const QStringList& defaultCatalogMetaKeys() { return kCatalogDefaultMetadataItems; }

QImage fitCatalogStill(const QImage& image, int boxWidth, int boxHeight) {
  const qint64 width = image.width();
  const qint64 height = image.height();
  if (width < 1 || height < 1) return QImage();
  if (width == boxWidth && height == boxHeight) return image;
  // Width is fitted first: 1920 x 1080 into 450 x 238 gives h = 253, which is too tall, so height
  // decides and the result is 423 x 238.
  qint64 w = boxWidth;
  qint64 h = height * boxWidth / width;
  if (h > boxHeight) {
    w = width * boxHeight / height;
    h = boxHeight;
  }
  // A sliver thinner than one pixel still shows as one.
  w = qMax<qint64>(w, 1);
  h = qMax<qint64>(h, 1);
  return image.scaled(static_cast<int>(w), static_cast<int>(h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QString catalogTimecodeText(const corvel::CTimecode& timecode) {
  return QString::fromStdWString(timecode.GetString(true, false));
}

namespace {

// The static inside the function is built on first use, so setting a hook early is fine. An empty
// hook means the dialog is shown.
CatalogSaveFileHook& saveFileHook() {
  static CatalogSaveFileHook hook;
  return hook;
}

}  // namespace

void setCatalogSaveFileHook(CatalogSaveFileHook hook) { saveFileHook() = std::move(hook); }

QString askCatalogSaveFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
  if (saveFileHook()) return saveFileHook()(caption, folder, filter);
  return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

QString catalogDocumentsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
