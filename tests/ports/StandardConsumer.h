// A GenTL consumer that knows only the standard calls: it reads a module's
// node-map URL, fetches the XML through GCReadPort, has Aravis's GenICam
// implementation build the features from it (their registers read and
// written through the port), and checks the standard image information of
// delivered buffers. Shared by the tests of both producers.
#pragma once

#include <arv.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gentl/ProducerApi.h"
#include "platform/Platform.h"
#include "tools/PortDevice.h"

namespace PortTest {

using InfoTool::GCReadPortFn;
using InfoTool::GCWritePortFn;

using GCGetNumPortURLsFn = GC_ERROR(GENTL_CALL*)(PORT_HANDLE, uint32_t*);
using GCGetPortURLInfoFn = GC_ERROR(GENTL_CALL*)(PORT_HANDLE, uint32_t, int32_t, INFO_DATATYPE*, void*, size_t*);
using GCGetPortURLFn = GC_ERROR(GENTL_CALL*)(PORT_HANDLE, char*, size_t*);
using GCGetPortInfoFn = GC_ERROR(GENTL_CALL*)(PORT_HANDLE, int32_t, INFO_DATATYPE*, void*, size_t*);
using EventGetInfoFn = GC_ERROR(GENTL_CALL*)(EVENT_HANDLE, int32_t, INFO_DATATYPE*, void*, size_t*);
using EventGetDataInfoFn = GC_ERROR(GENTL_CALL*)(EVENT_HANDLE, const void*, size_t, int32_t, INFO_DATATYPE*, void*,
                                                 size_t*);
using DSAnnounceBufferFn = GC_ERROR(GENTL_CALL*)(DS_HANDLE, void*, size_t, void*, BUFFER_HANDLE*);
using DSGetNumBufferPartsFn = GC_ERROR(GENTL_CALL*)(DS_HANDLE, BUFFER_HANDLE, uint32_t*);
using DSGetBufferPartInfoFn = GC_ERROR(GENTL_CALL*)(DS_HANDLE, BUFFER_HANDLE, uint32_t, int32_t, INFO_DATATYPE*,
                                                    void*, size_t*);

// The standard codes the checks use, as a consumer writes them down.
enum : int32_t {
    // The enum is unscoped over int32_t, so its codes pass as command arguments without a cast.
    // Values repeat between the groups (UrlInfoUrl, PartInfoBase and EventDataId are all 0), so a
    // code has meaning only in the query of its own group.
    UrlInfoUrl = 0, UrlInfoSchemaMajor = 1, UrlInfoFileRegisterAddress = 7, UrlInfoFileSize = 8, UrlInfoScheme = 9,
    UrlInfoFileName = 10, UrlSchemeLocal = 0,
    PortInfoModule = 4, PortInfoLittleEndian = 5, PortInfoBigEndian = 6, PortInfoPortName = 12,
    // These go to DSGetBufferInfo, next to the BUFFER_INFO codes that come from the producer API
    // header; the PartInfo codes below go to DSGetBufferPartInfo.
    InfoImagePresent = 17, InfoPayloadType = 19, InfoPixelFormatNamespace = 21, InfoDeliveredImageHeight = 22,
    InfoDataSize = 27, InfoTimestampNs = 28,
    PartInfoBase = 0, PartInfoDataType = 2, PartInfoDataFormat = 3, PartInfoWidth = 5, PartInfoHeight = 6,
    EventInfoNumFired = 2, EventDataId = 0,
};

// The port, image and event calls, bound by name from the producer.
struct StandardCalls {
    // Keeps only the addresses, not the module: the caller must hold the library loaded as long as
    // the calls are used. The helpers below call the entries without a null test, so the producer
    // has to export the names they need.
    explicit StandardCalls(void* module) {
        auto bind = [module](auto& entry, const char* name) {
            // The cast takes its type from the member passed in, so one lambda serves all the
            // signatures. It would accept any pairing, so each name must be matched to its member
            // by hand.
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(Platform::findSymbol(module, name));
        };
        bind(getNumPortUrls, "GCGetNumPortURLs");
        bind(getPortUrlInfo, "GCGetPortURLInfo");
        bind(getPortUrl, "GCGetPortURL");
        bind(getPortInfo, "GCGetPortInfo");
        bind(readPort, "GCReadPort");
        bind(writePort, "GCWritePort");
        bind(eventGetInfo, "EventGetInfo");
        bind(eventGetDataInfo, "EventGetDataInfo");
        bind(announceBuffer, "DSAnnounceBuffer");
        bind(numBufferParts, "DSGetNumBufferParts");
        bind(bufferPartInfo, "DSGetBufferPartInfo");
        bind(bufferInfo, "DSGetBufferInfo");
    }
    GCGetNumPortURLsFn getNumPortUrls = nullptr;
    GCGetPortURLInfoFn getPortUrlInfo = nullptr;
    GCGetPortURLFn getPortUrl = nullptr;
    GCGetPortInfoFn getPortInfo = nullptr;
    GCReadPortFn readPort = nullptr;
    GCWritePortFn writePort = nullptr;
    EventGetInfoFn eventGetInfo = nullptr;
    EventGetDataInfoFn eventGetDataInfo = nullptr;
    DSAnnounceBufferFn announceBuffer = nullptr;
    DSGetNumBufferPartsFn numBufferParts = nullptr;
    DSGetBufferPartInfoFn bufferPartInfo = nullptr;
    DSGetBufferInfoFn bufferInfo = nullptr;
};

// A text answer through the size protocol, or "error <code>".
template <typename Query>
std::string infoText(Query query) {
    INFO_DATATYPE type = 0;
    size_t size = 0;
    // A null buffer asks for the size alone, which for a string counts the terminating zero.
    GC_ERROR result = query(&type, nullptr, &size);
    if (result != GC_ERR_SUCCESS) return "error " + std::to_string(result);
    std::string text(size, '\0');
    result = query(&type, text.data(), &size);
    // The test for size 0 also protects the subtraction below, which would wrap around. A call
    // that succeeds with another type or with no bytes gives "error 0".
    if (result != GC_ERR_SUCCESS || type != INFO_DATATYPE_STRING || size == 0) return "error " + std::to_string(result);
    // Drops the terminator: an answer of 4 bytes for "abc" becomes a string of length 3.
    text.resize(size - 1);
    return text;
}

// A fixed-size answer of the expected type; the test fails otherwise.
template <typename T, typename Query>
T infoValue(Query query, INFO_DATATYPE expectedType) {
    // Stays zero if the query writes nothing, so a failed query normally yields 0 or null. The
    // checks are EXPECT and not ASSERT because a fatal assertion cannot be used in a function that
    // returns a value.
    T value{};
    INFO_DATATYPE type = 0;
    // Goes in as the room available and comes back as the bytes written; both must be exactly the
    // size of T.
    size_t size = sizeof value;
    EXPECT_EQ(query(&type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(type, expectedType);
    EXPECT_EQ(size, sizeof value);
    return value;
}

// Address and length are in the port's register space, ready to be given to GCReadPort.
struct RegisterNode {
    std::string name;
    uint64_t address = 0;
    size_t length = 0;
};

// One module's features as a standard consumer builds them.
class NodeMap {
public:
    // Keeps a reference to the calls and borrows the port: both must outlive the node map, and the
    // port is not closed here. Nothing is read until load().
    NodeMap(const StandardCalls& calls, PORT_HANDLE port) : calls_(calls), port_(port) {}
    ~NodeMap() {
        // The GenICam object goes first, while the device it was built on still exists. Either
        // pointer may be null if load() stopped early; g_clear_object accepts that.
        g_clear_object(&gc_);
        g_clear_object(&device_);
    }
    // A copy would release the same two objects a second time.
    NodeMap(const NodeMap&) = delete;
    NodeMap& operator=(const NodeMap&) = delete;

    // Reads the URL and the XML through the port and parses it; a failure
    // names what went wrong.
    std::string load() {
        uint32_t count = 0;
        if (calls_.getNumPortUrls(port_, &count) != GC_ERR_SUCCESS || count < 1) return "no URL";
        // A text query that fails does not stop the load: its "error <code>" is stored in the
        // field, where a test comparing the field will see it. Only the first URL, index 0, is
        // used.
        url = infoText([&](INFO_DATATYPE* t, void* b, size_t* s) { return calls_.getPortUrlInfo(port_, 0, UrlInfoUrl, t, b, s); });
        fileName = infoText([&](INFO_DATATYPE* t, void* b, size_t* s) {
            return calls_.getPortUrlInfo(port_, 0, UrlInfoFileName, t, b, s);
        });
        portName = infoText([&](INFO_DATATYPE* t, void* b, size_t* s) {
            return calls_.getPortInfo(port_, PortInfoPortName, t, b, s);
        });
        module = infoText([&](INFO_DATATYPE* t, void* b, size_t* s) { return calls_.getPortInfo(port_, PortInfoModule, t, b, s); });
        const auto scheme = infoValue<int32_t>(
            [&](INFO_DATATYPE* t, void* b, size_t* s) { return calls_.getPortUrlInfo(port_, 0, UrlInfoScheme, t, b, s); },
            INFO_DATATYPE_INT32);
        // The address and size asked for next have a use only for a file that lies in the port's
        // own registers.
        if (scheme != UrlSchemeLocal) return "the URL " + url + " is not in the port's registers";
        const auto address = infoValue<uint64_t>(
            [&](INFO_DATATYPE* t, void* b, size_t* s) {
                return calls_.getPortUrlInfo(port_, 0, UrlInfoFileRegisterAddress, t, b, s);
            },
            INFO_DATATYPE_UINT64);
        const auto size = infoValue<uint64_t>(
            [&](INFO_DATATYPE* t, void* b, size_t* s) { return calls_.getPortUrlInfo(port_, 0, UrlInfoFileSize, t, b, s); },
            INFO_DATATYPE_UINT64);
        // The size comes from the producer and decides an allocation, so it is limited to 64 MiB
        // (64 << 20 = 67108864 bytes). A size query that failed without writing a value arrives
        // here as 0 and ends the load too.
        if (size == 0 || size > (64u << 20)) return "the URL " + url + " gives no plausible size";
        xml.assign(static_cast<size_t>(size), '\0');
        // Passed in as the capacity of the buffer; the port call may change it.
        size_t length = xml.size();
        const GC_ERROR read = calls_.readPort(port_, address, xml.data(), &length);
        if (read != GC_ERR_SUCCESS) return "reading the XML answered " + std::to_string(read);
        while (!xml.empty() && xml.back() == '\0') xml.pop_back();  // a register may pad the file
        // Aravis expects a device to read registers from; this one forwards its reads and writes
        // to the port. Call load() once per object: the destructor releases just the one pair set
        // here.
        device_ = InfoTool::newPortDevice(port_, calls_.readPort, calls_.writePort);
        gc_ = arv_gc_new(device_, xml.data(), xml.size());
        // Aravis may return an object even for XML of no use, so a missing Root node counts as a
        // parse failure as well.
        if (gc_ == nullptr || arv_gc_get_node(gc_, "Root") == nullptr) return "the XML of " + url + " does not parse";
        return "";
    }

    // Needs a successful load(). The result belongs to the GenICam object and is null for an
    // unknown name; the accessors below cast it unchecked, so their callers must name an existing
    // node of the right kind.
    ArvGcNode* node(const std::string& name) const { return arv_gc_get_node(gc_, name.c_str()); }
    ArvGc* genicam() const { return gc_; }

    // Every register node of the XML with its address and length.
    std::vector<RegisterNode> registers() const {
        // An ArvGc is itself a DOM document, so the walk starts at its top element and also finds
        // registers that no category lists.
        std::vector<RegisterNode> found;
        collect(ARV_DOM_NODE(arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(gc_))), found);
        return found;
    }

    // Feature access through Aravis's nodes; a failure's text in `error`.
    int64_t integer(const std::string& name, std::string* error = nullptr) const {
        GError* failure = nullptr;
        const int64_t value = arv_gc_integer_get_value(ARV_GC_INTEGER(node(name)), &failure);
        // The comma runs report() first, which frees the error, and then returns the value in
        // either case. A caller who has to tell a failure from a real value must pass `error`; it
        // is left untouched on success, so start with it empty.
        return report(failure, error), value;
    }
    bool setInteger(const std::string& name, int64_t value, std::string* error = nullptr) const {
        GError* failure = nullptr;
        arv_gc_integer_set_value(ARV_GC_INTEGER(node(name)), value, &failure);
        return report(failure, error);
    }
    double real(const std::string& name) const {
        GError* failure = nullptr;
        const double value = arv_gc_float_get_value(ARV_GC_FLOAT(node(name)), &failure);
        // There is no error parameter here, so a failure is released without a message.
        return report(failure, nullptr), value;
    }
    bool setReal(const std::string& name, double value) const {
        GError* failure = nullptr;
        arv_gc_float_set_value(ARV_GC_FLOAT(node(name)), value, &failure);
        return report(failure, nullptr);
    }
    std::string text(const std::string& name) const {
        GError* failure = nullptr;
        const char* value = arv_gc_string_get_value(ARV_GC_STRING(node(name)), &failure);
        // A failed read and a null string both give the text "error".
        return report(failure, nullptr) && value != nullptr ? value : "error";
    }
    bool setText(const std::string& name, const std::string& value) const {
        GError* failure = nullptr;
        arv_gc_string_set_value(ARV_GC_STRING(node(name)), value.c_str(), &failure);
        return report(failure, nullptr);
    }
    std::optional<RegisterNode> registerNamed(const std::string& name) const {
        // Walks the whole document on each call and returns a copy of the first match in document
        // order.
        for (const RegisterNode& reg : registers()) {
            if (reg.name == name) return reg;
        }
        return std::nullopt;
    }
    bool setEntry(const std::string& name, const std::string& entry, std::string* error = nullptr) const {
        GError* failure = nullptr;
        // Selects by the entry's name, not by its numeric value.
        arv_gc_enumeration_set_string_value(ARV_GC_ENUMERATION(node(name)), entry.c_str(), &failure);
        return report(failure, error);
    }
    bool execute(const std::string& name) const {
        GError* failure = nullptr;
        arv_gc_command_execute(ARV_GC_COMMAND(node(name)), &failure);
        return report(failure, nullptr);
    }

    std::string url, fileName, portName, module, xml;

private:
    // Takes over the GError: the message is copied before the error is freed, so callers must not
    // touch it afterwards. True means there was no failure.
    static bool report(GError* failure, std::string* error) {
        if (failure == nullptr) return true;
        if (error != nullptr) *error = failure->message;
        g_error_free(failure);
        return false;
    }
    // Walks depth first and appends to `found`, a parent before its children.
    static void collect(ArvDomNode* parent, std::vector<RegisterNode>& found) {
        for (ArvDomNode* child = arv_dom_node_get_first_child(parent); child != nullptr;
             child = arv_dom_node_get_next_sibling(child)) {
            if (ARV_IS_GC_REGISTER(child)) {
                GError* failure = nullptr;
                RegisterNode entry;
                const char* name = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(child));
                // A register without a name is listed under its GObject type name, so messages
                // about it still say something.
                entry.name = name != nullptr ? name : G_OBJECT_TYPE_NAME(child);
                // An address can be computed from other nodes, so this may read through the port
                // and fail.
                entry.address = arv_gc_register_get_address(ARV_GC_REGISTER(child), &failure);
                // GLib forbids passing an error that is already set to another call, so the length
                // is asked for only after a good address; otherwise it stays 0.
                if (failure == nullptr) entry.length = arv_gc_register_get_length(ARV_GC_REGISTER(child), &failure);
                EXPECT_EQ(failure, nullptr) << entry.name << ": " << (failure != nullptr ? failure->message : "");
                // Freed only after the message above has been printed. The entry is added even
                // then, with whatever was found.
                if (failure != nullptr) g_error_free(failure);
                found.push_back(entry);
            }
            // Descends into every child, register or not, since registers may be nested inside
            // groups.
            collect(child, found);
        }
    }

    const StandardCalls& calls_;
    PORT_HANDLE port_;
    ArvDevice* device_ = nullptr;
    ArvGc* gc_ = nullptr;
};

// Checks that every register node the XML names reads through the port: its
// address lies in the producer's register map.
inline void expectEveryRegisterReadable(const StandardCalls& calls, PORT_HANDLE port, const NodeMap& nodes) {
    const auto registers = nodes.registers();
    // Without this, a node map with no registers would pass the loop unchecked.
    EXPECT_FALSE(registers.empty()) << nodes.url;
    for (const RegisterNode& reg : registers) {
        // Reads the register's full length, so its end has to be mapped as well as its start.
        // Access modes are not considered: a register meant only for writing must read too.
        std::vector<unsigned char> bytes(reg.length);
        size_t size = bytes.size();
        EXPECT_EQ(calls.readPort(port, reg.address, bytes.data(), &size), GC_ERR_SUCCESS)
            << nodes.url << ": " << reg.name << " at 0x" << std::hex << reg.address << std::dec << ", " << reg.length
            << " bytes";
    }
}

// The schema's name rule, [A-Za-z_][A-Za-z0-9_]*, for the RegisterDescription's
// ModelName and the Name of every node, as a strict GenApi checks it.
inline bool isSchemaName(const char* name) {
    // Only a leading digit needs a test of its own; the loop refuses other bad characters at any
    // position. "Gain_1" passes, "1Gain" fails here and "Gain 1" fails at the space.
    if (name == nullptr || *name == '\0' || (*name >= '0' && *name <= '9')) return false;
    for (const char* c = name; *c != '\0'; ++c) {
        // The GLib test ignores the locale, so bytes outside ASCII are refused everywhere.
        if (!g_ascii_isalnum(*c) && *c != '_') return false;
    }
    return true;
}

inline void expectSchemaNamesBelow(ArvDomNode* parent, const std::string& url) {
    for (ArvDomNode* child = arv_dom_node_get_first_child(parent); child != nullptr;
         child = arv_dom_node_get_next_sibling(child)) {
        // Nodes that are not features are not checked for a name, but the walk still goes below
        // them.
        if (ARV_IS_GC_FEATURE_NODE(child)) {
            const char* name = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(child));
            // A null name is printed as an empty string, because streaming a null char pointer is
            // undefined.
            EXPECT_TRUE(isSchemaName(name)) << url << ": a " << arv_dom_node_get_node_name(child) << " named \""
                                            << (name != nullptr ? name : "") << "\"";
        }
        expectSchemaNamesBelow(child, url);
    }
}

