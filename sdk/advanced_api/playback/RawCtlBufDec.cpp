/*
 * Makes and releases the memory of a three-plane frame buffer in one of three kinds: aligned host
 * memory, OpenCL memory mapped for the host, or plain OpenCL memory. Allocate begins with Clean
 * and then makes the planes one by one; if one fails, Clean releases those already made. Clean
 * tells the kinds apart by m_mem, m_queue and the plane pointer, not by m_memoryKind. The loader
 * that made the planes stays in m_cl, so that the same one releases them.
 */
#include "playback/RawCtlBufDec.h"

#include <fendrel/Log.h>
#include "rawdev/RawDevObject.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kHostAlignment = 256;
constexpr int kPlanes = 3;

int Int(std::uint32_t v) { return static_cast<int>(v); }

}  // namespace

CRawCtlBufDec::~CRawCtlBufDec() { Clean(); }

// The loader named at construction wins; the development object is asked when there is none. A
// loader whose allResolved() is false counts as none.
const COpenClLoader* CRawCtlBufDec::Loader() {
  const COpenClLoader* cl = m_openCl;
  if (cl == nullptr) {
    CRawDevelopment* development = CRawDevelopment::GetInstance();
    if (development != nullptr) cl = &development->OpenCl();
  }
  return cl != nullptr && cl->allResolved() ? cl : nullptr;
}

// Writes the log line and nothing else; cleaning and returning false are left to the caller. The
// plane index is zero-based, so a failure of the last plane reads 2/3.
void CRawCtlBufDec::Fail(bool map, std::int32_t error, std::uint32_t size, std::uint32_t plane) {
  if (map) {
    CRV_LOG1(1, "<CRawCtlBufDec::Allocate><clEnqueueMapBuffer failed: %d %d %d/%d>", error, Int(size), Int(plane),
             kPlanes);
  } else {
    CRV_LOG1(1, "<CRawCtlBufDec::Allocate><clCreateBuffer failed: %d %d %d/%d>", error, Int(size), Int(plane),
             kPlanes);
  }
}

bool CRawCtlBufDec::Allocate(const RawCtlBufLayout* layout, bool host, bool pinned, std::uint64_t device,
                             cl_context context, cl_command_queue queue) {
  Clean();
  if (layout == nullptr) return false;
  m_flag = layout->flag;

  if (host && !pinned) {
    m_memoryKind = MEMORY_HOST;
    for (std::uint32_t i = 0; i < kPlanes; ++i) {
      const std::uint32_t size = layout->planes[i].size;
      // A plane of size 0 keeps its empty record, so its width and height read 0 whatever the
      // layout says.
      if (size == 0) continue;
      void* memory = nullptr;
      if (::posix_memalign(&memory, kHostAlignment, size) != 0 || memory == nullptr) {
        CRV_LOG1(1, "<CRawCtlBufDec::Allocate><CPU memory allocate failed: %d %d/%d>", Int(size), Int(i), kPlanes);
        Clean();
        return false;
      }
      // The record is filled after the memory exists, so a Clean after a failure finds pointers
      // just for planes that were made. The copy brings the layout's own pointer along, and the
      // next line replaces it.
      m_planes[i] = layout->planes[i];
      m_planes[i].pointer = memory;
      std::memset(memory, 0, size);
      CRV_LOG2(3, "<CRawCtlBufDec::Allocate><%p CPU %d %d/%d %p %p>", static_cast<void*>(this), Int(size), Int(i),
               kPlanes, static_cast<void*>(nullptr), memory);
    }
    return true;
  }

  if (host) {
    m_memoryKind = MEMORY_PINNED;
    m_device = device;
    m_context = context;
    if (queue == nullptr) {
      // Pinned planes are mapped through the queue: without one nothing is made.
      CRV_LOG1(1, "<CRawCtlBufDec::Allocate><No command queue for pinned memory>");
      Clean();
      return false;
    }
    // Kept for Clean, which needs the queue to unmap. Device planes leave m_queue null.
    m_queue = queue;
    m_cl = Loader();
    for (std::uint32_t i = 0; i < kPlanes; ++i) {
      const std::uint32_t size = layout->planes[i].size;
      if (size == 0) continue;
      // Starts as an error: without a loader the create call is skipped, and the test below then
      // takes the failure path and logs this code.
      cl_int error = CL_DEVICE_NOT_FOUND;
      if (m_cl != nullptr) {
        m_mem[i] = m_cl->clCreateBuffer(context, CL_MEM_ALLOC_HOST_PTR | CL_MEM_WRITE_ONLY, size, nullptr, &error);
      }
      if (error != CL_SUCCESS || m_mem[i] == nullptr) {
        Fail(false, error, size, i);
        if (m_cl != nullptr) m_cl->clFinish(queue);
        Clean();
        return false;
      }
      m_planes[i] = layout->planes[i];
      // The map blocks (CL_TRUE), so the pointer is usable on return. The write-only flag above
      // binds the kernels, not the host, which reads.
      m_planes[i].pointer =
          m_cl->clEnqueueMapBuffer(queue, m_mem[i], CL_TRUE, CL_MAP_READ, 0, size, 0, nullptr, nullptr, &error);
      if (error != CL_SUCCESS || m_planes[i].pointer == nullptr) {
        // m_mem[i] is already set here, so Clean releases the memory object although its mapping
        // failed.
        Fail(true, error, size, i);
        m_cl->clFinish(queue);
        Clean();
        return false;
      }
      CRV_LOG2(3, "<CRawCtlBufDec::Allocate><%p Pin %d %d/%d %p %p>", static_cast<void*>(this), Int(size), Int(i),
               kPlanes, static_cast<void*>(m_mem[i]), m_planes[i].pointer);
    }
    m_cl->clFinish(queue);
    return true;
  }

  m_memoryKind = MEMORY_DEVICE;
  m_device = device;
  m_context = context;
  m_cl = Loader();
  for (std::uint32_t i = 0; i < kPlanes; ++i) {
    const std::uint32_t size = layout->planes[i].size;
    if (size == 0) continue;
    cl_int error = CL_DEVICE_NOT_FOUND;
    if (m_cl != nullptr) m_mem[i] = m_cl->clCreateBuffer(context, CL_MEM_READ_WRITE, size, nullptr, &error);
    if (error != CL_SUCCESS || m_mem[i] == nullptr) {
      Fail(false, error, size, i);
      Clean();
      return false;
    }
    m_planes[i] = layout->planes[i];
    // This is the cl_mem handle, not an address the host can read. Clean knows a device plane by
    // this equality.
    m_planes[i].pointer = m_mem[i];
    CRV_LOG2(3, "<CRawCtlBufDec::Allocate><%p CL  %d %d/%d %p %p>", static_cast<void*>(this), Int(size), Int(i),
             kPlanes, static_cast<void*>(m_mem[i]), static_cast<void*>(m_mem[i]));
  }
  return true;
}

