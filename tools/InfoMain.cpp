// vantixcam-info: what a GenTL producer offers: its interfaces and devices
// with their information, and the features of the camera, card and data
// stream that the library would open, with their current values and, where
// a module serves its node map, their tree with types, access and limits.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/DefaultProducer.h"
#include "tools/GenapiCodes.h"
#include "tools/ProducerInventory.h"

namespace InfoTool {
namespace {

// The exit statuses and the rules for choosing a producer described here are carried out by main,
// run and parseOptions; a change there needs one here too.
const char* const usage =
    "Usage: vantixcam-info [options]\n"
    "\n"
    "Lists what a GenTL producer offers: the producer's information, its\n"
    "interfaces and devices with their information, and the features of the\n"
    "camera, the card and the data stream of the first device of the first\n"
    "interface (the one the library opens) with their current values. The\n"
    "device is opened read-only.\n"
    "\n"
    "Where a module serves its node map (the GenApi XML, read through the\n"
    "module's port), its features are shown as the node map's tree of\n"
    "categories, each with its type, access, value, range and increment,\n"
    "unit, enumeration entries and description; the nodes behind the\n"
    "features (registers, converters) are not listed. Where it serves none,\n"
    "or this build has no GenApi parser (the Windows tools), the producer's\n"
    "flat feature list: each feature with the type its answers show.\n"
    "\n"
    "Options:\n"
    "  -p, --producer FILE      the GenTL producer (.cti) to ask; without it the\n"
    "                           one a CORVANE_*_CTI variable names (as the library\n"
    "                           would choose), else the simulated producer\n"
    "                           simcti.cti of this installation\n"
    "      --producer-from-env  only the producer the CORVANE_* variables name\n"
    "      --json               print one JSON object instead of text: modules'\n"
    "                           features as a tree, numbers as JSON numbers\n"
    "      --feature NAME       only the camera feature NAME, with all its facts\n"
    "                           (with --json one JSON object); exit status 1 if\n"
    "                           the camera's node map has no such feature\n"
    "  -h, --help               this text\n"
    "      --version            the tool's version\n"
    "\n"
    "Exit status: 0 success (a feature that cannot be read is shown with the\n"
    "reason); 1 the producer cannot be loaded or opened, or --feature names no\n"
    "feature; 2 the command line is wrong.\n";

// What the command line asked for. An empty producer or feature means the option was not given,
// which is why parseOptions refuses empty values for both.
struct Options {
    std::string producer;
    bool producerFromEnvironment = false;
    bool json = false;
    std::string feature;
    bool help = false;
    bool version = false;
};

// Returns "" or the reason the command line is wrong.
std::string parseOptions(const std::vector<std::string>& arguments, Options& options) {
    // Arguments are read left to right, and a repeated option overwrites the earlier value.
    // Parsing stops at the first argument that is wrong.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--producer" || argument == "-p") {
            // The value is the next argument, whatever it looks like: "--producer --json" takes
            // "--json" as the file name.
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) return argument + " needs a file name";
            options.producer = arguments[++i];
        } else if (argument.rfind("--producer=", 0) == 0 && argument.size() > 11) {
            // "--producer=" is 11 characters long, so the file name starts at index 11. With
            // nothing after the equals sign the size test fails and the argument ends up as
            // unknown.
            options.producer = argument.substr(11);
        } else if (argument == "--producer-from-env") {
            options.producerFromEnvironment = true;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--feature") {
            if (i + 1 == arguments.size() || arguments[i + 1].empty()) return argument + " needs a feature name";
            options.feature = arguments[++i];
        } else if (argument.rfind("--feature=", 0) == 0 && argument.size() > 10) {
            // The same with the 10 characters of "--feature=".
            options.feature = argument.substr(10);
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else {
            return "unknown argument \"" + argument + "\"";
        }
    }
    // Checked after the loop so that the order of the two options does not matter.
    if (options.producerFromEnvironment && !options.producer.empty()) {
        return "--producer and --producer-from-env exclude each other";
    }
    return {};
}

// A value as shown, or the reason there is none (with a GenApi code's meaning).
std::string shown(const Entry& entry) {
    // An error takes precedence over the value; the parentheses set a reason apart from a real
    // value.
    return entry.error.empty() ? entry.value : "(" + GrabTool::explainGenapiCode(entry.error) + ")";
}

