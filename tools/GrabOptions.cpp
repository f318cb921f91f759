/*
 * Turns the grab tool's command line into an Options value and supplies the help text, mode names
 * and saved-file names that go with it. parseOptions walks the arguments in order, finds each one
 * in a static table keyed by long option name, and lets that entry's function check the value and
 * write it into the result's options. Parsers and checks report through strings: an empty one
 * means success, any other text stops the parse and becomes the result's error. Rules that involve
 * several options run after the last argument, so the options may come in any order.
 */
#include "tools/GrabOptions.h"

#include "tools/ImageFile.h"
#include "tools/PixelFormats.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <system_error>

namespace GrabTool {
namespace {

// Locale-independent, whole-text number parsing: "12x" and "" are refused.
template <typename Number>
std::optional<Number> parseNumber(const std::string& text) {
    // from_chars takes neither leading blanks nor a leading "+", so " 5" and "+5" are refused too.
    // A number too large for the type comes back as an error code, not as a wrapped value.
    Number value{};
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // A stop short of the end means that trailing characters were left over: for "12x" the parse
    // succeeds with 12 but stops at the "x".
    if (error != std::errc() || stop != end || text.empty()) return std::nullopt;
    return value;
}

// Both bounds are allowed values. The out parameter is written only on success, so a refused text
// leaves the earlier or default value in place.
std::string parseCount(const std::string& option, const std::string& text, int64_t minimum, int64_t maximum,
                       int64_t& out) {
    auto value = parseNumber<int64_t>(text);
    if (!value || *value < minimum || *value > maximum) {
        return option + " needs a whole number from " + std::to_string(minimum) + " to " +
               std::to_string(maximum) + ", not \"" + text + "\"";
    }
    out = *value;
    return {};
}

// Splits at the first "=", so "A=B=C" writes the value "B=C" to A, and "A=" is accepted as a write
// of an empty value. An empty name, as in "=5", is refused. The value stays text here; nothing
// checks it against the feature's type.
std::string parseWrite(const std::string& option, const std::string& text, bool card,
                       std::vector<FeatureWrite>& writes) {
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        return option + " needs NAME=VALUE, not \"" + text + "\"";
    }
    // Camera and card writes share one list, told apart by the card flag. That keeps the order in
    // which --set and --card-set were mixed on the command line, which the help text promises to
    // follow.
    writes.push_back({card, text.substr(0, equals), text.substr(equals + 1)});
    return {};
}

// The match is exact and case-sensitive: "Software" is refused. These words are separate from the
// longer ones modeName returns, so a new mode needs an entry in both.
std::string parseMode(const std::string& text, Mode& mode) {
    static const std::map<std::string, Mode> modes = {
        {"software", Mode::SoftwareTrigger}, {"cycle", Mode::CycleStart}, {"passive", Mode::Passive}};
    auto found = modes.find(text);
    if (found == modes.end()) return "--mode needs software, cycle or passive, not \"" + text + "\"";
    mode = found->second;
    return {};
}

std::string parseExposure(const std::string& text, std::optional<double>& exposure) {
    auto value = parseNumber<double>(text);
    // from_chars reads "inf" and "nan" as valid doubles, hence the extra test for a finite value.
    // Negative numbers and zero pass; no range is applied here.
    if (!value || !std::isfinite(*value)) return "--exposure needs a number, not \"" + text + "\"";
    exposure = *value;
    return {};
}

// One entry of the option table. The long name is not stored here since it is the map's key,
// written without the leading dashes.
struct OptionSpec {
    char shortName;  // 0: none
    // Decides whether parseOptions fetches a value or refuses one. When false, apply is handed an
    // empty value and ignores it.
    bool takesValue;
    // Applies the value; returns an error text or "".
    std::function<std::string(const std::string& name, const std::string& value, Options&)> apply;
};

// Built once, on the first call, and shared by later ones. Short names must stay unique: the
// lookup in parseOptions scans the whole map without stopping, so of two entries with the same
// letter the alphabetically later long name would win. The help text is written separately and has
// to be changed along with this table.
const std::map<std::string, OptionSpec>& optionTable() {
    static const std::map<std::string, OptionSpec> table = {
        {"frames", {'n', true, [](auto& n, auto& v, Options& o) {
                        // Zero is within the range because it means grabbing until Ctrl-C;
                        // checkCombination treats it as "no limit" as well.
                        return parseCount(n, v, 0, maximumFrames, o.frames);
                    }}},
        {"mode", {'m', true, [](auto&, auto& v, Options& o) { return parseMode(v, o.mode); }}},
        {"exposure", {'e', true, [](auto&, auto& v, Options& o) { return parseExposure(v, o.exposure); }}},
        {"set", {'s', true, [](auto& n, auto& v, Options& o) { return parseWrite(n, v, false, o.writes); }}},
        {"card-set", {'c', true, [](auto& n, auto& v, Options& o) { return parseWrite(n, v, true, o.writes); }}},
        {"get", {'g', true, [](auto& n, auto& v, Options& o) -> std::string {
                     // An empty value can arrive through "--get=" or an empty quoted argument. The
                     // lambda spells out its return type because "return {}" gives the compiler
                     // nothing to deduce one from.
                     if (v.empty()) return n + " needs a feature name";
                     o.reads.push_back(v);
                     return {};
                 }}},
        {"card-get", {0, true, [](auto& n, auto& v, Options& o) -> std::string {
                          if (v.empty()) return n + " needs a feature name";
                          // Kept apart from the camera reads, as the card is read at a different
                          // time: before the library opens the camera.
                          o.cardReads.push_back(v);
                          return {};
                      }}},
        {"producer", {'p', true, [](auto& n, auto& v, Options& o) -> std::string {
                          if (v.empty()) return n + " needs a file name";
                          o.producer = v;
                          return {};
                      }}},
        {"producer-from-env", {0, false, [](auto&, auto&, Options& o) {
                                   o.producerFromEnvironment = true;
                                   return std::string();
                               }}},
        {"frame-timeout", {0, true, [](auto& n, auto& v, Options& o) {
                               int64_t value = 0;
                               // The upper limit is one day: 24 * 60 * 60 * 1000 = 86,400,000 ms.
                               // The count goes into a local first, so the option is set only once
                               // the text has passed; 0 is a real setting (no limit) and differs
                               // from not giving the option.
                               auto error = parseCount(n, v, 0, 86'400'000, value);
                               if (error.empty()) o.frameTimeoutMs = value;
                               return error;
                           }}},
        {"setup-only", {0, false, [](auto&, auto&, Options& o) {
                            o.setupOnly = true;
                            return std::string();
                        }}},
        {"no-trigger-setup", {0, false, [](auto&, auto&, Options& o) {
                                  o.triggerSetup = false;
                                  return std::string();
                              }}},
        {"save", {'o', true, [](auto& n, auto& v, Options& o) -> std::string {
                      if (v.empty()) return n + " needs a file name";
                      o.savePath = v;
                      return {};
                  }}},
        {"raw", {0, false, [](auto&, auto&, Options& o) {
                     o.saveRaw = true;
                     return std::string();
                 }}},
        {"save-frames", {0, true, [](auto& n, auto& v, Options& o) {
                             // The minimum is 1 here, unlike --frames, where 0 has a meaning of
                             // its own.
                             return parseCount(n, v, 1, maximumFrames, o.saveFrames);
                         }}},
        {"help", {'h', false, [](auto&, auto&, Options& o) {
                      o.help = true;
                      return std::string();
                  }}},
        {"version", {0, false, [](auto&, auto&, Options& o) {
                         o.version = true;
                         return std::string();
                     }}},
    };
    return table;
}

// Checks that need the whole command line.
std::string checkCombination(const Options& options, bool saveFramesGiven) {
    // Both options choose the producer, so giving the two together is an error instead of one
    // silently overruling the other.
    if (options.producerFromEnvironment && !options.producer.empty()) {
        return "--producer and --producer-from-env exclude each other";
    }
    // The flag is needed because the options hold just the resulting number, which can't tell a
    // count the user typed from the default.
    if (saveFramesGiven && options.savePath.empty()) return "--save-frames needs --save";
    if (options.saveRaw && options.savePath.empty()) return "--raw needs --save";
    // With a path present and --raw handled inside saveFileType, an empty result here can only
    // come from an extension that imageFileType doesn't know.
    if (!options.savePath.empty() && !saveFileType(options)) {
        return "--save needs a file ending in .png, .pgm, .ppm or .raw (or --raw), not \"" + options.savePath + "\"";
    }
    if (!options.savePath.empty() && options.setupOnly) return "--save needs frames, not --setup-only";
    // With --frames 0 the number of frames isn't known in advance, so the comparison is skipped.
    // Otherwise --frames 3 --save-frames 5 is refused, while 5 of 5 is accepted.
    if (!options.savePath.empty() && options.frames != 0 && options.saveFrames > options.frames) {
        return "--save-frames " + std::to_string(options.saveFrames) + " is more than the " +
               std::to_string(options.frames) + " frames grabbed";
    }
    return {};
}

}  // namespace

