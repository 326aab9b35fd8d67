/*
 * Turns a module file into a parameter table and callable instances. Module::Load opens the
 * library, resolves the two exports and has DescribeParameters check and copy the table;
 * CreateInstance then wraps a raw machine in an Instance. An Instance writes parameters as bytes
 * straight into the machine's block at the offsets from that table, and passes operations to
 * CallSlot by slot number. Each Instance shares ownership of its Module, so the library stays open
 * while an instance exists.
 */
#include "machine_host/machine_host.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "dynamic_library.h"

namespace tobrin::machine_host {
namespace {

// Every instance of a module shares its wave tables and its text buffer, so
// no two Setup and no two ValueText calls may run at once.
std::mutex gSetupMutex;
// Separate from gSetupMutex, so a Setup and a ValueText may overlap. Both locks cover the whole
// process, even across different modules.
std::mutex gValueTextMutex;

// Copies a module's text into a string of the host's own; null becomes a HostError, while an empty
// text is accepted.
std::string Text(const char* text, const std::string& what, const std::string& path) {
  if (text == nullptr) throw HostError("module '" + path + "' has no " + what + " text");
  return text;
}

}  // namespace

std::vector<Parameter> DescribeParameters(const abi::DescriptionRecord& d, const std::string& source) {
  // Checked before the cast in reserve below, where a negative count would become a huge size.
  // 1024 itself is still accepted.
  if (d.parameterCount < 0 || d.parameterCount > 1024)
    throw HostError("module '" + source + "' describes an implausible " + std::to_string(d.parameterCount) +
                    " parameters");
  // A null list is allowed when the count is 0; the result is then an empty table.
  if (d.parameterCount > 0 && d.parameters == nullptr) throw HostError("module '" + source + "' has no parameter list");
  std::vector<Parameter> parameters;
  parameters.reserve(static_cast<std::size_t>(d.parameterCount));
  std::size_t offset = 0;
  for (int i = 0; i < d.parameterCount; ++i) {
    const abi::ParameterRecord* p = d.parameters[i];
    if (p == nullptr) throw HostError("module '" + source + "': parameter " + std::to_string(i) + " has no descriptor");
    if (p->kind != 2 && p->kind != 3)
      throw HostError("module '" + source + "': parameter " + std::to_string(i) + " has unknown kind " +
                      std::to_string(p->kind));
    Parameter parameter{};
    parameter.index = i;
    parameter.kind = p->kind;
    parameter.name = Text(p->name, "parameter name", source);
    parameter.description = Text(p->description, "parameter description", source);
    parameter.minimum = p->minimum;
    parameter.maximum = p->maximum;
    parameter.noValue = p->noValue;
    parameter.flags = p->flags;
    parameter.defaultValue = p->defaultValue;
    // Fields are packed in table order without padding: kinds 2, 3, 2 get offsets 0, 1, 3 and fill
    // a 4-byte block. A word may therefore start at an odd offset.
    parameter.offset = offset;
    parameter.size = p->kind == 3 ? 2 : 1;
    parameter.occurrence = 1;
    // Only earlier entries are in the vector, so the third parameter of a name finds two matches
    // and gets occurrence 3.
    for (const Parameter& earlier : parameters)
      if (earlier.name == parameter.name) ++parameter.occurrence;
    offset += parameter.size;
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

std::shared_ptr<Module> Module::Load(const std::string& path) {
  struct stat info {};
  // Checking the file first gives a plain reason for a missing path and keeps folders and devices
  // away from the loader.
  if (::stat(path.c_str(), &info) != 0)
    throw HostError("cannot open module '" + path + "': " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) throw HostError("cannot load module '" + path + "': not a regular file");

  std::string error;
  void* handle = loader::Open(path, error);
  if (handle == nullptr) throw HostError("cannot load module '" + path + "': " + error);

  // The constructor is private, which rules out make_shared. The handle is stored before anything
  // below can throw, so on an error the Module's destructor closes the library.
  std::shared_ptr<Module> module(new Module);
  module->path_ = path;
  module->handle_ = handle;

  auto symbol = [&](const char* name) {
    void* address = loader::Find(handle, name, error);
    if (address == nullptr)
      throw HostError("'" + path + "' is not a machine module: it does not export " + name + " (" + error + ")");
    return address;
  };
  auto getInfo = reinterpret_cast<abi::GetInfoFunction>(symbol(abi::kGetInfoSymbol));
  module->createMachine_ = reinterpret_cast<abi::CreateMachineFunction>(symbol(abi::kCreateMachineSymbol));
  module->description_ = abi::CallGetInfo(getInfo);
  if (module->description_ == nullptr) throw HostError("module '" + path + "': GetInfo returned no description");

  module->parameters_ = DescribeParameters(*module->description_, path);
  // The sizes add up to the offset just past the last field, which is the block's length.
  for (const Parameter& p : module->parameters_) module->blockSize_ += p.size;
  return module;
}

Module::~Module() {
  if (handle_ != nullptr) loader::Close(handle_);
}

int Module::NameCount(std::string_view name) const {
  int count = 0;
  for (const Parameter& p : parameters_) count += p.name == name ? 1 : 0;
  return count;
}

int Module::FindParameter(std::string_view name, int occurrence) const {
  int found = -1;
  int count = 0;
  for (const Parameter& p : parameters_) {
    if (p.name != name) continue;
    ++count;
    // Keeps the first match. With a name at indices 3 and 7, occurrence 2 finds 7, while 0 finds 3
    // but is then refused below because the count is 2. An occurrence that fits no entry, negative
    // ones included, leaves found at -1.
    if (occurrence == 0 || p.occurrence == occurrence) found = found < 0 ? p.index : found;
  }
  if (count == 0) throw HostError("unknown parameter '" + std::string(name) + "'");
  if (occurrence == 0 && count > 1)
    throw HostError("parameter name '" + std::string(name) + "' is shared by " + std::to_string(count) +
                    " oscillator groups; say which one as " + std::string(name) + ":N with N from 1 to " +
                    std::to_string(count));
  if (found < 0)
    throw HostError("parameter '" + std::string(name) + "' has no group " + std::to_string(occurrence) + " (1 to " +
                    std::to_string(count) + ")");
  return found;
}

std::unique_ptr<Instance> Module::CreateInstance() {
  void* machine = abi::CallCreateMachine(createMachine_);
  if (machine == nullptr) throw HostError("module '" + path_ + "' could not create an instance (out of memory)");
  // shared_from_this works because Load puts each Module in a shared_ptr.
  return std::make_unique<Instance>(shared_from_this(), machine);
}

Instance::Instance(std::shared_ptr<Module> module, void* machine)
    : module_(std::move(module)), machine_(machine) {}

// The body runs before module_ is released, so the module's code is still loaded when slot 0 is
// called.
Instance::~Instance() {
  if (machine_ != nullptr) abi::CallSlot<void>(machine_, abi::kDestroy, uint32_t{1});
}

const Parameter& Instance::CheckedParameter(int index) const {
  const auto& parameters = module_->Parameters();
  if (index < 0 || static_cast<std::size_t>(index) >= parameters.size())
    throw HostError("no parameter with index " + std::to_string(index) + " (the module has " +
                    std::to_string(parameters.size()) + ")");
  return parameters[static_cast<std::size_t>(index)];
}

void Instance::SetParameter(int index, int64_t value, WriteCheck check) {
  const Parameter& p = CheckedParameter(index);
  // Compared as 64-bit values before any narrowing, so 65537 cannot pass as 1. The label gets its
  // ":N" suffix only when the name is shared.
  if (check == WriteCheck::Checked && (value < p.minimum || value > p.maximum)) {
    std::string label = p.name;
    if (module_->NameCount(p.name) > 1) label += ":" + std::to_string(p.occurrence);
    throw HostError("value " + std::to_string(value) + " is out of range for parameter '" + label + "' (index " +
                    std::to_string(p.index) + "): it takes " + std::to_string(p.minimum) + " to " +
                    std::to_string(p.maximum));
  }
  // Going through unsigned makes the low bits of a negative value well defined: a raw -1 stores
  // 0xFF in a byte field. In a word, 300 (0x012C) is stored as 0x2C, then 0x01, whatever the
  // host's byte order.
  const auto raw = static_cast<uint64_t>(value);
  uint8_t* block = Block();
  block[p.offset] = static_cast<uint8_t>(raw & 0xFFu);
  if (p.size == 2) block[p.offset + 1] = static_cast<uint8_t>((raw >> 8) & 0xFFu);
}

void Instance::SetParameter(std::string_view name, int64_t value, int occurrence) {
  SetParameter(module_->FindParameter(name, occurrence), value);
}

void Instance::ClearParameter(int index) {
  // Written raw because the no-value mark may lie outside minimum..maximum, where a checked write
  // would throw.
  SetParameter(index, CheckedParameter(index).noValue, WriteCheck::Raw);
}

void Instance::ClearBlock() {
  for (const Parameter& p : module_->Parameters()) ClearParameter(p.index);
}

uint32_t Instance::ReadParameter(int index) const {
  const Parameter& p = CheckedParameter(index);
  const uint8_t* block = Block();
  // Reverses SetParameter: bytes 0x2C, 0x01 give 0x2C | 0x100 = 300. The result is unsigned, so a
  // byte field written as -1 reads back as 255.
  uint32_t value = block[p.offset];
  if (p.size == 2) value |= static_cast<uint32_t>(block[p.offset + 1]) << 8;
  return value;
}

void Instance::Setup(const void* hostData) {
  std::lock_guard lock(gSetupMutex);
  abi::CallSlot<void>(machine_, abi::kSetup, hostData);
}
void Instance::ApplyParameters() { abi::CallSlot<void>(machine_, abi::kApplyParameters); }
// CallSlot deduces the slot's function type from the arguments given here, so their types must
// match the module's declaration exactly; the compiler cannot check this.
bool Instance::Render(float* buffer, int32_t count, int32_t mode) { return abi::CallSlot<bool>(machine_, abi::kRender, buffer, count, mode); }
bool Instance::HostOp4(int32_t a, int32_t b, int32_t c, int32_t d) { return abi::CallSlot<bool>(machine_, abi::kHostOp4, a, b, c, d); }
void Instance::Halt() { abi::CallSlot<void>(machine_, abi::kHalt); }
void Instance::HostOp6(int32_t a) { abi::CallSlot<void>(machine_, abi::kHostOp6, a); }
void Instance::HostOp7() { abi::CallSlot<void>(machine_, abi::kHostOp7); }
void Instance::HostOp8(int32_t a) { abi::CallSlot<void>(machine_, abi::kHostOp8, a); }
void Instance::HostOp9(int32_t a) { abi::CallSlot<void>(machine_, abi::kHostOp9, a); }
void Instance::HostOp10(int32_t a) { abi::CallSlot<void>(machine_, abi::kHostOp10, a); }
bool Instance::HostOp11(int32_t a) { return abi::CallSlot<bool>(machine_, abi::kHostOp11, a); }
void Instance::HostOp12(int32_t a, int32_t b, int32_t c) { abi::CallSlot<void>(machine_, abi::kHostOp12, a, b, c); }
void Instance::HostOp13(int32_t a) { abi::CallSlot<void>(machine_, abi::kHostOp13, a); }

std::optional<std::string> Instance::ValueText(int32_t index, int32_t value) {
  std::lock_guard lock(gValueTextMutex);
  const char* text = abi::CallSlot<const char*>(machine_, abi::kValueText, index, value);
  if (text == nullptr) return std::nullopt;
  // The copy is made before the lock is released, so another instance's call cannot change the
  // text midway.
  return std::string(text);
}

const char* Instance::ValueTextPointer(int32_t index, int32_t value) {
  std::lock_guard lock(gValueTextMutex);
  return abi::CallSlot<const char*>(machine_, abi::kValueText, index, value);
}

int32_t Instance::HostOp15() { return abi::CallSlot<int32_t>(machine_, abi::kHostOp15); }
bool Instance::HostOp16(int32_t a, int32_t b, int32_t c) { return abi::CallSlot<bool>(machine_, abi::kHostOp16, a, b, c); }
void Instance::HostOp17() { abi::CallSlot<void>(machine_, abi::kHostOp17); }
int32_t Instance::HostOp18(int32_t a) { return abi::CallSlot<int32_t>(machine_, abi::kHostOp18, a); }

void Instance::Destroy(uint32_t flags) {
  void* machine = machine_;
  // Cleared before the call, so a second Destroy or the destructor does nothing. No other
  // operation may follow, as CallSlot and Block would read the header through null.
  machine_ = nullptr;
  if (machine != nullptr) abi::CallSlot<void>(machine, abi::kDestroy, flags);
}

}  // namespace tobrin::machine_host
