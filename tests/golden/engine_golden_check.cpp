// Checks the engine linked into this program against the golden set on its
// baseline render path (the AVX2 lanes switched off), the path every
// processor takes; the module check covers the detected one:
//   tobrin_golden_check_engine GOLDEN_FILE
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "engine/cpu_features.h"
#include "module/percussion_machine.h"
#include "tests/golden/golden_check.h"

namespace tobrin::golden {
namespace {

class EnginePlayer : public Player {
 public:
  EnginePlayer() : machine_(PercussionMachine::Create()) {
    if (machine_ == nullptr) throw std::bad_alloc();
  }
  ~EnginePlayer() override { machine_->Destroy(1); }
  EnginePlayer(const EnginePlayer&) = delete;
  EnginePlayer& operator=(const EnginePlayer&) = delete;
  void Setup() override { machine_->Setup(nullptr); }
  void Apply(const ParameterBlock& block) override {
    std::memcpy(machine_->parameterValues, block.bytes, sizeof block.bytes);
    machine_->ApplyParameters();
  }
  bool Render(float* buffer, int32_t count) override { return machine_->Render(buffer, count, 0); }
  void Halt() override { machine_->Halt(); }

 private:
  MachineBase* machine_;
};

class EngineMaker : public PlayerMaker {
 public:
  std::unique_ptr<Player> Make() override { return std::make_unique<EnginePlayer>(); }
};

}  // namespace
}  // namespace tobrin::golden

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tobrin_golden_check_engine GOLDEN_FILE\n");
    return 2;
  }
  try {
    tobrin::AllowRenderAvx2ForTesting(false);
    if (tobrin::RenderUsesAvx2()) {
      std::fprintf(stderr, "tobrin_golden_check_engine: the AVX2 paths did not switch off\n");
      return 1;
    }
    tobrin::golden::EngineMaker maker;
    return tobrin::golden::CheckGoldenSet(argv[1], maker, "linked engine, baseline path");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tobrin_golden_check_engine: %s\n", error.what());
    return 1;
  }
}
