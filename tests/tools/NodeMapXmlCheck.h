// Checks a feature tree as the tools show it in JSON against the node-map
// XML it came from, read here by plain text scanning: each category lists
// the XML's pFeature entries in order, each feature has the type of its XML
// element, the literal limits and unit of its element, and an enumeration
// its entries in order; no register or converter node is listed.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ToolTest {

class NodeMapXml {
public:
    explicit NodeMapXml(const std::string& xml) {
        for (size_t open = xml.find('<'); open != std::string::npos; open = xml.find('<', open + 1)) {
            const size_t close = xml.find('>', open);
            if (close == std::string::npos) break;
            const std::string element = xml.substr(open + 1, close - open - 1);
            const size_t tagEnd = element.find_first_of(" \t\r\n/");
            const std::string tag = element.substr(0, tagEnd);
            const std::string name = attribute(element, "Name");
            if (tag.empty() || !std::isalpha(static_cast<unsigned char>(tag[0])) || name.empty() ||
                tag == "EnumEntry" || tags_.count(name) != 0) {
                continue;
            }
            tags_[name] = tag;
            const bool empty = element.back() == '/';
            const size_t end = empty ? close + 1 : xml.find("</" + tag + ">", close);
            bodies_[name] = xml.substr(close + 1, end == std::string::npos ? 0 : end - close - 1);
        }
    }

    // The element's tag ("Integer", "IntReg", ...); "" for no such node.
    std::string tag(const std::string& name) const {
        const auto found = tags_.find(name);
        return found == tags_.end() ? "" : found->second;
    }
    // Every text of one child element of the node's body, in order.
    std::vector<std::string> children(const std::string& name, const std::string& child) const {
        std::vector<std::string> found;
        const auto body = bodies_.find(name);
        if (body == bodies_.end()) return found;
        const std::string& text = body->second;
        for (size_t at = text.find("<" + child); at != std::string::npos; at = text.find("<" + child, at + 1)) {
            const size_t after = at + 1 + child.size();
            if (after >= text.size() || (text[after] != '>' && !std::isspace(static_cast<unsigned char>(text[after])))) {
                continue;
            }
            const size_t start = text.find('>', after) + 1;
            const size_t stop = text.find('<', start);
            found.push_back(trimmed(text.substr(start, stop - start)));
        }
        return found;
    }
    std::vector<std::string> entries(const std::string& name) const {
        std::vector<std::string> found;
        const auto body = bodies_.find(name);
        if (body == bodies_.end()) return found;
        const std::string& text = body->second;
        for (size_t at = text.find("<EnumEntry"); at != std::string::npos; at = text.find("<EnumEntry", at + 1)) {
            found.push_back(attribute(text.substr(at, text.find('>', at) - at), "Name"));
        }
        return found;
    }

private:
    static std::string attribute(const std::string& element, const std::string& name) {
        const std::string key = " " + name + "=\"";
        const size_t at = element.find(key);
        if (at == std::string::npos) return {};
        const size_t start = at + key.size();
        return element.substr(start, element.find('"', start) - start);
    }
    static std::string trimmed(const std::string& text) {
        const size_t first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return {};
        return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    }

    std::map<std::string, std::string> tags_;
    std::map<std::string, std::string> bodies_;
};

// The type the tools give a node of the XML element `tag`.
inline std::string typeOfTag(const std::string& tag) {
    static const std::map<std::string, std::string> types = {
        {"Category", "category"},        {"Integer", "integer"},       {"IntReg", "integer"},
        {"MaskedIntReg", "integer"},     {"IntConverter", "integer"},  {"IntSwissKnife", "integer"},
        {"Float", "float"},              {"FloatReg", "float"},        {"Converter", "float"},
        {"SwissKnife", "float"},         {"Enumeration", "enumeration"}, {"Boolean", "boolean"},
        {"Command", "command"},          {"String", "string"},         {"StringReg", "string"},
        {"Register", "register"}};
    const auto found = types.find(tag);
    return found == types.end() ? "(" + tag + ")" : found->second;
}

// A literal number of the XML as JSON, to compare with the tree's.
inline nlohmann::json literal(const std::string& text, const std::string& type) {
    if (type == "integer") return static_cast<int64_t>(std::stoll(text, nullptr, 0));
    return std::stod(text);
}

// Checks the category `name` (its features as the tree lists them) and
// everything below it; counts the features seen.
inline void expectCategoryMatchesXml(const NodeMapXml& xml, const std::string& name, const nlohmann::json& features,
                                     size_t& seen) {
    std::vector<std::string> listed;
    for (const auto& feature : features) listed.push_back(feature["name"]);
    std::vector<std::string> expected;
    for (const std::string& child : xml.children(name, "pFeature")) {
        if (!xml.tag(child).empty()) expected.push_back(child);
    }
    EXPECT_EQ(listed, expected) << "the features of category " << name;
    for (const auto& feature : features) {
        const std::string feature_name = feature["name"];
        const std::string type = feature["type"];
        SCOPED_TRACE(feature_name);
        ++seen;
        EXPECT_EQ(type, typeOfTag(xml.tag(feature_name)));
        if (type == "category") {
            expectCategoryMatchesXml(xml, feature_name, feature["features"], seen);
            continue;
        }
        EXPECT_TRUE(feature.contains("access"));
        if (type == "enumeration") {
            std::vector<std::string> entries;
            for (const auto& entry : feature["entries"]) entries.push_back(entry["name"]);
            EXPECT_EQ(entries, xml.entries(feature_name));
        }
        const bool settable = feature["access"] == "read-write" || feature["access"] == "write-only";
        for (const auto& [element, key] : {std::pair{"Min", "min"}, std::pair{"Max", "max"}, std::pair{"Inc", "increment"}}) {
            const auto values = xml.children(feature_name, element);
            if (values.size() == 1 && settable) {
                EXPECT_EQ(feature.value(key, nlohmann::json()), literal(values[0], type)) << element;
            }
        }
        const auto units = xml.children(feature_name, "Unit");
        if (units.size() == 1) {
            EXPECT_EQ(feature.value("unit", ""), units[0]);
        }
    }
}

// The module's tree (the "features" under Root, as the tools print them).
inline void expectTreeMatchesXml(const nlohmann::json& rootFeatures, const std::string& xmlText) {
    const NodeMapXml xml(xmlText);
    size_t seen = 0;
    expectCategoryMatchesXml(xml, "Root", rootFeatures, seen);
    EXPECT_GT(seen, 5u);
}

}  // namespace ToolTest
