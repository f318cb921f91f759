// vantixcam: drives one frame-grabber card and its camera.
//
// The twelve functions below are the library's whole interface. Each returns
// 0 on success and -1 on failure; the reason of a failure is printed on the
// standard output (without a line end). Call Corvane_Init first and
// Corvane_Dispose last; the functions may be called from any thread, also at
// the same time (Corvane_CameraStop or Corvane_Dispose on one thread ends a
// frame wait on another). The README's "Using the library from a host" gives
// the calling order, the settings and what concurrent calls do.
#pragma once

// Builds the live state: loads the producer, opens the card's first
// interface, device, camera and data stream, and allocates four buffers.
// passiveMode non-zero: frames are not commanded and the exposure is not set.
int Corvane_Init(int passiveMode);
// As above; useStartCycle non-zero commands frames with the card's
// "StartCycle" instead of the camera's "TriggerSoftware".
int Corvane_Init(int passiveMode, int useStartCycle);
// Destroys the live state (stops the camera first if it runs).
int Corvane_Dispose();

// Starts and stops acquisition on the camera and the data stream.
int Corvane_CameraStart();
int Corvane_CameraStop();

// Commands one frame (unless passive), waits for the newest frame and copies
// `length` bytes of it to `destination`.
int Corvane_SetTriggerSoftware(void* destination, long long length);

// Sets the camera's "ExposureTime" (does nothing in passive mode).
int Corvane_SetExposureTime(double exposure);

// Writes a feature of the camera.
int Corvane_SetConfigration(const char* name, const char* value);
int Corvane_SetConfigration(const char* name, int value);
// Writes a feature of the card.
int Corvane_SetCardConfigration(const char* name, const char* value);
int Corvane_SetCardConfigration(const char* name, int value);
// Reads a feature of the camera into destination, which must have room for
// the whole value and its terminating NUL.
int Corvane_GetConfigration(const char* name, char* destination);
