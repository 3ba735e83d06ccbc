/*
 * Maps 16-byte metadata labels and one-byte codes to their text names and back. A table keeps its
 * rows in the order given and sorts lists of row numbers beside them, so one set of rows serves
 * binary searches in both directions; enumeration codes use a direct array instead. Each accessor
 * at the end builds its table on the first call as a function-local static, which the language
 * makes thread-safe, and then returns the same const reference, so text views stay usable while
 * the program runs. A lookup that misses gives nullopt and leaves the fallback to the caller.
 */
#include "metadata/LabelTables.h"

#include <algorithm>

// ---- table types ----

template <class CharT>
BasicLabelTable<CharT>::BasicLabelTable(std::vector<Row> rows) : rows_(std::move(rows)) {
  // Both lists hold row numbers; the rows themselves are not moved. Within a table, keys must
  // differ in some byte other than byte 7 and texts must differ too: std::sort is not stable, so
  // which of two equivalent rows a lookup finds would be unspecified.
  byKey_.resize(rows_.size());
  byText_.resize(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    byKey_[i] = byText_[i] = i;
  }
  std::sort(byKey_.begin(), byKey_.end(),
            [this](std::size_t a, std::size_t b) { return KLVKeyLess{}(rows_[a].key, rows_[b].key); });
  // Plain string comparison, with no locale or case folding. findKey searches with the same order;
  // changing one without the other breaks the binary search.
  std::sort(byText_.begin(), byText_.end(),
            [this](std::size_t a, std::size_t b) { return rows_[a].text < rows_[b].text; });
}

// Binary search through byKey_. KLVKeyLess skips byte 7, so a label is found whatever version it
// carries: the "rec709" primaries row is stored with version 06 and also answers a key with 0D
// there.
template <class CharT>
std::optional<typename BasicLabelTable<CharT>::view_type> BasicLabelTable<CharT>::findText(const KLVKey& key) const {
  const auto it = std::lower_bound(byKey_.begin(), byKey_.end(), key,
                                   [this](std::size_t i, const KLVKey& k) { return KLVKeyLess{}(rows_[i].key, k); });
  // lower_bound stops at the first row not less than the key, which may be a larger one. Testing
  // the opposite direction with the same comparison proves equivalence; comparing all 16 bytes
  // here would reject other versions.
  if (it == byKey_.end() || KLVKeyLess{}(key, rows_[*it].key)) {
    return std::nullopt;
  }
  return view_type(rows_[*it].text);
}

// Exact, case-sensitive search through byText_. The result is the row's own key, version byte
// included, so going from key to text and back replaces byte 7 with the table's value.
template <class CharT>
std::optional<KLVKey> BasicLabelTable<CharT>::findKey(view_type text) const {
  const auto it = std::lower_bound(byText_.begin(), byText_.end(), text,
                                   [this](std::size_t i, view_type t) { return view_type(rows_[i].text) < t; });
  if (it == byText_.end() || view_type(rows_[*it].text) != text) {
    return std::nullopt;
  }
  return rows_[*it].key;
}

// The member templates are defined in this source file, so other sources can link only against the
// instantiations made here. These lines must follow the definitions, and a further character type
// needs its own line.
template class BasicLabelTable<char>;
template class BasicLabelTable<wchar_t>;

// Codes get a direct index and texts a sorted list. If two rows share a code, the later one
// supplies the name in findText, while both texts still lead to that code in findCode.
EnumTable::EnumTable(std::vector<Row> rows) : rows_(std::move(rows)) {
  // -1 marks a code without a row. It has to be set before the loop, because 0 is a valid row
  // number.
  byCode_.fill(-1);
  byText_.resize(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    byCode_[rows_[i].code] = static_cast<std::int16_t>(i);
    byText_[i] = i;
  }
  std::sort(byText_.begin(), byText_.end(),
            [this](std::size_t a, std::size_t b) { return rows_[a].text < rows_[b].text; });
}