void CRawCtlBufDec::Clean() {
  for (std::uint32_t i = 0; i < kPlanes; ++i) {
    RawCtlPlaneRecord& plane = m_planes[i];
    if (m_mem[i] != nullptr) {
      // A mapped plane has a pointer that differs from its memory object. The unmap is merely
      // enqueued, so the queue is finished before the object is released below.
      if (plane.pointer != nullptr && plane.pointer != static_cast<void*>(m_mem[i]) && m_queue != nullptr) {
        CRV_LOG2(3, "<CRawCtlBufDec::Clean><%p Pin %d %d/%d %p>", static_cast<void*>(this), Int(plane.size), Int(i),
                 kPlanes, plane.pointer);
        m_cl->clEnqueueUnmapMemObject(m_queue, m_mem[i], plane.pointer, 0, nullptr, nullptr);
        m_cl->clFinish(m_queue);
        plane.pointer = nullptr;
      }
      CRV_LOG2(3, "<CRawCtlBufDec::Clean><%p CL  %d %d/%d %p>", static_cast<void*>(this), Int(plane.size), Int(i),
               kPlanes, static_cast<void*>(m_mem[i]));
      m_cl->clReleaseMemObject(m_mem[i]);
      m_mem[i] = nullptr;
    } else if (plane.pointer != nullptr) {
      CRV_LOG2(3, "<CRawCtlBufDec::Clean><%p CPU %d %d/%d %p>", static_cast<void*>(this), Int(plane.size), Int(i),
               kPlanes, plane.pointer);
      // Without a memory object the pointer came from posix_memalign, whose memory goes back
      // through free.
      std::free(plane.pointer);
    }
    plane = RawCtlPlaneRecord{};
  }
  if (m_queue != nullptr && m_cl != nullptr) m_cl->clFinish(m_queue);
  // Cleared after the loop, which still calls through it. A second Clean finds no planes and no
  // queue, and so makes no OpenCL call.
  m_cl = nullptr;
  m_memoryKind = MEMORY_HOST;
  m_flag = 0;
  m_device = 0;
  m_context = nullptr;
  m_queue = nullptr;
  ResetHeader(0);
}
