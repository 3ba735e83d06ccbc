/*
 * Asks an outside Python process for the expected numbers, so the tests compare against a second
 * calculation. The cases travel as a JSON file in a temporary directory and the answer comes back
 * on the child's standard output, while its standard error goes to a file that is read back when
 * the child fails. A missing interpreter leaves `available` false; later failures set `error` with
 * `available` already true, and the header's macro relies on that difference to choose between
 * skipping and failing.
 */
#include "Reference.h"

#include "TestSupport.h"

#include <QJsonDocument>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace gamma_test {

namespace {

// Each candidate must import numpy, not merely start. An empty result means that neither did.
std::string pythonWithNumpy() {
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    const std::string probe = std::string(candidate) + " -c 'import numpy' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return candidate;
  }
  return {};
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

bool inCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

ReferenceAnswer runReference(const QJsonArray& cases) {
  ReferenceAnswer answer;
  // A static, so the probing processes run once per test program and not once per test.
  static const std::string python = pythonWithNumpy();
  if (python.empty()) {
    answer.error = "no python3 with numpy (python3-numpy) installed";
    return answer;
  }
  answer.available = true;

  testsupport::TempDir dir;
  const auto request = dir / "request.json";
  QJsonObject body;
  body.insert(QStringLiteral("cases"), cases);
  testsupport::WriteFile(request, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());

  const std::string command = python + " " + quoted(GAMMA_REFERENCE_SCRIPT) + " " + quoted(request.string()) + " 2>" +
                              quoted((dir / "err").string());
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) {
    answer.error = "cannot run " + command;
    return answer;
  }
  std::string output;
  std::array<char, 65536> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) output.append(buffer.data(), got);
  // release() hands the stream over before pclose, so the unique_ptr does not close it a second
  // time, and the exit status becomes available.
  const int status = pclose(pipe.release());
  if (status != 0) {
    answer.error = "reference failed: " + testsupport::ReadFile(dir / "err");
    return answer;
  }
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(output), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    answer.error = "reference answer unreadable: " + parseError.errorString().toStdString();
    return answer;
  }
  answer.results = document.object().value(QStringLiteral("results")).toArray();
  return answer;
}

std::vector<std::pair<double, double>> pairsOf(const QJsonValue& list) {
  std::vector<std::pair<double, double>> out;
  for (const QJsonValue& p : list.toArray())
    out.emplace_back(p.toArray().at(0).toDouble(), p.toArray().at(1).toDouble());
  return out;
}

}  // namespace gamma_test
