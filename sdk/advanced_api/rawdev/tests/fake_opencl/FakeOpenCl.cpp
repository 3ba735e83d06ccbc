// A stand-in OpenCL runtime for the device tests: one platform whose devices,
// names and failures the test describes before the engine loads the library.
// Contexts, queues and buffers are counted so that tests can see that
// everything created is released; every call is counted by name, and a test
// may make a chosen call of a function fail. Built a second time without
// clEnqueueMapBuffer to stand for an incomplete runtime.
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#define FAKECL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Device {
  cl_device_type type;
  std::string name;
  bool nameFails;
};

struct Object {
  int kind;  // 1 context, 2 queue, 3 buffer
  void* host = nullptr;
  std::size_t size = 0;
};

std::mutex g_mutex;
std::vector<Device> g_devices;  // never shrinks while the engine may hold handles
int g_failures = 0;
std::atomic<int> g_live[4];
std::atomic<int> g_made[4];
int g_platformTag = 0;
std::map<std::string, int> g_calls;      // calls by function name
std::map<std::string, int> g_failAt;     // the call number of a function that fails

enum : int {
  kFailPlatforms = 1,
  kFailContext = 2,
  kFailQueue = 4,
  kFailBuffer = 8,
};

// Counts a call of the named function; true when this call is to fail.
bool Call(const char* name) {
  std::lock_guard lock(g_mutex);
  const int n = ++g_calls[name];
  const auto it = g_failAt.find(name);
  return it != g_failAt.end() && it->second == n;
}

cl_device_id Handle(std::size_t index) {
  // Small, stable, non-null handles: 0x1000 + 0x10 * index.
  return reinterpret_cast<cl_device_id>(static_cast<std::uintptr_t>(0x1000 + 0x10 * index));
}

bool IndexOf(cl_device_id device, std::size_t& index) {
  const auto v = reinterpret_cast<std::uintptr_t>(device);
  if (v < 0x1000 || (v - 0x1000) % 0x10 != 0) return false;
  index = (v - 0x1000) / 0x10;
  return index < g_devices.size();
}

template <class T>
T Make(int kind) {
  g_live[kind]++;
  g_made[kind]++;
  return reinterpret_cast<T>(new Object{kind});
}

cl_int Release(void* handle, int kind) {
  auto* o = static_cast<Object*>(handle);
  if (o == nullptr || o->kind != kind) return CL_INVALID_VALUE;
  std::free(o->host);
  delete o;
  g_live[kind]--;
  return CL_SUCCESS;
}

}  // namespace

// ---------------------------------------------------------------- control

FAKECL_EXPORT void FakeCl_Reset() {
  std::lock_guard lock(g_mutex);
  g_devices.clear();
  g_failures = 0;
  g_calls.clear();
  g_failAt.clear();
}

// The nth call (1: the next) of the named function from now on fails.
FAKECL_EXPORT void FakeCl_FailCall(const char* name, int nth) {
  std::lock_guard lock(g_mutex);
  g_failAt[name] = g_calls[name] + nth;
}

// Calls of the named function since the last reset.
FAKECL_EXPORT int FakeCl_Calls(const char* name) {
  std::lock_guard lock(g_mutex);
  const auto it = g_calls.find(name);
  return it == g_calls.end() ? 0 : it->second;
}

// A device of the one platform; a null name makes reading its name fail.
FAKECL_EXPORT void FakeCl_AddDevice(cl_device_type type, const char* name) {
  std::lock_guard lock(g_mutex);
  g_devices.push_back(Device{type, name != nullptr ? name : "", name == nullptr});
}

FAKECL_EXPORT void FakeCl_SetFailures(int flags) {
  std::lock_guard lock(g_mutex);
  g_failures = flags;
}

// Objects alive (kind 1 contexts, 2 queues, 3 buffers).
FAKECL_EXPORT int FakeCl_Live(int kind) { return kind >= 1 && kind <= 3 ? g_live[kind].load() : -1; }
// Objects ever made.
FAKECL_EXPORT int FakeCl_Made(int kind) { return kind >= 1 && kind <= 3 ? g_made[kind].load() : -1; }

// ---------------------------------------------------------------- OpenCL

FAKECL_EXPORT cl_int clGetPlatformIDs(cl_uint num, cl_platform_id* platforms, cl_uint* count) {
  std::lock_guard lock(g_mutex);
  if (g_failures & kFailPlatforms) return CL_OUT_OF_HOST_MEMORY;
  if (platforms == nullptr && count == nullptr) return CL_INVALID_VALUE;
  if (count != nullptr) *count = 1;
  if (platforms != nullptr && num > 0) platforms[0] = reinterpret_cast<cl_platform_id>(&g_platformTag);
  return CL_SUCCESS;
}

FAKECL_EXPORT cl_int clGetDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint num, cl_device_id* devices,
                                    cl_uint* count) {
  std::lock_guard lock(g_mutex);
  if (platform != reinterpret_cast<cl_platform_id>(&g_platformTag)) return CL_INVALID_PLATFORM;
  cl_uint n = 0;
  for (std::size_t i = 0; i < g_devices.size(); ++i) {
    if ((g_devices[i].type & type) == 0) continue;
    if (devices != nullptr && n < num) devices[n] = Handle(i);
    ++n;
  }
  if (n == 0) return CL_DEVICE_NOT_FOUND;
  if (count != nullptr) *count = n;
  return CL_SUCCESS;
}