inline void expectSchemaNames(const NodeMap& nodes) {
    ArvDomElement* root = arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(nodes.genicam()));
    ASSERT_NE(root, nullptr);
    // The walk below checks only descendants, so the top element is handled here through its
    // ModelName. A missing attribute gives null, which isSchemaName refuses.
    const char* model = arv_dom_element_get_attribute(root, "ModelName");
    EXPECT_TRUE(isSchemaName(model)) << nodes.url << ": ModelName \"" << (model != nullptr ? model : "") << "\"";
    expectSchemaNamesBelow(ARV_DOM_NODE(root), nodes.url);
}

// What a GenApi browser does with a node map: every feature of the Root
// category that says it is available is read, and each read succeeds; the
// number of available features read.
inline size_t expectReadableWhole(const NodeMap& nodes) {
    ArvGc* gc = nodes.genicam();
    size_t read = 0;
    // The list holds feature names, not nodes, and belongs to the category, so it is not freed
    // here. Only the names that Root itself lists are visited, not those of categories below it.
    const GSList* features = arv_gc_category_get_features(ARV_GC_CATEGORY(arv_gc_get_node(gc, "Root")));
    for (const GSList* item = features; item != nullptr; item = item->next) {
        const char* name = static_cast<const char*>(item->data);
        ArvGcNode* node = arv_gc_get_node(gc, name);
        EXPECT_NE(node, nullptr) << nodes.url << ": the Root category names a missing " << name;
        if (node == nullptr) continue;
        GError* failure = nullptr;
        const gboolean available = arv_gc_feature_node_is_available(ARV_GC_FEATURE_NODE(node), &failure);
        // The streamed text is evaluated only when the expectation fails, that is when failure is
        // not null, so reading its message is valid here.
        EXPECT_EQ(failure, nullptr) << nodes.url << ": availability of " << name << ": " << failure->message;
        // The pointer must be null again before it goes to the next call; g_clear_error frees the
        // error and resets it.
        if (failure != nullptr) g_clear_error(&failure);
        // A command has no value to read, so it is neither read nor counted.
        if (!available || ARV_IS_GC_COMMAND(node)) continue;
        arv_gc_feature_node_get_value_as_string(ARV_GC_FEATURE_NODE(node), &failure);
        EXPECT_EQ(failure, nullptr) << nodes.url << ": reading " << name << ": " << failure->message;
        if (failure != nullptr) g_clear_error(&failure);
        // Counts the reads attempted, including one that has just failed its expectation.
        ++read;
    }
    return read;
}

