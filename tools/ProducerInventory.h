// What a GenTL producer offers, gathered for vantixcam-info: its interfaces
// and devices with their information, and the features of the camera, card
// and data-stream modules of the first device (the one the library opens)
// with their current values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/NodeMapTree.h"

namespace InfoTool {

// One information entry or one feature: a value, or why it has none.
struct Entry {
    std::string name;
    std::string value;
    std::string error;  // empty when value holds the answer
    // Features of the inventory only: what the producer's answers show of
    // the feature's type (featureTypes), "" when they do not show it.
    std::string type;
};

// The types a feature can be shown with. A feature without a value (its read
// is refused as of the wrong type) is a command or a category; "command"
// when the producer says so, else both.
namespace featureTypes {
inline constexpr const char* integer = "integer";
inline constexpr const char* floating = "float";
inline constexpr const char* boolean = "boolean";
inline constexpr const char* enumeration = "enumeration";
inline constexpr const char* string = "string";
inline constexpr const char* command = "command";
inline constexpr const char* commandOrCategory = "command or category";
}  // namespace featureTypes

// True for the types whose features have no value.
bool hasNoValue(const std::string& type);

struct DeviceInfo {
    std::string id;
    std::vector<Entry> info;
};

struct InterfaceInfo {
    std::string id;
    std::vector<Entry> info;
    std::vector<DeviceInfo> devices;
    std::string error;  // the device list could not be read
};

struct ModuleFeatures {
    std::string module;  // "camera", "card" or "stream"
    // The node map's feature tree where the module serves one this build can
    // read; else the flat list of the producer's feature calls, with the
    // reason there is no tree.
    std::optional<NodeMapTree> tree;
    std::string noTree;
    std::vector<Entry> features;
    std::string error;  // the module could not be reached or listed
};

struct Inventory {
    std::string producerPath;
    std::vector<Entry> producerInfo;
    std::vector<InterfaceInfo> interfaces;
    std::string featureDevice;  // the device whose modules' features follow
    std::vector<ModuleFeatures> modules;
};

// Loads the producer at path and asks it. Each module's features come from
// its node map (NodeMapTree.h) where it serves one; else each feature of the
// producer's list is read as text and as an integer: the feature calls have
// no query for a feature's type, access, range or enumeration entries, so
// the type is what these two answers show (and what the details of a
// wrong-type refusal name). Throws the binding's errors when
// the producer cannot be loaded or its transport layer opened; failures of
// single answers are kept in the entries instead.
Inventory takeInventory(const std::string& path);

// The current values of the named features of the card (the device module
// of the first device of the first interface, opened read-only). Throws as
// takeInventory does; a feature that cannot be read has its error entry.
std::vector<Entry> readCardFeatures(const std::string& path, const std::vector<std::string>& names);

// The node map of the camera of the first device of the first interface,
// opened read-only for the reading (so before a host opens it: a producer
// may refuse a second open); nullopt with *whyNot as readNodeMap gives it,
// or why the camera could not be reached.
std::optional<NodeMapTree> readCameraNodeMap(const std::string& path, std::string* whyNot);

}  // namespace InfoTool
