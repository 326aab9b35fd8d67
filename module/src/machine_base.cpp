/*
 * Defaults for the machine interface: apart from Destroy, each body ignores its arguments and has
 * no effect, answering false, null, 0 or -1 where a result is due, so a derived class overrides
 * just the operations it supports.
 */
#include <new>

#include "module/machine_interface.h"

namespace tobrin {

void MachineBase::Destroy(uint32_t flags) {
  // Qualified: a class that adds state overrides Destroy and runs its own
  // destructor; this one only ends the base.
  this->MachineBase::~MachineBase();
  // Bit 0 alone decides: 1 or 3 frees the storage, which must then come from the global operator
  // new; 0 or 2 leaves it to the caller.
  if ((flags & 1u) != 0) ::operator delete(static_cast<void*>(this));
}
void MachineBase::Setup(const void*) {}
void MachineBase::ApplyParameters() {}
bool MachineBase::Render(float*, int32_t, int32_t) { return false; }
bool MachineBase::HostOp4(int32_t, int32_t, int32_t, int32_t) { return false; }
void MachineBase::Halt() {}
void MachineBase::HostOp6(int32_t) {}
void MachineBase::HostOp7() {}
void MachineBase::HostOp8(int32_t) {}
void MachineBase::HostOp9(int32_t) {}
void MachineBase::HostOp10(int32_t) {}
bool MachineBase::HostOp11(int32_t) { return false; }
void MachineBase::HostOp12(int32_t, int32_t, int32_t) {}
void MachineBase::HostOp13(int32_t) {}
const char* MachineBase::ValueText(int32_t, int32_t) { return nullptr; }
int32_t MachineBase::HostOp15() { return 0; }
bool MachineBase::HostOp16(int32_t, int32_t, int32_t) { return false; }
void MachineBase::HostOp17() {}
int32_t MachineBase::HostOp18(int32_t) { return -1; }

}  // namespace tobrin
