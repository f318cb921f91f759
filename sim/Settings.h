// The producer's settings: SIMCTI_* environment variables read at GCInitLib,
// overridden by the control command "set".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "sim/BufferInfoForm.h"

namespace SimCti {

struct Settings {
    int64_t width = 640;
    int64_t height = 480;
    std::string pixelFormat = "Mono8";
    double frameRate = 100;       // frames per second in free run
    double exposureUs = 1000;
    double linkGbps = 50;         // four lanes of 12.5 Gb/s
    bool bufferHeight = false;    // the data stream lists BufferHeight
    size_t interfaceIdLength = 0; // 0: the short default ID
    bool remoteDevice = true;     // false: DevGetPort fails
    std::string traceFile;
    std::string callLogFile;
    bool callLog = true;          // false: calls are not logged (benchmarks)
    BufferInfoForm bufferInfo = BufferInfoForm::Full;
};

// Ranges shared by settings and features.
inline constexpr int64_t minimumWidth = 16;
inline constexpr int64_t maximumWidth = 16384;
inline constexpr int64_t minimumHeight = 2;
inline constexpr int64_t maximumHeight = 16384;
inline constexpr double minimumExposureUs = 10;
inline constexpr double maximumExposureUs = 1000000;
inline constexpr double minimumFrameRate = 0.1;
inline constexpr double maximumFrameRate = 100000;
inline constexpr double minimumLinkGbps = 0.001;
inline constexpr double maximumLinkGbps = 10000;
inline constexpr size_t maximumInterfaceIdLength = 65536;

// Full names with the SIMCTI_ prefix; "WIDTH" is accepted for "SIMCTI_WIDTH".
std::optional<std::string> canonicalSettingName(const std::string& name);

// Applies one setting; returns an error text for an unknown name or bad value.
std::optional<std::string> applySetting(Settings& settings, const std::string& name,
                                        const std::string& value);

// Defaults, then the environment, then the overrides (name -> value).
std::optional<std::string> loadSettings(const std::map<std::string, std::string>& overrides,
                                        Settings& settings);

}  // namespace SimCti
