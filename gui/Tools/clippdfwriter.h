// The catalogue's PDF: a header on the first page, page numbers and one
// block per clip, stacked down 300 dots-per-inch A4 pages and never split.
// The document goes to a temporary file beside the target, renamed over it
// by close; a writer destroyed without close (a run that threw) drops it. A
// target that cannot be written leaves the painter inactive. Either way the
// old file of that name stays as it was.
#pragma once

#include "WindowPropertyConfig/catalogconfig.h"

#include <QObject>
#include <QPageLayout>
#include <QPoint>
#include <QSize>
#include <QStringList>

#include <memory>

class QPainter;
class QPdfWriter;
class QSaveFile;

class ClipPdfWriter : public QObject {
  Q_OBJECT

 public:
  explicit ClipPdfWriter(QObject* parent = nullptr);
  // Ends the painter; an unclosed document is dropped.
  ~ClipPdfWriter() override;

  // False only when no painter could be made; isActive tells whether the
  // file could be created.
  bool open(const QString& path, QPageLayout::Orientation orientation);
  bool isActive() const;
  void setBlockFormat(const QStringList& keys, int layout);
  bool drawHeader(const QString& title, const QString& description, const QString& folder);
  bool addClipBlock(const ClipBlockInfo& block);
  // Ends painting and renames the temporary file over the target. True when
  // the document was written whole (false as well for a writer that never
  // became active). A second call returns the first one's answer.
  bool close();

  QSize pageSize() const { return m_pageSize; }
  int blockHeight() const { return m_blockHeight; }
  int currentY() const { return m_currentY; }
  int pageNumber() const { return m_pageNumber; }

 private:
  void drawPageNumber();
  void drawClipBlock(const ClipBlockInfo& block, QPoint at, int layout);
  void drawMetaRows(QPoint at, int width, const QList<QPair<QString, QString>>& rows, int layout);
  void drawThumbnails(QPoint at, const QList<ClipThumbnail>& entries);
  void setPointSize(int points);

  std::unique_ptr<QSaveFile> m_file;
  std::unique_ptr<QPdfWriter> m_writer;
  std::unique_ptr<QPainter> m_painter;
  QSize m_pageSize;
  int m_blockHeight = 0;
  int m_currentY = 0;
  int m_pageNumber = 1;
  int m_layout = 0;
  QStringList m_metaKeys;
  bool m_closed = false;
  bool m_closeResult = false;
};
