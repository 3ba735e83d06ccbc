#include "BaseGammaData.h"

#include "GroupData.h"
#include "WexCurve.h"
#include "WexGammaData.h"

#include <QList>
#include <QMetaType>

BaseGammaData::BaseGammaData(const QString& name, const QString& comment, QObject* parent)
    : QObject(parent), m_name(name), m_comment(comment) {
  registerGammaModelTypes();
}

BaseGammaData::~BaseGammaData() = default;

void BaseGammaData::copyFlagsFrom(const BaseGammaData& other) {
  m_blackClipOff = other.m_blackClipOff;
  m_gammaFix = other.m_gammaFix;
  m_kneeOff = other.m_kneeOff;
  m_cameraBlack0 = other.m_cameraBlack0;
}

void registerGammaModelTypes() {
  static const bool registered = [] {
    // "T" is the double of the parameter slots; the meta-type of double
    // brings its stream, debug, equality and ordering operators.
    qRegisterMetaType<wex::T>("T");
    qRegisterMetaType<WexCurveType>("WexCurveType");
    qRegisterMetaType<wex::CurveSmoothing>("wex::CurveSmoothing");
    qRegisterMetaType<wex::CurveViewMode>("wex::CurveViewMode");
    qRegisterMetaType<QList<GroupData*>>("QList<GroupData*>");
    return true;
  }();
  (void)registered;
}
