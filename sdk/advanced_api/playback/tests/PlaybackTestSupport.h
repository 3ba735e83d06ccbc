// Helpers of the playback suites: the engine log of a piece of work, and
// owner-less clips whose metadata model answers a chosen codec type.
#pragma once

#include <fendrel/Log.h>
#include "LogCapture.h"
#include "players/ClipOfCodec.h"
#include "rawdev/OpenClLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace playback_test {

// What the engine logs (level 2) while a piece of work runs.
using testsupport::LogLines;

inline std::vector<std::string> Containing(const std::vector<std::string>& lines, const std::string& needle) {
  std::vector<std::string> out;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
               [&needle](const std::string& l) { return l.find(needle) != std::string::npos; });
  return out;
}

using players_test::ClipOfCodec;

// A context and a command queue on the first device of the given type of
// a loaded OpenCL runtime; empty when there is none.
class ClQueue {
 public:
  ClQueue(const COpenClLoader& cl, cl_device_type type) : m_cl(cl) {
    if (!cl.allResolved()) return;
    cl_platform_id platforms[8];
    cl_uint count = 0;
    if (cl.clGetPlatformIDs(8, platforms, &count) != CL_SUCCESS) return;
    for (cl_uint p = 0; p < count && m_device == nullptr; ++p) {
      cl_uint n = 0;
      if (cl.clGetDeviceIDs(platforms[p], type, 1, &m_device, &n) != CL_SUCCESS || n == 0) m_device = nullptr;
    }
    if (m_device == nullptr) return;
    cl_int status = 0;
    m_context = cl.clCreateContext(nullptr, 1, &m_device, nullptr, nullptr, &status);
    if (m_context == nullptr) return;
    m_queue = cl.clCreateCommandQueue(m_context, m_device, 0, &status);
  }
  ~ClQueue() {
    if (m_queue != nullptr) m_cl.clReleaseCommandQueue(m_queue);
    if (m_context != nullptr) m_cl.clReleaseContext(m_context);
  }
  ClQueue(const ClQueue&) = delete;
  ClQueue& operator=(const ClQueue&) = delete;

  bool ok() const { return m_queue != nullptr; }
  cl_context context() const { return m_context; }
  cl_command_queue queue() const { return m_queue; }

 private:
  const COpenClLoader& m_cl;
  cl_device_id m_device = nullptr;
  cl_context m_context = nullptr;
  cl_command_queue m_queue = nullptr;
};

}  // namespace playback_test
