#include "cli/note_render.h"

#include <algorithm>

#include "cli/module_voice.h"
#include "cli/progress_bar.h"

namespace tobrin_cli {

RenderedSound RenderNote(machine_host::Module& module, const ParameterValues& values, int volume, int64_t maxSamples) {
  auto instance = module.CreateInstance();
  instance->Setup();
  instance->ClearBlock();
  WriteValues(*instance, values);
  instance->SetParameter(module.FindParameter("Trigger"), volume);
  instance->ApplyParameters();
  instance->ClearBlock();

  RenderedSound sound;
  ProgressBar progress("rendering", maxSamples);
  float block[kRenderBlock];
  for (;;) {
    const int64_t room = maxSamples - static_cast<int64_t>(sound.samples.size());
    if (room <= 0) {
      sound.cut = true;
      break;
    }
    const auto count = static_cast<int32_t>(std::min<int64_t>(kRenderBlock, room));
    if (!instance->Render(block, count)) break;
    sound.samples.insert(sound.samples.end(), block, block + count);
    progress.Update(static_cast<int64_t>(sound.samples.size()));
  }
  return sound;
}

}  // namespace tobrin_cli
