/*
 * Turns setting texts into the typed fields of Settings. loadSettings walks the name table, takes
 * each value from the overrides or else from the environment, and passes it to applySetting, which
 * finds the full name and checks the text before it stores a number, flag or pixel format. An
 * error travels back as a text for the caller to show, and an empty optional means success.
 */
#include "sim/Settings.h"

#include "sim/Environment.h"
#include "sim/TextValues.h"

namespace SimCti {
namespace {

// Each name needs its own branch in applySetting: one added only here would end in that function's
// last lines and overwrite callLogFile. The order also decides which of several bad values
// loadSettings reports.
const char* const settingNames[] = {
    "SIMCTI_WIDTH",         "SIMCTI_HEIGHT",        "SIMCTI_PIXEL_FORMAT",
    "SIMCTI_FRAME_RATE",    "SIMCTI_EXPOSURE_US",   "SIMCTI_LINK_GBPS",
    "SIMCTI_BUFFER_HEIGHT", "SIMCTI_INTERFACE_ID_LENGTH", "SIMCTI_REMOTE_DEVICE",
    "SIMCTI_TRACE_FILE",    "SIMCTI_CALL_LOG_FILE", "SIMCTI_CALL_LOG",
    "SIMCTI_BUFFER_INFO",
};

std::string badValue(const std::string& name, const std::string& value, const std::string& expected) {
    return name + "=\"" + value + "\" is not valid: expected " + expected;
}

std::optional<std::string> setInteger(int64_t& field, const std::string& name, const std::string& value,
                                      int64_t minimum, int64_t maximum) {
    const auto parsed = parseInteger(value);
    // Both bounds are allowed: with 16..16384, "16" passes, while "15" and "640px" are refused and
    // leave the field as it was.
    if (!parsed || *parsed < minimum || *parsed > maximum) {
        return badValue(name, value,
                        "an integer in " + std::to_string(minimum) + ".." + std::to_string(maximum));
    }
    field = *parsed;
    return std::nullopt;
}

std::optional<std::string> setFloat(double& field, const std::string& name, const std::string& value,
                                    double minimum, double maximum) {
    const auto parsed = parseFloat(value);
    // parseFloat has already refused NaN, which would slip through both comparisons.
    if (!parsed || *parsed < minimum || *parsed > maximum) {
        return badValue(name, value,
                        "a number in " + formatFloat(minimum) + ".." + formatFloat(maximum));
    }
    field = *parsed;
    return std::nullopt;
}

std::optional<std::string> setFlag(bool& field, const std::string& name, const std::string& value) {
    if (value == "0") field = false;
    else if (value == "1") field = true;
    else return badValue(name, value, "0 or 1");
    return std::nullopt;
}

}  // namespace

std::optional<std::string> canonicalSettingName(const std::string& name) {
    for (const char* known : settingNames) {
        const std::string full = known;
        // Case matters here. "WIDTH" and "SIMCTI_WIDTH" both give "SIMCTI_WIDTH", the only form
        // applySetting compares with.
        if (name == full || "SIMCTI_" + name == full) return full;
    }
    return std::nullopt;
}

std::optional<std::string> applySetting(Settings& settings, const std::string& givenName,
                                        const std::string& value) {
    const auto name = canonicalSettingName(givenName);
    if (!name) return "unknown setting " + givenName;
    if (*name == "SIMCTI_WIDTH") return setInteger(settings.width, *name, value, minimumWidth, maximumWidth);
    if (*name == "SIMCTI_HEIGHT") {
        return setInteger(settings.height, *name, value, minimumHeight, maximumHeight);
    }
    if (*name == "SIMCTI_PIXEL_FORMAT") {
        // Checked before storing, because pixelFormatCode silently gives Mono8's code for an
        // unknown name.
        if (PixelFormats::find(value) == nullptr) return badValue(*name, value, "a pixel format the tools read");
        settings.pixelFormat = value;
        return std::nullopt;
    }
    if (*name == "SIMCTI_FRAME_RATE") {
        return setFloat(settings.frameRate, *name, value, minimumFrameRate, maximumFrameRate);
    }
    if (*name == "SIMCTI_EXPOSURE_US") {
        return setFloat(settings.exposureUs, *name, value, minimumExposureUs, maximumExposureUs);
    }
    if (*name == "SIMCTI_LINK_GBPS") {
        return setFloat(settings.linkGbps, *name, value, minimumLinkGbps, maximumLinkGbps);
    }
    if (*name == "SIMCTI_BUFFER_HEIGHT") return setFlag(settings.bufferHeight, *name, value);
    if (*name == "SIMCTI_REMOTE_DEVICE") return setFlag(settings.remoteDevice, *name, value);
    if (*name == "SIMCTI_INTERFACE_ID_LENGTH") {
        // setInteger writes an int64_t but the field is a size_t; the lower bound of 0 keeps the
        // cast from wrapping a negative number.
        int64_t length = 0;
        if (auto error = setInteger(length, *name, value, 0, maximumInterfaceIdLength)) return error;
        settings.interfaceIdLength = static_cast<size_t>(length);
        return std::nullopt;
    }
    if (*name == "SIMCTI_BUFFER_INFO") return setBufferInfoForm(settings.bufferInfo, *name, value);
    if (*name == "SIMCTI_CALL_LOG") return setFlag(settings.callLog, *name, value);
    if (*name == "SIMCTI_TRACE_FILE") {
        settings.traceFile = value;
        return std::nullopt;
    }
    settings.callLogFile = value;  // SIMCTI_CALL_LOG_FILE
    return std::nullopt;
}

std::optional<std::string> loadSettings(const std::map<std::string, std::string>& overrides,
                                        Settings& settings) {
    // Filled apart from the caller's object, so an error halfway leaves that untouched, and
    // success drops its earlier values in favour of the defaults.
    Settings loaded;
    for (const char* name : settingNames) {
        // Override keys must be full names: a key "WIDTH" would be passed over without an error.
        const auto override = overrides.find(name);
        std::optional<std::string> value;
        if (override != overrides.end()) {
            value = override->second;
        } else {
            value = environmentValue(name);
        }
        // Only a missing value keeps the default. An empty override is still applied: it clears a
        // file name but is an error for a number.
        if (!value) continue;
        if (auto error = applySetting(loaded, name, *value)) return error;
    }
    settings = loaded;
    return std::nullopt;
}

}  // namespace SimCti
