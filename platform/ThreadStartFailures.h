// The failures that failThreadStartsForTesting asks for, shared by the
// Thread implementations of every system.
#pragma once

namespace Platform::Internal {

// True, using up one requested failure, when Thread::start must fail now.
bool takeThreadStartFailure();

}  // namespace Platform::Internal
