// Inside a part: runs a call and turns what it throws into its outcome.
#pragma once

#include <exception>
#include <new>

#include "cli/tool_error.h"
#include "cli/tool_parts.h"

namespace tobrin::cli {

template <typename Call>
PartOutcome OutcomeOf(Call&& call) {
  PartOutcome outcome;
  try {
    outcome.status = call();
  } catch (const ToolError& error) {
    outcome = PartOutcome{error.ExitCode(), true, error.what()};
  } catch (const std::exception& error) {
    outcome = PartOutcome{kExitFailure, true, error.what()};
  }
  return outcome;
}

}  // namespace tobrin::cli
