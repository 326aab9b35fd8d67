/*
 * Wraps dlopen, dlsym and dlclose, reporting failure as null plus the text from dlerror.
 */
#include <dlfcn.h>

#include "dynamic_library.h"

namespace tobrin::machine_host::loader {
namespace {

std::string LoaderError() {
  const char* reason = dlerror();
  return reason != nullptr ? reason : "unknown loader error";
}

}  // namespace

void* Open(const std::string& path, std::string& error) {
  // Clears any earlier message, so that LoaderError reports this call's failure.
  dlerror();
  // dlopen searches the library paths for a name without a slash, so "a.so" becomes "./a.so".
  const std::string loadPath = path.find('/') == std::string::npos ? "./" + path : path;
  void* library = dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) error = LoaderError();
  return library;
}

void* Find(void* library, const char* name, std::string& error) {
  dlerror();
  void* address = dlsym(library, name);
  if (address == nullptr) error = LoaderError();
  return address;
}

void Close(void* library) { dlclose(library); }

}  // namespace tobrin::machine_host::loader