FAKECL_EXPORT cl_int clGetDeviceInfo(cl_device_id device, cl_device_info param, size_t size, void* value,
                                     size_t* sizeRet) {
  std::lock_guard lock(g_mutex);
  std::size_t index = 0;
  if (!IndexOf(device, index)) return CL_INVALID_DEVICE;
  const Device& d = g_devices[index];
  if (param == CL_DEVICE_NAME) {
    if (d.nameFails) return CL_OUT_OF_RESOURCES;
    const std::size_t need = d.name.size() + 1;
    if (sizeRet != nullptr) *sizeRet = need;
    if (value != nullptr) {
      if (size < need) return CL_INVALID_VALUE;
      std::memcpy(value, d.name.c_str(), need);
    }
    return CL_SUCCESS;
  }
  if (param == CL_DEVICE_TYPE) {
    if (sizeRet != nullptr) *sizeRet = sizeof(cl_device_type);
    if (value != nullptr) {
      if (size < sizeof(cl_device_type)) return CL_INVALID_VALUE;
      std::memcpy(value, &d.type, sizeof(cl_device_type));
    }
    return CL_SUCCESS;
  }
  return CL_INVALID_VALUE;
}

FAKECL_EXPORT cl_context clCreateContext(const cl_context_properties*, cl_uint num, const cl_device_id* devices,
                                         void(CL_CALLBACK*)(const char*, const void*, size_t, void*), void*,
                                         cl_int* status) {
  std::lock_guard lock(g_mutex);
  std::size_t index = 0;
  cl_int rc = CL_SUCCESS;
  if (num != 1 || devices == nullptr || !IndexOf(devices[0], index)) rc = CL_INVALID_DEVICE;
  else if (g_failures & kFailContext) rc = CL_DEVICE_NOT_AVAILABLE;
  if (status != nullptr) *status = rc;
  return rc == CL_SUCCESS ? Make<cl_context>(1) : nullptr;
}

FAKECL_EXPORT cl_command_queue clCreateCommandQueue(cl_context context, cl_device_id, cl_command_queue_properties,
                                                    cl_int* status) {
  std::lock_guard lock(g_mutex);
  cl_int rc = CL_SUCCESS;
  if (context == nullptr) rc = CL_INVALID_CONTEXT;
  else if (g_failures & kFailQueue) rc = CL_OUT_OF_RESOURCES;
  if (status != nullptr) *status = rc;
  return rc == CL_SUCCESS ? Make<cl_command_queue>(2) : nullptr;
}

FAKECL_EXPORT cl_int clReleaseContext(cl_context context) { return Release(context, 1); }
FAKECL_EXPORT cl_int clReleaseCommandQueue(cl_command_queue queue) { return Release(queue, 2); }
FAKECL_EXPORT cl_int clReleaseMemObject(cl_mem memory) {
  if (Call("clReleaseMemObject")) return CL_OUT_OF_RESOURCES;
  return Release(memory, 3);
}

FAKECL_EXPORT cl_int clFinish(cl_command_queue queue) {
  if (Call("clFinish")) return CL_OUT_OF_RESOURCES;
  return queue != nullptr ? CL_SUCCESS : CL_INVALID_COMMAND_QUEUE;
}

FAKECL_EXPORT cl_mem clCreateBuffer(cl_context context, cl_mem_flags, size_t size, void*, cl_int* status) {
  cl_int rc = Call("clCreateBuffer") ? CL_MEM_OBJECT_ALLOCATION_FAILURE : CL_SUCCESS;
  if (rc == CL_SUCCESS) {
    std::lock_guard lock(g_mutex);
    if (context == nullptr) rc = CL_INVALID_CONTEXT;
    else if (g_failures & kFailBuffer) rc = CL_MEM_OBJECT_ALLOCATION_FAILURE;
  }
  void* host = rc == CL_SUCCESS ? std::calloc(1, size) : nullptr;
  if (rc == CL_SUCCESS && host == nullptr) rc = CL_OUT_OF_HOST_MEMORY;
  if (status != nullptr) *status = rc;
  if (rc != CL_SUCCESS) return nullptr;
  auto buffer = Make<cl_mem>(3);
  reinterpret_cast<Object*>(buffer)->host = host;
  reinterpret_cast<Object*>(buffer)->size = size;
  return buffer;
}

#ifndef FAKECL_NO_MAP_BUFFER
FAKECL_EXPORT void* clEnqueueMapBuffer(cl_command_queue queue, cl_mem buffer, cl_bool, cl_map_flags, size_t offset,
                                       size_t size, cl_uint, const cl_event*, cl_event*, cl_int* status) {
  const bool fail = Call("clEnqueueMapBuffer");
  auto* o = reinterpret_cast<Object*>(buffer);
  const bool ok = !fail && queue != nullptr && o != nullptr && o->kind == 3 && offset + size <= o->size;
  if (status != nullptr) *status = ok ? CL_SUCCESS : CL_INVALID_VALUE;
  return ok ? static_cast<char*>(o->host) + offset : nullptr;
}
#endif

FAKECL_EXPORT cl_int clEnqueueUnmapMemObject(cl_command_queue queue, cl_mem memory, void*, cl_uint, const cl_event*,
                                             cl_event*) {
  if (Call("clEnqueueUnmapMemObject")) return CL_OUT_OF_RESOURCES;
  return queue != nullptr && memory != nullptr ? CL_SUCCESS : CL_INVALID_VALUE;
}
