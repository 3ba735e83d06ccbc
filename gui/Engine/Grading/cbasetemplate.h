// Parameter template files: small XML files (CXmlPropertyFile) that hold the
// values of one panel. One template class per kind reads and writes its
// section of the file into its data object and moves the values to and from
// the bound panel (CCollectDataWidget). The cinema kind also serves the
// playlist store through loadFile/saveFile and its stream operations.
#pragma once

#include "Engine/Grading/ctemplatedata.h"

#include <QObject>
#include <QString>

class CCollectDataWidget;
class CXmlPropertyFile;
class QDataStream;

class CBaseTemplate : public QObject {
  Q_OBJECT

 public:
  explicit CBaseTemplate(QObject* parent);
  ~CBaseTemplate() override;

  // The panel the tree binds right after construction; not owned.
  void setPanel(CCollectDataWidget* panel) { m_panel = panel; }
  CCollectDataWidget* panel() const { return m_panel; }

  // Fills the data object from the panel and writes the file; the base
  // version only answers false.
  virtual bool saveTemplate(const QString& path);
  // Reads the file into the data object and, on success, hands it to the
  // panel; the base version only answers false.
  virtual bool loadTemplate(const QString& path);

  // The form a real takes in a template file: %g with six significant
  // digits (1, 0.5, 6500, 1e-05, 1.23457e+06).
  static QString realText(double value);

 protected:
  // The flag is true only when the key exists and holds the integer 1;
  // answers whether the key exists.
  static bool readBool(const CXmlPropertyFile& file, const QString& section, const QString& key, bool& value);
  // When the key exists its text is parsed as a single-precision number and
  // widened; answers whether the key exists (a missing key leaves value).
  static bool readDouble(const CXmlPropertyFile& file, const QString& section, const QString& key, double& value);
  static bool writeBool(CXmlPropertyFile& file, const QString& section, const QString& key, bool value);
  static bool writeDouble(CXmlPropertyFile& file, const QString& section, const QString& key, double value);

  // Asks the panel (when one is bound) for its values, just before a save.
  void collectFromPanel(CBaseData* data);
  // Hands a loaded data object to the panel (when one is bound).
  void applyToPanel(CBaseData* data);

 private:
  CCollectDataWidget* m_panel = nullptr;
};

// Kind 3: the cinema tab, section "USERLOOK".
class CCinemaTemplate : public CBaseTemplate {
  Q_OBJECT

 public:
  // The most knots one tone-curve channel may hold (one per curve entry),
  // in the template file and in the playlist data stream.
  static constexpr int kMaxKnots = 256;

  explicit CCinemaTemplate(QObject* parent);
  ~CCinemaTemplate() override;

  bool saveTemplate(const QString& path) override;
  bool loadTemplate(const QString& path) override;

  // Reads the file into the own data object and copies it to *param on
  // success; false at once for an empty path or a null record.
  bool loadFile(const QString& path, CinemaParam* param);
  // Copies *param into the own data object and writes the file; false at
  // once for an empty path or a null record.
  bool saveFile(const QString& path, const CinemaParam* param);

  // The record in the playlist data stream. The reader takes the data
  // version of the surrounding file and skips the members that version
  // predates. It checks the stream after every step and fills param only
  // when the whole record was read; a knot count outside 0..256 marks the
  // stream corrupt. The caller checks the stream's status.
  static QDataStream& readCinemaParam(QDataStream& stream, CinemaParam& param, double version);
  static QDataStream& writeCinemaParam(QDataStream& stream, const CinemaParam& param);

  const CinemaTemplateData& data() const { return m_data; }

 private:
  bool writeFile(const QString& path);
  bool readFile(const QString& path);

  CinemaTemplateData m_data;
};

// Kind 4: the video tab, section "LOOKCONTROL".
class CVideoTemplate : public CBaseTemplate {
  Q_OBJECT

 public:
  explicit CVideoTemplate(QObject* parent);
  ~CVideoTemplate() override;

  bool saveTemplate(const QString& path) override;
  bool loadTemplate(const QString& path) override;

  const VideoTemplateData& data() const { return m_data; }

 private:
  VideoTemplateData m_data;
};

// Kind 2: the export dialog, section "EXPORT"; reads the older layouts too.
class CExportTemplate : public CBaseTemplate {
  Q_OBJECT

 public:
  explicit CExportTemplate(QObject* parent);
  ~CExportTemplate() override;

  bool saveTemplate(const QString& path) override;
  bool loadTemplate(const QString& path) override;

  const ExportTemplateData& data() const { return m_data; }

 private:
  ExportTemplateData m_data;
};

// Kind 1: the grading panel's original tab, section "PARAMETER".
class COrignalTemplate : public CBaseTemplate {
  Q_OBJECT

 public:
  explicit COrignalTemplate(QObject* parent);
  ~COrignalTemplate() override;

  bool saveTemplate(const QString& path) override;
  bool loadTemplate(const QString& path) override;

  const OrignalTemplateData& data() const { return m_data; }

 private:
  OrignalTemplateData m_data;
};
