/*
 * Keeps a GenTL session open on the first device of the first interface and asks that device for
 * one counter at a time, four queries to a read. readStreamCounts opens such a session for a
 * single read and closes it again.
 */
#include "tools/StreamCounts.h"

#include "gentl/GenTL.h"
#include "tools/FirstInterface.h"

namespace InfoTool {

using Corvane::Internal::GenTLImpl;

struct StreamCountsReader::Open {
    explicit Open(const std::string& path) : gentl(path, true), firstInterface(gentl) {
        device = gentl.ifGetDeviceID(firstInterface.handle, 0);
    }
    // The order of these members matters: firstInterface is built from gentl, so gentl must be
    // declared before it and is destroyed after it.
    GenTL gentl;
    FirstInterface firstInterface;
    std::string device;
};

StreamCountsReader::StreamCountsReader(const std::string& path) : open_(std::make_unique<Open>(path)) {}

StreamCountsReader::~StreamCountsReader() = default;

StreamCounts StreamCountsReader::read() {
    GenTLImpl& impl = open_->gentl.impl();
    auto count = [&](DEVICE_INFO_CMD command) {
        uint64_t value = 0;
        size_t size = sizeof value;
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        impl.check(impl.IFGetDeviceInfo(open_->firstInterface.handle, open_->device.c_str(), command, &type, &value,
                                        &size));
        return value;
    };
    return {count(DEVICE_INFO_CORVANE_STREAM_STARTED), count(DEVICE_INFO_CORVANE_STREAM_DELIVERED),
            count(DEVICE_INFO_CORVANE_STREAM_UNDERRUN), count(DEVICE_INFO_CORVANE_STREAM_INCOMPLETE)};
}

StreamCounts readStreamCounts(const std::string& path) { return StreamCountsReader(path).read(); }

}  // namespace InfoTool