std::optional<std::string_view> EnumTable::findText(std::uint8_t code) const {
  // The code is an unsigned byte, so it selects one of 256 entries; the signed element type is
  // what lets -1 mean "no name".
  const int i = byCode_[code];
  if (i < 0) {
    return std::nullopt;
  }
  return std::string_view(rows_[static_cast<std::size_t>(i)].text);
}

// Matches the whole text exactly, including case and inner blanks: "undefined" does not find a row
// named "Undefined". Numeric text is not interpreted here.
std::optional<std::uint8_t> EnumTable::findCode(std::string_view text) const {
  const auto it = std::lower_bound(byText_.begin(), byText_.end(), text, [this](std::size_t i, std::string_view t) {
    return std::string_view(rows_[i].text) < t;
  });
  if (it == byText_.end() || rows_[*it].text != text) {
    return std::nullopt;
  }
  return rows_[*it].code;
}

// ---- rows ----

namespace {

using klv_detail::key;

// Organisation-registered labels of the 0E.06 node: bytes 0-13 of the family,
// bytes 14 and 15 given.
constexpr KLVKey privateLabel(std::uint8_t kind, std::uint8_t b14, std::uint8_t b15) {
  // The kind lands in byte 13, which separates the three sets built below: gamma curves 01, coding
  // equations 02, colour primaries 03. Only kind 01 agrees with privateGammaLabelKey, whose mask
  // compares byte 13.
  return key(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, kind, b14, b15);
}
// For example, G(0x05, 0x01) ends in 04 01 01 01 05 01 and is the "t-log" row.
constexpr KLVKey G(std::uint8_t b14, std::uint8_t b15) { return privateLabel(0x01, b14, b15); }
constexpr KLVKey C(std::uint8_t b14, std::uint8_t b15) { return privateLabel(0x02, b14, b15); }
constexpr KLVKey P(std::uint8_t b14, std::uint8_t b15) { return privateLabel(0x03, b14, b15); }

// Registered labels of the 04.01.01.01 node (RP 224), version byte given.
constexpr KLVKey registered(std::uint8_t version, std::uint8_t b12, std::uint8_t b13) {
  // Byte 12 selects the property (01 gamma, 02 coding equations, 03 primaries) and byte 13 the
  // value. The version does not affect finding a row by key, but findKey hands it out, so it must
  // be the one to be written.
  return key(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, version, 0x04, 0x01, 0x01, 0x01, b12, b13, 0x00, 0x00);
}

// Family identifiers: the family's base with the code in bytes 10-11.
KLVKey familyIdentifier(const KLVKeyPattern& family, std::uint16_t code) {
  // Bytes 10 and 11 are zero in the base and free in its mask, so the result still matches the
  // family pattern. Code 0x000C gives bytes 00 0C. Lookups ignore byte 7 of these identifiers,
  // although the family masks compare it.
  KLVKey k = family.key;
  k.bytes[10] = static_cast<std::uint8_t>(code >> 8);
  k.bytes[11] = static_cast<std::uint8_t>(code & 0xFF);
  return k;
}

// Converts char by char without decoding, which is right for ASCII only; a multi-byte UTF-8 name
// would come out as several wrong characters.
std::wstring widen(std::string_view s) { return std::wstring(s.begin(), s.end()); }

// Borrowed text that must live until the table has copied it; string literals do.
struct TextRow {
  KLVKey key;
  const char* text;
};

// The texts are copied into owned strings here, so a row's text must not be null.
LabelTable narrowTable(const std::vector<TextRow>& rows) {
  std::vector<LabelTable::Row> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    out.push_back({r.key, r.text});
  }
  return LabelTable(std::move(out));
}

WideLabelTable wideTable(const std::vector<TextRow>& rows) {
  std::vector<WideLabelTable::Row> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    out.push_back({r.key, widen(r.text)});
  }
  return WideLabelTable(std::move(out));
}

// The mode number goes into byte 13, so the five modes are nn 01 to 05 of one node.
KLVKey autoExposureLabel(std::uint8_t nn) {
  return key(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0B, 0x05, 0x10, 0x01, 0x01, 0x01, nn, 0x00, 0x00);
}

