// Shared helpers of the gamma editor's file and import tests: a RAW
// development object that records the LUT registrations and answers a
// scripted LUT list, and the names of the tree's gammas.
#pragma once

#include "FakeRawDevelopment.h"
#include "GammaEditor/GammaEditor.h"

#include <QStringList>
#include <QTreeWidgetItem>

#include <string>
#include <vector>

namespace filetest {

class RecordingDevelopment : public fakes::FakeRawDevelopment {
 public:
  struct Lut {
    std::wstring name;
    std::int32_t type = -1;
    std::int64_t count = 0;
    float minimum = 0;
    float maximum = 0;
  };
  corvel::RESULT Add1DLut(std::wstring name, std::int32_t typeCode, const float* data, std::int64_t count, float minimum,
                  float maximum) override {
    if (data == nullptr) return corvel::rc::FAIL;
    luts.push_back({std::move(name), typeCode, count, minimum, maximum});
    return corvel::rc::OK;
  }
  corvel::RESULT AddUserGamma(std::wstring name, const ::CUserGamma::UserGammaConf&,
                      const ::CUserGamma::UserGammaData&) override {
    userGammas.push_back(std::move(name));
    return corvel::rc::OK;
  }
  corvel::RESULT GetLutList(std::vector<std::wstring>* names) override {
    if (names == nullptr) return corvel::rc::FAIL;
    *names = lutNames;
    return corvel::rc::OK;
  }

  std::vector<Lut> luts;
  std::vector<std::wstring> userGammas;
  std::vector<std::wstring> lutNames;
};

inline QStringList treeNames(const GammaEditor& editor) {
  QStringList names;
  for (int i = 0; i < editor.rootItem()->childCount(); ++i) names << editor.rootItem()->child(i)->text(0);
  return names;
}

}  // namespace filetest
