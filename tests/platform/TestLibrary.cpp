// A library with one known export, loaded by the platform tests.
#include "platform/Export.h"

extern "C" VANTIX_PRODUCER_EXPORT int platformTestAnswer() { return 42; }
