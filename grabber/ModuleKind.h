// The module whose features an operation reaches, chosen at the call site.
#pragma once

namespace Corvane {

enum class ModuleKind { Device, DataStream, RemoteDevice };

}  // namespace Corvane
