// The module's only two exported symbols. On ELF systems the visibility
// attribute exports them (with exports.map); on Windows exports.def does.
#include "module/machine_description.h"
#include "module/percussion_machine.h"

#if defined(_WIN32)
#define TOBRIN_MODULE_EXPORT
#else
#define TOBRIN_MODULE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Returns the module's description record; no effect, always the same record.
TOBRIN_MODULE_EXPORT const tobrin::MachineDescription* GetInfo() { return &tobrin::Description(); }

// Creates one instance, or returns null when memory is exhausted.
TOBRIN_MODULE_EXPORT tobrin::MachineBase* CreateMachine() { return tobrin::PercussionMachine::Create(); }

}
