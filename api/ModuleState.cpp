#include "api/ModuleState.h"

namespace Vantix {

ModuleState moduleState;

}  // namespace Vantix
