// Symbol export markers.
//
// VANTIX_LIBRARY_EXPORT marks the twelve exports of the library. On ELF it
// gives them default visibility (everything else is built hidden); on Windows
// it adds nothing, the module-definition file names the exports under their
// decorated names.
//
// VANTIX_PRODUCER_EXPORT marks the C entry points of a producer (.cti).
#pragma once

#if defined(_WIN32)
#define VANTIX_LIBRARY_EXPORT
#define VANTIX_PRODUCER_EXPORT __declspec(dllexport)
#else
#define VANTIX_LIBRARY_EXPORT __attribute__((visibility("default")))
#define VANTIX_PRODUCER_EXPORT __attribute__((visibility("default")))
#endif
