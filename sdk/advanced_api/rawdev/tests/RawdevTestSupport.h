// Helpers of the colour tests: running an independent checker, looking at
// registered LUTs (the engine log capture is the shared one).
#pragma once

#include <fendrel/Log.h>
#include "LogCapture.h"
#include "TestSupport.h"
#include "rawdev/LutManager.h"
#include "rawdev/LutText.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace rawdev_test {

using testsupport::LogCapture;

// Output of a command's standard output (empty when it could not run).
inline std::string RunCapture(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe.get()) != nullptr) out += buf;
  return out;
}

// The RGB that ociochecklut gives for one input through the LUT file.
inline std::array<double, 3> OcioApply(const std::filesystem::path& lut, double r, double g, double b) {
  std::ostringstream cmd;
  cmd.precision(17);
  cmd << "ociochecklut '" << lut.string() << "' " << r << ' ' << g << ' ' << b << " 2>/dev/null";
  std::istringstream in(RunCapture(cmd.str()));
  std::array<double, 3> v{std::nan(""), std::nan(""), std::nan("")};
  in >> v[0] >> v[1] >> v[2];
  return v;
}

inline std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

inline CLutManager& Manager() { return *CLutManager::GetInstance(); }

inline CLutManager::LutRef Lut(const std::wstring& name) {
  CLutManager::LutRef ref;
  if (!Manager().getLut(name, ref)) return nullptr;
  return ref;
}

inline bool Registered(const std::wstring& name) {
  std::vector<std::wstring> names;
  Manager().getLutList(&names);
  for (const auto& n : names)
    if (n == name) return true;
  return false;
}

}  // namespace rawdev_test
