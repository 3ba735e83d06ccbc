// The OpenCL library, loaded by name when the RAW development object is made.
// The engine never links OpenCL: when the library or one of the twelve entry
// points the engine uses is missing, the engine runs without OpenCL devices.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <string>

class COpenClLoader {
 public:
  // The library the engine loads.
  static constexpr const char* kLibraryName = "libOpenCL.so.1";

  // Loads the library and resolves its entry points; a failure of either
  // leaves allResolved() false. Nothing is logged.
  explicit COpenClLoader(const std::string& libraryName = kLibraryName);
  // Unloads the library.
  ~COpenClLoader();
  COpenClLoader(const COpenClLoader&) = delete;
  COpenClLoader& operator=(const COpenClLoader&) = delete;

  // True only when the library loaded and all twelve functions were found.
  bool allResolved() const { return resolved_; }
  bool loaded() const { return module_ != nullptr; }
  // Unloads now (also done by the destructor). No forwarder may be called
  // afterwards.
  void unload();

  // Forwarders with the OpenCL API's parameters and results. They do not test
  // their pointer: call them only after allResolved(), or with objects that
  // exist only because enumeration ran.
  cl_int clGetPlatformIDs(cl_uint num, cl_platform_id* platforms, cl_uint* count) const;
  cl_int clGetDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint num, cl_device_id* devices,
                        cl_uint* count) const;
  cl_int clGetDeviceInfo(cl_device_id device, cl_device_info param, size_t size, void* value,
                         size_t* sizeRet) const;
  cl_context clCreateContext(const cl_context_properties* properties, cl_uint num, const cl_device_id* devices,
                             void(CL_CALLBACK* notify)(const char*, const void*, size_t, void*), void* userData,
                             cl_int* status) const;
  cl_command_queue clCreateCommandQueue(cl_context context, cl_device_id device,
                                        cl_command_queue_properties properties, cl_int* status) const;
  cl_int clReleaseContext(cl_context context) const;
  cl_int clFinish(cl_command_queue queue) const;
  cl_int clReleaseCommandQueue(cl_command_queue queue) const;
  cl_int clEnqueueUnmapMemObject(cl_command_queue queue, cl_mem memory, void* mapped, cl_uint numEvents,
                                 const cl_event* waitList, cl_event* event) const;
  cl_int clReleaseMemObject(cl_mem memory) const;
  cl_mem clCreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void* host, cl_int* status) const;
  void* clEnqueueMapBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, cl_map_flags flags,
                           size_t offset, size_t size, cl_uint numEvents, const cl_event* waitList, cl_event* event,
                           cl_int* status) const;

 private:
  void* module_ = nullptr;
  bool resolved_ = false;
  // Resolved entry points (null when not found); written only while the
  // object is constructed, read-only afterwards.
  decltype(&::clGetPlatformIDs) getPlatformIDs_ = nullptr;
  decltype(&::clGetDeviceIDs) getDeviceIDs_ = nullptr;
  decltype(&::clGetDeviceInfo) getDeviceInfo_ = nullptr;
  decltype(&::clCreateContext) createContext_ = nullptr;
  decltype(&::clCreateCommandQueue) createCommandQueue_ = nullptr;
  decltype(&::clReleaseContext) releaseContext_ = nullptr;
  decltype(&::clFinish) finish_ = nullptr;
  decltype(&::clReleaseCommandQueue) releaseCommandQueue_ = nullptr;
  decltype(&::clEnqueueUnmapMemObject) enqueueUnmapMemObject_ = nullptr;
  decltype(&::clReleaseMemObject) releaseMemObject_ = nullptr;
  decltype(&::clCreateBuffer) createBuffer_ = nullptr;
  decltype(&::clEnqueueMapBuffer) enqueueMapBuffer_ = nullptr;
};
