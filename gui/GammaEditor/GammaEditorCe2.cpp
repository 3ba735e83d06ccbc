// The gamma editor's import of camera gamma files (.ce2).
#include "Ce2Parser.h"
#include "GammaData.h"
#include "GammaEditor.h"
#include "WexGammaData.h"

#include <QDebug>
#include <QFile>

namespace {

// Larger files are not camera gamma files; they are read no further.
constexpr qint64 kMaxCe2Bytes = 256 * 1024 * 1024;

}  // namespace

// Adds one tree item for each parsed curve that gives a usable gamma; records of class 8 are
// passed over. The parse result is dropped, so true means only that the file could be opened, even
// if no gamma came of it.
bool GammaEditor::importCe2(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    qDebug().noquote() << "Unable to import " + path + QStringLiteral(": ") + file.errorString();
    return false;
  }
  const QByteArray bytes = file.read(kMaxCe2Bytes);
  std::vector<Ce2Curve> curves;
  (void)parseCe2(bytes.constData(), static_cast<std::size_t>(bytes.size()), curves);
  for (const Ce2Curve& record : curves) {
    if (record.recordClass == 8) continue;
    std::shared_ptr<WexGammaData> gamma = WexGammaData::wexGammaFromCameraRecord(record);
    if (gamma == nullptr || gamma->curve() == nullptr) continue;
    gamma->setName(makeUniqueName(gamma->name()));
    // Curves of type WexCurveOther go into the tree as classic gammas; the others keep their Wex
    // form.
    if (gamma->curveType() == WexCurveOther) {
      std::shared_ptr<GammaData> classic = gamma->toGammaData();
      if (classic != nullptr) addGammaItem(m_rootItem, classic);
    } else {
      addWexItem(m_rootItem, gamma);
    }
  }
  return true;
}