// Used for information entries, whose type is not shown; the caller picks the indent to match the
// nesting.
void printEntries(const std::vector<Entry>& entries, const char* indent, const char* separator) {
    for (const Entry& entry : entries) {
        std::printf("%s%s%s%s\n", indent, entry.name.c_str(), separator, shown(entry).c_str());
    }
}

// "  Width = 640 (integer)", "  TriggerSoftware: command"; no type shown
// where the producer's answers do not tell it.
void printFeatures(const std::vector<Entry>& features) {
    for (const Entry& feature : features) {
        // A type without a value, such as a command, is shown by its type alone. The error is
        // tested first, so a failed entry reaches the next branch and shows its reason instead.
        if (feature.error.empty() && hasNoValue(feature.type)) {
            std::printf("  %s: %s\n", feature.name.c_str(), feature.type.c_str());
        } else if (!feature.error.empty() || feature.type.empty()) {
            std::printf("  %s = %s\n", feature.name.c_str(), shown(feature).c_str());
        } else {
            // Here the entry has a value and a known type, so the value is printed without going
            // through shown.
            std::printf("  %s = %s (%s)\n", feature.name.c_str(), feature.value.c_str(), feature.type.c_str());
        }
    }
}

// What the flat listing cannot show, said under its features.
const char* const notToldNote =
    "access, ranges and enumeration entries are not shown: the producer's feature calls have no query for them";

// A category's features, one line each, indented by depth; a feature's
// description on the line below.
void printTree(const InfoTool::FeatureFacts& category, const std::string& indent) {
    // The category's own line is left to the caller; only what is below it is printed here.
    for (const FeatureFacts& feature : category.features) {
        std::printf("%s%s\n", indent.c_str(), featureLine(feature).c_str());
        if (feature.type == "category") {
            // Each level adds two spaces: called with two, a top feature is indented by two, one
            // inside a category by four, one inside a category of that by six.
            printTree(feature, indent + "  ");
        } else if (!feature.description.empty()) {
            // Four spaces deeper than the feature's line, so that the description does not look
            // like a child feature, which would be two deeper. Categories get no description line.
            std::printf("%s    %s\n", indent.c_str(), feature.description.c_str());
        }
    }
}

// Prints the inventory in its own order: the producer, then each interface with its devices, then
// the modules whose features were read. chosenBecause tells the user why this producer was asked.
void printText(const Inventory& inventory, const std::string& chosenBecause) {
    std::printf("producer: %s (%s)\n", inventory.producerPath.c_str(), chosenBecause.c_str());
    printEntries(inventory.producerInfo, "  ", ": ");
    for (size_t i = 0; i < inventory.interfaces.size(); ++i) {
        const InterfaceInfo& interface = inventory.interfaces[i];
        std::printf("interface %zu: %s\n", i, interface.id.c_str());
        printEntries(interface.info, "  ", ": ");
        // An interface whose devices could not be listed still shows its own information, with the
        // reason in place of the list.
        if (!interface.error.empty()) std::printf("  devices: (%s)\n", interface.error.c_str());
        for (size_t j = 0; j < interface.devices.size(); ++j) {
            std::printf("  device %zu: %s\n", j, interface.devices[j].id.c_str());
            printEntries(interface.devices[j].info, "    ", ": ");
        }
    }
    for (const ModuleFeatures& module : inventory.modules) {
        // A module with a node map is printed as a tree and is then done; the flat list below is
        // for modules without one.
        if (module.tree) {
            std::printf("%s features (device %s), from the node map %s:\n", module.module.c_str(),
                        inventory.featureDevice.c_str(), module.tree->url.c_str());
            printTree(module.tree->root, "  ");
            continue;
        }
        std::printf("%s features (device %s):\n", module.module.c_str(), inventory.featureDevice.c_str());
        // The module's error comes before its features, since it may explain why the list is short
        // or empty.
        if (!module.error.empty()) std::printf("  (%s)\n", GrabTool::explainGenapiCode(module.error).c_str());
        printFeatures(module.features);
        // The note gives the reason for the missing node map. After an error it is left out, as
        // the reason is already printed above.
        if (module.error.empty()) std::printf("  note: no node map (%s); %s\n", module.noTree.c_str(), notToldNote);
    }
}

