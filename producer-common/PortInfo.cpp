/*
 * Answers information queries about a port and about the URL of its XML file. describeUrl splits
 * the URL into a UrlDescription, readXmlVersions can then overwrite its versions with those the
 * XML states, and urlInfo picks one field by command. portInfo does the same for a
 * PortDescription. The functions share no state, and a command with no case of its own ends in
 * notImplemented.
 */
#include "producer-common/PortInfo.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "producer-common/StandardCommands.h"

namespace ProducerCommon {
namespace {

// Accepts text that is a number from its first to its last character: from_chars stops at the
// first character it can't use, so end must reach the end of the text. "12" gives 12; "12a", "
// 12", an empty text and a value too large for T give nullopt.
template <typename T>
std::optional<T> parseNumber(const std::string& text) {
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

namespace {

// Lowers the text but not the prefix, so the prefix must be given in lower case.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

// Collects the parts in a copy so that version changes as a whole or not at all. "1.1" gives 1, 1,
// 0, since missing parts stay 0; "1.x" and "1." change nothing, and what follows a third dot is
// ignored.
void parseVersion(const std::string& text, uint32_t (&version)[3]) {
    uint32_t parts[3] = {0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 3 && start <= text.size(); ++i) {
        size_t stop = text.find('.', start);
        if (stop == std::string::npos) stop = text.size();
        const auto value = parseNumber<uint32_t>(text.substr(start, stop - start));
        if (!value) return;  // a malformed version leaves the default
        parts[i] = *value;
        start = stop + 1;
    }
    std::copy(parts, parts + 3, version);
}

}  // namespace

std::optional<UrlDescription> describeUrl(const std::string& url) {
    UrlDescription description;
    description.url = url;
    std::string rest = url;
    // The query is cut off first: left in place, it would end up in the size field, whose parse
    // allows nothing after the digits.
    const size_t query = rest.find('?');
    if (query != std::string::npos) {
        const std::string parameters = rest.substr(query + 1);
        const std::string key = "SchemaVersion=";
        const size_t at = parameters.find(key);
        if (at != std::string::npos) parseVersion(parameters.substr(at + key.size()), description.schemaVersion);
        rest.resize(query);
    }
    if (startsWithNoCase(rest, "local:")) {
        description.scheme = UrlSchemeLocal;
        rest = rest.substr(6);
        while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        const size_t first = rest.find(';');
        // With no first semicolon, second becomes npos as well, so the one test below catches
        // either being missing.
        const size_t second = first == std::string::npos ? first : rest.find(';', first + 1);
        if (second == std::string::npos) return std::nullopt;
        description.fileName = rest.substr(0, first);
        const std::string address = rest.substr(first + 1, second - first - 1);
        const std::string size = rest.substr(second + 1);
        uint64_t value = 0;
        // Address and size are hexadecimal without a 0x prefix: "100000;1a2b" gives address
        // 0x100000 and size 6699. With "0x1000" the parse would stop at the x and the URL be
        // refused.
        auto [end, error] = std::from_chars(address.data(), address.data() + address.size(), value, 16);
        if (address.empty() || error != std::errc() || end != address.data() + address.size()) return std::nullopt;
        description.address = value;
        auto [sizeEnd, sizeError] = std::from_chars(size.data(), size.data() + size.size(), value, 16);
        if (size.empty() || sizeError != std::errc() || sizeEnd != size.data() + size.size()) return std::nullopt;
        description.size = value;
        return description;
    }
    return std::nullopt;  // the producers serve their files in their registers only
}

namespace {

std::optional<uint32_t> attribute(const std::string& element, const std::string& name) {
    for (size_t at = element.find(name + "=\""); at != std::string::npos; at = element.find(name + "=\"", at + 1)) {
        // "MajorVersion" also occurs inside "SchemaMajorVersion", so a match counts when
        // whitespace stands before it; otherwise the search goes on.
        if (at == 0 || !std::isspace(static_cast<unsigned char>(element[at - 1]))) continue;
        const size_t start = at + name.size() + 2;
        const size_t stop = element.find('"', start);
        if (stop == std::string::npos) return std::nullopt;
        return parseNumber<uint32_t>(element.substr(start, stop - start));
    }
    return std::nullopt;
}

}  // namespace

void readXmlVersions(const std::string& xml, UrlDescription& description) {
    const size_t start = xml.find("<RegisterDescription");
    if (start == std::string::npos) return;
    // Limits the search to the opening tag, so attributes of later elements can't match. With no
    // '>' the count is huge and substr stops at the end of the text.
    const std::string element = xml.substr(start, xml.find('>', start) - start);
    const char* file[3] = {"MajorVersion", "MinorVersion", "SubMinorVersion"};
    const char* schema[3] = {"SchemaMajorVersion", "SchemaMinorVersion", "SchemaSubMinorVersion"};
    for (int i = 0; i < 3; ++i) {
        // An attribute that is missing or not a number leaves its field as it was, so a schema
        // version taken from the URL survives where the XML states none.
        if (auto value = attribute(element, file[i])) description.fileVersion[i] = *value;
        if (auto value = attribute(element, schema[i])) description.schemaVersion[i] = *value;
    }
}

InfoResult urlInfo(const UrlDescription& url, int32_t command) {
    const bool local = url.scheme == UrlSchemeLocal;
    auto version = [](uint32_t value) { return InfoValue::of(INFO_DATATYPE_INT32, static_cast<int32_t>(value)); };
    switch (command) {
        case UrlInfoUrl: return InfoValue::text(url.url);
        case UrlInfoSchemaVersionMajor: return version(url.schemaVersion[0]);
        case UrlInfoSchemaVersionMinor: return version(url.schemaVersion[1]);
        case UrlInfoFileVersionMajor: return version(url.fileVersion[0]);
        case UrlInfoFileVersionMinor: return version(url.fileVersion[1]);
        case UrlInfoFileVersionSubminor: return version(url.fileVersion[2]);
        case UrlInfoFileSha1Hash: return Failure{GC_ERR_NOT_AVAILABLE, "the XML file has no SHA1 hash"};
        case UrlInfoFileRegisterAddress:
            // describeUrl fills address and size for the local scheme; for another scheme their
            // default zeros would look like a real answer.
            if (!local) return Failure{GC_ERR_NOT_AVAILABLE, "the XML file is not in the port's registers"};
            return InfoValue::of(INFO_DATATYPE_UINT64, url.address);
        case UrlInfoFileSize:
            if (!local) return Failure{GC_ERR_NOT_AVAILABLE, "the XML file is not in the port's registers"};
            return InfoValue::of(INFO_DATATYPE_UINT64, url.size);
        case UrlInfoScheme: return InfoValue::of(INFO_DATATYPE_INT32, url.scheme);
        case UrlInfoFileName: return InfoValue::text(url.fileName);
        default: return notImplemented(command, "URL information");
    }
}

InfoResult portInfo(const PortDescription& port, int32_t command) {
    auto flag = [](bool value) { return InfoValue::of(INFO_DATATYPE_BOOL8, bool8_t{value}); };
    switch (command) {
        case PortInfoId: return InfoValue::text(port.id);
        case PortInfoVendor: return InfoValue::text(port.vendor);
        case PortInfoModel: return InfoValue::text(port.model);
        case PortInfoTlType: return InfoValue::text(port.tlType);
        case PortInfoModule: return InfoValue::text(port.module);
        // Both byte order answers come from bigEndian, so exactly one of them is true.
        case PortInfoLittleEndian: return flag(!port.bigEndian);
        case PortInfoBigEndian: return flag(port.bigEndian);
        case PortInfoAccessRead: return flag(true);
        case PortInfoAccessWrite: return flag(port.writable);
        case PortInfoAccessNotAvailable: return flag(false);
        case PortInfoAccessNotImplemented: return flag(false);
        case PortInfoVersion: return InfoValue::text(port.version);
        case PortInfoPortName: return InfoValue::text(port.portName);
        default: return notImplemented(command, "port information");
    }
}

}  // namespace ProducerCommon