// On an error the options keep whatever the arguments before it had set, so a caller has to look
// at the error before using them. An empty argument list yields the defaults.
ParseResult parseOptions(const std::vector<std::string>& arguments) {
    ParseResult result;
    const auto& table = optionTable();
    bool saveFramesGiven = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string longName;
        std::optional<std::string> inlineValue;
        // Accepts "--name" and "--name=value". A bare "--" is too short for this branch, falls
        // into the short-name one, matches no letter there and ends as an unknown argument.
        if (argument.rfind("--", 0) == 0 && argument.size() > 2) {
            longName = argument.substr(2);
            const auto equals = longName.find('=');
            // Cuts at the first "=", so "--set=Gain=2" gives the name "set" and the value
            // "Gain=2", which parseWrite then splits again.
            if (equals != std::string::npos) {
                inlineValue = longName.substr(equals + 1);
                longName.resize(equals);
            }
        } else if (argument.size() == 2 && argument[0] == '-') {
            // Translates the letter to the long name, so that everything below handles one
            // spelling. With no match longName stays empty, and since no table key is empty the
            // lookup below fails. Joined forms such as "-n5" are longer than two characters and
            // are refused as well.
            for (const auto& [name, option] : table) {
                if (option.shortName == argument[1]) longName = name;
            }
        }
        auto found = table.find(longName);
        if (found == table.end()) {
            result.error = "unknown argument \"" + argument + "\"";
            return result;
        }
        const std::string shownName = "--" + longName;
        std::string value;
        if (found->second.takesValue) {
            // An inline value counts even when it is empty: "--save=" passes an empty text to the
            // entry's own check and doesn't swallow the next argument.
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken as it stands, even if it begins with a dash. That
                // lets "--exposure -5" through to the number parser, but also makes "--frames
                // --raw" an error about the number "--raw". Advancing i keeps the value from being
                // read as an option.
                value = arguments[++i];
            } else {
                result.error = shownName + " needs a value";
                return result;
            }
        } else if (inlineValue) {
            result.error = shownName + " takes no value";
            return result;
        }
        if (longName == "save-frames") saveFramesGiven = true;
        result.error = found->second.apply(shownName, value, result.options);
        if (!result.error.empty()) return result;
        // Help and version end the parse at once: later arguments aren't looked at and the
        // combination checks are skipped, so "--raw --help" succeeds. An error in an argument
        // before them is still reported first.
        if (result.options.help || result.options.version) return result;
    }
    result.error = checkCombination(result.options, saveFramesGiven);
    return result;
}

