// The library of standard camera gammas from which the editor makes new
// knot-based user gammas: a menu text list, the parallel internal name list,
// and the 23 knots of each internal name.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class GammaData;

// Copies of the two lists of 27 names; entry i of the menu list is shown,
// entry i of the internal list names the gamma and selects its formula.
QStringList presetMenuNames();
QStringList presetInternalNames();

// The output of the formula the internal name selects at one scene input
// (linear, 1.0 = the white card).
double presetOutput(const QString& internalName, double sceneInput);

// 23 (input, output) knots: scene inputs over 13.10947581, outputs over
// 1.094749.
std::vector<std::pair<double, double>> presetKnots(const QString& internalName);

// The new library gamma: named name (the editor makes it unique), comment
// "Comment", the knots of internalName, linear view, EOTF and OOTF 0, no
// extended range; its curve object is fed.
std::shared_ptr<GammaData> newPresetGamma(const QString& name, const QString& internalName);
