/*
 * Binds a fixed set of OpenCL entry points at run time, so the program needs no link-time
 * dependency on an OpenCL library. The constructor opens the library and looks up each function by
 * name, and resolved_ records whether the whole set was found. The cl... methods then forward
 * their arguments unchanged through the stored pointers. They make no check of their own, so a
 * caller must know that resolution succeeded before using them.
 */
#include "rawdev/OpenClLoader.h"

#include <dlfcn.h>

namespace {

// Only ever clears resolved, so one missing function marks the whole set as incomplete while the
// remaining lookups still run. Fn is deduced from the member pointer, which must therefore match
// the signature of the function named.
template <class Fn>
void Resolve(void* module, const char* name, Fn& out, bool& resolved) {
  out = nullptr;
  // With glibc a null handle means RTLD_DEFAULT, and dlsym would then search the libraries already
  // loaded in the process instead of failing.
  if (module != nullptr) out = reinterpret_cast<Fn>(::dlsym(module, name));
  if (out == nullptr) resolved = false;
}

}  // namespace

// A library that cannot be opened raises no exception: module_ is null, every pointer becomes null
// and resolved_ ends up false. RTLD_NOW makes missing dependencies of the library fail here, not
// at a later call.
COpenClLoader::COpenClLoader(const std::string& libraryName) {
  // RTLD_NODELETE: the OpenCL runtime stays mapped after unload. ICD loaders
  // and the drivers they load keep process-wide state (platform lists,
  // compiler threads) that is not torn down safely by an unload, and a later
  // load in the same process must find it intact.
  module_ = ::dlopen(libraryName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  // Must be set before the lookups, which can only turn it to false.
  resolved_ = true;
  Resolve(module_, "clGetPlatformIDs", getPlatformIDs_, resolved_);
  Resolve(module_, "clGetDeviceIDs", getDeviceIDs_, resolved_);
  Resolve(module_, "clGetDeviceInfo", getDeviceInfo_, resolved_);
  Resolve(module_, "clCreateContext", createContext_, resolved_);
  Resolve(module_, "clCreateCommandQueue", createCommandQueue_, resolved_);
  Resolve(module_, "clReleaseContext", releaseContext_, resolved_);
  Resolve(module_, "clFinish", finish_, resolved_);
  Resolve(module_, "clReleaseCommandQueue", releaseCommandQueue_, resolved_);
  Resolve(module_, "clEnqueueUnmapMemObject", enqueueUnmapMemObject_, resolved_);
  Resolve(module_, "clReleaseMemObject", releaseMemObject_, resolved_);
  Resolve(module_, "clCreateBuffer", createBuffer_, resolved_);
  Resolve(module_, "clEnqueueMapBuffer", enqueueMapBuffer_, resolved_);
}

COpenClLoader::~COpenClLoader() { unload(); }

// Can be called repeatedly: module_ is nulled after the close, so the destructor does not close
// the handle again after an explicit unload. The function pointers keep their values, and
// resolved_ alone shows that the set is no longer to be used.
void COpenClLoader::unload() {
  if (module_ != nullptr) {
    ::dlclose(module_);
    module_ = nullptr;
  }
  resolved_ = false;
}

// As in the other forwarders, the OpenCL status is returned untranslated.
cl_int COpenClLoader::clGetPlatformIDs(cl_uint num, cl_platform_id* platforms, cl_uint* count) const {
  return getPlatformIDs_(num, platforms, count);
}

cl_int COpenClLoader::clGetDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint num, cl_device_id* devices,
                                     cl_uint* count) const {
  return getDeviceIDs_(platform, type, num, devices, count);
}

cl_int COpenClLoader::clGetDeviceInfo(cl_device_id device, cl_device_info param, size_t size, void* value,
                                      size_t* sizeRet) const {
  return getDeviceInfo_(device, param, size, value, sizeRet);
}

cl_context COpenClLoader::clCreateContext(const cl_context_properties* properties, cl_uint num,
                                          const cl_device_id* devices,
                                          void(CL_CALLBACK* notify)(const char*, const void*, size_t, void*),
                                          void* userData, cl_int* status) const {
  return createContext_(properties, num, devices, notify, userData, status);
}

cl_command_queue COpenClLoader::clCreateCommandQueue(cl_context context, cl_device_id device,
                                                     cl_command_queue_properties properties, cl_int* status) const {
  return createCommandQueue_(context, device, properties, status);
}

cl_int COpenClLoader::clReleaseContext(cl_context context) const { return releaseContext_(context); }

cl_int COpenClLoader::clFinish(cl_command_queue queue) const { return finish_(queue); }

cl_int COpenClLoader::clReleaseCommandQueue(cl_command_queue queue) const { return releaseCommandQueue_(queue); }

cl_int COpenClLoader::clEnqueueUnmapMemObject(cl_command_queue queue, cl_mem memory, void* mapped, cl_uint numEvents,
                                              const cl_event* waitList, cl_event* event) const {
  return enqueueUnmapMemObject_(queue, memory, mapped, numEvents, waitList, event);
}

cl_int COpenClLoader::clReleaseMemObject(cl_mem memory) const { return releaseMemObject_(memory); }

cl_mem COpenClLoader::clCreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void* host,
                                     cl_int* status) const {
  return createBuffer_(context, flags, size, host, status);
}

// The result is the mapped host pointer, so errors arrive through status. With a non-blocking map
// the pointer may be used only once event has completed.
void* COpenClLoader::clEnqueueMapBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, cl_map_flags flags,
                                        size_t offset, size_t size, cl_uint numEvents, const cl_event* waitList,
                                        cl_event* event, cl_int* status) const {
  return enqueueMapBuffer_(queue, buffer, blocking, flags, offset, size, numEvents, waitList, event, status);
}
