/*
 * Wraps the Windows loader calls behind the same three functions as the POSIX version. Open widens
 * the UTF-8 path for LoadLibraryExW, and both Open and Find turn a failure into null plus the
 * system's message. Handles cross the interface as void* and are cast back to HMODULE here.
 */
#include <windows.h>

#include "dynamic_library.h"

namespace tobrin::machine_host::loader {
namespace {

// The system's text for the calling thread's last error, with its number.
std::string LastError() {
  // Read before anything else, since later system calls may replace the thread's last error.
  const DWORD code = GetLastError();
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? std::string(text, length) : "unknown loader error";
  // FormatMessageA allocated this buffer, and message already holds its own copy.
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) message.pop_back();
  return message + " (error " + std::to_string(code) + ")";
}

std::wstring Wide(const std::string& text) {
  // With length -1 the count includes the terminator: "ab" gives 3, and the resize below cuts the
  // string back to 2.
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
  wide.resize(static_cast<std::size_t>(size - 1));
  return wide;
}

}  // namespace

void* Open(const std::string& path, std::string& error) {
  const bool hasFolder = path.find_first_of("/\\") != std::string::npos;
  const std::wstring wide = Wide(hasFolder ? path : ".\\" + path);
  if (wide.empty()) {
    error = "the path is not valid UTF-8";
    return nullptr;
  }
  // The module's own folder is searched for anything it imports.
  HMODULE library = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) error = LastError();
  return reinterpret_cast<void*>(library);
}

void* Find(void* library, const char* name, std::string& error) {
  FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
  if (address == nullptr) error = LastError();
  return reinterpret_cast<void*>(address);
}

void Close(void* library) { FreeLibrary(reinterpret_cast<HMODULE>(library)); }

}  // namespace tobrin::machine_host::loader
