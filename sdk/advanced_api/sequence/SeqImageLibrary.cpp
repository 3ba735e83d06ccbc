#include "sequence/SeqImageLibrary.h"

#include <fendrel/Log.h>

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace seq {

namespace {

// The folder of the file that holds this code: the engine library, or a
// program that links the engine's objects itself.
std::filesystem::path CodeFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&CodeFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  return std::filesystem::path(info.dli_fname).parent_path();
}

// Why the module is not loaded; written once, by Load.
std::string& LoadFailure() {
  static std::string text;
  return text;
}

// Loads the module beside the engine; only there, so that no other file of
// that name is taken for it.
const ImageLibraryApi* Load() {
  const std::filesystem::path folder = CodeFolder();
  if (folder.empty()) {
    LoadFailure() = std::string("cannot load ") + kImageLibraryModule + ": the engine's folder is not known";
    CRV_LOG(1, "<seq::ImageLibrary> <%s>", LoadFailure().c_str());
    return nullptr;
  }
  const std::filesystem::path module = folder / kImageLibraryModule;
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (handle == nullptr) {
    const char* why = dlerror();
    LoadFailure() = "cannot load " + module.string() + ": " + (why != nullptr ? why : "unknown error");
    CRV_LOG(1, "<seq::ImageLibrary> <%s>", LoadFailure().c_str());
    return nullptr;
  }
  const auto entry = reinterpret_cast<ImageLibraryEntryFn>(dlsym(handle, kImageLibraryEntry));
  const ImageLibraryApi* api = entry != nullptr ? entry() : nullptr;
  if (api == nullptr || api->size != sizeof(ImageLibraryApi)) {
    LoadFailure() = "cannot load " + module.string() + ": it has no entry this engine can use";
    CRV_LOG(1, "<seq::ImageLibrary> <%s>", LoadFailure().c_str());
    return nullptr;
  }
  return api;
}

}  // namespace

const ImageLibraryApi* ImageLibrary() {
  static const ImageLibraryApi* const api = Load();
  return api;
}

std::string ImageLibraryFailure() {
  return ImageLibrary() == nullptr ? LoadFailure() : std::string();
}

void SetImageLibraryThreads(std::int32_t threads) {
  if (const ImageLibraryApi* api = ImageLibrary()) api->setThreads(threads);
}

ImageFile::ImageFile(const std::string& path, bool attributes) : m_api(ImageLibrary()) {
  if (m_api != nullptr) m_file = m_api->open(path.c_str(), attributes, &m_spec);
}

ImageFile::~ImageFile() {
  if (m_file != nullptr) m_api->close(m_file);
}

bool ImageFile::ReadChannel(std::int32_t channel, bool asFloat, void* into) {
  return m_file != nullptr && m_api->readChannel(m_file, channel, asFloat, into);
}

}  // namespace seq
