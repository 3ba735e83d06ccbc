// The ColorParam file of a playlist item (section "ColorParam") and the
// record's encoding in the playlist data stream. The class keeps the base
// template operations (they answer false): it is used only through these.
#pragma once

#include "Engine/Grading/cbasetemplate.h"

#include <fendrel/ColorParam.h>

class CColorParamTemplate : public CBaseTemplate {
  Q_OBJECT

 public:
  explicit CColorParamTemplate(QObject* parent);
  ~CColorParamTemplate() override;

  // Reads the file straight into *param; false at once for an empty path or
  // a null record, and before any member changes for a missing file or
  // section or a version below 3.5. Clears the two trailing flags on success.
  bool loadFile(const QString& path, ColorParam* param);
  // Writes the file; false at once for an empty path or a null record.
  bool saveFile(const QString& path, const ColorParam* param);

  // The record in the playlist data stream; the reader sets the LED-wall
  // defaults for the members its data version predates, checks the stream
  // after every step, fills param only when the whole record was read and
  // then clears the two trailing flags. The caller checks the status.
  static QDataStream& readColorParam(QDataStream& stream, ColorParam& param, double version);
  static QDataStream& writeColorParam(QDataStream& stream, const ColorParam& param);
};
