/*
 * Searches a finished feature tree and renders single features as JSON or as a line of text,
 * without touching the camera. Limits and values arrive as text, with an empty text or -1 meaning
 * unknown; both renderers leave such fields out, and the JSON one turns numeric text back into
 * numbers. The search functions return pointers into the caller's tree, which must outlive them
 * unchanged.
 */
#include "tools/NodeMapTree.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace InfoTool {
namespace {

template <typename Number>
std::optional<Number> parsed(const std::string& text) {
    Number number{};
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, number);
    // The whole text must be used up: "640" parses, while "640px", an empty text and a number out
    // of range do not.
    if (first == last || error != std::errc() || end != last) return std::nullopt;
    return number;
}

// A value or limit as JSON: a number for an integer or float feature (the
// text if it does not parse, e.g. "inf").
nlohmann::ordered_json numberJson(const std::string& type, const std::string& text) {
    if (type == "integer") {
        if (const auto number = parsed<int64_t>(text)) return *number;
    } else if (type == "float") {
        // from_chars also accepts "inf" and "nan", for which JSON has no number, so these fall
        // through and stay text.
        if (const auto number = parsed<double>(text); number && std::isfinite(*number)) return *number;
    }
    return text;
}

// Appends in tree order, so the features of a nested category come where that category stands
// among its siblings.
void collectLeaves(const FeatureFacts& tree, std::vector<const FeatureFacts*>& found) {
    for (const FeatureFacts& feature : tree.features) {
        if (feature.type == "category") {
            collectLeaves(feature, found);
        } else {
            found.push_back(&feature);
        }
    }
}

}  // namespace

// Looks at a node before its children and stops at the first match, so a feature listed in several
// categories is found at its first place.
const FeatureFacts* findFeature(const FeatureFacts& tree, const std::string& name) {
    if (tree.name == name) return &tree;
    for (const FeatureFacts& feature : tree.features) {
        if (const FeatureFacts* found = findFeature(feature, name)) return found;
    }
    return nullptr;
}

std::vector<const FeatureFacts*> leafFeatures(const FeatureFacts& tree) {
    std::vector<const FeatureFacts*> found;
    collectLeaves(tree, found);
    return found;
}

// ordered_json keeps the order of insertion, so the order of the statements here is the order of
// the fields in the output.
nlohmann::ordered_json featureJson(const FeatureFacts& feature) {
    nlohmann::ordered_json item = {{"name", feature.name}, {"type", feature.type}};
    if (feature.type == "category") {
        auto features = nlohmann::ordered_json::array();
        for (const FeatureFacts& child : feature.features) features.push_back(featureJson(child));
        // A display name that merely repeats the name is left out.
        if (!feature.displayName.empty() && feature.displayName != feature.name) {
            item["displayName"] = feature.displayName;
        }
        if (!feature.description.empty()) item["description"] = feature.description;
        item["features"] = std::move(features);
        return item;
    }
    item["access"] = feature.access;
    if (feature.hasValue) {
        if (feature.type == "boolean") {
            item["value"] = feature.value == "true";
        } else {
            item["value"] = numberJson(feature.type, feature.value);
        }
    }
    if (!feature.valueError.empty()) item["error"] = feature.valueError;
    if (!feature.minimum.empty()) item["min"] = numberJson(feature.type, feature.minimum);
    if (!feature.maximum.empty()) item["max"] = numberJson(feature.type, feature.maximum);
    if (!feature.increment.empty()) item["increment"] = numberJson(feature.type, feature.increment);
    if (!feature.unit.empty()) item["unit"] = feature.unit;
    if (feature.type == "enumeration") {
        auto entries = nlohmann::ordered_json::array();
        for (const EntryFacts& entry : feature.entries) {
            // Each inner pair begins with a string, which makes the library build an object here
            // rather than an array of arrays.
            entries.push_back({{"name", entry.name}, {"value", entry.value}, {"available", entry.available}});
        }
        item["entries"] = std::move(entries);
    }
    // 0 is a known length and is written; only the default of -1 is not.
    if (feature.maximumLength >= 0) item["maxLength"] = feature.maximumLength;
    if (!feature.displayName.empty() && feature.displayName != feature.name) item["displayName"] = feature.displayName;
    if (!feature.description.empty()) item["description"] = feature.description;
    if (!feature.visibility.empty()) item["visibility"] = feature.visibility;
    return item;
}

// A float might give "Gain: float, read-write = 1.5 dB [0 to 24, increment 0.5]".
std::string featureLine(const FeatureFacts& feature) {
    std::string line = feature.name + ": " + feature.type;
    if (feature.type == "category") return line;
    line += ", " + feature.access;
    if (feature.hasValue) line += " = " + feature.value;
    if (!feature.valueError.empty()) line += " (" + feature.valueError + ")";
    // The unit belongs to the value and is dropped when there is none.
    if (!feature.unit.empty() && feature.hasValue) line += " " + feature.unit;
    if (!feature.minimum.empty() || !feature.maximum.empty()) {
        // One missing limit shows as "?", as in "[0 to ?]"; with both missing the bracket goes,
        // and the increment with it.
        line += " [" + (feature.minimum.empty() ? std::string("?") : feature.minimum) + " to " +
                (feature.maximum.empty() ? std::string("?") : feature.maximum);
        // The limits are text, so this compares text; decimal and to_string both give "1" for a
        // step of one.
        if (!feature.increment.empty() && feature.increment != "1") line += ", increment " + feature.increment;
        line += "]";
    }
    if (feature.maximumLength >= 0) line += " [up to " + std::to_string(feature.maximumLength) + " characters]";
    if (!feature.entries.empty()) {
        line += " {";
        for (size_t i = 0; i < feature.entries.size(); ++i) {
            if (i > 0) line += ", ";
            line += feature.entries[i].name;
            if (!feature.entries[i].available) line += " (not available)";
        }
        line += "}";
    }
    return line;
}

}  // namespace InfoTool