// A value as JSON: a number for an integer or float feature, true or false
// for a boolean, else (and for a text that does not parse) the text.
nlohmann::ordered_json valueJson(const Entry& entry) {
    // from_chars works on a pointer range and ignores the locale, so a decimal point is read the
    // same way on every system.
    const char* first = entry.value.data();
    const char* last = first + entry.value.size();
    if (entry.type == featureTypes::integer) {
        int64_t number = 0;
        const auto [end, error] = std::from_chars(first, last, number);
        // The whole text must be the number: "640" becomes 640, while "0x10" stops at the x after
        // reading 0 and falls through to be given as text.
        if (error == std::errc() && end == last && first != last) return number;
    } else if (entry.type == featureTypes::floating) {
        double number = 0;
        const auto [end, error] = std::from_chars(first, last, number);
        // from_chars also accepts "inf" and "nan", but JSON has no such numbers; they stay text
        // rather than turning into null.
        if (error == std::errc() && end == last && first != last && std::isfinite(number)) return number;
    } else if (entry.type == featureTypes::boolean) {
        // The comparison is exact: any text other than "true" gives false.
        return entry.value == "true";
    }
    // Reached by other types and by numbers that did not parse, so no value is lost.
    return entry.value;
}

nlohmann::ordered_json entriesJson(const std::vector<Entry>& entries) {
    // Made an array explicitly: a default value would be null, and an empty list would print as
    // null instead of [].
    auto list = nlohmann::ordered_json::array();
    for (const Entry& entry : entries) {
        // The double braces make an object with one key; the other keys are added only when there
        // is something to say.
        nlohmann::ordered_json item = {{"name", entry.name}};
        if (!entry.type.empty()) item["type"] = entry.type;
        if (!entry.error.empty()) {
            // An entry has either "error" or "value", not both; a command that was read without
            // error has neither, only its name and type.
            item["error"] = GrabTool::explainGenapiCode(entry.error);
        } else if (!hasNoValue(entry.type)) {
            item["value"] = valueJson(entry);
        }
        list.push_back(std::move(item));
    }
    return list;
}

// Builds the whole report in memory and prints it in one go, so an exception on the way leaves no
// half-written JSON on the output. ordered_json keeps the keys in the order they are added here.
void printJson(const Inventory& inventory, const std::string& chosenBecause) {
    nlohmann::ordered_json interfaces = nlohmann::ordered_json::array();
    for (const InterfaceInfo& interface : inventory.interfaces) {
        nlohmann::ordered_json devices = nlohmann::ordered_json::array();
        for (const DeviceInfo& device : interface.devices) {
            devices.push_back({{"id", device.id}, {"info", entriesJson(device.info)}});
        }
        nlohmann::ordered_json item = {{"id", interface.id}, {"info", entriesJson(interface.info)}, {"devices", devices}};
        // The key appears only on failure, so its presence tells a failed listing from an
        // interface that simply has no devices.
        if (!interface.error.empty()) item["error"] = interface.error;
        interfaces.push_back(std::move(item));
    }
    nlohmann::ordered_json modules = nlohmann::ordered_json::object();
    for (const ModuleFeatures& module : inventory.modules) {
        nlohmann::ordered_json item;
        if (module.tree) {
            item["nodeMap"] = module.tree->url;
            // The root category is only a container; its "features" array is taken so that the key
            // has the same place as in the flat form.
            item["features"] = featureJson(module.tree->root)["features"];
        } else {
            // The counterpart of the note in printText, left out under the same condition: an
            // error already explains the missing node map.
            if (!module.noTree.empty() && module.error.empty()) item["noNodeMap"] = module.noTree;
            item["features"] = entriesJson(module.features);
        }
        if (!module.error.empty()) item["error"] = GrabTool::explainGenapiCode(module.error);
        // Modules are keyed by name, so a reader can go straight to "camera"; two modules of the
        // same name would leave only the later one.
        modules[module.module] = std::move(item);
    }
    const nlohmann::ordered_json report = {
        {"producer",
         {{"path", inventory.producerPath}, {"chosen", chosenBecause}, {"info", entriesJson(inventory.producerInfo)}}},
        {"interfaces", interfaces},
        {"device", inventory.featureDevice},
        {"modules", modules}};
    // dump(2) indents by two spaces and throws if a text is not valid UTF-8; main then reports it
    // with status 1. puts adds the final newline.
    std::puts(report.dump(2).c_str());
}

