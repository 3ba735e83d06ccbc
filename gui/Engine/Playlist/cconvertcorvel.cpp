/*
 * Maps integer codes to fixed texts and back by linear search in small constant tables. Code to
 * text runs through find, which gives null for a missing code, and the callers turn that null into
 * a string. Text to code runs through parse, where the caller chooses the fallback. The flip,
 * anamorphic, aspect, scaling and mask tables serve both directions, so editing an entry changes
 * what is produced and what is recognised together.
 */
#include "Engine/Playlist/cconvertcorvel.h"

#include <QCoreApplication>

#include <iterator>

namespace {

struct CodeText {
  int code;
  const char* text;
};

// Codes 11 and 12 share one text, so a codec name cannot be turned back into a unique code.
constexpr CodeText kCodecs[] = {
    {1, "DV"},         {2, "DTQ"},       {3, "MPEG2"},      {4, "Proxy Video"}, {5, "K90"},
    {6, "K70"},        {7, "K50"},       {8, "RG810"},      {9, "Vesp"},        {10, "Helvo"},
    {11, "VQRL"},      {12, "VQRL"},     {13, "DQN RAW"},   {14, "DQN VQRL"},   {15, "Brevo VQRL"},
    {16, "DRW VQRL"},  {17, "NQ VQRL"},  {18, "ProRes"},    {19, "uncompressed"}, {20, "DPX"},
    {21, "TIFF"},      {22, "OpenEXR"},
};

constexpr CodeText kFlip[] = {{0, "FLIP_TYPE_UNKNOWN"},
                              {1, "FLIP_TYPE_NONE"},
                              {2, "FLIP_TYPE_HORIZONTAL"},
                              {3, "FLIP_TYPE_VERTICAL"},
                              {4, "FLIP_TYPE_ROTATIONAL"}};

// The codes have gaps, which is why entries carry their code instead of relying on position: 1
// finds nothing, 2 finds DEANA_13.
constexpr CodeText kAnamorphic[] = {{0, "DEANA_OFF"}, {2, "DEANA_13"}, {6, "DEANA_20"}};

constexpr CodeText kAspect[] = {
    {0, "ASPECT_MODE_OFF"},    {1, "ASPECT_MODE_4_3"},    {2, "ASPECT_MODE_13_9"},   {3, "ASPECT_MODE_14_9"},
    {4, "ASPECT_MODE_15_9"},   {5, "ASPECT_MODE_16_9"},   {6, "ASPECT_MODE_17_9"},   {7, "ASPECT_MODE_9_16"},
    {8, "ASPECT_MODE_1_1"},    {9, "ASPECT_MODE_143_1"},  {10, "ASPECT_MODE_166_1"}, {11, "ASPECT_MODE_185_1"},
    {12, "ASPECT_MODE_2_1"},   {13, "ASPECT_MODE_22_1"},  {14, "ASPECT_MODE_235_1"}, {15, "ASPECT_MODE_239_1"},
};

constexpr CodeText kScaling[] = {{0, "SCALING_MODE_OFF"},
                                 {1, "SCALING_MODE_OFF_WITH_MARKER"},
                                 {2, "SCALING_MODE_ENTIRE"},
                                 {3, "SCALING_MODE_CROP"},
                                 {4, "SCALING_MODE_ENTIRE_WITH_MARKER"}};

constexpr CodeText kIntensity[] = {{0, "MARKER_INTENSITY_LOW"}, {1, "MARKER_INTENSITY_HIGH"}};

constexpr CodeText kMask[] = {{0, "MARKER_MASK_OFF"}, {1, "MARKER_MASK_HALF"}, {2, "MARKER_MASK_BLACK"}};

// Taking the array by reference lets N be deduced, so the loop follows the table's length when
// entries are added.
template <std::size_t N>
const char* find(const CodeText (&table)[N], int code) {
  for (const CodeText& entry : table) {
    if (entry.code == code) return entry.text;
  }
  return nullptr;
}

// The match is case-sensitive and the first equal entry wins.
template <std::size_t N>
int parse(const CodeText (&table)[N], const QString& text, int fallback) {
  for (const CodeText& entry : table) {
    if (text == QLatin1String(entry.text)) return entry.code;
  }
  return fallback;
}

QString translated(const char* text) {
  return text == nullptr ? QString() : QCoreApplication::translate("CConvertCorvel", text);
}

// Stored identifiers never pass the translator: the job list reads the same
// in every language.
QString plain(const char* text) { return text == nullptr ? QString() : QString::fromLatin1(text); }

}  // namespace

QString CConvertCorvel::codecTypeText(int code) {
  const char* text = find(kCodecs, code);
  return text != nullptr ? QString::fromLatin1(text) : tr("");
}

// A loaded translation can change this text, so do not feed it to aspectModeFromText;
// optionValueText with "aspect" gives the form that parses back.
QString CConvertCorvel::aspectModeText(int code) { return translated(find(kAspect, code)); }

QString CConvertCorvel::optionValueText(const QString& option, int code) {
  if (option == QLatin1String("flip")) return plain(find(kFlip, code));
  if (option == QLatin1String("anamorphic")) return plain(find(kAnamorphic, code));
  if (option == QLatin1String("aspect")) return plain(find(kAspect, code));
  if (option == QLatin1String("scaling")) return plain(find(kScaling, code));
  // Thickness has no table: every integer is written in decimal, so 3 becomes "3", which
  // lineThicknessFromText reads back as 3.
  if (option == QLatin1String("thickness")) return QString::number(code);
  if (option == QLatin1String("intensity")) return plain(find(kIntensity, code));
  if (option == QLatin1String("mask")) return plain(find(kMask, code));
  return {};
}

int CConvertCorvel::aspectModeFromText(const QString& text) { return parse(kAspect, text, 0); }

int CConvertCorvel::deAnamorphicFromText(const QString& text) {
  const int code = parse(kAnamorphic, text, 0);
  // A new code added to kAnamorphic would still come back as 0 until it is listed here too.
  return code == 2 || code == 6 ? code : 0;
}

// Unrecognised text becomes 1, FLIP_TYPE_NONE; 0 results only from the literal FLIP_TYPE_UNKNOWN.
int CConvertCorvel::flipTypeFromText(const QString& text) { return parse(kFlip, text, 1); }

int CConvertCorvel::markerIntensityFromText(const QString& text) {
  // Everything except the exact LOW identifier, empty text included, counts as high.
  return text == QLatin1String("MARKER_INTENSITY_LOW") ? 0 : 1;
}

int CConvertCorvel::markerMaskFromText(const QString& text) { return parse(kMask, text, 0); }

int CConvertCorvel::scalingModeFromText(const QString& text) { return parse(kScaling, text, 0); }

int CConvertCorvel::lineThicknessFromText(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  // Empty, non-numeric or overflowing text gives 0, while a negative number passes through
  // unchanged.
  return ok ? value : 0;
}
