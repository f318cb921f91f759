// The calling convention of producer entry points: stdcall on 32-bit Windows,
// the platform default everywhere else.
#pragma once

#if defined(_WIN32) && !defined(_WIN64)
#define GENTL_CALL __stdcall
#else
#define GENTL_CALL
#endif
