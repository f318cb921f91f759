/*
 * Turns the command line into a ViewOptions, or into the first error found. parseViewOptions
 * splits each argument into a name and a value, looks the name up in a table that says whether it
 * takes a value, and hands both to apply(), which checks the value and stores it. An option given
 * twice keeps its last value. The usage text repeats defaults and limits that are set in code, so
 * a change to one needs the other.
 */
#include "tools/view/ViewOptions.h"

#include <charconv>
#include <map>
#include <system_error>

namespace ViewTool {
namespace {

// Takes the text only if all of it is a decimal number in the range. from_chars skips no blanks
// and takes no plus sign, so " 80" and "+80" fail at once, while "80x" stops before the end and is
// refused too. A number too large for 64 bits comes back as an error, not as a wrapped value.
std::optional<int64_t> wholeNumber(const std::string& text, int64_t minimum, int64_t maximum) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < minimum || value > maximum) {
        return std::nullopt;
    }
    return value;
}

// Applies one option; returns an error text or "".
std::string apply(const std::string& name, const std::string& value, ViewOptions& options) {
    if (name == "listen") {
        if (value.empty()) return "--listen needs an address";
        options.listen = value;
    } else if (name == "port") {
        const auto port = wholeNumber(value, 0, 65535);
        if (!port) return "--port needs a whole number from 0 to 65535, not \"" + value + "\"";
        options.port = static_cast<int>(*port);
    } else if (name == "mode") {
        static const std::map<std::string, GrabTool::Mode> modes = {{"software", GrabTool::Mode::SoftwareTrigger},
                                                                    {"cycle", GrabTool::Mode::CycleStart},
                                                                    {"passive", GrabTool::Mode::Passive}};
        const auto found = modes.find(value);
        if (found == modes.end()) return "--mode needs software, cycle or passive, not \"" + value + "\"";
        options.mode = found->second;
    } else if (name == "producer") {
        if (value.empty()) return "--producer needs a file name";
        options.producer = value;
    } else if (name == "frame-timeout") {
        // 0 is stored as a value of its own; an empty optional means that the option was not
        // given. The upper limit is 24 hours in milliseconds.
        options.frameTimeoutMs = wholeNumber(value, 0, 86'400'000);
        if (!options.frameTimeoutMs) return "--frame-timeout needs a whole number from 0 to 86400000, not \"" + value + "\"";
    } else if (name == "save-folder") {
        if (value.empty()) return "--save-folder needs a folder";
        options.saveFolder = value;
    } else if (name == "producer-from-env") {
        options.producerFromEnvironment = true;
    } else if (name == "no-trigger-setup") {
        options.triggerSetup = false;
    } else if (name == "help") {
        options.help = true;
    } else if (name == "version") {
        options.version = true;
    }
    // A name without a branch above would pass silently, so a new option needs both a branch here
    // and an entry in the table of parseViewOptions.
    return {};
}

}  // namespace

ViewParseResult parseViewOptions(const std::vector<std::string>& arguments) {
    // Each option and whether it takes a value.
    static const std::map<std::string, bool> known = {
        {"listen", true},         {"port", true},         {"mode", true},
        {"producer", true},       {"frame-timeout", true}, {"save-folder", true},
        {"producer-from-env", false}, {"no-trigger-setup", false}, {"help", false},
        {"version", false}};
    ViewParseResult result;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An argument without leading dashes becomes the empty name, which is not in the table,
        // and so ends as an unknown argument. Of the short forms only -h is known.
        std::string name = argument == "-h" ? "help" : argument.rfind("--", 0) == 0 ? argument.substr(2) : "";
        std::optional<std::string> value;
        // Splits at the first '=': "--port=8081" gives "port" and "8081", and a later '=' stays in
        // the value. "--port=" gives an empty value, which still counts as given, so the next
        // argument is not taken for it and apply() refuses it.
        if (const auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const auto found = known.find(name);
        if (found == known.end()) {
            result.error = "unknown argument \"" + argument + "\"";
            return result;
        }
        if (found->second && !value) {
            if (i + 1 == arguments.size()) {
                result.error = "--" + name + " needs a value";
                return result;
            }
            // The next argument is the value whatever it looks like: "--port -1" gets the message
            // about the port's range, not one about an unknown argument.
            value = arguments[++i];
        } else if (!found->second && value) {
            result.error = "--" + name + " takes no value";
            return result;
        }
        result.error = apply(name, value.value_or(""), result.options);
        // Help and version end the parsing at once, so mistakes after them are not reported, while
        // one before them still is.
        if (!result.error.empty() || result.options.help || result.options.version) return result;
    }
    // Checked after the loop because the two options may come in either order.
    if (result.options.producerFromEnvironment && !result.options.producer.empty()) {
        result.error = "--producer and --producer-from-env exclude each other";
    }
    return result;
}

std::string viewUsageText() {
    return R"(Usage: vantixcam-view [OPTION]...
Shows the camera live in a web browser: opens it through the library, as a
host does, and serves one page: the picture (zoom fit or 1:1) with a
histogram of the frame shown, frame rate, latency, frames lost and the
producer's own counts (delivered, incomplete, lost), start and stop with
the reason the camera is not acquiring, the exposure with its unit and
range, feature reads and writes (the camera's public features from its
node map, each with its type, access, limits, unit and entries), saving a
frame.

  --port N             the port to serve on (8080; 0: a free one, printed)
  --listen ADDRESS     the address to serve on (127.0.0.1, this machine only);
                       another address lets other machines control the camera
  --save-folder DIR    where "save this frame" writes (made if missing);
                       without it saving is off
  --mode MODE          software (a software trigger per frame, the default),
                       cycle (a cycle start of the card per frame) or passive
                       (no command: frames as the camera sends them)
  --no-trigger-setup   leave TriggerSource and TriggerMode as they are
                       (otherwise set for the mode, TriggerMode put back at the end)
  --frame-timeout MS   longest wait for a frame (5000; 0: none)
  --producer FILE      the producer (.cti) to load; without it the one a
                       CORVANE_*_CTI variable names, else the simulated one
  --producer-from-env  only the producer that the CORVANE_* variables name
  --help, --version

The picture shows every pixel format vantixcam-grab --help lists: Bayer
demosaiced, YCbCr and BGR as RGB, 10- to 14-bit samples by their top 8 bits,
16-bit formats scaled so that the frame's highest sample is white. The page's
pixel-format choice stops the camera, writes PixelFormat and starts it again.

Ctrl-C ends the tool (it stops the camera first).
)";
}

bool isLoopback(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

}  // namespace ViewTool
