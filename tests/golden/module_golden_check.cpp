// Checks a built module file against the golden set, driving it through
// its two exports and its interface slots with the machine host, as a
// host on the same platform would:
//   tobrin_golden_check GOLDEN_FILE MODULE_FILE
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "machine_host/machine_host.h"
#include "tests/golden/golden_check.h"

namespace tobrin::golden {
namespace {

// Forwards the calls of one render to a single module instance, which it owns and releases with
// itself.
class ModulePlayer : public Player {
 public:
  explicit ModulePlayer(std::unique_ptr<tobrin::machine_host::Instance> instance) : instance_(std::move(instance)) {}
  void Setup() override { instance_->Setup(); }
  void Apply(const ParameterBlock& block) override {
    // The copy comes first because ApplyParameters is given no block and works on the instance's
    // own. Its length is fixed here, so it relies on main having compared the block sizes.
    std::memcpy(instance_->Block(), block.bytes, sizeof block.bytes);
    instance_->ApplyParameters();
  }
  bool Render(float* buffer, int32_t count) override { return instance_->Render(buffer, count); }
  void Halt() override { instance_->Halt(); }

 private:
  std::unique_ptr<tobrin::machine_host::Instance> instance_;
};

class ModuleMaker : public PlayerMaker {
 public:
  explicit ModuleMaker(std::shared_ptr<tobrin::machine_host::Module> module) : module_(std::move(module)) {}
  std::unique_ptr<Player> Make() override { return std::make_unique<ModulePlayer>(module_->CreateInstance()); }

 private:
  // Shared ownership keeps the module alive while the maker can still create instances from it.
  std::shared_ptr<tobrin::machine_host::Module> module_;
};

}  // namespace
}  // namespace tobrin::golden

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tobrin_golden_check GOLDEN_FILE MODULE_FILE\n");
    // Wrong usage gives 2, apart from the 1 of a failed check.
    return 2;
  }
  try {
    auto module = tobrin::machine_host::Module::Load(argv[2]);
    // Must precede the first player, since Apply copies sizeof(ParameterBlock) bytes whatever size
    // the module reports.
    if (module->BlockSize() != sizeof(tobrin::ParameterBlock)) {
      std::fprintf(stderr, "tobrin_golden_check: '%s' has a %zu-byte parameter block, not %zu\n", argv[2],
                   module->BlockSize(), sizeof(tobrin::ParameterBlock));
      return 1;
    }
    tobrin::golden::ModuleMaker maker(module);
    return tobrin::golden::CheckGoldenSet(argv[1], maker, std::string("module '") + argv[2] + "'");
  } catch (const std::exception& error) {
    // Receives exceptions from loading or playing; CheckGoldenSet reports unparsable golden lines
    // itself and returns 1.
    std::fprintf(stderr, "tobrin_golden_check: %s\n", error.what());
    return 1;
  }
}
