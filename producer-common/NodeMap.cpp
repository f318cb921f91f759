#include "producer-common/NodeMap.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>


namespace ProducerCommon {
namespace {

static_assert(std::endian::native == std::endian::little, "registers are little-endian copies of host values");

constexpr size_t numberLength = 8;
constexpr size_t defaultStringLength = 64;

// Used for the layout and again by encode, so the bytes built for a read have exactly the length
// that the XML announces. The node's own length counts only for strings.
size_t registerLength(const NodeDefinition& node) {
    if (node.kind != NodeKind::String) return numberLength;
    return node.length != 0 ? node.length : defaultStringLength;
}

const char* accessText(NodeAccess access) {
    switch (access) {
        case NodeAccess::ReadOnly: return "RO";
        case NodeAccess::ReadWrite: return "RW";
        case NodeAccess::WriteOnly: return "WO";
    }
    return "RO";
}

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string floatText(double value) {
    char text[64];
    auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : "0";
}

// Applied to units and the model name. Node, entry and port names enter the XML unescaped, so they
// must be plain names without markup characters.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// An FNV-style hash whose seed changes the starting value, so the same text yields two different
// halves for guid. It depends on nothing but its input and is therefore the same on every run.
uint64_t fnv(const std::string& text, uint64_t seed) {
    uint64_t hash = 1469598103934665603ull ^ seed;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// Spreads two 64-bit hashes over the 8-4-4-4-12 digits of a GUID: the first fills three groups,
// the top 16 and low 48 bits of the second fill the rest. The result is 36 characters plus the
// NUL.
std::string guid(const std::string& text) {
    const uint64_t a = fnv(text, 1), b = fnv(text, 2);
    char out[40];
    std::snprintf(out, sizeof out, "%08llX-%04llX-%04llX-%04llX-%012llX", static_cast<unsigned long long>(a >> 32),
                  static_cast<unsigned long long>((a >> 16) & 0xFFFF), static_cast<unsigned long long>(a & 0xFFFF),
                  static_cast<unsigned long long>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return out;
}

std::string registerXml(const char* element, const NodeDefinition& node, const std::string& name, RegisterRange range,
                        const std::string& port, const std::string& tail) {
    return "  <" + std::string(element) + " Name=\"" + name + "\">\n    <Address>0x" + hex(range.address) +
           "</Address>\n    <Length>" + std::to_string(range.length) + "</Length>\n    <AccessMode>" +
           accessText(node.access) + "</AccessMode>\n    <pPort>" + port +
           "</pPort>\n    <Cachable>NoCache</Cachable>\n" + tail + "  </" + element + ">\n";
}

// The name of the node that tells whether a selector's value is listed.
std::string listedNode(const std::string& selector) { return selector + "Listed"; }

// The availability and lock references a feature node starts with.
std::string conditionsXml(const NodeDefinition& node) {
    std::string xml;
    if (!node.selectedBy.empty()) xml += "    <pIsAvailable>" + listedNode(node.selectedBy) + "</pIsAvailable>\n";
    if (!node.lockedBy.empty()) xml += "    <pIsLocked>" + node.lockedBy + "</pIsLocked>\n";
    return xml;
}

// selected: the nodes a selector picks the entry of (empty for others).
std::string nodeXml(const NodeDefinition& node, RegisterRange range, const std::string& port,
                    const std::vector<std::string>& selected) {
    const std::string reg = node.name + "Reg";
    const std::string littleEndian = "    <Endianess>LittleEndian</Endianess>\n";
    const std::string intReg = registerXml("IntReg", node, reg, range, port, "    <Sign>Signed</Sign>\n" + littleEndian);
    switch (node.kind) {
        case NodeKind::Integer: {
            std::string xml = "  <Integer Name=\"" + node.name + "\">\n" + conditionsXml(node);
            for (const std::string& name : selected) xml += "    <pSelected>" + name + "</pSelected>\n";
            xml += "    <pValue>" + reg + "</pValue>\n";
            if (!node.maximumNode.empty()) {
                xml += "    <Min>0</Min>\n    <pMax>" + node.maximumNode + "</pMax>\n";
            } else if (node.minimum < node.maximum) {
                xml += "    <Min>" + std::to_string(node.minimum) + "</Min>\n    <Max>" + std::to_string(node.maximum) +
                       "</Max>\n";
            }
            xml += "  </Integer>\n" + intReg;
            if (!node.maximumNode.empty()) {
                xml += "  <IntSwissKnife Name=\"" + listedNode(node.name) + "\">\n    <pVariable Name=\"SEL\">" +
                       node.name + "</pVariable>\n    <pVariable Name=\"MAX\">" + node.maximumNode +
                       "</pVariable>\n    <Formula>(SEL &gt;= 0) &amp;&amp; (SEL &lt;= MAX)</Formula>\n"
                       "  </IntSwissKnife>\n";
            }
            return xml;
        }
        case NodeKind::Float: {
            std::string xml = "  <Float Name=\"" + node.name + "\">\n" + conditionsXml(node) + "    <pValue>" + reg +
                              "</pValue>\n";
            if (node.floatMinimum < node.floatMaximum) {
                xml += "    <Min>" + floatText(node.floatMinimum) + "</Min>\n    <Max>" + floatText(node.floatMaximum) +
                       "</Max>\n";
            }
            if (!node.unit.empty()) xml += "    <Unit>" + escaped(node.unit) + "</Unit>\n";
            return xml + "  </Float>\n" + registerXml("FloatReg", node, reg, range, port, littleEndian);
        }
        case NodeKind::Enumeration: {
            std::string xml = "  <Enumeration Name=\"" + node.name + "\">\n" + conditionsXml(node);
            for (const EnumEntry& entry : node.entries) {
                xml += "    <EnumEntry Name=\"" + entry.name + "\">\n      <Value>" + std::to_string(entry.value) +
                       "</Value>\n    </EnumEntry>\n";
            }
            return xml + "    <pValue>" + reg + "</pValue>\n  </Enumeration>\n" + intReg;
        }
        case NodeKind::String: {
            std::string xml = registerXml("StringReg", node, node.name, range, port, "");
            const size_t bodyAt = xml.find('\n') + 1;
            return xml.insert(bodyAt, conditionsXml(node));
        }
        case NodeKind::Command:
            return "  <Command Name=\"" + node.name + "\">\n" + conditionsXml(node) + "    <pValue>" + reg +
                   "</pValue>\n    <CommandValue>1</CommandValue>\n  </Command>\n" + intReg;
    }
    return "";
}

// The whole text must be one number: "12" parses, while "", "12 " and "+12" give nullopt, as does
// a value too large for T.
template <typename T>
std::optional<T> parseNumber(const std::string& text) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Failure invalidValue(const NodeDefinition& node, const std::string& what) {
    return {GC_ERR_INVALID_VALUE, "register of " + node.name + ": " + what};
}

// The register's bytes for a feature's text.
std::optional<Failure> encode(const NodeDefinition& node, const std::string& text, std::vector<unsigned char>& bytes) {
    // Zeroing first pads short strings with NULs and is the complete answer for a command.
    bytes.assign(registerLength(node), 0);
    switch (node.kind) {
        case NodeKind::Integer: {
            const auto value = parseNumber<int64_t>(text);
            if (!value) return invalidValue(node, "the value \"" + text + "\" is not an integer");
            std::memcpy(bytes.data(), &*value, sizeof *value);
            return std::nullopt;
        }
        case NodeKind::Float: {
            const auto value = parseNumber<double>(text);
            if (!value) return invalidValue(node, "the value \"" + text + "\" is not a number");
            std::memcpy(bytes.data(), &*value, sizeof *value);
            return std::nullopt;
        }
        case NodeKind::Enumeration:
            for (const EnumEntry& entry : node.entries) {
                if (entry.name == text) {
                    std::memcpy(bytes.data(), &entry.value, sizeof entry.value);
                    return std::nullopt;
                }
            }
            // A read fails here when the producer answers a text that the XML does not list, since
            // there is no number to send for it.
            return invalidValue(node, "the value \"" + text + "\" is not one of its entries");
        case NodeKind::String:
            // A text as long as the register fills it with no NUL, and a longer one is cut; decode
            // accepts the unterminated form.
            std::memcpy(bytes.data(), text.data(), std::min(text.size(), bytes.size()));
            return std::nullopt;
        case NodeKind::Command: return std::nullopt;  // reads as 0: done
    }
    return std::nullopt;
}

// A feature's text for the bytes written to its register.
std::optional<Failure> decode(const NodeDefinition& node, const unsigned char* bytes, size_t size, std::string& text) {
    int64_t integer = 0;
    // Reads 8 bytes whatever the size argument says, so NodeMap::write must have checked the
    // length of a number first. Strings are left out because they may be shorter.
    if (node.kind != NodeKind::String) std::memcpy(&integer, bytes, sizeof integer);
    switch (node.kind) {
        case NodeKind::Integer: text = std::to_string(integer); return std::nullopt;
        case NodeKind::Float: {
            double real = 0;
            std::memcpy(&real, bytes, sizeof real);
            // Refuses NaN and the infinities. The node's limits are not compared here, so a finite
            // value outside them still reaches NodeValues.
            if (!std::isfinite(real)) return invalidValue(node, "the value is not a finite number");
            text = floatText(real);
            return std::nullopt;
        }
        case NodeKind::Enumeration:
            for (const EnumEntry& entry : node.entries) {
                if (entry.value == integer) {
                    text = entry.name;
                    return std::nullopt;
                }
            }
            return invalidValue(node, "the value " + std::to_string(integer) + " is not one of its entries");
        case NodeKind::String: {
            // The text stops at the first NUL, or takes all the bytes when there is none: "ab",
            // NUL, "c" gives "ab".
            const auto* end = static_cast<const unsigned char*>(std::memchr(bytes, 0, size));
            text.assign(reinterpret_cast<const char*>(bytes), end != nullptr ? static_cast<size_t>(end - bytes) : size);
            return std::nullopt;
        }
        case NodeKind::Command: text = std::to_string(integer); return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::string schemaName(const std::string& text) {
    std::string name;
    for (const char c : text) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        name += allowed ? c : '_';
    }
    if (name.empty() || (name.front() >= '0' && name.front() <= '9')) name.insert(name.begin(), '_');
    return name;
}

NodeDefinition integerNode(std::string name, NodeAccess access, int64_t minimum, int64_t maximum) {
    NodeDefinition node;
    node.name = std::move(name);
    node.kind = NodeKind::Integer;
    node.access = access;
    node.minimum = minimum;
    node.maximum = maximum;
    return node;
}

NodeDefinition floatNode(std::string name, NodeAccess access, double minimum, double maximum, std::string unit) {
    NodeDefinition node;
    node.name = std::move(name);
    node.kind = NodeKind::Float;
    node.access = access;
    node.floatMinimum = minimum;
    node.floatMaximum = maximum;
    node.unit = std::move(unit);
    return node;
}

NodeDefinition stringNode(std::string name, NodeAccess access, size_t length) {
    NodeDefinition node;
    node.name = std::move(name);
    node.kind = NodeKind::String;
    node.access = access;
    node.length = length;
    return node;
}

NodeDefinition enumerationNode(std::string name, NodeAccess access, std::vector<EnumEntry> entries) {
    NodeDefinition node;
    node.name = std::move(name);
    node.kind = NodeKind::Enumeration;
    node.access = access;
    node.entries = std::move(entries);
    return node;
}

NodeDefinition commandNode(std::string name) {
    NodeDefinition node;
    node.name = std::move(name);
    node.kind = NodeKind::Command;
    // Clients only write commands, yet NodeMap::read still answers the register with 0.
    node.access = NodeAccess::WriteOnly;
    return node;
}

NodeMap::NodeMap(std::string fileName, std::string modelName, std::string portName, std::vector<NodeDefinition> nodes)
    : fileName_(std::move(fileName)), portName_(std::move(portName)), nodes_(std::move(nodes)) {
    uint64_t next = firstRegister;
    std::string body = "  <Category Name=\"Root\" NameSpace=\"Standard\">\n";
    for (const NodeDefinition& node : nodes_) {
        if (!node.hidden) body += "    <pFeature>" + node.name + "</pFeature>\n";
    }
    body += "  </Category>\n";
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const RegisterRange range{next, registerLength(nodes_[i])};
        slots_.push_back({i, range});
        next += (range.length + 7) / 8 * 8;
        std::vector<std::string> selected;
        for (const NodeDefinition& other : nodes_) {
            if (other.selectedBy == nodes_[i].name) selected.push_back(other.name);
        }
        body += nodeXml(nodes_[i], range, portName_, selected);
    }
    body += "  <Port Name=\"" + portName_ + "\" NameSpace=\"Standard\"/>\n";
    xml_ = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RegisterDescription ModelName=\"" + schemaName(modelName) +
           "\" VendorName=\"vantixcam\" StandardNameSpace=\"None\" SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\""
           " SchemaSubMinorVersion=\"0\" MajorVersion=\"1\" MinorVersion=\"0\" SubMinorVersion=\"0\" ProductGuid=\"" +
           guid(fileName_) + "\" VersionGuid=\"" + guid(body) +
           "\" xmlns=\"http://www.genicam.org/GenApi/Version_1_1\""
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
           " xsi:schemaLocation=\"http://www.genicam.org/GenApi/Version_1_1"
           " http://www.genicam.org/GenApi/GenApiSchema_Version_1_1.xsd\">\n" +
           body + "</RegisterDescription>\n";
    url_ = "Local:" + fileName_ + ";" + hex(xmlAddress) + ";" + hex(xml_.size()) + "?SchemaVersion=1.1.0";
}

// A linear search in which the first of two equal names wins; nullopt means that no node has the
// name.
std::optional<RegisterRange> NodeMap::registerOf(const std::string& name) const {
    for (const Slot& slot : slots_) {
        if (nodes_[slot.node].name == name) return slot.range;
    }
    return std::nullopt;
}

// Finds the register that holds the whole access. Offsets are subtracted rather than ends added,
// so an address near the top of the 64-bit range cannot wrap. For 8 bytes at 0x100, an access of 4
// at 0x104 fits and one of 5 does not. A size of 0 passes, so the callers refuse it themselves.
const NodeMap::Slot* NodeMap::slotAt(uint64_t address, size_t size) const {
    for (const Slot& slot : slots_) {
        if (address >= slot.range.address && address - slot.range.address < slot.range.length &&
            size <= slot.range.length - (address - slot.range.address)) {
            return &slot;
        }
    }
    return nullptr;
}

namespace {

Failure outsideMap(uint64_t address, size_t size, const char* what) {
    return {GC_ERR_INVALID_ADDRESS, std::string(what) + " of " + std::to_string(size) + " bytes at 0x" + hex(address) +
                                        " is not inside one register or the XML file of this port"};
}

}  // namespace

std::optional<Failure> NodeMap::read(uint64_t address, void* buffer, size_t size, const NodeValues& values) const {
    // The XML is tried first and can be read in pieces of any size, as long as a piece does not
    // run past its end.
    if (address >= xmlAddress && address - xmlAddress <= xml_.size() && size <= xml_.size() - (address - xmlAddress)) {
        std::memcpy(buffer, xml_.data() + (address - xmlAddress), size);
        return std::nullopt;
    }
    const Slot* slot = slotAt(address, size);
    if (slot == nullptr || size == 0) return outsideMap(address, size, "a read");
    const NodeDefinition& node = nodes_[slot->node];
    std::string text;
    // A command has no value to ask for, so NodeValues is not called.
    if (node.kind != NodeKind::Command) {
        if (auto failure = values.read(node, text)) return failure;
    }
    std::vector<unsigned char> bytes;
    if (auto failure = encode(node, text, bytes)) return failure;
    // The whole register is encoded and only the requested part copied, so 4 bytes at offset 2
    // work. Each piece of a split read asks NodeValues anew and may see a newer value.
    std::memcpy(buffer, bytes.data() + (address - slot->range.address), size);
    return std::nullopt;
}

std::optional<Failure> NodeMap::write(uint64_t address, const void* buffer, size_t size, const NodeValues& values) const {
    const Slot* slot = slotAt(address, size);
    // Unlike a read, a write must start at the register's first byte, because decode treats the
    // bytes as a complete value.
    if (slot == nullptr || slot->range.address != address || size == 0) return outsideMap(address, size, "a write");
    const NodeDefinition& node = nodes_[slot->node];
    // Numbers need all 8 bytes. A string may be shorter, and then replaces the whole value:
    // writing 3 bytes sets a text of at most 3 characters.
    if (node.kind != NodeKind::String && size != slot->range.length) return outsideMap(address, size, "a write");
    if (node.access == NodeAccess::ReadOnly) {
        return Failure{GC_ERR_ACCESS_DENIED, "the register of " + node.name + " is read-only"};
    }
    std::string text;
    if (auto failure = decode(node, static_cast<const unsigned char*>(buffer), size, text)) return failure;
    if (node.kind == NodeKind::Command) {
        // Writing 0 succeeds without running anything.
        if (text == "0") return std::nullopt;
        if (text != "1") return invalidValue(node, "a command runs when 1 is written, not " + text);
        return values.execute(node);
    }
    return values.write(node, text);
}

}  // namespace ProducerCommon
