// Conversions between integer codes and texts: the display name of a clip's
// codec, and the identifier texts of an export task's picture options that
// the job list file stores. Stateless.
#pragma once

#include <QObject>
#include <QString>

class CConvertCorvel : public QObject {
  Q_OBJECT

 public:
  // The codec display name; empty for a code outside 1..22.
  static QString codecTypeText(int code);
  // The aspect-marker identifier (through the translator); empty outside 0..15.
  static QString aspectModeText(int code);
  // The text of one picture option ("flip", "anamorphic", "aspect",
  // "scaling", "thickness", "intensity", "mask") as the untranslated
  // identifier; empty for a code without text or another option name.
  static QString optionValueText(const QString& option, int code);

  // The parsers compare exactly with the untranslated identifiers.
  static int aspectModeFromText(const QString& text);
  static int deAnamorphicFromText(const QString& text);
  static int flipTypeFromText(const QString& text);
  static int markerIntensityFromText(const QString& text);
  static int markerMaskFromText(const QString& text);
  static int scalingModeFromText(const QString& text);
  static int lineThicknessFromText(const QString& text);
};