// The camera feature --feature names, alone; 1 when there is none.
int printOneFeature(const Inventory& inventory, const Options& options) {
    // Points into the inventory, as does the feature found below, so both are valid only while the
    // caller keeps it.
    const ModuleFeatures* camera = nullptr;
    for (const ModuleFeatures& module : inventory.modules) {
        if (module.module == "camera") camera = &module;
    }
    std::string why;
    const FeatureFacts* feature = nullptr;
    if (camera == nullptr) {
        why = "the producer lists no device";
    } else if (!camera->tree) {
        // Without a tree the module's error is the better reason; only when there is none does
        // noTree say why no node map exists.
        why = camera->error.empty() ? "the camera has no node map to describe it (" + camera->noTree + ")"
                                    : GrabTool::explainGenapiCode(camera->error);
    } else {
        // Any node findFeature returns will do, a category included; that case is handled at the
        // end.
        feature = findFeature(camera->tree->root, options.feature);
        if (feature == nullptr) why = "the camera's node map has no feature \"" + options.feature + "\"";
    }
    if (feature == nullptr) {
        // stdout may be buffered while stderr is not; flushing first keeps the two in order when
        // both go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "vantixcam-info: %s\n", why.c_str());
        return 1;
    }
    if (options.json) {
        std::puts(featureJson(*feature).dump(2).c_str());
    } else {
        std::printf("%s\n", featureLine(*feature).c_str());
        if (!feature->description.empty()) std::printf("    %s\n", feature->description.c_str());
        // For a category the line alone says little, so its content follows, indented below it.
        if (feature->type == "category") printTree(*feature, "  ");
    }
    return 0;
}

// Chooses the producer, takes the complete inventory, then prints one of three forms. The
// inventory is read in full even for a single feature. Failures in the first two steps are not
// caught here but passed on to main as exceptions.
int run(const Options& options) {
    // The same choice as vantixcam-grab's: --producer, else the CORVANE_*
    // variables as the library reads them, else the simulated camera.
    const GrabTool::ProducerChoice producer =
        GrabTool::chooseProducer(options.producer, options.producerFromEnvironment);
    const Inventory inventory = takeInventory(producer.path);
    // Comes before the general JSON branch because printOneFeature handles --json itself.
    if (!options.feature.empty()) {
        const int status = printOneFeature(inventory, options);
        // Output that could not be written, for instance to a full disk, turns a success into
        // status 1, so a script does not take a truncated result for a good one.
        return std::fflush(stdout) == 0 ? status : 1;
    }
    if (options.json) {
        printJson(inventory, producer.reason);
    } else {
        printText(inventory, producer.reason);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace
}  // namespace InfoTool

// Maps each outcome to the exit status the usage text promises: 2 for a wrong command line, 1 for
// a failure while running, otherwise what run returns.
int main(int argc, char** argv) {
    using namespace InfoTool;
    Options options;
    // The whole line is parsed before --help or --version is acted on, so "--help --bogus" is an
    // error with status 2.
    const std::string error = parseOptions(std::vector<std::string>(argv + 1, argv + argc), options);
    if (!error.empty()) {
        std::fprintf(stderr, "vantixcam-info: %s (see --help)\n", error.c_str());
        return 2;
    }
    // Help wins over version when both are given, and neither touches a producer.
    if (options.help) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (options.version) {
        std::puts("vantixcam-info " VANTIX_VERSION);
        return 0;
    }
    try {
        return run(options);
    } catch (const std::exception& failure) {
        // Text printed before the exception goes out first, so the message comes after it.
        std::fflush(stdout);
        std::fprintf(stderr, "vantixcam-info: %s\n", GrabTool::explainGenapiCode(failure.what()).c_str());
        return 1;
    }
}