// Rows of the three gamma tables, in order; nullptr where a table has no row.
struct GammaRow {
  KLVKey key;
  // Text for gammaEquationDisplayNames.
  const char* display;
  // Text for gammaEquationReaderLabels; kept apart from the label text because the two may differ
  // or only one may exist.
  const char* reader;
  // Text for gammaEquationLabels.
  const char* label;
};

// Built once and shared, so a curve added here reaches all three gamma tables unless a column is
// nullptr. Row order does not influence lookups, since each table sorts its own lists.
const std::vector<GammaRow>& gammaRows() {
  static const std::vector<GammaRow> rows = [] {
    std::vector<GammaRow> r = {
        {G(0x01, 0x01), "DNR-405 Like", "sd-std-x35", "sd-std-x35"},
        {G(0x01, 0x02), "R14/R34STD for J EK", "sd-j-ek-x45", "sd-j-ek-x45"},
        {G(0x01, 0x03), "R14/R34STD for UC", "sd-us-c-x35", "sd-us-c-x35"},
        {registered(0x01, 0x01, 0x03), "SMPTE240M", "smpte240m", "smpte240m"},
        {registered(0x01, 0x01, 0x02), "Rec709", "rec709", "rec709"},
        {G(0x01, 0x06), "BBC Initial50", "sd-bbc-x50", "sd-bbc-x50"},
        {G(0x01, 0x07), "SD CamCorder STD", "sd-std-x40", "sd-std-x40"},
        {G(0x01, 0x08), "DNS-250 Like", "sd-analog-cam", "sd-analog-cam"},
        {G(0x01, 0x09), "Ikegami", "Lsd-ik-hl-v55", "sd-ik-hl-v55"},
        {G(0x01, 0x7F), "reproduced unknown label", "unknown-std", "unknown-std"},
        {G(0x02, 0x01), "QD3250G36", "qd3250g36", "qd3250g36"},
        {G(0x02, 0x02), "QD4600G30", "qd4600g30", "qd4600g30"},
        {G(0x02, 0x03), "QD3259G40", "qd3259g40", "qd3259g40"},
        {G(0x02, 0x04), "QD4609G33", "qd4609g33", "qd4609g33"},
        {G(0x02, 0x05), "QD8000G36", "qd8000g36", "qd8000g36"},
        {G(0x02, 0x06), "QD8000G30", "qd8000g30", "qd8000g30"},
        {G(0x02, 0x07), "QD8009G40", "qd8009g40", "qd8009g40"},
        {G(0x02, 0x08), "QD8009G33", "qd8009g33", "qd8009g33"},
        {G(0x03, 0x01), "CINE1 of TN1/TN3", "tn-cine1", "tn-cine1"},
        {G(0x03, 0x02), "CINE2 of TN1/TN3", "tn-cine2", "tn-cine2"},
        {G(0x03, 0x03), "CINE3 of TN1/TN3", "tn-cine3", "tn-cine3"},
        {G(0x03, 0x04), "CINE4 of TN1/TN3", "tn-cine4", "tn-cine4"},
        {G(0x03, 0x05), "Kodak 5248 film like", "kodak5248", "kodak5248"},
        {G(0x03, 0x06), "Kodak 5245 film like", "kodak5245", "kodak5245"},
        {G(0x03, 0x07), "Kodak 5293 film like", "kodak5293", "kodak5293"},
        {G(0x03, 0x08), "Kodak 5296 film like", "kodak5296", "kodak5296"},
        {G(0x03, 0x09), "Average of Film of DNQ-300", "dnq-300-film", "dnq-300-film"},
    };
    // Static arrays of literals, so the pointers stored in the rows remain valid after the lambda
    // returns.
    static const char* const kCurves[9] = {"User defined curve1", "User defined curve2", "User defined curve3",
                                           "User defined curve4", "User defined curve5", "User defined curve6",
                                           "User defined curve7", "User defined curve8", "User defined curve9"};
    static const char* const kUsers[9] = {"user1", "user2", "user3", "user4", "user5",
                                          "user6", "user7", "user8", "user9"};
    // Byte 15 counts from 1 but the arrays from 0: n = 3 gives G(0x04, 0x03) with "User defined
    // curve3" and "user3".
    for (std::uint8_t n = 1; n <= 9; ++n) {
      r.push_back({G(0x04, n), kCurves[n - 1], kUsers[n - 1], kUsers[n - 1]});
    }
    // A null column leaves the curve out of that table: "iec61966-srgb" exists only as a label,
    // and "peltro-cine1" and "peltro-cine2" have no display name.
    const std::vector<GammaRow> tail = {
        {G(0x05, 0x01), "T-Log", "t-log", "t-log"},
        {G(0x05, 0x02), "RG-Log", "rg-log", "rg-log"},
        {G(0x05, 0x03), "R709 180%", "rec709-180", "rec709-180"},
        {G(0x05, 0x04), "R709 800%", "rec709-800", "rec709-800"},
        {registered(0x06, 0x01, 0x06), "SceneLinear", "scene-linear", "scene-linear"},
        {G(0x05, 0x06), "Cine-Log", "cineon-log", "cineon-log"},
        {G(0x05, 0x07), "ASC-CDL", "asc-cdl", "asc-cdl"},
        {G(0x05, 0x08), "T-Log2", "t-log2", "t-log2"},
        {G(0x05, 0x09), "ACESProxy", "aces-proxy", "aces-proxy"},
        {G(0x06, 0x01), "PELTRO Standard", "peltro-std", "peltro-std"},
        {G(0x06, 0x02), "PELTRO Still Camera Like", "peltro-still", "peltro-still"},
        {registered(0x0D, 0x01, 0x08), "xvYCC", "rec709-xvycc", "rec709-xvycc"},
        {G(0x06, 0x04), "T-Log3/T-Gamut3", "t-log3", "t-log3"},
        {G(0x06, 0x05), "T-Log3/T-Gamut3.Cine", "t-log3-cine", "t-log3-cine"},
        {registered(0x0E, 0x01, 0x09), "Rec2020", "rec2020", "rec2020"},
        {registered(0x0D, 0x01, 0x0A), "Rec2100/PQ", "smpte2084", "smpte2084"},
        {registered(0x0D, 0x01, 0x0B), "Rec2100/HLG", "rec2100-hlg", "rec2100-hlg"},
        {registered(0x0D, 0x01, 0x0D), nullptr, nullptr, "iec61966-srgb"},
        {G(0x07, 0x01), nullptr, "peltro-cine1", "peltro-cine1"},
        {G(0x07, 0x02), nullptr, "peltro-cine2", "peltro-cine2"},
        {G(0x07, 0x04), "Hybrid Log-Gamma wih T-Log3 OOTF", "hlg-tlog3ootf", "hlg-tlog3ootf"},
        {G(0x07, 0x05), "Parlowe", "parlowe", "parlowe"},
        {G(0x07, 0x06), "ACEScct", "aces-cct", "aces-cct"},
    };
    r.insert(r.end(), tail.begin(), tail.end());
    return r;
  }();
  return rows;
}

