// A module's features as a GenICam node map: the XML text a GenApi
// implementation builds its features from, and the register map behind it.
// Every feature gets one register; the XML file itself is readable at its own
// address, as its "Local:" URL says. Register contents travel to and from the
// producer as the same text the features have by name, so a register access
// runs through the producer's own feature checks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "producer-common/Answers.h"

namespace ProducerCommon {

enum class NodeKind { Integer, Float, Enumeration, String, Command };
enum class NodeAccess { ReadOnly, ReadWrite, WriteOnly };

struct EnumEntry {
    std::string name;
    int64_t value = 0;
};

struct NodeDefinition {
    std::string name;
    NodeKind kind = NodeKind::Integer;
    NodeAccess access = NodeAccess::ReadOnly;
    int64_t minimum = 0;  // integers: a range when minimum < maximum
    int64_t maximum = 0;
    double floatMinimum = 0;  // floats: a range when floatMinimum < floatMaximum
    double floatMaximum = 0;
    std::vector<EnumEntry> entries;  // enumerations
    size_t length = 0;               // strings: register bytes (0: 64)
    std::string unit;
    // A selector (an integer): the node whose value is its largest listed
    // index, -1 when nothing is listed. The selector's range runs from 0 to
    // it, and the nodes it selects are available only inside that range.
    std::string maximumNode;
    // A selected node: the selector that picks which entry it shows.
    std::string selectedBy;
    // A node the producer refuses to change while acquisition runs: the
    // node that tells whether that lock holds (TLParamsLocked).
    std::string lockedBy;
    // Left out of the Root category: a helper of other nodes, not a feature.
    bool hidden = false;
};

NodeDefinition integerNode(std::string name, NodeAccess access, int64_t minimum = 0, int64_t maximum = 0);
NodeDefinition floatNode(std::string name, NodeAccess access, double minimum, double maximum, std::string unit = "");
NodeDefinition stringNode(std::string name, NodeAccess access, size_t length = 0);
NodeDefinition enumerationNode(std::string name, NodeAccess access, std::vector<EnumEntry> entries);
NodeDefinition commandNode(std::string name);

// How registers reach the module's values. read and write take and give the
// feature's text ("640", "1000.5", "Mono8"); execute runs a command.
struct NodeValues {
    std::function<std::optional<Failure>(const NodeDefinition&, std::string&)> read;
    std::function<std::optional<Failure>(const NodeDefinition&, const std::string&)> write;
    std::function<std::optional<Failure>(const NodeDefinition&)> execute;
};

struct RegisterRange {
    uint64_t address = 0;
    size_t length = 0;
};

// A name as the GenApi schema allows it ([A-Za-z_][A-Za-z0-9_]*): every
// other character becomes '_', and a leading digit gets one before it.
std::string schemaName(const std::string& text);

class NodeMap {
public:
    // fileName: the XML file's name in its URL ("SimCtiCamera.xml");
    // portName: the Port node the registers are read through ("Device").
    NodeMap(std::string fileName, std::string modelName, std::string portName, std::vector<NodeDefinition> nodes);

    const std::string& xml() const { return xml_; }
    const std::string& url() const { return url_; }
    const std::string& fileName() const { return fileName_; }
    const std::string& portName() const { return portName_; }
    RegisterRange xmlRange() const { return {xmlAddress, xml_.size()}; }
    const std::vector<NodeDefinition>& nodes() const { return nodes_; }
    std::optional<RegisterRange> registerOf(const std::string& name) const;

    // A read inside the XML file or inside one register; a write of one whole
    // register (a string register: from its start, up to its length).
    std::optional<Failure> read(uint64_t address, void* buffer, size_t size, const NodeValues& values) const;
    std::optional<Failure> write(uint64_t address, const void* buffer, size_t size, const NodeValues& values) const;

    static constexpr uint64_t firstRegister = 0x1000;
    static constexpr uint64_t xmlAddress = 0x100000;

private:
    struct Slot {
        size_t node;
        RegisterRange range;
    };
    const Slot* slotAt(uint64_t address, size_t size) const;

    std::string fileName_;
    std::string portName_;
    std::vector<NodeDefinition> nodes_;
    std::vector<Slot> slots_;
    std::string xml_;
    std::string url_;
};

}  // namespace ProducerCommon
