/*
 * Walks a GenTL producer from its transport layer through interfaces and devices down to the
 * modules of one device, and collects text answers and feature values. The handles nest: a device
 * is opened from its interface's handle and a stream from its device's, and a Closer declared
 * after each opening releases them in reverse order. Failures are caught at several levels, so
 * that one refused answer, module or interface leaves its reason in the result while the walk goes
 * on. Two smaller entry points open just the first device, for named card features or for the
 * camera's node map.
 */
#include "tools/ProducerInventory.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "gentl/GenTL.h"
#include "gentl/TextAnswers.h"
#include "tools/FirstInterface.h"

namespace InfoTool {
namespace {

using Corvane::GenTL;
using Corvane::Internal::GenTLImpl;

// Standard GenTL information commands whose answers are text.
struct Query {
    const char* name;
    int32_t command;
};
constexpr Query producerQueries[] = {
    {"ID", TL_INFO_ID},
    {"vendor", TL_INFO_VENDOR},
    {"model", TL_INFO_MODEL},
    {"version", TL_INFO_VERSION},
    {"transport layer", TL_INFO_TLTYPE},
    {"display name", TL_INFO_DISPLAYNAME},
};
constexpr Query interfaceQueries[] = {
    {"display name", INTERFACE_INFO_DISPLAYNAME},
    {"transport layer", INTERFACE_INFO_TLTYPE},
};
constexpr Query deviceQueries[] = {
    {"vendor", DEVICE_INFO_VENDOR},
    {"model", DEVICE_INFO_MODEL},
    {"serial number", DEVICE_INFO_SERIAL_NUMBER},
    {"version", DEVICE_INFO_VERSION},
    {"display name", DEVICE_INFO_DISPLAYNAME},
    {"transport layer", DEVICE_INFO_TLTYPE},
};

// Listing must not take the camera from another program.
constexpr DEVICE_ACCESS_FLAGS deviceAccess = DEVICE_ACCESS_READONLY;
// The query that lists a module's features, one name a line.
const char* const featureListQuery = "@!features";

// The text answers of a module's information queries; `ask` is the producer
// call for one command, with the type, buffer and size arguments.
template <size_t count, typename Ask>
std::vector<Entry> infoEntries(GenTLImpl& impl, const Query (&queries)[count], const Ask& ask) {
    std::vector<Entry> entries;
    for (const Query& query : queries) {
        Entry entry{query.name, {}, {}, {}};
        // The try stands inside the loop, so a refused query costs its own entry alone and the
        // result has one entry per query, in table order.
        try {
            entry.value = queryString(impl, 256, [&](char* buffer, size_t* size) {
                INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
                return ask(query.command, &type, buffer, size);
            });
        } catch (const std::exception& error) {
            entry.error = error.what();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Lists with CRLF line ends leave a '\r' on each name, which would then be asked for as part of
// it. A line of "\r" alone becomes empty, and moduleFeatures skips it.
std::string withoutCarriageReturn(std::string text) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

// Leaves the entry's type empty; typedFeature is the variant that works it out.
Entry featureValue(GenTL& gentl, void* handle, const std::string& name) {
    Entry entry{name, {}, {}, {}};
    try {
        entry.value = gentl.genapiGetString(handle, name);
    } catch (const std::exception& error) {
        entry.error = Corvane::messageWithArguments(error);
    }
    return entry;
}

// The GenApi code with which the producers refuse a call for the feature's
// type (tools/GenapiCodes.cpp lists them).
constexpr int32_t wrongTypeCode = 2;

// The type a wrong-type refusal names: the simulated producer gives the
// feature's type as the last of three or more texts; "" when none is named.
std::string namedType(const Corvane::genapi_error& error) {
    if (error.texts.size() < 3) return {};
    const std::string& last = error.texts.back();
    for (const char* type : {featureTypes::integer, featureTypes::floating, featureTypes::boolean,
                             featureTypes::enumeration, featureTypes::string, featureTypes::command}) {
        // Only the known type names count, so another kind of last text is not mistaken for a
        // type: texts ending in "float" give "float", texts ending in a feature's name give "".
        if (last == type) return last;
    }
    return {};
}

// The type of a feature whose text read gave `value`, from its integer read.
std::string valueType(GenTL& gentl, void* handle, const std::string& name, const std::string& value) {
    // Compares the two readings: "12" with 12 is an integer, "true" with 1 a boolean, and "Mono8"
    // with any number an enumeration. A text of "1" with 1 stays an integer, since the number is
    // compared first.
    try {
        const int64_t number = gentl.genapiGetInteger(handle, name);
        if (value == std::to_string(number)) return featureTypes::integer;
        if ((value == "true" && number == 1) || (value == "false" && number == 0)) return featureTypes::boolean;
        // Read as an integer, shown as a name: an entry of an enumeration.
        return featureTypes::enumeration;
    } catch (const Corvane::genapi_error& error) {
        // A wrong-type refusal means the feature has a text but no integer, as a float or a string
        // does, and its details may name which. Another code says nothing about the type.
        return error.genapiCode == wrongTypeCode ? namedType(error) : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

// A feature for the inventory: its value and type, or its type alone for
// one without a value.
Entry typedFeature(GenTL& gentl, void* handle, const std::string& name) {
    Entry entry{name, {}, {}, {}};
    try {
        entry.value = gentl.genapiGetString(handle, name);
    } catch (const Corvane::genapi_error& error) {
        // Any other refusal, such as a feature that cannot be read just now, tells nothing of the
        // type, which therefore stays empty.
        if (error.genapiCode != wrongTypeCode) {
            entry.error = error.what();
            return entry;
        }
        const std::string named = namedType(error);
        // With "command" named, the entry ends without value or error. With "float" named it keeps
        // the type and gets the error too. With nothing named it counts as a command or a
        // category.
        entry.type = named.empty() ? featureTypes::commandOrCategory : named;
        if (!hasNoValue(entry.type)) entry.error = error.what();  // a type with a value, and yet refused
        return entry;
    } catch (const std::exception& error) {
        entry.error = error.what();
        return entry;
    }
    entry.type = valueType(gentl, handle, name, entry.value);
    return entry;
}

ModuleFeatures moduleFeatures(GenTL& gentl, const char* module, void* handle) {
    ModuleFeatures result{module, {}, {}, {}, {}};
    // The flat list is the fallback: it is asked for only without a tree, and noTree then holds
    // the reason.
    result.tree = readNodeMap(gentl, handle, &result.noTree);
    if (result.tree) return result;
    try {
        // typedFeature keeps the refusals of single features in their entries, so what arrives at
        // the catch is mainly a failure of the list query itself. Features gathered before a throw
        // stay in the result.
        for (const std::string& line : gentl.genapiGetStringList(handle, featureListQuery)) {
            const std::string name = withoutCarriageReturn(line);
            if (name.empty()) continue;
            result.features.push_back(typedFeature(gentl, handle, name));
        }
    } catch (const std::exception& error) {
        result.error = error.what();
    }
    return result;
}

// The camera's, the card's and the data stream's features of one device.
std::vector<ModuleFeatures> deviceModules(GenTL& gentl, IF_HANDLE interfaceHandle, const std::string& deviceId) {
    std::vector<ModuleFeatures> modules;
    DEV_HANDLE device = gentl.ifOpenDevice(interfaceHandle, deviceId, deviceAccess);
    Closer closeDevice([&] { gentl.devClose(device); });
    try {
        // devGetPort can fail by itself; the camera then gets an entry with the reason, and the
        // card and the stream are still tried.
        modules.push_back(moduleFeatures(gentl, "camera", gentl.devGetPort(device)));
    } catch (const std::exception& error) {
        modules.push_back({"camera", {}, {}, {}, error.what()});
    }
    // The card's features are read through the device handle itself, the camera's through the port
    // got from it.
    modules.push_back(moduleFeatures(gentl, "card", device));
    try {
        // Takes the data stream at index 0. closeStream is declared after closeDevice, so the
        // stream is closed before the device it belongs to.
        DS_HANDLE stream = gentl.devOpenDataStream(device, gentl.devGetDataStreamID(device, 0));
        Closer closeStream([&] { gentl.dsClose(stream); });
        modules.push_back(moduleFeatures(gentl, "stream", stream));
    } catch (const std::exception& error) {
        modules.push_back({"stream", {}, {}, {}, error.what()});
    }
    return modules;
}

// Lists the devices of one interface; for the library's interface (the
// first) also the features of its first device, the library's.
void listDevices(GenTL& gentl, TL_HANDLE transportLayer, bool libraryInterface, InterfaceInfo& interface,
                 Inventory& inventory) {
    GenTLImpl& impl = gentl.impl();
    IF_HANDLE handle = gentl.tlOpenInterface(transportLayer, interface.id);
    Closer closeInterface([&] { gentl.ifClose(handle); });
    // The list has to be updated before the devices are counted and their IDs asked by index.
    gentl.ifUpdateDeviceList(handle, discoveryTimeoutMs);
    uint32_t count = 0;
    impl.check(impl.IFGetNumDevices(handle, &count));
    for (uint32_t index = 0; index < count; ++index) {
        DeviceInfo device;
        // The ID is set first because the query below passes it to the producer to name the
        // device.
        device.id = gentl.ifGetDeviceID(handle, index);
        device.info = infoEntries(impl, deviceQueries, [&](int32_t command, INFO_DATATYPE* type, void* buffer,
                                                           size_t* size) {
            return impl.IFGetDeviceInfo(handle, device.id.c_str(), command, type, buffer, size);
        });
        interface.devices.push_back(std::move(device));
    }
    if (libraryInterface && !interface.devices.empty()) {
        // Set before the modules are read, so that the device is named even when opening it
        // throws.
        inventory.featureDevice = interface.devices.front().id;
        inventory.modules = deviceModules(gentl, handle, inventory.featureDevice);
    }
}

}  // namespace

// An empty type, one that the answers did not show, gives false.
bool hasNoValue(const std::string& type) {
    return type == featureTypes::command || type == featureTypes::commandOrCategory;
}

Inventory takeInventory(const std::string& path) {
    Inventory inventory;
    inventory.producerPath = path;
    // Declared before the closers, and so destroyed after them: they still need the loaded
    // producer to close their handles.
    GenTL gentl(path, true);
    GenTLImpl& impl = gentl.impl();
    TL_HANDLE transportLayer = gentl.tlOpen();
    Closer closeTransportLayer([&] { gentl.tlClose(transportLayer); });
    inventory.producerInfo = infoEntries(impl, producerQueries, [&](int32_t command, INFO_DATATYPE* type,
                                                                    void* buffer, size_t* size) {
        return impl.TLGetInfo(transportLayer, command, type, buffer, size);
    });
    gentl.tlUpdateInterfaceList(transportLayer, discoveryTimeoutMs);
    uint32_t count = 0;
    impl.check(impl.TLGetNumInterfaces(transportLayer, &count));
    for (uint32_t index = 0; index < count; ++index) {
        InterfaceInfo interface;
        interface.id = gentl.tlGetInterfaceID(transportLayer, index);
        interface.info = infoEntries(impl, interfaceQueries, [&](int32_t command, INFO_DATATYPE* type, void* buffer,
                                                                 size_t* size) {
            return impl.TLGetInterfaceInfo(transportLayer, interface.id.c_str(), command, type, buffer, size);
        });
        try {
            // Fills the interface by reference, so devices listed before a throw are kept beside
            // the error, and the next interface is still tried.
            listDevices(gentl, transportLayer, index == 0, interface, inventory);
        } catch (const std::exception& error) {
            interface.error = error.what();
        }
        inventory.interfaces.push_back(std::move(interface));
    }
    return inventory;
}

std::vector<Entry> readCardFeatures(const std::string& path, const std::vector<std::string>& names) {
    GenTL gentl(path, true);
    const FirstInterface firstInterface(gentl);
    const IF_HANDLE interfaceHandle = firstInterface.handle;
    DEV_HANDLE device = gentl.ifOpenDevice(interfaceHandle, gentl.ifGetDeviceID(interfaceHandle, 0), deviceAccess);
    Closer closeDevice([&] { gentl.devClose(device); });
    std::vector<Entry> values;
    // featureValue catches a failed read, so the result has one entry per name, in the order
    // given; a name given twice is read twice.
    for (const std::string& name : names) values.push_back(featureValue(gentl, device, name));
    return values;
}


// whyNot must point to a string, as the catch writes to it unconditionally. Failures to load the
// producer or to open the device end there too, instead of reaching the caller.
std::optional<NodeMapTree> readCameraNodeMap(const std::string& path, std::string* whyNot) {
    try {
        GenTL gentl(path, true);
        const FirstInterface firstInterface(gentl);
        DEV_HANDLE device =
            gentl.ifOpenDevice(firstInterface.handle, gentl.ifGetDeviceID(firstInterface.handle, 0), deviceAccess);
        Closer closeDevice([&] { gentl.devClose(device); });
        // The result is built before the locals are destroyed, so the device is still open while
        // its node map is read.
        return readNodeMap(gentl, gentl.devGetPort(device), whyNot);
    } catch (const std::exception& error) {
        *whyNot = std::string("the camera cannot be reached: ") + error.what();
        return std::nullopt;
    }
}

}  // namespace InfoTool