// Gives no type when nothing is to be saved or the extension is unknown. --raw is tested before
// the extension, so "a.png" with --raw is saved as raw bytes under that name.
std::optional<ImageFileType> saveFileType(const Options& options) {
    if (options.savePath.empty()) return std::nullopt;
    if (options.saveRaw) return ImageFileType::Raw;
    return imageFileType(options.savePath);
}

const char* modeName(Mode mode) {
    switch (mode) {
        case Mode::SoftwareTrigger: return "software trigger";
        case Mode::CycleStart: return "cycle start";
        case Mode::Passive: return "passive";
    }
    // Reached only by a value outside the enumerators above. Leaving out a default case lets
    // compilers that check switches over enums point at a mode added later.
    return "?";
}

// Takes a zero-based index and writes a one-based number before the extension: "grab.png" with
// index 0 of 3 becomes "grab-000001.png". With a count of 1 or less the path is returned
// unchanged.
std::string savedFramePath(const std::string& path, int64_t index, int64_t count) {
    if (count <= 1) return path;
    char number[32];
    // Six digits is a minimum width: names sort in frame order up to 999999, and larger numbers
    // simply get longer instead of being cut.
    std::snprintf(number, sizeof number, "-%06lld", static_cast<long long>(index + 1));
    // Only a dot after the last folder separator starts an extension.
    const auto slash = path.find_last_of("/\\");
    const auto dot = path.rfind('.');
    // The number goes to the end when there is no extension: "out.d/grab" has its dot before the
    // separator and gives "out.d/grab-000001". A dot that starts the file name is no extension
    // either. Without a separator slash is npos, and npos + 1 wraps to 0, so the last test also
    // catches ".png" on its own.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) {
        return path + number;
    }
    return path.substr(0, dot) + number + path.substr(dot);
}

