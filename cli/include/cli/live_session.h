// A `tobrin live` session: the kits read, the JACK client (and the ALSA
// sequencer port) started, the kits watched, until a stop signal or the
// server's end. It runs in the live part (cli/tool_parts.h), so that only
// `tobrin live` loads JACK and ALSA.
#pragma once

#include "cli/live_command.h"

namespace tobrin::cli {

// Plays until Ctrl-C, SIGTERM or SIGHUP (status 0) or until the server goes
// away (status 1, unless `options.reconnect`). Throws ToolError for what
// stops it from starting.
int PlayLive(const LiveOptions& options);

}  // namespace tobrin::cli