struct ExpectedImage {
    size_t width = 0;
    size_t height = 0;
    // A PFNC code, whose bits 16 to 23 give the bits each pixel takes; the payload size below is
    // derived from them.
    uint64_t pixelFormat = 0;
};

// The standard image information of a delivered single-part buffer.
inline void expectImageInformation(const StandardCalls& calls, DS_HANDLE ds, BUFFER_HANDLE buffer,
                                   const ExpectedImage& expected) {
    auto info = [&](int32_t command) {
        // The command is captured by copy because the returned query is called after this lambda's
        // parameter is gone; the other captures refer to the function's own arguments, which are
        // still alive.
        return [&, command](INFO_DATATYPE* t, void* b, size_t* s) { return calls.bufferInfo(ds, buffer, command, t, b, s); };
    };
    auto part = [&](int32_t command) {
        return [&, command](INFO_DATATYPE* t, void* b, size_t* s) {
            return calls.bufferPartInfo(ds, buffer, 0, command, t, b, s);
        };
    };
    // Mono8 is 0x01080001: shifted and masked it gives 8, so 640 x 480 pixels make 307200 bytes.
    // Multiplying before dividing keeps packed formats right: 10 bits per pixel give 384000. Lines
    // are taken to have no padding.
    const size_t payload = expected.width * expected.height * ((expected.pixelFormat >> 16) & 0xFF) / 8;
    EXPECT_EQ(infoValue<bool8_t>(info(InfoImagePresent), INFO_DATATYPE_BOOL8), 1);
    EXPECT_EQ(infoValue<size_t>(info(InfoPayloadType), INFO_DATATYPE_SIZET), 1u);  // an image
    EXPECT_EQ(infoValue<uint64_t>(info(BUFFER_INFO_PIXELFORMAT), INFO_DATATYPE_UINT64), expected.pixelFormat);
    EXPECT_EQ(infoValue<uint64_t>(info(InfoPixelFormatNamespace), INFO_DATATYPE_UINT64), 4u);  // PFNC 32 bit
    EXPECT_EQ(infoValue<size_t>(info(InfoDataSize), INFO_DATATYPE_SIZET), payload);
    EXPECT_EQ(infoValue<size_t>(info(InfoDeliveredImageHeight), INFO_DATATYPE_SIZET), expected.height);
    // The time cannot be predicted, so it is only required to be set.
    EXPECT_NE(infoValue<uint64_t>(info(InfoTimestampNs), INFO_DATATYPE_UINT64), 0u);
    uint32_t parts = 0;
    ASSERT_EQ(calls.numBufferParts(ds, buffer, &parts), GC_ERR_SUCCESS);
    // The part queries below use index 0, so the test stops here unless there is exactly one part.
    ASSERT_EQ(parts, 1u);
    // The only part has to start where the buffer starts.
    EXPECT_EQ(infoValue<void*>(part(PartInfoBase), INFO_DATATYPE_PTR),
              infoValue<void*>(info(BUFFER_INFO_BASE), INFO_DATATYPE_PTR));
    EXPECT_EQ(infoValue<size_t>(part(PartInfoDataType), INFO_DATATYPE_SIZET), 1u);  // a 2D image
    EXPECT_EQ(infoValue<uint64_t>(part(PartInfoDataFormat), INFO_DATATYPE_UINT64), expected.pixelFormat);
    EXPECT_EQ(infoValue<size_t>(part(PartInfoWidth), INFO_DATATYPE_SIZET), expected.width);
    EXPECT_EQ(infoValue<size_t>(part(PartInfoHeight), INFO_DATATYPE_SIZET), expected.height);
    INFO_DATATYPE type = 0;
    // The room in `unused`, a uint64_t, so the query cannot be refused for a buffer too small.
    size_t size = 8;
    uint64_t unused = 0;
    // Index 1 is one past the only part and must be refused as an invalid index.
    EXPECT_EQ(calls.bufferPartInfo(ds, buffer, 1, PartInfoWidth, &type, &unused, &size), GC_ERR_INVALID_INDEX);
}

// The buffer a new-buffer event's data names, through EventGetDataInfo.
inline BUFFER_HANDLE eventBuffer(const StandardCalls& calls, EVENT_HANDLE event, const unsigned char (&data)[16]) {
    // The data parameter is a reference to an array, so sizeof gives its 16 bytes and not the size
    // of a pointer. If the query fails without writing a value, the test is marked failed and the
    // handle returned is null.
    return infoValue<BUFFER_HANDLE>(
        [&](INFO_DATATYPE* t, void* b, size_t* s) { return calls.eventGetDataInfo(event, data, sizeof data, EventDataId, t, b, s); },
        INFO_DATATYPE_PTR);
}

}  // namespace PortTest
