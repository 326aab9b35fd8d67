/*
 * Turns the parameter table into the records the host reads: each table row becomes a descriptor,
 * a second array points at the descriptors in the same order, and the description record points at
 * that array.
 */
#include "module/machine_description.h"

#include <array>

namespace tobrin {
namespace {

constexpr ParameterDescriptor MakeDescriptor(const ParameterInfo& p) {
  // The initialisers go by position, so their order must follow the record's fields.
  return ParameterDescriptor{static_cast<int32_t>(p.kind), p.name, p.description, p.minimum, p.maximum, p.noValue, p.flags,
                             p.defaultValue};
}

// All of this is constant-initialised: loading the module runs no code.
constexpr std::array<ParameterDescriptor, kParameterCount> kDescriptors = [] {
  std::array<ParameterDescriptor, kParameterCount> records{};
  for (std::size_t i = 0; i < kParameterCount; ++i) records[i] = MakeDescriptor(kParameters[i]);
  return records;
}();

// The addresses are constant expressions because kDescriptors has static storage, which also keeps
// them valid while the module is loaded.
constexpr std::array<const ParameterDescriptor*, kParameterCount> kDescriptorList = [] {
  std::array<const ParameterDescriptor*, kParameterCount> list{};
  for (std::size_t i = 0; i < kParameterCount; ++i) list[i] = &kDescriptors[i];
  return list;
}();

constexpr MachineDescription kDescription{
    1,  12, 0, 0, 0, static_cast<int32_t>(kParameterCount), 0, kDescriptorList.data(), 0, nullptr,
    kFullName, kShortName, kAuthor, nullptr,
};

}  // namespace

const MachineDescription& Description() { return kDescription; }

}  // namespace tobrin