// Builds one table from the column that pick returns, for narrow and wide tables alike.
template <class Table, class Pick>
Table gammaTable(Pick pick) {
  std::vector<typename Table::Row> out;
  for (const GammaRow& g : gammaRows()) {
    // The null test must come before the string is built, as taking the length of a null pointer
    // is undefined.
    const char* text = pick(g);
    if (text != nullptr) {
      // The iterator-range constructor converts each char to the table's character type, so the
      // ASCII limit of widen applies here too.
      out.push_back({g.key, typename Table::string_type(text, text + std::char_traits<char>::length(text))});
    }
  }
  return Table(std::move(out));
}

// Rows shared by the two coding-equations tables.
const std::vector<TextRow>& codingEquationRows() {
  // One list feeds both the narrow and the wide table, which keeps their keys and names identical.
  static const std::vector<TextRow> rows = {
      {C(0x7F, 0x00), "default"},
      {registered(0x01, 0x02, 0x01), "rec601"},
      {registered(0x01, 0x02, 0x02), "rec709"},
      {registered(0x06, 0x02, 0x03), "smpte240m"},
      {registered(0x0D, 0x02, 0x05), "gbr-direct"},
      {registered(0x0D, 0x02, 0x06), "rec2020ncl"},
      {C(0x01, 0x7F), "unknown"},
  };
  return rows;
}

}  // namespace

