// What the loader says about a file that is not a module, for the loader
// tests on every platform.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "machine_host/machine_host.h"

namespace host_tests {

// The message of the HostError that loading `path` throws.
inline std::string LoadError(const std::string& path) {
  try {
    tobrin::machine_host::Module::Load(path);
  } catch (const tobrin::machine_host::HostError& e) {
    return e.what();
  }
  ADD_FAILURE() << "'" << path << "' loaded";
  return "";
}

inline void ExpectContains(const std::string& message, const std::string& part) {
  EXPECT_NE(message.find(part), std::string::npos) << "'" << message << "' lacks '" << part << "'";
}

}  // namespace host_tests