namespace {

// The pixel formats paragraph of the help, wrapped at 76 columns.
std::string pixelFormatsText() {
    std::string text = "Pixel formats: the tool takes frames of";
    // Counts the characters on the current line, starting with the 39 of the opening words. Each
    // word carries its leading space, so a five-letter name with its comma adds 7.
    size_t column = text.size();
    const auto count = PixelFormats::all.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string word = " " + std::string(PixelFormats::all[i].name) + (i + 1 < count ? "," : ";");
        // A line may be exactly 76 long: at column 69 a 7-character word still fits, at column 70
        // it starts a new line.
        if (column + word.size() > 76) {
            text += "\n";
            column = 0;
        }
        // The first word of a new line drops its leading space, and the count below leaves that
        // space out too; the two have to agree or the wrapping drifts.
        text += column == 0 ? word.substr(1) : word;
        column += column == 0 ? word.size() - 1 : word.size();
    }
    return text +
           "\na frame must have the size its Width, Height and format give (packed\n"
           "formats run as one stream of bits, with no padding at line ends).\n";
}

}  // namespace

std::string usageText() {
    // The defaults and limits named in this text are plain literals, not taken from Options or the
    // option table, so a changed default must be edited here by hand.
    std::string text =
        "Usage: vantixcam-grab [options]\n"
        "\n"
        "Grabs frames from the camera through the vantixcam library, exactly as a\n"
        "host application does, and prints a summary: frames, frames per second and\n"
        "the latency of each frame request (min, median, 99th percentile, max).\n"
        "\n"
        "Options (\"--name value\" or \"--name=value\"):\n"
        "  -n, --frames N           frames to grab (default 100; 0: until Ctrl-C)\n"
        "      --setup-only         only the trigger setup, the feature writes and\n"
        "                           reads: no frame is grabbed\n"
        "  -m, --mode MODE          how each frame is requested:\n"
        "                             software  the camera's TriggerSoftware (default)\n"
        "                             cycle     the card's StartCycle\n"
        "                             passive   nothing is sent; the tool takes the\n"
        "                                       frames the camera sends by itself\n"
        "  -e, --exposure VALUE     the camera's ExposureTime, in the camera's unit\n"
        "                           (microseconds on the simulated camera); ignored by\n"
        "                           the library in passive mode\n"
        "  -s, --set NAME=VALUE     write a camera feature (repeatable)\n"
        "  -c, --card-set NAME=VALUE\n"
        "                           write a card feature (repeatable)\n"
        "  -g, --get NAME           read a camera feature and print it (repeatable;\n"
        "                           values up to 64 KiB)\n"
        "      --card-get NAME      read a card feature and print it as \"card NAME =\n"
        "                           VALUE\" (repeatable); read through the producer\n"
        "                           before the library opens the camera, since the\n"
        "                           library has no function that reads the card\n"
        "  -p, --producer FILE      the GenTL producer (.cti) to load; without it, the\n"
        "                           one the environment names (CORVANE_DEFAULT_GENTL_\n"
        "                           PRODUCER with CORVANE_COAXPRESS_GENTL64_CTI or\n"
        "                           CORVANE_GIGE_GENTL64_CTI) when any of these is\n"
        "                           set, else the simulated producer simcti.cti next\n"
        "                           to this tool; the tool prints the one it loads\n"
        "      --producer-from-env  only the producer the environment names: an\n"
        "                           error instead of the simulated one when none is\n"
        "                           set\n"
        "      --frame-timeout MS   longest wait for one frame, 0 = no limit; sets\n"
        "                           CORVANE_FRAME_TIMEOUT_MS for the library (default:\n"
        "                           the environment's value, else 5000 in every mode)\n"
        "      --no-trigger-setup   leave TriggerMode and TriggerSource as they are;\n"
        "                           by default the software mode sets TriggerSource\n"
        "                           Software and the cycle mode CycleControl, both\n"
        "                           with TriggerMode On, and the passive mode sets\n"
        "                           TriggerMode Off, so that the camera runs free\n"
        "                           (the tool prints what it set)\n";
    text +=
        "  -o, --save FILE          save the first frame, as the extension says:\n"
        "                             .png  the picture: Mono as grey, Bayer\n"
        "                                   demosaiced to RGB, BGR, RGBa, BGRa and\n"
        "                                   YCbCr422 as RGB; deeper than 8 bits as\n"
        "                                   16-bit with the samples at the top (where\n"
        "                                   the tool is built with libpng)\n"
        "                             .pgm  the camera's samples of Mono and Bayer\n"
        "                                   frames (packed ones unpacked; a Bayer\n"
        "                                   frame as its mosaic), largest value\n"
        "                                   2^bits - 1\n"
        "                             .ppm  the picture of a colour frame, as .png\n"
        "                             .raw  the frame's bytes as the camera sent them\n"
        "                           checked before the camera starts, using the\n"
        "                           camera's Width, Height and PixelFormat\n"
        "      --raw                save the frame's bytes as the camera sent them,\n"
        "                           whatever FILE's extension\n"
        "      --save-frames K      save the first K frames; FILE gets the frame's\n"
        "                           number before its extension (grab-000001.png)\n";
    text +=
        "  -h, --help               this text\n"
        "      --version            the tool's version (the library's)\n"
        "\n"
        "Order: the card reads, Corvane_Init for the mode, the trigger setup, the\n"
        "feature writes (in the order given), the exposure, the feature reads;\n"
        "then the camera's Width, Height and PixelFormat give the frame size, and\n"
        "the camera runs for the frames. A value option given twice keeps the last value; --set,\n"
        "--card-set, --get and --card-get add up.\n"
        "\n";
    // This paragraph is generated from PixelFormats::all, so a format added there shows up in the
    // help without an edit here.
    text += pixelFormatsText();
    text +=
        "\n"
        "Summary: the frames, the time spent grabbing (saving excluded), frames\n"
        "per second, and the latency of a frame: the time one\n"
        "Corvane_SetTriggerSoftware took (request, wait and copy; over the first\n"
        "10000000 frames). On a terminal a progress bar is shown while grabbing,\n"
        "and once a second a line: the seconds since the start, the frames so\n"
        "far, frames/s and MiB/s over the last second, and the frames lost (\"-\"\n"
        "while nothing tells them: the library's functions do not).\n"
        "\n"
        "Ctrl-C (or a termination request) stops the grab after the current\n"
        "frame: the camera is stopped, the live state disposed of, and the\n"
        "summary covers the frames grabbed. A stop by Ctrl-C is no failure.\n"
        "\n"
        "Exit status: 0 success; 1 a library call or saving a frame failed (the\n"
        "library's message is printed on the standard output, with the meaning of\n"
        "a GenApi error code, then the call that failed on the standard error);\n"
        "2 the command line is wrong; 128 + the signal's number after a\n"
        "termination request (143 for SIGTERM); 0 after Ctrl-C.\n";
    return text;
}

}  // namespace GrabTool
