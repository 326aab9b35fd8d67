// The module's only two exported symbols.
#include "module/machine_description.h"
#include "module/percussion_machine.h"

extern "C" {

// Returns the module's description record; no effect, always the same record.
__attribute__((visibility("default"))) const tobrin::MachineDescription* GetInfo() { return &tobrin::Description(); }

// Creates one instance, or returns null when memory is exhausted.
__attribute__((visibility("default"))) tobrin::MachineBase* CreateMachine() { return tobrin::PercussionMachine::Create(); }

}
