// A module's features as its node map describes them: the GenApi XML that
// the producer serves through the module's port, read and evaluated by a
// GenApi parser, gives each feature's type, access, value, limits, unit,
// enumeration entries and description, in the tree of its categories. Only
// features reachable from the categories under Root are listed: the
// registers, converters and other nodes behind them are the camera's
// workings, not features a user sets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Corvane {
class GenTL;
}

namespace InfoTool {

struct EntryFacts {
    std::string name;
    int64_t value = 0;
    bool available = true;  // the camera offers it now
};

struct FeatureFacts {
    std::string name;
    // category, integer, float, boolean, enumeration, string, command or register
    std::string type;
    // read-write, read-only, write-only, not available (now) or not implemented
    std::string access;
    std::string value;  // as text ("" with valueError set, or for a type without value)
    bool hasValue = false;
    std::string valueError;  // why a readable feature's value could not be read
    // Integer and float limits as text; "" where the node map gives none.
    std::string minimum, maximum, increment;
    std::string unit;
    std::vector<EntryFacts> entries;  // an enumeration's implemented entries
    int64_t maximumLength = -1;       // a string's, when known
    std::string displayName, description;
    // beginner, expert, guru or invisible: whom a user interface shows it to
    std::string visibility;
    std::vector<FeatureFacts> features;  // a category's
};

struct NodeMapTree {
    std::string url;     // where the XML came from, as the port names it
    FeatureFacts root;   // the category Root
};

// True when this build reads node maps (it has a GenApi parser).
bool nodeMapsReadable();

// The node map of the module behind `port` (a module handle of the producer
// is its port): its XML location from the port, the XML from the port's
// registers ("Local:", zipped or not) or from a file ("File:"), evaluated
// through the port's reads. nullopt with *whyNot set when the port serves
// none, the XML cannot be had or parsed, or this build has no parser.
std::optional<NodeMapTree> readNodeMap(Corvane::GenTL& gentl, void* port, std::string* whyNot);

// The feature named `name` in the tree (categories included); null if absent.
const FeatureFacts* findFeature(const FeatureFacts& tree, const std::string& name);

// Every feature of the tree that is not a category, depth first.
std::vector<const FeatureFacts*> leafFeatures(const FeatureFacts& tree);

// One feature as JSON (docs/view.md describes the fields): integer and float
// values and limits as numbers, booleans as true or false, a category's
// features nested under "features".
nlohmann::ordered_json featureJson(const FeatureFacts& feature);

// One feature as a line of text: "Width: integer, read-write = 640 (16 to
// 4096, increment 16) px", entries and description left to the caller.
std::string featureLine(const FeatureFacts& feature);

}  // namespace InfoTool
