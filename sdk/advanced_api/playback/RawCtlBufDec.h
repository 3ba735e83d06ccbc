// The developed-frame buffer of the decode and colour stages: three planes
// that the development library writes, in plain host memory (256-byte
// aligned, zero-filled), in host memory pinned through OpenCL and mapped for
// reading for the buffer's whole life, or in OpenCL device memory (the
// memory object then stands in the plane pointer).
//
// OpenCL is reached through the RAW development object's loader, or a
// loader the owner names. The buffer has no lock: its memory changes only
// while no container refers to it.
#pragma once

#include "base/RawCtlBuf.h"
#include "rawdev/OpenClLoader.h"

#include <cstdint>

// One plane: its memory, byte size, width, height and bits per sample. The
// owner fills everything but the pointer in the layout it passes.
struct RawCtlPlaneRecord {
  void* pointer = nullptr;
  std::uint32_t size = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bits = 0;
};

// What CRawCtlBufDec::Allocate makes: three planes (a size of 0 leaves a
// plane without memory) and a flag the buffer keeps for its owner.
struct RawCtlBufLayout {
  RawCtlPlaneRecord planes[3];
  std::uint8_t flag = 0;
};

class CRawCtlBufDec final : public CRawCtlBuf {
 public:
  enum MEMORY_KIND : std::int32_t { MEMORY_HOST = 0, MEMORY_DEVICE = 1, MEMORY_PINNED = 3 };

  // openCl: the loader of pinned and device planes; null for the RAW
  // development object's (reached only when such planes are made).
  explicit CRawCtlBufDec(const COpenClLoader* openCl = nullptr) : m_openCl(openCl) {}
  // Cleans.
  ~CRawCtlBufDec() override;

  // Cleans, then makes the planes of layout: host memory (host, not
  // pinned), pinned host memory (host and pinned; needs the queue) or device
  // memory (not host). False, with the buffer cleaned, when a plane cannot
  // be made or layout is null.
  bool Allocate(const RawCtlBufLayout* layout, bool host, bool pinned, std::uint64_t device, cl_context context,
                cl_command_queue queue);

  void* GetPlane(std::uint32_t plane) override { return plane < 3 ? m_planes[plane].pointer : nullptr; }
  std::uint32_t GetPlaneSize(std::uint32_t plane) override { return plane < 3 ? m_planes[plane].size : 0; }
  // Unmaps and releases the OpenCL memory, frees host memory, empties every
  // field (buffer number 0); the clip index and the frame within the clip
  // stay. Nothing is called for an empty buffer.
  void Clean() override;

  const RawCtlPlaneRecord& GetPlaneRecord(std::uint32_t plane) const { return m_planes[plane < 3 ? plane : 0]; }
  std::int32_t GetMemoryKind() const { return m_memoryKind; }
  std::uint8_t GetLayoutFlag() const { return m_flag; }
  std::uint64_t GetDevice() const { return m_device; }
  cl_mem GetMemObject(std::uint32_t plane) const { return plane < 3 ? m_mem[plane] : nullptr; }

 private:
  // The loader for pinned and device planes; null without OpenCL.
  const COpenClLoader* Loader();
  void Fail(bool map, std::int32_t error, std::uint32_t size, std::uint32_t plane);

  const COpenClLoader* m_openCl;
  const COpenClLoader* m_cl = nullptr;  // the loader the planes were made with
  RawCtlPlaneRecord m_planes[3];
  std::int32_t m_memoryKind = MEMORY_HOST;
  std::uint8_t m_flag = 0;
  std::uint64_t m_device = 0;
  cl_context m_context = nullptr;
  cl_command_queue m_queue = nullptr;
  cl_mem m_mem[3] = {nullptr, nullptr, nullptr};
};
