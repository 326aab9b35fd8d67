// The instance class: the host-visible header, the parameter block and the
// voice state, in that order, in one heap allocation.
#pragma once

#include "engine/voice_state.h"
#include "module/machine_interface.h"
#include "params/parameter_block.h"

namespace tobrin {

class PercussionMachine final : public MachineBase {
 public:
  // Allocates and constructs one instance; null when memory is exhausted.
  static PercussionMachine* Create() noexcept;

  void Destroy(uint32_t flags) override;
  void Setup(const void* hostData) override;
  void ApplyParameters() override;
  bool Render(float* buffer, int32_t count, int32_t mode) override;
  void Halt() override;
  const char* ValueText(int32_t index, int32_t value) override;

  // For each i < machineCount: machines[i]->Render(buffers[i], count, 0),
  // its result in rendered[i], bit for bit, with several machines side by
  // side in vector lanes (RenderVoices). The machines must be distinct and
  // no buffer may overlap another or a machine. Real-time safe.
  static void RenderMachines(PercussionMachine* const* machines, float* const* buffers, int32_t machineCount,
                             int32_t count, bool* rendered);

  ParameterBlock parameterBlock;  // written by the host, contents left as allocated
  VoiceState voice;

 private:
  PercussionMachine();
  ~PercussionMachine() = default;
};

}  // namespace tobrin
