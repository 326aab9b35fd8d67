// Prints what a host reads from a module: its description record, its
// parameter table and the texts of the parameters' defaults.
// Usage: describe_module MODULE_PATH
#include <cstdio>
#include <exception>

#include "machine_host/machine_host.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    // Status 2 means wrong usage and 1 a failure while loading or reading, so a script can tell
    // them apart.
    std::fprintf(stderr, "usage: describe_module MODULE_PATH\n");
    return 2;
  }
  try {
    auto module = machine_host::Module::Load(argv[1]);
    const tobrin::MachineDescription& d = module->Description();
    std::printf("%s (%s) by %s: %d parameters, %zu-byte parameter block\n", d.fullName, d.shortName,
                d.author != nullptr ? d.author : "?", d.parameterCount, module->BlockSize());
    // The default texts come from a live instance, not from the description record, so one is
    // created here and set up before the first ValueText call.
    auto instance = module->CreateInstance();
    instance->Setup();
    std::printf("%5s %6s %4s %-12s %-24s %7s %7s %8s %7s  %s\n", "index", "offset", "kind", "name", "description", "minimum",
                "maximum", "no-value", "default", "default text");
    for (const machine_host::Parameter& p : module->Parameters()) {
      // ValueText gives nullopt where the module has no text for the value; the last column is
      // then left empty and the row is still printed.
      const auto text = instance->ValueText(p.index, p.defaultValue);
      std::printf("%5d %6zu %4d %-12s %-24s %7d %7d %8d %7d  %s\n", p.index, p.offset, p.kind, p.name.c_str(),
                  p.description.c_str(), p.minimum, p.maximum, p.noValue, p.defaultValue, text ? text->c_str() : "");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "describe_module: %s\n", e.what());
    return 1;
  }
  return 0;
}
