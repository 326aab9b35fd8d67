// Our stand-in for the machine host: loads a module file by path, reads its
// description and parameter table, and drives instances through the binary
// interface exactly as a tracker host would. Everything it knows about the
// parameters it reads from the loaded module, not from our own headers.
//
// Threads: instances may be driven from different threads; one instance
// from one thread at a time. Setup and ValueText calls are serialised
// process-wide, since the host contract forbids two of either at once on one
// loaded module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine_host/binary_interface.h"

namespace tobrin::machine_host {

// Every failure of the host library: a message that names the file, the
// parameter or the value concerned and the reason.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One parameter as the module describes it, with the block offset derived
// from the kinds of the parameters before it.
struct Parameter {
  int index;
  int kind;  // 2 byte, 3 little-endian word
  std::string name;
  std::string description;
  int minimum;
  int maximum;
  int noValue;
  int flags;
  int defaultValue;
  std::size_t offset;
  std::size_t size;  // bytes in the block
  int occurrence;    // 1 for the first parameter of this name, 2 for the second, ...
};

// The parameters that `description` lists, each with its block offset and
// occurrence; `source` names the description in errors. Throws HostError for
// a description the host cannot handle (implausible count, missing
// descriptor or text, unknown kind). Module::Load reads every module through
// this; a build tool linked with the machine's core can pass its description
// straight in and read the same list without loading the module.
std::vector<Parameter> DescribeParameters(const abi::DescriptionRecord& description, const std::string& source);

class Instance;

class Module : public std::enable_shared_from_this<Module> {
 public:
  // Loads the module at `path`. Throws HostError when the file is missing,
  // cannot be loaded as a shared library, lacks an export, or describes a
  // parameter the host cannot handle.
  static std::shared_ptr<Module> Load(const std::string& path);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const std::string& Path() const { return path_; }
  const abi::DescriptionRecord& Description() const { return *description_; }
  const std::vector<Parameter>& Parameters() const { return parameters_; }
  std::size_t BlockSize() const { return blockSize_; }

  // Index of the parameter called `name`. `occurrence` 0 asks for a unique
  // name; N >= 1 picks the N-th parameter of that name (for the oscillator
  // groups, whose amplitude and fade rows share names). Throws HostError for
  // an unknown name, an ambiguous name without occurrence, or an occurrence
  // that does not exist.
  int FindParameter(std::string_view name, int occurrence = 0) const;
  // How many parameters are called `name`.
  int NameCount(std::string_view name) const;

  // Creates an instance through CreateMachine. Throws HostError when the
  // module returns null. The instance keeps the module loaded.
  std::unique_ptr<Instance> CreateInstance();

  // The module's own CreateMachine, for callers that manage raw instances.
  abi::CreateMachineFunction CreateMachineEntry() const { return createMachine_; }

 private:
  Module() = default;
  std::string path_;
  void* handle_ = nullptr;
  const abi::DescriptionRecord* description_ = nullptr;
  abi::CreateMachineFunction createMachine_ = nullptr;
  std::vector<Parameter> parameters_;
  std::size_t blockSize_ = 0;
};

// Whether a raw write should check the parameter's range.
enum class WriteCheck { Checked, Raw };

// One machine instance. Destroyed through slot 0 with the release bit set
// when this object goes away, unless Destroy was called explicitly.
class Instance {
 public:
  Instance(std::shared_ptr<Module> module, void* machine);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  Module& GetModule() const { return *module_; }
  // The instance as the module created it (its header comes first).
  void* Raw() const { return machine_; }
  // The instance's parameter block, as its header points to it.
  uint8_t* Block() const { return static_cast<uint8_t*>(static_cast<abi::InstanceHeader*>(machine_)->parameterValues); }

  // Parameter writes. A checked write refuses values outside the
  // parameter's minimum..maximum with a HostError naming the parameter and
  // its range; a raw write stores the low bits of any value.
  void SetParameter(int index, int64_t value, WriteCheck check = WriteCheck::Checked);
  void SetParameter(std::string_view name, int64_t value, int occurrence = 0);
  // Writes the parameter's no-value mark.
  void ClearParameter(int index);
  // Writes every parameter's no-value mark.
  void ClearBlock();
  // The value now in parameter `index`'s field.
  uint32_t ReadParameter(int index) const;

  // The operations, slot by slot.
  void Setup(const void* hostData = nullptr);
  void ApplyParameters();
  bool Render(float* buffer, int32_t count, int32_t mode = 0);
  bool HostOp4(int32_t a, int32_t b, int32_t c, int32_t d);
  void Halt();
  void HostOp6(int32_t a);
  void HostOp7();
  void HostOp8(int32_t a);
  void HostOp9(int32_t a);
  void HostOp10(int32_t a);
  bool HostOp11(int32_t a);
  void HostOp12(int32_t a, int32_t b, int32_t c);
  void HostOp13(int32_t a);
  // The module's text for a value, copied while no other ValueText call can
  // overwrite the shared buffer; nullopt when the module has none.
  std::optional<std::string> ValueText(int32_t index, int32_t value);
  // The module's own pointer, for callers that need it (valid until the
  // next ValueText call of any instance of the module).
  const char* ValueTextPointer(int32_t index, int32_t value);
  int32_t HostOp15();
  bool HostOp16(int32_t a, int32_t b, int32_t c);
  void HostOp17();
  int32_t HostOp18(int32_t a);

  // Calls slot 0 with `flags`. After this the object no longer owns the
  // machine; with bit 0 clear the caller owns its memory.
  void Destroy(uint32_t flags);

 private:
  const Parameter& CheckedParameter(int index) const;
  std::shared_ptr<Module> module_;
  void* machine_;
};

}  // namespace tobrin::machine_host
