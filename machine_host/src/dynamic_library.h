// The platform's loader for module files: dlopen on POSIX systems,
// LoadLibrary on Windows. A path without a folder is taken from the current
// folder, never from the loader's search paths.
#pragma once

#include <string>

namespace tobrin::machine_host::loader {

// Loads the library at `path` (UTF-8) with every reference bound now.
// Returns null and sets `error` to the loader's reason on failure.
void* Open(const std::string& path, std::string& error);
// The address of exported `name`, or null with `error` set.
void* Find(void* library, const char* name, std::string& error);
void Close(void* library);

}  // namespace tobrin::machine_host::loader
