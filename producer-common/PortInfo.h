// What GCGetPortURLInfo and GCGetPortInfo answer: a port's "Local:" URL
// taken apart, with the versions of its XML file, and a port's description.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "producer-common/Answers.h"

namespace ProducerCommon {

// Parses a "Local:name;address;size[?SchemaVersion=a.b.c]" URL (nullopt for
// other schemes), and the versions in an XML file's RegisterDescription.
struct UrlDescription {
    std::string url;
    int32_t scheme = 0;
    std::string fileName;
    uint64_t address = 0;  // Local: only
    uint64_t size = 0;     // Local: only
    uint32_t schemaVersion[3] = {1, 1, 0};
    uint32_t fileVersion[3] = {0, 0, 0};
};
std::optional<UrlDescription> describeUrl(const std::string& url);
// Fills fileVersion (and schemaVersion) from the XML's root element.
void readXmlVersions(const std::string& xml, UrlDescription& description);

// GCGetPortURLInfo for one URL.
InfoResult urlInfo(const UrlDescription& url, int32_t command);

// What GCGetPortInfo answers for one port.
struct PortDescription {
    std::string id, vendor, model, tlType, module, version, portName;
    bool writable = true;
    // The byte order of the port's registers: a GigE Vision camera's are big
    // endian, every other port's little endian.
    bool bigEndian = false;
};
InfoResult portInfo(const PortDescription& port, int32_t command);

}  // namespace ProducerCommon
