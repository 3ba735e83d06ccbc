/*
 * Computes the library's ready-made tone curves from closed formulas and packs them into new
 * gammas. newPresetGamma asks presetKnots for the points; that samples presetOutput at a fixed set
 * of scene inputs and scales both axes, and presetOutput picks its formula from the beginning of
 * the internal name. Menu names and internal names are two lists tied together by position alone,
 * so an entry must be added, moved or removed in both. Unknown names are not rejected but get the
 * BT.709 curve.
 */
#include "GammaPresets.h"

#include "GammaData.h"

#include <array>
#include <cmath>

namespace {

// Filled before main and released at exit.
const QStringList kMenuNames = {
    QStringLiteral("INITIAL5.0 3P"),    QStringLiteral("SMPTE-240M 3P"),    QStringLiteral("ITU-R709 3P"),
    QStringLiteral("ITU-R709(800) 3P"), QStringLiteral("1 QD3250G36 3P"),   QStringLiteral("2 QD4600G30 3P"),
    QStringLiteral("3 QD3259G40 3P"),   QStringLiteral("4 QD4609G33 3P"),   QStringLiteral("5 QD8000G36 3P"),
    QStringLiteral("6 QD8000G30 3P"),   QStringLiteral("7 QD8009G40 3P"),   QStringLiteral("8 QD8009G33 3P"),
    QStringLiteral("Q-LOG A"),          QStringLiteral("INITIAL5.0 0P"),    QStringLiteral("SMPTE-240M 0P"),
    QStringLiteral("ITU-R709 0P"),      QStringLiteral("ITU-R709(800) 0P"), QStringLiteral("1 QD3250G36 0P"),
    QStringLiteral("2 QD4600G30 0P"),   QStringLiteral("3 QD3259G40 0P"),   QStringLiteral("4 QD4609G33 0P"),
    QStringLiteral("5 QD8000G36 0P"),   QStringLiteral("6 QD8000G30 0P"),   QStringLiteral("7 QD8009G40 0P"),
    QStringLiteral("8 QD8009G33 0P"),   QStringLiteral("Q-LOG2"),           QStringLiteral("Q-LOG3")};

// These names choose the formula, so their beginnings and the "3P" ending must match the tests in
// presetOutput. A menu name such as "1 QD3250G36 3P" would miss them and end up as BT.709.
const QStringList kInternalNames = {
    QStringLiteral("INITIAL5 3P"),  QStringLiteral("SMPTE240M 3P"), QStringLiteral("ITU-R709 3P"),
    QStringLiteral("R709(800) 3P"), QStringLiteral("QD3250G36 3P"), QStringLiteral("QD4600G30 3P"),
    QStringLiteral("QD3259G40 3P"), QStringLiteral("QD4609G33 3P"), QStringLiteral("QD8000G36 3P"),
    QStringLiteral("QD8000G30 3P"), QStringLiteral("QD8009G40 3P"), QStringLiteral("QD8009G33 3P"),
    QStringLiteral("Q-LOG A"),      QStringLiteral("INITIAL5 0P"),  QStringLiteral("SMPTE240M 0P"),
    QStringLiteral("ITU-R709 0P"),  QStringLiteral("R709(800) 0P"), QStringLiteral("QD3250G36 0P"),
    QStringLiteral("QD4600G30 0P"), QStringLiteral("QD3259G40 0P"), QStringLiteral("QD4609G33 0P"),
    QStringLiteral("QD8000G36 0P"), QStringLiteral("QD8000G30 0P"), QStringLiteral("QD8009G40 0P"),
    QStringLiteral("QD8009G33 0P"), QStringLiteral("Q-LOG2"),       QStringLiteral("Q-LOG3")};

// Scene inputs, linear (1.0 = the white card).
constexpr std::array<double, 23> kSceneInputs = {
    -0.103225806, -0.081339389, -0.059452972, -0.037566555, 0.0,        0.006206279, 0.013804531, 0.02574968,
    0.043421617,  0.0695659,    0.108244372,  0.165466221,  0.25012158, 0.375362725, 0.560647444, 0.83476205,
    1.240293697,  1.84024683,   2.727831718,  4.040945843,  5.98359801, 8.857603681, 13.10947581};

// Equal to the last scene input, so the last knot lies at exactly 1.0. Changing one means changing
// the other.
constexpr double kInputTop = 13.10947581;
constexpr double kOutputTop = 1.094749;

// One row of the extended-range family.
struct ExtendedRow {
  const char* name;
  double toe;        // below it the output is 4.5 * u
  double dRange;     // input of the white point
  double exponent0;  // exponent at black
  double exponent1;  // exponent at white
  double white;
};

// Row 0 is a filler that the search skips. Row 1 doubles as the fallback for a name not in the
// table.
constexpr std::array<ExtendedRow, 9> kExtendedRows = {{{"", 0, 0, 0, 0, 0},
                                                       {"QD3250G36", 0.027707, 3.25, 0.45, 0.1, 1.0},
                                                       {"QD4600G30", 0.019904, 4.6, 0.45, 0.1, 1.0},
                                                       {"QD3259G40", 0.0325, 3.25, 0.45, 0.1, 1.09},
                                                       {"QD4609G33", 0.0234, 4.6, 0.45, 0.1, 1.09},
                                                       {"QD8000G36", 0.028, 8.0, 0.385, 0.024, 1.0},
                                                       {"QD8000G30", 0.024469, 8.0, 0.39, 0.045, 1.0},
                                                       {"QD8009G40", 0.034419, 8.0, 0.38, 0.025, 1.09},
                                                       {"QD8009G33", 0.024, 8.0, 0.405, 0.042, 1.09}}};

const ExtendedRow& extendedRowOf(const QString& name) {
  // The row names are nine characters long, so this cuts off the " 3P" or " 0P" ending.
  const QString key = name.left(9);
  for (std::size_t i = 1; i < kExtendedRows.size(); ++i) {
    if (key == QLatin1String(kExtendedRows[i].name)) return kExtendedRows[i];
  }
  return kExtendedRows[1];
}

// The straight and the curved part meet at 0.018, where both give about 0.081.
double bt709(double u) { return u < 0.018 ? 4.5 * u : 1.099 * std::pow(u, 0.45) - 0.099; }

}  // namespace

