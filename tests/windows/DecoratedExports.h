// The twelve functions of vantixcam.dll as a Windows host reaches them: by
// GetProcAddress under the names an MSVC-built host links against.
#pragma once

#include "platform/WindowsHeaders.h"

#include <cstring>

namespace WindowsHost {

// Finds a DLL's functions by their MSVC-decorated names and holds them as typed pointers. Exports
// calls exported for each pointer while it is constructed, and a name that is not found leaves its
// pointer null, so a caller checks complete() before calling through them. Nothing here loads or
// frees the library, and the pointers can be used only while it stays loaded.
template <typename Function>
Function exported(HMODULE library, const char* name) {
    FARPROC address = GetProcAddress(library, name);
    Function function = nullptr;
    static_assert(sizeof function == sizeof address);
    // Copying the bytes avoids a cast between unrelated function pointer types. A null address
    // gives a null pointer, and the assertion above stops the build if the sizes differ.
    std::memcpy(&function, &address, sizeof function);
    return function;
}

struct Exports {
    int (*init)(int) = nullptr;
    // An overload of the same function as init; only the decorated names tell them apart, YAHH
    // taking one int and YAHHH two.
    int (*initWithCycle)(int, int) = nullptr;
    int (*dispose)() = nullptr;
    int (*cameraStart)() = nullptr;
    int (*cameraStop)() = nullptr;
    int (*setTriggerSoftware)(void*, long long) = nullptr;
    int (*setExposureTime)(double) = nullptr;
    int (*setConfigration)(const char*, const char*) = nullptr;
    int (*setConfigrationInteger)(const char*, int) = nullptr;
    int (*setCardConfigration)(const char*, const char*) = nullptr;
    int (*setCardConfigrationInteger)(const char*, int) = nullptr;
    int (*getConfigration)(const char*, char*) = nullptr;

    // GetProcAddress checks no types, so each member's declared type must agree with the parameter
    // codes in its name, such as PEAX_J for void* and long long.
    explicit Exports(HMODULE library)
        : init(exported<decltype(init)>(library, "?Corvane_Init@@YAHH@Z")),
          initWithCycle(exported<decltype(initWithCycle)>(library, "?Corvane_Init@@YAHHH@Z")),
          dispose(exported<decltype(dispose)>(library, "?Corvane_Dispose@@YAHXZ")),
          cameraStart(exported<decltype(cameraStart)>(library, "?Corvane_CameraStart@@YAHXZ")),
          cameraStop(exported<decltype(cameraStop)>(library, "?Corvane_CameraStop@@YAHXZ")),
          setTriggerSoftware(
              exported<decltype(setTriggerSoftware)>(library, "?Corvane_SetTriggerSoftware@@YAHPEAX_J@Z")),
          setExposureTime(exported<decltype(setExposureTime)>(library, "?Corvane_SetExposureTime@@YAHN@Z")),
          setConfigration(exported<decltype(setConfigration)>(library, "?Corvane_SetConfigration@@YAHPEBD0@Z")),
          setConfigrationInteger(
              exported<decltype(setConfigrationInteger)>(library, "?Corvane_SetConfigration@@YAHPEBDH@Z")),
          setCardConfigration(
              exported<decltype(setCardConfigration)>(library, "?Corvane_SetCardConfigration@@YAHPEBD0@Z")),
          setCardConfigrationInteger(
              exported<decltype(setCardConfigrationInteger)>(library, "?Corvane_SetCardConfigration@@YAHPEBDH@Z")),
          getConfigration(
              exported<decltype(getConfigration)>(library, "?Corvane_GetConfigration@@YAHPEBDPEAD@Z")) {}

    bool complete() const {
        return init && initWithCycle && dispose && cameraStart && cameraStop && setTriggerSoftware &&
               setExposureTime && setConfigration && setConfigrationInteger && setCardConfigration &&
               setCardConfigrationInteger && getConfigration;
    }
};

}  // namespace WindowsHost
