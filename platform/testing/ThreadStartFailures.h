// Thread starts that fail on request, as if the system had no resources
// left: only in vantix_platform_testing, the platform layer built for the
// tests of the paths that handle that failure.
#pragma once

namespace Platform {

// Makes the next `count` Thread::start calls fail.
void failThreadStartsForTesting(int count);

namespace Internal {

// True, using up one requested failure, when Thread::start must fail now.
bool takeThreadStartFailure();

}  // namespace Internal

}  // namespace Platform