// The "3P" variants shift the input so that black comes out at 0.03: 4.5 / 150 = 0.03 here, 4 *
// 0.0075 and 4.9375 * 0.006076 in the next two families. The "0P" variants leave black at 0. The
// log curves ignore the ending.
double presetOutput(const QString& name, double x) {
  const bool p = name.endsWith(QLatin1String("3P"));
  if (name.startsWith(QLatin1String("R709(800)"))) {
    const double u = p ? x + 1.0 / 150 : x;
    if (u < 0.018) return 4.5 * u;
    if (u <= 0.379) return 1.099 * std::pow(u, 0.45) - 0.099;
    // Joins the BT.709 part at 0.379, where both give about 0.611, and reaches 1.09 at u = 8,
    // where the base of the power is 1.
    return 1.09 * std::pow(0.125 * u, 0.45 / (3.6207548112139576 * u + 1));
  }
  if (name.startsWith(QLatin1String("SMPTE240M"))) {
    const double u = p ? x + 0.0075 : x;
    return u < 0.0228 ? 4 * u : 1.1115 * std::pow(u, 0.45) - 0.1115;
  }
  if (name.startsWith(QLatin1String("INITIAL5"))) {
    const double u = p ? x + 0.0060759493670886075 : x;
    // The straight part also keeps the power below from getting a negative base, which it would
    // have for u under about 0.0155.
    if (u <= 0.0282471063026786) return 4.9375 * u;
    return std::pow((u + 0.984464091496091 - 1) / 0.984464091496091, 0.45);
  }
  if (name.startsWith(QLatin1String("QD"))) {
    const ExtendedRow& row = extendedRowOf(name);
    const double u = p ? x + 1.0 / 150 : x;
    if (u < row.toe) return 4.5 * u;
    const double e0 = row.exponent0;
    const double e1 = row.exponent1;
    // The exponent slides from e0 at black to e1 at the white point. For QD3250G36 at u = 3.25 the
    // divisor is 4.5, the exponent 0.1 and the base 1, so the output is exactly white. Halfway, at
    // 1.625, the exponent is 0.45 / 2.75, about 0.164, and the output about 0.89.
    return row.white * std::pow(u / row.dRange, e0 / ((e0 / e1 - 1) / row.dRange * u + 1));
  }
  if (name.startsWith(QLatin1String("Q-LOG "))) {
    // The logarithm needs x above -0.037584, yet the scene inputs go down to about -0.103, so
    // negative inputs take a straight line. Both parts give 0.03 at x = 0.
    if (x < 0) return 5 * x + 0.0300012228518893;
    return 0.432699 * std::log10(x + 0.037584) + 0.616596 + 0.03;
  }
  if (name.startsWith(QLatin1String("Q-LOG2"))) {
    if (x < 0) return 3.53881278538813 * x + 0.0300012228518893;
    return 0.432699 * std::log10(x * 155 / 219 + 0.037584) + 0.616596 + 0.03;
  }
  if (name.startsWith(QLatin1String("Q-LOG3"))) {
    const double d = 0.9 * x;
    // Both parts meet at d = 0.01125 with E about 171.2. The return line then maps E = 64 to 0 and
    // E = 940 to 1.
    const double E = d >= 0.01125 ? 420 + 261.5 * std::log10((d + 0.01) / 0.19) : 95 + d * 76.21029469289999 / 0.01125;
    return (E / 1023 * 1023 - 64) / 876;
  }
  return bt709(p ? x + 1.0 / 150 : x);
}

QStringList presetMenuNames() { return kMenuNames; }

QStringList presetInternalNames() { return kInternalNames; }

// Gives one knot per scene input, with x ascending from about -0.0079 to 1. For "ITU-R709 3P" the
// input 0 gives the knot (0, 0.0274), which is 0.03 / 1.094749.
std::vector<std::pair<double, double>> presetKnots(const QString& internalName) {
  std::vector<std::pair<double, double>> knots;
  knots.reserve(kSceneInputs.size());
  for (const double x : kSceneInputs) knots.emplace_back(x / kInputTop, presetOutput(internalName, x) / kOutputTop);
  return knots;
}

// name is what the user sees, internalName selects the curve; they differ once the name has been
// made unique.
std::shared_ptr<GammaData> newPresetGamma(const QString& name, const QString& internalName) {
  auto gamma = std::make_shared<GammaData>(name, QStringLiteral("Comment"));
  CUserGamma::UserGammaData& params = gamma->params();
  params.DataMode = 1;
  params.blackClip = false;
  params.knots = presetKnots(internalName);
  CUserGamma::UserGammaConf& conf = gamma->conf();
  conf.mode = 0;
  conf.eotf = 0;
  conf.ootf = 0;
  conf.drange26 = false;
  // Comes last, so the curve object receives the finished knots and settings.
  gamma->feedUserGamma();
  return gamma;
}