const LabelTable& autoExposureModeLabels() {
  static const LabelTable table = narrowTable({
      {autoExposureLabel(0x01), "ManualExposureMode"},
      {autoExposureLabel(0x02), "FullAutoExposureMode"},
      {autoExposureLabel(0x03), "GainPriorityExposureMode"},
      {autoExposureLabel(0x04), "IrisPriorityExposureMode"},
      {autoExposureLabel(0x05), "ShutterPriorityExposureMode"},
  });
  return table;
}

// Same keys as autoExposureModeLabels, but the three priority modes contain "Auto": code 03 is
// "GainPriorityAutoExposureMode" here and "GainPriorityExposureMode" there. A name from one table
// is therefore not found in the other.
const WideLabelTable& autoExposureModeFullLabels() {
  static const WideLabelTable table = wideTable({
      {autoExposureLabel(0x01), "ManualExposureMode"},
      {autoExposureLabel(0x02), "FullAutoExposureMode"},
      {autoExposureLabel(0x03), "GainPriorityAutoExposureMode"},
      {autoExposureLabel(0x04), "IrisPriorityAutoExposureMode"},
      {autoExposureLabel(0x05), "ShutterPriorityAutoExposureMode"},
  });
  return table;
}

const LabelTable& colourPrimariesLabels() {
  static const LabelTable table = [] {
    // Filled as owning rows and not through narrowTable, because the user names are temporary
    // strings that a TextRow pointer would outlive.
    std::vector<LabelTable::Row> rows = {
        {P(0x7F, 0x00), "default"},
        {registered(0x06, 0x03, 0x03), "rec709"},
        {registered(0x0D, 0x03, 0x04), "rec2020"},
        {P(0x01, 0x03), "t-gamut"},
        {P(0x01, 0x04), "t-gamut3"},
        {P(0x01, 0x05), "t-gamut3-cine"},
        {P(0x02, 0x01), "plq7100-wbc"},
        {registered(0x0D, 0x03, 0x07), "aces-ap0"},
        {P(0x03, 0x02), "aces-ap1"},
        {registered(0x0D, 0x03, 0x06), "p3d65"},
    };
    for (std::uint8_t n = 1; n <= 9; ++n) {
      // n = 1 gives P(0x04, 0x01) named "user1", up to "user9".
      rows.push_back({P(0x04, n), "user" + std::to_string(n)});
    }
    rows.push_back({P(0x01, 0x7F), "unknown"});
    return LabelTable(std::move(rows));
  }();
  return table;
}

// Has no rows for "default", "p3d65" or the user primaries, so looking up those keys gives nullopt
// although colourPrimariesLabels names them.
const WideLabelTable& colourPrimariesShortLabels() {
  static const WideLabelTable table = wideTable({
      {registered(0x06, 0x03, 0x03), "rec709"},
      {registered(0x0D, 0x03, 0x04), "rec2020"},
      {P(0x01, 0x03), "t-gamut"},
      {P(0x01, 0x04), "t-gamut3"},
      {P(0x01, 0x05), "t-gamut3-cine"},
      {P(0x01, 0x7F), "unkown"},
      {P(0x02, 0x01), "plq7100-wbc"},
      {registered(0x0D, 0x03, 0x07), "aces-ap0"},
      {P(0x03, 0x02), "aces-ap1"},
  });
  return table;
}

const LabelTable& codingEquationsLabels() {
  static const LabelTable table = narrowTable(codingEquationRows());
  return table;
}

const WideLabelTable& codingEquationsWideLabels() {
  static const WideLabelTable table = wideTable(codingEquationRows());
  return table;
}

