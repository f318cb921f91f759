// The library's trace messages written out as this producer knows them:
// four with fixed identifiers, the others identified by the hash of their
// text, and the event-kind families built from the kind names.
#include "producer-common/TraceFormats.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace ProducerCommon {
namespace {

// FNV-1a over the format text; 0 is kept for text registrations.
uint64_t hashedId(std::string_view format) {
    // The FNV-1a start value, which is also the result for an empty text. This and the multiplier
    // must stay as they are, or none of the hashed identifiers would match.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : format) {
        // Without the cast a char above 0x7f could be sign-extended and flip the upper 56 bits of
        // the hash as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    // TraceStore::receive takes identifier 0 as a text registration, so a message with that hash
    // moves to 1.
    return hash == 0 ? 1 : hash;
}

// Messages whose identifier is fixed rather than hashed.
const std::pair<uint64_t, const char*> fixedIdFormats[] = {
    {0xb65e49d49aa2e475ull, "initialized %_"},
    {0x7cdfb054062362e5ull, "closing %_"},
    {0x9ce5d9b74c4028b2ull, "GenTL::GenTL(%_, shared = %_)"},
    {0x22cb44fd2a8be3d3ull, "GenTL::~GenTL(shared = %_)"},
};

// Each text is hashed byte for byte, comments, spaces and punctuation included; the smallest edit
// gives another identifier, and the message then renders as unknown. Neighbouring literals without
// a comma between them form one entry.
const char* const hashedFormats[] = {
    "GenTL::tlOpen() // TL_HANDLE use count = %_",
    "GenTL::tlOpenInterface(TL_HANDLE tlh = %_, const std::string &ifID = %_) // IF_HANDLE use count = %_",
    "GenTL::ifOpenDevice(IF_HANDLE ifh = %_, const std::string &devID = %_, DEVICE_ACCESS_FLAGS flags = %_) "
    "// DEV_HANDLE use count = %_",
    "GenTL::ifOpenDevice(IF_HANDLE ifh = %_, const std::string &devID = %_, DEVICE_ACCESS_FLAGS flags = %_) "
    "// DEV_HANDLE already opened with different access flags (%_)",
    "GenTL::devOpenDataStream(DEV_HANDLE devh = %_, const std::string &dsID = %_) // DS_HANDLE use count = %_",
    "GenTL::tlClose(TL_HANDLE tlh = %_) // TL_HANDLE use count = %_",
    "GenTL::ifClose(IF_HANDLE ifh = %_) // IF_HANDLE use count = %_",
    "GenTL::ifClose(IF_HANDLE ifh = %_) // IF_HANDLE is unknown",
    "GenTL::devClose(DEV_HANDLE devh = %_) // DEV_HANDLE use count = %_",
    "GenTL::devClose(DEV_HANDLE devh = %_) // DEV_HANDLE is invalid",
    "GenTL::devClose(DEV_HANDLE devh = %_) // DEV_HANDLE is unknown",
    "GenTL::dsClose(DS_HANDLE dsh = %_) // DS_HANDLE use count = %_",
    "GenTL::dsClose(DS_HANDLE dsh = %_) // DS_HANDLE is invalid",
    "GenTL::dsClose(DS_HANDLE dsh = %_) // DS_HANDLE is unknown",
    "EventSequencer: cancel(filter=0x%_)",
    "EventSequencer client_error: Grabber got no event data",
    "EventSequencer client_error: Grabber is reconfiguring",
    "Could not execute AcquisitionStart, try and recover by executing AcquisitionStop and AcquisitionStart "
    "again...",
    "onScriptUiCallback default implementation",
    "NewBufferData { dsh, bh=%_, userPointer=%_, timestamp }",
    "RemoteDeviceData { timestamp, eventId=0x%_, %_-byte data }",
};

// The event kinds; each has its handler, callback and default-callback
// messages, and all but the two above a record of four counter words.
const char* const eventKinds[] = {"NewBuffer",    "IoControl",   "CycleControl", "DataStream",
                                  "CxpInterface", "DeviceError", "CxpDevice",    "RemoteDevice"};

// Gives five texts for each of the eight kinds and a data record for six of them, 46 in all. For
// "IoControl" the first is "onIoControlEvent default implementation".
std::vector<std::string> eventFormats() {
    std::vector<std::string> formats;
    // kind is a std::string rather than a pointer so that the + below joins texts and the !=
    // compares contents.
    for (const std::string kind : eventKinds) {
        const std::string event = "on" + kind + "Event";
        formats.push_back(event + " default implementation");
        formats.push_back("Entering callback " + event + "(data)");
        formats.push_back("Leaving callback " + event + "(data)");
        formats.push_back("Entering " + event + " for hEvent = %_ (event data timestamp = %_)");
        formats.push_back("Leaving " + event + " for hEvent = %_");
        // NewBuffer and RemoteDevice have records of another shape, listed in hashedFormats.
        if (kind != "NewBuffer" && kind != "RemoteDevice") {
            // The "0x" before a placeholder is more than decoration: TraceStore::renderLocked
            // looks for it to choose hexadecimal digits.
            formats.push_back(kind + "Data { timestamp, numid=0x%_, context1=0x%_, context2=0x%_, context3=0x%_ }");
        }
    }
    return formats;
}

// Built on the first call and never changed afterwards. The language makes that first
// initialization safe across threads, so later lookups need no lock.
const std::unordered_map<uint64_t, std::string>& formatsById() {
    static const std::unordered_map<uint64_t, std::string> byId = [] {
        std::unordered_map<uint64_t, std::string> map;
        // emplace keeps an entry that is already there, so the fixed identifiers, entered first,
        // would win over an equal hash.
        for (const auto& [id, format] : fixedIdFormats) map.emplace(id, format);
        for (const char* format : hashedFormats) map.emplace(hashedId(format), format);
        // The hash is complete before the text is moved: std::move is only a cast, and the string
        // is emptied inside emplace, after both arguments are evaluated.
        for (std::string& format : eventFormats()) map.emplace(hashedId(format), std::move(format));
        return map;
    }();
    return byId;
}

}  // namespace

// The pointer goes into the static map, so it stays valid until the program's static objects are
// destroyed; callers must not free it.
const std::string* traceFormat(uint64_t formatId) {
    const auto found = formatsById().find(formatId);
    return found == formatsById().end() ? nullptr : &found->second;
}

}  // namespace ProducerCommon
