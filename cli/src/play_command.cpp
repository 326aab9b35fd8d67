// `tobrin play`: a hit or a pattern through the sound card, in real time.
// `play PATTERN -o FILE` renders to the file instead, as `render` does, for
// scripts that write it so.
#include <cstdio>

#include "cli/commands.h"
#include "cli/tool_parts.h"

namespace tobrin::cli {

int RunPlay(const PlayOptions& options) {
  if (!options.output.path.empty() || !options.output.plotPath.empty()) {
    std::fprintf(stderr,
                 "tobrin: note: writing files has moved to 'tobrin render PATTERN -o FILE'; 'tobrin play' with -o or "
                 "--plot goes away in the next version\n");
    RenderOptions render;
    render.sound = options.sound;
    render.output = options.output;
    return RunRender(render);
  }
  return StatusOf(LoadSoundCardPart().play(options));
}

}  // namespace tobrin::cli
