// Node maps read with Aravis's GenApi implementation: the XML comes through
// the producer's port (or a file the port names), Aravis builds the nodes
// from it, and every register read and write it makes goes through the
// producer's GCReadPort and GCWritePort, as any GenTL consumer's GenApi does.
#include <arv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "gentl/GenTL.h"
#include "tools/NodeMapTree.h"
#include "tools/PortDevice.h"

namespace InfoTool {
namespace {

using ReadPortFn = GCReadPortFn;
using WritePortFn = GCWritePortFn;
using GetNumPortUrlsFn = GC_ERROR(GENTL_CALL*)(PORT_HANDLE, uint32_t*);
using GetPortUrlInfoFn = GC_ERROR(GENTL_CALL*)(PORT_HANDLE, uint32_t, int32_t, INFO_DATATYPE*, void*, size_t*);
using GetPortUrlFn = GC_ERROR(GENTL_CALL*)(PORT_HANDLE, char*, size_t*);

// The standard code of GCGetPortURLInfo for the URL itself.
constexpr int32_t urlInfoUrl = 0;
// A node-map file larger than this is not a node map.
constexpr uint64_t largestXml = 64u << 20;

// --- The XML ------------------------------------------------------------

// The text answer of a size-protocol query; nullopt when refused.
template <typename Query>
std::optional<std::string> textAnswer(const Query& query) {
    // The first call passes no buffer and only asks for the size; the second fills a buffer of
    // that size. The upper bound keeps a nonsensical size from becoming a huge allocation.
    size_t size = 0;
    if (query(nullptr, &size) != GC_ERR_SUCCESS || size == 0 || size > 65536) return std::nullopt;
    std::string text(size, '\0');
    if (query(text.data(), &size) != GC_ERR_SUCCESS) return std::nullopt;
    // The second call may report a size other than the first. Taking the smaller one keeps resize
    // from growing the text with bytes that nobody wrote. The loop below then drops terminators:
    // "abc" reported as 4 bytes ends up 3 long.
    text.resize(std::min(text.size(), size));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Asks for the URL at index 0 only, even when the port lists several. The older single-URL call is
// the fallback when the newer functions are absent, the count is refused or the count is zero; if
// the count succeeds but the URL itself is refused, the result is nullopt without trying the older
// call.
std::optional<std::string> portUrl(Corvane::Internal::GenTLImpl& impl, PORT_HANDLE port) {
    const auto numUrls = reinterpret_cast<GetNumPortUrlsFn>(impl.GCGetNumPortURLs);
    const auto urlInfo = reinterpret_cast<GetPortUrlInfoFn>(impl.GCGetPortURLInfo);
    uint32_t count = 0;
    if (numUrls != nullptr && urlInfo != nullptr && numUrls(port, &count) == GC_ERR_SUCCESS && count > 0) {
        return textAnswer([&](char* buffer, size_t* size) {
            INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
            return urlInfo(port, 0, urlInfoUrl, &type, buffer, size);
        });
    }
    // Producers of the first GenTL version name one URL only.
    const auto url = reinterpret_cast<GetPortUrlFn>(impl.GCGetPortURL);
    if (url == nullptr) return std::nullopt;
    return textAnswer([&](char* buffer, size_t* size) { return url(port, buffer, size); });
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    // The length test must come first, since equal reads prefix.size() characters of text. The
    // casts are needed because tolower is undefined for negative char values.
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// Accepts a text only if all of it is hexadecimal digits. from_chars knows no "0x" prefix: "1F00"
// gives 7936, while "0x1F00" stops at the x and is refused, as are an empty text and a number over
// 64 bits.
std::optional<uint64_t> hexNumber(const std::string& text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct XmlFile {
    std::string name;  // the file's name, which tells a zipped one
    std::string bytes;
};

// "Local:[///]NAME;ADDRESS;LENGTH[?...]": the file in the port's registers.
std::optional<XmlFile> localFile(const std::string& url, ReadPortFn read, PORT_HANDLE port, std::string* whyNot) {
    std::string rest = url.substr(6, url.find('?') == std::string::npos ? std::string::npos : url.find('?') - 6);
    rest.erase(0, rest.find_first_not_of('/'));
    const size_t first = rest.find(';');
    // A missing first semicolon is passed on as npos, so one test of second covers both missing
    // separators, and the substr calls below never see a bad position.
    const size_t second = first == std::string::npos ? first : rest.find(';', first + 1);
    const auto address = second == std::string::npos ? std::nullopt : hexNumber(rest.substr(first + 1, second - first - 1));
    const auto length = second == std::string::npos ? std::nullopt : hexNumber(rest.substr(second + 1));
    if (!address || !length) {
        *whyNot = "the node-map URL \"" + url + "\" is not NAME;ADDRESS;LENGTH";
        return std::nullopt;
    }
    // The length comes from the URL, so it is bounded before it decides how much memory is
    // allocated.
    if (*length == 0 || *length > largestXml) {
        *whyNot = "the node-map URL \"" + url + "\" gives a length of " + std::to_string(*length) + " bytes";
        return std::nullopt;
    }
    XmlFile file;
    file.name = rest.substr(0, first);
    file.bytes.assign(static_cast<size_t>(*length), '\0');
    size_t size = file.bytes.size();
    if (read == nullptr) {
        *whyNot = "the producer has no GCReadPort";
        return std::nullopt;
    }
    // size goes in as the room in the buffer and comes back as the bytes read, so a short read is
    // cut to its real length below.
    if (const GC_ERROR result = read(port, *address, file.bytes.data(), &size); result != GC_ERR_SUCCESS) {
        *whyNot = "reading the node map (" + url + ") through the port answered " + std::to_string(result);
        return std::nullopt;
    }
    file.bytes.resize(std::min(size, file.bytes.size()));
    return file;
}

// "File:[//]PATH[?...]": a file of this machine.
std::optional<XmlFile> diskFile(const std::string& url, std::string* whyNot) {
    std::string path = url.substr(5, url.find('?') == std::string::npos ? std::string::npos : url.find('?') - 5);
    if (path.rfind("//", 0) == 0) path.erase(0, 2);
    std::ifstream stream(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    // The iterators above read the stream's buffer directly and don't set its end-of-file flag, so
    // what this test catches is a file that did not open. One that opens but yields no bytes is
    // caught by the next test.
    if (!stream.good() && !stream.eof()) {
        *whyNot = "the node map " + path + " (from " + url + ") cannot be read";
        return std::nullopt;
    }
    if (bytes.empty()) {
        *whyNot = "the node map " + path + " (from " + url + ") is missing or empty";
        return std::nullopt;
    }
    XmlFile file;
    file.name = path;
    file.bytes = std::move(bytes);
    return file;
}

// The XML text of a file that may be a zip archive holding it.
std::optional<std::string> xmlText(XmlFile& file, std::string* whyNot) {
    // The content decides, not the file's name: a zip archive with entries begins with these four
    // bytes. The name serves only for the error message below.
    const bool zipped = file.bytes.rfind("PK\x03\x04", 0) == 0;
    if (!zipped) {
        while (!file.bytes.empty() && file.bytes.back() == '\0') file.bytes.pop_back();  // a register may pad it
        // Moves the bytes out to avoid copying a large text, so the caller must not use file.bytes
        // afterwards.
        return std::move(file.bytes);
    }
    std::unique_ptr<ArvZip, decltype(&arv_zip_free)> zip(arv_zip_new(file.bytes.data(), file.bytes.size()),
                                                         arv_zip_free);
    // Takes the first entry whose name ends in .xml, in any case of letters, and ignores further
    // ones. A null zip gives an empty loop, so an archive that cannot be opened ends in the same
    // message as one without XML.
    for (const GSList* item = zip ? arv_zip_get_file_list(zip.get()) : nullptr; item != nullptr; item = item->next) {
        const char* name = arv_zip_file_get_name(static_cast<ArvZipFile*>(item->data));
        const std::string entry = name != nullptr ? name : "";
        if (entry.size() < 4 || !startsWithNoCase(entry.substr(entry.size() - 4), ".xml")) continue;
        size_t size = 0;
        void* bytes = arv_zip_get_file(zip.get(), name, &size);
        if (bytes == nullptr) break;
        // Copied by its size rather than as a C string, because the unpacked bytes are raw data.
        // The buffer belongs to GLib's allocator and has to go back through g_free.
        std::string text(static_cast<const char*>(bytes), size);
        g_free(bytes);
        return text;
    }
    *whyNot = "the zipped node map " + file.name + " holds no readable .xml file";
    return std::nullopt;
}

// --- The features -------------------------------------------------------

// The message of a failed Aravis call, freed; "" without a failure.
std::string taken(GError*& error) {
    // GLib calls expect the error pointer to be null on entry. Clearing it through the reference
    // resets the caller's variable, so the callers here can use one variable for a row of calls as
    // long as they pass it through this function in between.
    if (error == nullptr) return {};
    std::string message = error->message != nullptr ? error->message : "failed";
    g_clear_error(&error);
    return message;
}

std::string decimal(double value) {
    char text[64];
    // to_chars gives the shortest text that reads back as the same double, whatever the locale:
    // 0.1 becomes "0.1", where to_string would give "0.100000".
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::to_string(value);
}

std::string text(const char* value) { return value != nullptr ? value : ""; }

const char* visibilityName(ArvGcVisibility visibility) {
    switch (visibility) {
        case ARV_GC_VISIBILITY_BEGINNER: return "beginner";
        case ARV_GC_VISIBILITY_EXPERT: return "expert";
        case ARV_GC_VISIBILITY_GURU: return "guru";
        case ARV_GC_VISIBILITY_INVISIBLE: return "invisible";
        // A visibility outside the four becomes an empty text, which featureJson leaves out.
        default: return "";
    }
}

// The words returned here steer readValue, readLimits and the functions that print features, which
// compare against them, so a changed word must change there too. Null marks a node that is not
// listed as a feature.
const char* typeOf(ArvGcNode* node) {
    // Enumerations and booleans also act as integers, string registers as
    // registers: the specific kinds first.
    if (ARV_IS_GC_CATEGORY(node)) return "category";
    if (ARV_IS_GC_ENUMERATION(node)) return "enumeration";
    if (ARV_IS_GC_BOOLEAN(node)) return "boolean";
    if (ARV_IS_GC_COMMAND(node)) return "command";
    if (ARV_IS_GC_FLOAT(node)) return "float";
    if (ARV_IS_GC_INTEGER(node)) return "integer";
    if (ARV_IS_GC_STRING(node)) return "string";
    if (ARV_IS_GC_REGISTER(node)) return "register";
    return nullptr;
}

// Asks from the most basic question to the finest: whether the feature exists in this camera,
// whether it can be used now, and only then how. An error while evaluating either of the first two
// counts as a no, so a broken feature is neither read nor given limits.
std::string accessOf(ArvGcFeatureNode* node) {
    GError* error = nullptr;
    const gboolean implemented = arv_gc_feature_node_is_implemented(node, &error);
    if (!taken(error).empty() || !implemented) return "not implemented";
    const gboolean available = arv_gc_feature_node_is_available(node, &error);
    if (!taken(error).empty() || !available) return "not available";
    switch (arv_gc_feature_node_get_actual_access_mode(node)) {
        case ARV_GC_ACCESS_MODE_RO: return "read-only";
        case ARV_GC_ACCESS_MODE_WO: return "write-only";
        default: return "read-write";
    }
}

// Fills either value or valueError. The getters answer with a default when they fail, so the text
// is formed first and discarded below if an error was set; otherwise a failed integer read could
// pass for a real 0.
void readValue(ArvGcNode* node, FeatureFacts& facts) {
    GError* error = nullptr;
    if (facts.type == "enumeration") {
        facts.value = text(arv_gc_enumeration_get_string_value(ARV_GC_ENUMERATION(node), &error));
    } else if (facts.type == "boolean") {
        facts.value = arv_gc_boolean_get_value(ARV_GC_BOOLEAN(node), &error) ? "true" : "false";
    } else if (facts.type == "float") {
        facts.value = decimal(arv_gc_float_get_value(ARV_GC_FLOAT(node), &error));
    } else if (facts.type == "integer") {
        facts.value = std::to_string(arv_gc_integer_get_value(ARV_GC_INTEGER(node), &error));
    } else if (facts.type == "string") {
        facts.value = text(arv_gc_string_get_value(ARV_GC_STRING(node), &error));
    } else {
        return;  // commands and registers have no value to show
    }
    facts.valueError = taken(error);
    facts.hasValue = facts.valueError.empty();
    if (!facts.hasValue) facts.value.clear();
}

// The unit, and for a feature that can be set its limits: those of a
// read-only feature say nothing a user can act on.
void readLimits(ArvGcNode* node, bool settable, FeatureFacts& facts) {
    GError* error = nullptr;
    // The argument is evaluated before the body runs, so a getter called inside the argument has
    // already set error when taken looks at it. Each limit passes through here even when its text
    // is empty, which also clears the error before the next getter.
    auto kept = [&error](std::string value) { return taken(error).empty() ? value : std::string(); };
    if (facts.type == "integer") {
        auto* integer = ARV_GC_INTEGER(node);
        facts.unit = text(arv_gc_integer_get_unit(integer));
        if (!settable) return;
        // Without limits in the XML the parser answers the type's own: no limit.
        const gint64 minimum = arv_gc_integer_get_min(integer, &error);
        // The smallest 64-bit value stands for no lower limit and becomes an empty text; a minimum
        // of 16 becomes "16". The maximum and the float limits follow the same pattern with their
        // own extremes.
        facts.minimum = kept(minimum > G_MININT64 ? std::to_string(minimum) : std::string());
        const gint64 maximum = arv_gc_integer_get_max(integer, &error);
        facts.maximum = kept(maximum < G_MAXINT64 ? std::to_string(maximum) : std::string());
        facts.increment = kept(std::to_string(arv_gc_integer_get_inc(integer, &error)));
    } else if (facts.type == "float") {
        auto* floating = ARV_GC_FLOAT(node);
        facts.unit = text(arv_gc_float_get_unit(floating));
        if (!settable) return;
        const double minimum = arv_gc_float_get_min(floating, &error);
        facts.minimum = kept(minimum > -G_MAXDOUBLE ? decimal(minimum) : std::string());
        const double maximum = arv_gc_float_get_max(floating, &error);
        facts.maximum = kept(maximum < G_MAXDOUBLE ? decimal(maximum) : std::string());
        // Without an increment in the XML the parser answers the smallest
        // double: any value between the limits.
        const double increment = arv_gc_float_get_inc(floating, &error);
        facts.increment = kept(increment > G_MINDOUBLE ? decimal(increment) : std::string());
    } else if (facts.type == "string" && settable) {
        // On failure maximumLength keeps its default of -1, which the output functions take as
        // unknown.
        const gint64 length = arv_gc_string_get_max_length(ARV_GC_STRING(node), &error);
        if (taken(error).empty()) facts.maximumLength = length;
    } else if (facts.type == "enumeration") {
        // In the XML's order, which is the camera's intended order of choice.
        for (ArvDomNode* child = arv_dom_node_get_first_child(ARV_DOM_NODE(node)); child != nullptr;
             child = arv_dom_node_get_next_sibling(child)) {
            // The children of an enumeration also include its other XML elements, so anything but
            // an entry is passed over.
            if (!ARV_IS_GC_ENUM_ENTRY(child)) continue;
            auto* entry = ARV_GC_FEATURE_NODE(child);
            const gboolean implemented = arv_gc_feature_node_is_implemented(entry, &error);
            // An entry the camera does not implement is left out altogether, while one that is
            // merely unavailable now is kept and marked as such.
            if (!taken(error).empty() || !implemented) continue;
            EntryFacts found;
            found.name = text(arv_gc_feature_node_get_name(entry));
            found.available = arv_gc_feature_node_is_available(entry, &error) && taken(error).empty();
            found.value = arv_gc_enum_entry_get_value(ARV_GC_ENUM_ENTRY(child), &error);
            taken(error);
            facts.entries.push_back(std::move(found));
        }
    }
}

// Turns Aravis nodes into plain FeatureFacts, recursing through categories by name. It borrows the
// ArvGc, which must outlive it.
class TreeBuilder {
public:
    explicit TreeBuilder(ArvGc* genicam) : genicam_(genicam) {}

    // The feature named `name`, and a category's features under it; nullopt
    // for a name that names no feature node.
    std::optional<FeatureFacts> feature(const std::string& name) {
        ArvGcNode* node = arv_gc_get_node(genicam_, name.c_str());
        const char* type = node != nullptr ? typeOf(node) : nullptr;
        if (type == nullptr || !ARV_IS_GC_FEATURE_NODE(node)) return std::nullopt;
        auto* featureNode = ARV_GC_FEATURE_NODE(node);
        FeatureFacts facts;
        facts.name = name;
        facts.type = type;
        facts.displayName = text(arv_gc_feature_node_get_display_name(featureNode));
        facts.description = text(arv_gc_feature_node_get_description(featureNode));
        // Feature descriptions are optional in the XML, so the shorter tooltip stands in for a
        // missing one.
        if (facts.description.empty()) facts.description = text(arv_gc_feature_node_get_tooltip(featureNode));
        facts.visibility = visibilityName(arv_gc_feature_node_get_visibility(featureNode));
        if (facts.type == "category") {
            // A category listed inside itself (a faulty XML) is listed once.
            if (!visiting_.insert(name).second) return facts;
            // A category lists its features as names, not nodes, so each one is looked up afresh
            // by the recursive call. Names that lead to no feature node are dropped silently.
            for (const GSList* item = arv_gc_category_get_features(ARV_GC_CATEGORY(node)); item != nullptr;
                 item = item->next) {
                if (auto child = feature(static_cast<const char*>(item->data))) facts.features.push_back(std::move(*child));
            }
            // Removing the name on the way out makes the set hold just the categories on the
            // current path. A category listed under two different parents is therefore expanded
            // under both, and only a real cycle is cut.
            visiting_.erase(name);
            return facts;
        }
        facts.access = accessOf(featureNode);
        // A write-only feature skips the read but still gets its limits; one that is not available
        // or not implemented gets neither and keeps just its descriptive facts.
        const bool readable = facts.access == "read-only" || facts.access == "read-write";
        const bool settable = facts.access == "read-write" || facts.access == "write-only";
        if (readable) readValue(node, facts);
        if (readable || settable) readLimits(node, settable, facts);
        return facts;
    }

private:
    ArvGc* genicam_;
    // Names of the categories now being expanded, from the outermost down to the current one. A
    // name met again while still in here comes back without features, which ends the recursion.
    std::set<std::string> visiting_;
};

}  // namespace

// NodeMapReaderNone.cpp defines this function and readNodeMap as well, so a program links one of
// the two files, not both.
bool nodeMapsReadable() { return true; }

// Works in stages: the URL from the port, the file's bytes, the XML text, the Aravis nodes and
// finally the tree. Each stage that fails sets *whyNot and returns nullopt, so whyNot must not be
// null.
std::optional<NodeMapTree> readNodeMap(Corvane::GenTL& gentl, void* port, std::string* whyNot) {
    Corvane::Internal::GenTLImpl& impl = gentl.impl();
    const auto read = reinterpret_cast<ReadPortFn>(impl.GCReadPort);
    const auto write = reinterpret_cast<WritePortFn>(impl.GCWritePort);
    const std::optional<std::string> url = portUrl(impl, port);
    if (!url || url->empty()) {
        *whyNot = "the port names no node-map XML";
        return std::nullopt;
    }
    std::optional<XmlFile> file;
    if (startsWithNoCase(*url, "local:")) {
        file = localFile(*url, read, port, whyNot);
    } else if (startsWithNoCase(*url, "file:")) {
        file = diskFile(*url, whyNot);
    } else {
        *whyNot = "the node map is at \"" + *url + "\", which this tool does not fetch (Local: and File: only)";
    }
    // The branch taken above has already set *whyNot, the unknown scheme included.
    if (!file) return std::nullopt;
    const std::optional<std::string> xml = xmlText(*file, whyNot);
    if (!xml) return std::nullopt;

    // Declared before genicam so that it is destroyed after it: the nodes read registers through
    // this device. Both pointers own a reference and give it back with g_object_unref on every
    // return below.
    std::unique_ptr<ArvDevice, decltype(&g_object_unref)> device(newPortDevice(port, read, write), g_object_unref);
    std::unique_ptr<ArvGc, decltype(&g_object_unref)> genicam(arv_gc_new(device.get(), xml->data(), xml->size()),
                                                              g_object_unref);
    // Root is where the tree starts, so XML that parses but has no node of that name is refused as
    // well.
    if (genicam == nullptr || arv_gc_get_node(genicam.get(), "Root") == nullptr) {
        *whyNot = "the node map of " + *url + " does not parse as GenApi XML with a Root category";
        return std::nullopt;
    }
    TreeBuilder builder(genicam.get());
    std::optional<FeatureFacts> root = builder.feature("Root");
    if (!root || root->type != "category") {
        *whyNot = "Root in the node map of " + *url + " is not a category";
        return std::nullopt;
    }
    // The tree holds copies of all texts and numbers, so it stays valid once the Aravis objects
    // are released here. Its values are those of the moment of reading.
    return NodeMapTree{*url, std::move(*root)};
}

}  // namespace InfoTool
