#include "tests/fuzz/ProducerFuzzer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/Platform.h"

namespace ProducerFuzz {

namespace {

// Far beyond any answer a producer gives: a larger claimed size is a fault.
constexpr size_t largestAnswer = 16 * 1024 * 1024;

// Commands tried on every info call: each standard range, the custom range,
// and values no producer knows.
std::vector<int32_t> commandTable() {
    std::vector<int32_t> commands;
    for (int32_t command = 0; command <= 40; ++command) commands.push_back(command);
    for (int32_t command = 1000; command <= 1012; ++command) commands.push_back(command);
    for (int32_t command : {0x1000, 0x10000, 0x7FFFFFFF, -1, INT32_MIN}) commands.push_back(command);
    return commands;
}

// Made-up handles: none is ever a live one.
int madeUpTarget = 0;
void* const madeUpHandles[] = {nullptr, reinterpret_cast<void*>(uintptr_t{1}), reinterpret_cast<void*>(~uintptr_t{0}),
                               &madeUpTarget};

void GENTL_CALL ignoreFeatureChange(void*, const char*) {}

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

uint64_t numberIn(const std::string& text) {
    try {
        return text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? std::stoull(text.substr(2), nullptr, 16)
                                                                     : std::stoull(text, nullptr, 10);
    } catch (const std::exception&) {
        return 0;
    }
}

// The text between <tag> and </tag> from position `from`, within `limit`
// characters; npos in `found` when there is none.
std::string element(const std::string& xml, const std::string& tag, size_t from, size_t limit, size_t& found) {
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    found = xml.find(open, from);
    if (found == std::string::npos || found - from > limit) {
        found = std::string::npos;
        return {};
    }
    const size_t start = found + open.size();
    const size_t end = xml.find(close, start);
    if (end == std::string::npos) {
        found = std::string::npos;
        return {};
    }
    std::string text = xml.substr(start, end - start);
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    return text;
}

}  // namespace

Fuzzer::Fuzzer(const std::string& producerPath, uint32_t seed) : random_(seed) {
    std::string reason;
    module_ = Platform::loadLibrary(producerPath, reason);
    if (module_ == nullptr) throw std::runtime_error("cannot load " + producerPath + ": " + reason);
    auto bind = [this](auto& entry, const char* name) {
        void* address = Platform::findSymbol(module_, name);
        if (address == nullptr) throw std::runtime_error(std::string("the producer lacks ") + name);
        static_assert(sizeof entry == sizeof address);
        std::memcpy(&entry, &address, sizeof address);
    };
#define PRODUCER_ENTRY(result, name, parameters, arguments) bind(entries_.name, #name);
#include "producer-common/EntryPoints.h"
#undef PRODUCER_ENTRY
    if (entries_.GCInitLib() != GC_ERR_SUCCESS) throw std::runtime_error("GCInitLib failed");
    initialized_ = true;
}

Fuzzer::~Fuzzer() {
    if (initialized_) entries_.GCCloseLib();
    Platform::freeLibrary(module_);
}

void Fuzzer::problem(const std::string& text) {
    // The first few are enough to go on; a flood would only hide them.
    if (problems_.size() < 50) problems_.push_back(text);
}

std::vector<void*> Fuzzer::modules() const { return {tl_, iface_, dev_, port_, ds_}; }

bool Fuzzer::openChain() {
    auto firstId = [this](auto call, void* parent) -> std::string {
        size_t size = 0;
        if (call(parent, 0, nullptr, &size) != GC_ERR_SUCCESS || size == 0 || size > 4096) return {};
        std::vector<char> id(size);
        if (call(parent, 0, id.data(), &size) != GC_ERR_SUCCESS) return {};
        return std::string(id.data(), strnlen(id.data(), id.size()));
    };
    if (entries_.TLOpen(&tl_) != GC_ERR_SUCCESS) return problem("TLOpen failed"), false;
    entries_.TLUpdateInterfaceList(tl_, nullptr, 1000);
    const std::string ifId = firstId(entries_.TLGetInterfaceID, tl_);
    if (ifId.empty() || entries_.TLOpenInterface(tl_, ifId.c_str(), &iface_) != GC_ERR_SUCCESS) {
        return problem("no interface opens"), false;
    }
    entries_.IFUpdateDeviceList(iface_, nullptr, 1000);
    const std::string devId = firstId(entries_.IFGetDeviceID, iface_);
    if (devId.empty() || entries_.IFOpenDevice(iface_, devId.c_str(), DEVICE_ACCESS_CONTROL, &dev_) != GC_ERR_SUCCESS) {
        return problem("no device opens"), false;
    }
    if (entries_.DevGetPort(dev_, &port_) != GC_ERR_SUCCESS) return problem("the device has no port"), false;
    const std::string dsId = firstId(entries_.DevGetDataStreamID, dev_);
    if (dsId.empty() || entries_.DevOpenDataStream(dev_, dsId.c_str(), &ds_) != GC_ERR_SUCCESS) {
        return problem("no stream opens"), false;
    }
    return true;
}

void* Fuzzer::handleChoice() {
    std::vector<void*> live = modules();
    live.insert(live.end(), buffers_.begin(), buffers_.end());
    live.insert(live.end(), events_.begin(), events_.end());
    if (random_() % 4 == 0 || live.empty()) return madeUpHandles[random_() % std::size(madeUpHandles)];
    return live[random_() % live.size()];
}

int32_t Fuzzer::commandChoice() {
    static const std::vector<int32_t> table = commandTable();
    if (random_() % 8 == 0) return static_cast<int32_t>(random_());
    return table[random_() % table.size()];
}

std::string Fuzzer::textChoice() {
    static const char* const names[] = {"Width", "Height", "PixelFormat", "PayloadSize", "ExposureTime",
                                        "TriggerMode", "TriggerSource", "TriggerSoftware", "AcquisitionStart",
                                        "AcquisitionStop", "DeviceID", "DeviceModelName", "TLPath", "StartCycle",
                                        "InterfaceSelector", "DeviceSelector", "StreamPacketSize", "", "Width ",
                                        "Mono8", "1", "-1", "9223372036854775807", "0x10", "1e309", "nan"};
    switch (random_() % 4) {
        case 0: {
            // Random bytes, no NUL among them.
            std::string text(random_() % 300, 'x');
            for (char& c : text) c = static_cast<char>(1 + random_() % 255);
            return text;
        }
        case 1: return std::string(1 + random_() % 5000, 'A');
        default: return names[random_() % std::size(names)];
    }
}

template <typename Call>
void Fuzzer::sizeProtocol(const std::string& what, Call call) {
    INFO_DATATYPE type = 0;
    size_t size = 0;
    ++calls_;
    if (call(&type, nullptr, &size) != GC_ERR_SUCCESS) return;
    const size_t asked = size;
    if (asked > largestAnswer) return problem(what + ": claims " + std::to_string(asked) + " bytes");
    if (asked == 0) return;
    // Exactly the size asked for: a byte more written is a heap overflow.
    std::vector<unsigned char> exact(asked);
    size = asked;
    ++calls_;
    if (call(&type, exact.data(), &size) == GC_ERR_SUCCESS && size > asked) {
        problem(what + ": answered " + std::to_string(size) + " bytes into " + std::to_string(asked));
    }
    if (asked > 1) {
        std::vector<unsigned char> small(asked - 1);
        size = asked - 1;
        ++calls_;
        if (call(&type, small.data(), &size) == GC_ERR_SUCCESS && size > asked - 1) {
            problem(what + ": answered " + std::to_string(size) + " bytes into " + std::to_string(asked - 1));
        }
    }
    ++calls_;
    call(nullptr, exact.data(), nullptr);
}

void Fuzzer::infoCalls(void* handle, int32_t command) {
    const std::string on = "(" + hex(reinterpret_cast<uintptr_t>(handle)) + ", " + std::to_string(command) + ")";
    auto& e = entries_;
    sizeProtocol("GCGetInfo" + on, [&](INFO_DATATYPE* t, void* b, size_t* s) { return e.GCGetInfo(command, t, b, s); });
    sizeProtocol("TLGetInfo" + on, [&](INFO_DATATYPE* t, void* b, size_t* s) { return e.TLGetInfo(handle, command, t, b, s); });
    sizeProtocol("IFGetInfo" + on, [&](INFO_DATATYPE* t, void* b, size_t* s) { return e.IFGetInfo(handle, command, t, b, s); });
    sizeProtocol("DevGetInfo" + on, [&](INFO_DATATYPE* t, void* b, size_t* s) { return e.DevGetInfo(handle, command, t, b, s); });
    sizeProtocol("DSGetInfo" + on, [&](INFO_DATATYPE* t, void* b, size_t* s) { return e.DSGetInfo(handle, command, t, b, s); });
    sizeProtocol("GCGetPortInfo" + on, [&](INFO_DATATYPE* t, void* b, size_t* s) { return e.GCGetPortInfo(handle, command, t, b, s); });
    sizeProtocol("GCGetPortURLInfo" + on,
                 [&](INFO_DATATYPE* t, void* b, size_t* s) { return e.GCGetPortURLInfo(handle, 0, command, t, b, s); });
    sizeProtocol("EventGetInfo" + on, [&](INFO_DATATYPE* t, void* b, size_t* s) { return e.EventGetInfo(handle, command, t, b, s); });
    for (void* buffer : buffers_) {
        sizeProtocol("DSGetBufferInfo" + on,
                     [&](INFO_DATATYPE* t, void* b, size_t* s) { return e.DSGetBufferInfo(handle, buffer, command, t, b, s); });
        sizeProtocol("DSGetBufferPartInfo" + on, [&](INFO_DATATYPE* t, void* b, size_t* s) {
            return e.DSGetBufferPartInfo(handle, buffer, 0, command, t, b, s);
        });
    }
    // The interface and device infos by ID, of an ID listed and of none.
    for (const char* id : {"", "no such id"}) {
        sizeProtocol("TLGetInterfaceInfo" + on,
                     [&](INFO_DATATYPE* t, void* b, size_t* s) { return e.TLGetInterfaceInfo(handle, id, command, t, b, s); });
        sizeProtocol("IFGetDeviceInfo" + on,
                     [&](INFO_DATATYPE* t, void* b, size_t* s) { return e.IFGetDeviceInfo(handle, id, command, t, b, s); });
    }
}

void Fuzzer::idCalls(void* handle, uint32_t index) {
    auto& e = entries_;
    const std::string on = "(" + hex(reinterpret_cast<uintptr_t>(handle)) + ", " + std::to_string(index) + ")";
    auto text = [&](const std::string& what, auto call) {
        sizeProtocol(what + on, [&](INFO_DATATYPE*, void* b, size_t* s) { return call(static_cast<char*>(b), s); });
    };
    text("TLGetInterfaceID", [&](char* b, size_t* s) { return e.TLGetInterfaceID(handle, index, b, s); });
    text("IFGetDeviceID", [&](char* b, size_t* s) { return e.IFGetDeviceID(handle, index, b, s); });
    text("DevGetDataStreamID", [&](char* b, size_t* s) { return e.DevGetDataStreamID(handle, index, b, s); });
    text("GCGetPortURL", [&](char* b, size_t* s) { return e.GCGetPortURL(handle, b, s); });
    text("GCGetLastError", [&](char* b, size_t* s) {
        GC_ERROR code = 0;
        return e.GCGetLastError(&code, b, s);
    });
    text("ImageGetPixelFormat", [&](char* b, size_t* s) { return e.ImageGetPixelFormat(0x01080001u + index, b, s); });
    const std::string name = textChoice();
    text("GenapiGetString", [&](char* b, size_t* s) { return e.GenapiGetString(handle, name.c_str(), b, s); });
    sizeProtocol("GenapiGetLastError" + on, [&](INFO_DATATYPE*, void* b, size_t* s) { return e.GenapiGetLastError(b, s); });
}

void Fuzzer::otherCalls(void* handle) {
    auto& e = entries_;
    uint32_t count = 0;
    void* parent = nullptr;
    calls_ += 8;
    e.TLGetNumInterfaces(handle, &count);
    e.IFGetNumDevices(handle, &count);
    e.DevGetNumDataStreams(handle, &count);
    e.GCGetNumPortURLs(handle, &count);
    e.IFGetParentTL(handle, &parent);
    e.DevGetParentIF(handle, &parent);
    e.DSGetParentDev(handle, &parent);
    e.DevGetPort(handle, &parent);
    // Null out-pointers: an error, never a write through null.
    calls_ += 4;
    e.TLGetNumInterfaces(handle, nullptr);
    e.DevGetPort(handle, nullptr);
    e.IFGetParentTL(handle, nullptr);
    e.GCGetNumPortURLs(handle, nullptr);
    const std::string name = textChoice(), value = textChoice();
    int64_t integer = 0;
    double real = 0;
    calls_ += 7;
    e.GenapiGetInteger(handle, name.c_str(), &integer);
    e.GenapiGetFloat(handle, name.c_str(), &real);
    e.GenapiGetInteger(handle, nullptr, &integer);
    e.GenapiGetInteger(handle, name.c_str(), nullptr);
    e.GenapiSetString(handle, nullptr, value.c_str());
    e.GenapiSetString(handle, name.c_str(), nullptr);
    e.GenapiAttachEvent(handle, name.c_str(), ignoreFeatureChange, nullptr);
    // Writes only to names that cannot start or stop anything the fuzzer
    // needs (the names it picks are features a camera has, or nonsense).
    if (name != "AcquisitionStart" && name != "TriggerSoftware" && name != "StartCycle") {
        calls_ += 3;
        e.GenapiSetString(handle, name.c_str(), value.c_str());
        e.GenapiSetInteger(handle, name.c_str(), static_cast<int64_t>(random_()) - 0x80000000ll);
        e.GenapiSetFloat(handle, name.c_str(), random_() % 2 ? 1e300 : -0.0);
    }
    uint32_t parts = 0;
    for (void* buffer : buffers_) {
        ++calls_;
        e.DSGetNumBufferParts(handle, buffer, &parts);
        size_t chunks = 0;
        ++calls_;
        if (e.DSGetBufferChunkData(handle, buffer, nullptr, &chunks) == GC_ERR_SUCCESS && chunks > 0 && chunks < 1024) {
            std::vector<SINGLE_CHUNK_DATA> list(chunks);
            ++calls_;
            e.DSGetBufferChunkData(handle, buffer, list.data(), &chunks);
        }
    }
    // Stacked reads and writes of one register each, with exact buffers.
    std::vector<unsigned char> word(4);
    PORT_REGISTER_STACK_ENTRY stack[2] = {{0, word.data(), word.size()}, {~uint64_t{0}, word.data(), word.size()}};
    size_t stacked = 2;
    calls_ += 2;
    e.GCReadPortStacked(handle, stack, &stacked);
    e.GCWritePortStacked(handle, nullptr, &stacked);
    // Traces of every form: texts, messages with and without words.
    std::string letters(random_() % 70, 'i');
    if (random_() % 3 == 0) letters.clear();
    std::vector<uint32_t> words(letters.size());
    for (uint32_t& w : words) w = random_();
    calls_ += 5;
    e.GrabberTrace('D', 0, value.c_str(), nullptr);
    e.GrabberTrace('I', random_() % 2 ? 0x42ull : random_(), letters.c_str(), words.empty() ? nullptr : words.data());
    e.GrabberTrace('W', random_(), "", words.data());
    e.TraceOutputString(value.c_str());
    e.TraceOutputStringEx('E', nullptr);
    uint64_t format = 0;
    size_t bytes = 0;
    calls_ += 3;
    e.ImageGetPixelFormatValue(name.c_str(), &format);
    e.ImageGetBytesPerPixel(random_() % 2 ? format : random_(), &bytes);
    e.ImageGetBitsPerPixel(random_(), &bytes);
    // A conversion of a 2 x 2 image into a target of exactly the size given.
    std::vector<unsigned char> source(4), target(random_() % 16);
    size_t targetSize = target.size();
    ++calls_;
    e.ImageConvert(source.data(), source.size(), format, target.empty() ? nullptr : target.data(), &targetSize,
                   0x01080001u, 2, 2);
    void* image = nullptr;
    calls_ += 2;
    if (e.ImageGet(ds_, handle, &image) == GC_ERR_SUCCESS) e.ImageRelease(image);
}

void Fuzzer::eventCalls(void* handle, int32_t eventType) {
    auto& e = entries_;
    EVENT_HANDLE event = nullptr;
    ++calls_;
    if (e.GCRegisterEvent(handle, eventType, &event) == GC_ERR_SUCCESS && event != nullptr) {
        events_.push_back(event);
    }
    if (events_.empty()) return;
    EVENT_HANDLE chosen = events_[random_() % events_.size()];
    // Data of a size the caller chose, exactly that big.
    std::vector<unsigned char> data(random_() % 128);
    size_t size = data.size();
    ++calls_;
    const GC_ERROR got = e.EventGetData(chosen, data.empty() ? nullptr : data.data(), &size, 0);
    // With no buffer, the call asks for the size instead.
    if (got == GC_ERR_SUCCESS && !data.empty() && size > data.size()) {
        problem("EventGetData: " + std::to_string(size) + " bytes into " + std::to_string(data.size()));
    }
    if (got == GC_ERR_SUCCESS) {
        const int32_t command = commandChoice();
        sizeProtocol("EventGetDataInfo", [&](INFO_DATATYPE* t, void* b, size_t* s) {
            return e.EventGetDataInfo(chosen, data.data(), size, command, t, b, s);
        });
    }
    std::vector<unsigned char> one(8);
    size_t oneSize = one.size();
    S_CORVANE_EVENT_GET_DATA_ENTRY entry{};
    entry.hEvent = chosen;
    entry.pBuffer = one.data();
    entry.piSize = &oneSize;
    const uint64_t noWait = 0;
    calls_ += 2;
    e.CorvaneEventsGetData(&entry, 1, &noWait);
    e.EventFlush(chosen);
    if (random_() % 4 == 0) {
        calls_ += 2;
        e.GCUnregisterEvent(handle, eventType);
        e.EventKill(chosen);
        events_.erase(std::remove(events_.begin(), events_.end(), chosen), events_.end());
    }
}

void Fuzzer::bufferCalls() {
    auto& e = entries_;
    switch (random_() % 6) {
        case 0: {
            if (buffers_.size() >= 8) break;
            BUFFER_HANDLE buffer = nullptr;
            ++calls_;
            if (e.DSAllocAndAnnounceBuffer(ds_, 1 + random_() % (1 << 20), nullptr, &buffer) == GC_ERR_SUCCESS) {
                buffers_.push_back(buffer);
            }
            break;
        }
        case 1:
            for (void* buffer : buffers_) {
                ++calls_;
                e.DSQueueBuffer(ds_, buffer);
            }
            break;
        case 2:
            calls_ += 2;
            e.DSStartAcquisition(ds_, random_() % 2 ? 0 : random_(), random_() % 2 ? 1 : ~uint64_t{0});
            e.DSStopAcquisition(ds_, random_() % 2 ? 0 : random_());
            break;
        case 3:
            ++calls_;
            e.DSFlushQueue(ds_, static_cast<ACQ_QUEUE_TYPE>(random_() % 6));
            break;
        case 4: {
            if (buffers_.empty()) break;
            const size_t index = random_() % buffers_.size();
            void* memory = nullptr;
            void* user = nullptr;
            ++calls_;
            e.DSStopAcquisition(ds_, 0);
            e.DSFlushQueue(ds_, ACQ_QUEUE_ALL_DISCARD);
            if (e.DSRevokeBuffer(ds_, buffers_[index], &memory, &user) == GC_ERR_SUCCESS) {
                buffers_.erase(buffers_.begin() + static_cast<std::ptrdiff_t>(index));
            }
            break;
        }
        default: {
            BUFFER_HANDLE buffer = nullptr;
            ++calls_;
            e.DSGetBufferID(ds_, random_() % 2 ? 0 : random_(), &buffer);
            e.DSGetBufferID(handleChoice(), 0, nullptr);
        }
    }
}

std::string Fuzzer::portXml(void* port) {
    // The XML file's place in the port: the URL's info (address 7, size 8).
    uint64_t address = 0, size = 0;
    INFO_DATATYPE type = 0;
    size_t length = sizeof address;
    if (entries_.GCGetPortURLInfo(port, 0, 7, &type, &address, &length) != GC_ERR_SUCCESS) return {};
    length = sizeof size;
    if (entries_.GCGetPortURLInfo(port, 0, 8, &type, &size, &length) != GC_ERR_SUCCESS) return {};
    if (size == 0 || size > largestAnswer) return {};
    std::string xml(static_cast<size_t>(size), '\0');
    length = xml.size();
    if (entries_.GCReadPort(port, address, xml.data(), &length) != GC_ERR_SUCCESS) return {};
    return xml;
}

std::vector<PortEdge> Fuzzer::portEdges(void* port) {
    using Expect = PortEdge::Expect;
    std::vector<PortEdge> edges = {
        {0, 0, Expect::InvalidParameter},
        {~uint64_t{0} - 1, 4, Expect::InvalidAddress},
        {~uint64_t{0}, 2, Expect::InvalidAddress},
        {~uint64_t{0}, 1, Expect::Refused},
        {0xFFFF'FFFCull, 4, Expect::Any},
        {0xFFFF'FFFEull, 4, Expect::Any},
        {uint64_t{1} << 32, 4, Expect::Any},
    };
    uint64_t xmlAddress = 0, xmlSize = 0;
    INFO_DATATYPE type = 0;
    size_t length = sizeof xmlAddress;
    if (entries_.GCGetPortURLInfo(port, 0, 7, &type, &xmlAddress, &length) == GC_ERR_SUCCESS) {
        length = sizeof xmlSize;
        if (entries_.GCGetPortURLInfo(port, 0, 8, &type, &xmlSize, &length) == GC_ERR_SUCCESS && xmlSize > 0) {
            edges.push_back({xmlAddress, static_cast<size_t>(xmlSize), Expect::Success});
            edges.push_back({xmlAddress + xmlSize - 1, 1, Expect::Success});
            edges.push_back({xmlAddress + xmlSize, 1, Expect::Refused});
            edges.push_back({xmlAddress, static_cast<size_t>(xmlSize) + 1, Expect::Refused});
            edges.push_back({xmlAddress, 0, Expect::InvalidParameter});
        }
    }
    // Each register the XML declares: its edges, one byte out on each side.
    const std::string xml = portXml(port);
    std::vector<PortRange> ranges;
    for (size_t at = xml.find("<Address>"); at != std::string::npos; at = xml.find("<Address>", at + 1)) {
        size_t found = 0;
        const uint64_t address = numberIn(element(xml, "Address", at, 0, found));
        const std::string lengthText = element(xml, "Length", at, 400, found);
        if (found == std::string::npos) continue;
        const uint64_t size = numberIn(lengthText);
        if (size == 0 || size > 4096) continue;
        ranges.push_back({address, size});
    }
    std::sort(ranges.begin(), ranges.end(), [](const PortRange& a, const PortRange& b) { return a.address < b.address; });
    ranges.erase(std::unique(ranges.begin(), ranges.end(),
                             [](const PortRange& a, const PortRange& b) { return a.address == b.address; }),
                 ranges.end());
    if (port == port_) {
        for (const PortRange& r : ranges) cameraRegistersEnd_ = std::max(cameraRegistersEnd_, r.address + r.length);
    }
    for (const PortRange& r : ranges) {
        const auto n = static_cast<size_t>(r.length);
        edges.push_back({r.address, 0, Expect::InvalidParameter});
        edges.push_back({r.address, n, Expect::Any});
        edges.push_back({r.address, 1, Expect::Any});
        edges.push_back({r.address, n + 1, Expect::Any});
        edges.push_back({r.address + n - 1, 1, Expect::Any});
        edges.push_back({r.address + n, n, Expect::Any});
        if (r.address > 0) edges.push_back({r.address - 1, n, Expect::Any});
    }
    return edges;
}

bool Fuzzer::reachesCameraBadly(void* port, uint64_t address, size_t size) const {
    // A camera's registers are read and written in whole words, where its
    // description puts them; Aravis's fake camera ends on a part of a word
    // and on an address beyond its registers. Those accesses are for a
    // camera's own fuzzing: on the remote port the fuzzer keeps to whole
    // words below the end of the declared registers, and still tries every
    // range that crosses the end of the 32-bit space (the producer's to refuse).
    if (!cameraWordsOnly_ || port != port_ || size == 0 || address >= (uint64_t{1} << 48)) return false;
    const uint64_t end = address + size;
    const bool crossesTop = end > (uint64_t{1} << 32) || end < address;
    if (crossesTop) return false;
    return address % 4 != 0 || size % 4 != 0 || end > cameraRegistersEnd_;
}

void Fuzzer::portCall(void* port, uint64_t address, size_t size, PortEdge::Expect expect) {
    using Expect = PortEdge::Expect;
    if (reachesCameraBadly(port, address, size)) return;
    const std::string where = "port " + hex(reinterpret_cast<uintptr_t>(port)) + " at " + hex(address) + ", " +
                              std::to_string(size) + " bytes: ";
    // Exactly `size` bytes; at least one so that the pointer is never null.
    std::vector<unsigned char> bytes(std::max<size_t>(size, 1));
    size_t given = size;
    ++calls_;
    const GC_ERROR read = entries_.GCReadPort(port, address, bytes.data(), &given);
    auto judge = [&](const char* what, GC_ERROR got) {
        const bool ok = expect == Expect::Any || (expect == Expect::Success && got == GC_ERR_SUCCESS) ||
                        (expect == Expect::Refused && got != GC_ERR_SUCCESS) ||
                        (expect == Expect::InvalidParameter && got == GC_ERR_INVALID_PARAMETER) ||
                        (expect == Expect::InvalidAddress && got == GC_ERR_INVALID_ADDRESS);
        if (!ok) problem(where + what + " answered " + std::to_string(got));
    };
    judge("a read", read);
    if (read == GC_ERR_SUCCESS && given > size) problem(where + "a read claimed " + std::to_string(given) + " bytes");
    // Writes put back what was read. Where nothing could be read, zeros are
    // written only where the write must be refused (a camera can take a
    // zero in a register badly): where the read was refused for its
    // address, a size of 0, a range past the end.
    const bool mustRefuse =
        read == GC_ERR_INVALID_ADDRESS || expect == Expect::InvalidParameter || expect == Expect::InvalidAddress;
    if (read != GC_ERR_SUCCESS && !mustRefuse) return;
    given = size;
    ++calls_;
    const GC_ERROR written = entries_.GCWritePort(port, address, bytes.data(), &given);
    if (expect == Expect::InvalidParameter || expect == Expect::InvalidAddress) judge("a write", written);
    if (read == GC_ERR_INVALID_ADDRESS && written == GC_ERR_SUCCESS) {
        problem(where + "a write succeeded where the read was refused for its address");
    }
}

void Fuzzer::runPortEdges(void* port) {
    for (const PortEdge& edge : portEdges(port)) portCall(port, edge.address, edge.size, edge.expect);
}

void Fuzzer::runTable() {
    std::vector<void*> handles = modules();
    handles.insert(handles.end(), std::begin(madeUpHandles), std::end(madeUpHandles));
    for (void* handle : handles) {
        for (int32_t command : commandTable()) infoCalls(handle, command);
        for (uint32_t index : {0u, 1u, 2u, 0xFFFFFFFFu}) idCalls(handle, index);
        otherCalls(handle);
        for (int32_t eventType : {0, 1, 2, 3, 1000, 1001, -1}) eventCalls(handle, eventType);
    }
    for (void* port : modules()) runPortEdges(port);
}

uint64_t Fuzzer::runRandom(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    const uint64_t before = calls_;
    std::vector<std::vector<PortEdge>> edges;
    for (void* port : modules()) edges.push_back(portEdges(port));
    while (std::chrono::steady_clock::now() < end) {
        switch (random_() % 6) {
            case 0: infoCalls(handleChoice(), commandChoice()); break;
            case 1: idCalls(handleChoice(), random_() % 4 == 0 ? random_() : random_() % 3); break;
            case 2: otherCalls(handleChoice()); break;
            case 3: eventCalls(handleChoice(), random_() % 4 == 0 ? static_cast<int32_t>(random_()) : random_() % 4); break;
            case 4: bufferCalls(); break;
            default: {
                // A register edge moved by a little, on a port or a made-up handle.
                const size_t which = random_() % edges.size();
                if (edges[which].empty()) break;
                const PortEdge& edge = edges[which][random_() % edges[which].size()];
                const int shift = static_cast<int>(random_() % 5) - 2;
                void* port = random_() % 8 == 0 ? madeUpHandles[random_() % std::size(madeUpHandles)] : modules()[which];
                portCall(port, edge.address + static_cast<uint64_t>(static_cast<int64_t>(shift)),
                         edge.size + random_() % 3, PortEdge::Expect::Any);
            }
        }
    }
    return calls_ - before;
}

}  // namespace ProducerFuzz
