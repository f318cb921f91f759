#include "api/ModuleState.h"

namespace Vantix {

constinit ModuleState moduleState;

}  // namespace Vantix
