// The parameters that settings are resolved against: what a person may
// write about each one. The list comes from the parameter model (for
// front-ends built with the machine) or from a loaded module's description
// (for front-ends that load a module file).
#pragma once

#include <string>
#include <vector>

namespace tobrin::document {

struct ParameterSpec {
  int index = 0;  // host order
  std::string name;
  std::string description;
  int minimum = 0;
  int maximum = 0;
  int noValue = 0;
  int defaultValue = 0;
  int occurrence = 1;  // 1 for the first parameter of this name, 2 for the second, ...
};

using ParameterList = std::vector<ParameterSpec>;

// The machine's own parameters, from its constexpr table.
const ParameterList& TableParameters();

// How many parameters of `list` are called `name`.
int NameCount(const ParameterList& list, const std::string& name);

// "F2", or "Amp1:2" for the second parameter called "Amp1".
std::string ParameterLabel(const ParameterList& list, int index);

}  // namespace tobrin::document