const LabelTable& gammaEquationLabels() {
  static const LabelTable table = gammaTable<LabelTable>([](const GammaRow& g) { return g.label; });
  return table;
}

const WideLabelTable& gammaEquationReaderLabels() {
  static const WideLabelTable table = gammaTable<WideLabelTable>([](const GammaRow& g) { return g.reader; });
  return table;
}

const WideLabelTable& gammaEquationDisplayNames() {
  static const WideLabelTable table = gammaTable<WideLabelTable>([](const GammaRow& g) { return g.display; });
  return table;
}

// The codes run from 0 to 7, with 0xFFFF as a separate entry whose bytes 10 and 11 are both FF.
const LabelTable& cookeLensTypeLabels() {
  static const LabelTable table = narrowTable({
      {familyIdentifier(lensProtocolSetKey, 0x0000), "S4"},
      {familyIdentifier(lensProtocolSetKey, 0x0001), "5/i"},
      {familyIdentifier(lensProtocolSetKey, 0x0002), "Panchro/i Classic"},
      {familyIdentifier(lensProtocolSetKey, 0x0003), "Panchro - miniS4/i Prime"},
      {familyIdentifier(lensProtocolSetKey, 0x0004), "S4/i CXX Zoom"},
      {familyIdentifier(lensProtocolSetKey, 0x0005), "Anamorphic /i Prime"},
      {familyIdentifier(lensProtocolSetKey, 0x0006), "Anamorphic /i Zoom"},
      {familyIdentifier(lensProtocolSetKey, 0x0007), "7/i Prime"},
      {familyIdentifier(lensProtocolSetKey, 0xFFFF), "embedded"},
  });
  return table;
}

// Codes 0005, 000A and 000B have no row; their identifiers still match cameraProcessSetKey, but
// findText gives nullopt.
const LabelTable& cameraModelLabels() {
  static const LabelTable table = narrowTable({
      {familyIdentifier(cameraProcessSetKey, 0x0000), "K90"},
      {familyIdentifier(cameraProcessSetKey, 0x0001), "QRT-K50"},
      {familyIdentifier(cameraProcessSetKey, 0x0002), "QRT-K70"},
      {familyIdentifier(cameraProcessSetKey, 0x0003), "PAVO-RG810"},
      {familyIdentifier(cameraProcessSetKey, 0x0004), "GVX7100+PLQ7100"},
      {familyIdentifier(cameraProcessSetKey, 0x0006), "LTV-5140"},
      {familyIdentifier(cameraProcessSetKey, 0x0007), "TMR-ZD9"},
      {familyIdentifier(cameraProcessSetKey, 0x0008), "WOLK-ZD6"},
      {familyIdentifier(cameraProcessSetKey, 0x0009), "LTV-5148"},
      {familyIdentifier(cameraProcessSetKey, 0x000C), "LTV-6620"},
  });
  return table;
}

// "PAVO-RG810" is code 0000 in this family but 0003 in cameraModelLabels, and byte 9 differs (51
// against 50), so a key taken from one table does not fit the other.
const LabelTable& captureSettingsCameraLabels() {
  static const LabelTable table = narrowTable({
      {familyIdentifier(captureSettingsSetKey, 0x0000), "PAVO-RG810"},
  });
  return table;
}

// Codes 5 to 254 have no name. The value 255 is a real row, so it reads and writes as "Undefined"
// and is not a miss.
const EnumTable& autoFocusSensingAreaNames() {
  static const EnumTable table({
      {0, "ManualFocusMode"},
      {1, "CenterSensitiveAutoFocusMode"},
      {2, "FullScreenSensingAutoFocusMode"},
      {3, "MultiSpotSensingAutoFocusMode"},
      {4, "SingleSpotSensingAutoFocusMode"},
      {255, "Undefined"},
  });
  return table;
}

const EnumTable& autoWhiteBalanceModeNames() {
  static const EnumTable table({
      {0, "PresetWhiteBalanceSetup"},
      {1, "AutomaticWhiteBalanceSetup"},
      {2, "HoldWhiteBalanceSetup"},
      {3, "OnePushWhiteBalanceSetup"},
      {255, "Undefined"},
  });
  return table;
}

// The codes do not follow colour temperature: 3 is 6300K and 4 is 5600K.
const EnumTable& colourCorrectionFilterWheelNames() {
  static const EnumTable table({
      {0, "CrossEffectFilter"},
      {1, "CCFilter3200K"},
      {2, "CCFilter4300K"},
      {3, "CCFilter6300K"},
      {4, "CCFilter5600K"},
      {255, "Undefined"},
  });
  return table;
}

// Code 6 has no row, so findText gives nullopt for it.
const EnumTable& colourForCdlNames() {
  static const EnumTable table({
      {0, "Default"},
      {1, "Rec709"},
      {2, "Rec2020"},
      {3, "T-Gamut"},
      {4, "T-Gamut3"},
      {5, "T-Gamut3.Cine"},
      {7, "ACES-AP0"},
      {8, "ACES-AP1"},
      {9, "DCI-P3"},
      {255, "Undefined"},
  });
  return table;
}

// Apart from "default" and "undefined", the names also occur in gammaEquationLabels. The
// lower-case "undefined" matters, because matching is case-sensitive.
const EnumTable& gammaForCdlNames() {
  static const EnumTable table({
      {0, "default"},
      {1, "scene-linear"},
      {2, "t-log"},
      {3, "cineon-log"},
      {4, "t-log2"},
      {5, "rec709"},
      {6, "aces-proxy"},
      {7, "t-log3"},
      {8, "t-log3-cine"},
      {9, "rec2020"},
      {10, "smpte2084"},
      {11, "rec2100-hlg"},
      {255, "undefined"},
  });
  return table;
}

// There is no row for 255 here; codes above 7 have no name. The scan names contain single blanks
// that must match exactly.
const EnumTable& imageOrientationNames() {
  static const EnumTable table({
      {0, "Normal"},
      {1, "HorizontalFlip"},
      {2, "VerticalFlip"},
      {3, "Rotational"},
      {4, "Scan TtoB LtoR"},
      {5, "Scan TtoB RtoL"},
      {6, "Scan BtoT LtoR"},
      {7, "Scan BtoT RtoL"},
  });
  return table;
}

// Codes 0 to 3 parallel those of imageOrientationNames but with other texts: 1 is "horizontal"
// here and "HorizontalFlip" there.
const EnumTable& imageScanDirectionNames() {
  static const EnumTable table({
      {0, "normal"},
      {1, "horizontal"},
      {2, "vertical"},
      {3, "rotational"},
  });
  return table;
}

const EnumTable& imageSensorReadoutModeNames() {
  static const EnumTable table({
      {0, "InterlacedField"},
      {1, "InterlacedFrame"},
      {2, "ProgressiveFrame"},
      {255, "Undefined"},
  });
  return table;
}

// The codes come in two runs, 0 to 8 and 32 to 35, plus 255; the values between them have no name.
const EnumTable& lightingPresetNames() {
  static const EnumTable table({
      {0, "Candle"},
      {1, "Incandescent lamp"},
      {2, "Fluorescent lamp low"},
      {3, "Fluorescent lamp high"},
      {4, "Sunlight"},
      {5, "Cloudiness"},
      {6, "Other"},
      {7, "Shade"},
      {8, "Flashlight"},
      {32, "Numerical Setting"},
      {33, "One-push custom"},
      {34, "Generic Automatic"},
      {35, "Underwater Automatic"},
      {255, "Undefined"},
  });
  return table;
}

// Neither 4 nor 255 has a row, so findText returns nullopt for both.
const EnumTable& luminanceCodeRangeNames() {
  static const EnumTable table({
      {0, "unknownCode"},
      {1, "unknownPicture"},
      {2, "fullScaledCode"},
      {3, "fullScaledPicture"},
      {5, "normalVideo"},
      {6, "videoRangedCode"},
      {7, "limitedRangeVideo"},
  });
  return table;
}
