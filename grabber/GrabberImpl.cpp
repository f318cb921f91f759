/*
 * Opens the path from the transport layer down to the data stream and runs buffers, acquisition
 * and teardown on the handles it gathers. open fills the handles from the top down and closeAll
 * closes them from the bottom up; a null handle marks a level that is not open. Two flags remember
 * whether the camera and the data stream were started, which decides what start and stop have to
 * do. The lock is recursive, so allocateBuffers can call flushQueue while holding it.
 */
#include "grabber/GrabberImpl.h"

#include <exception>

#include "gentl/TraceCatalogue.h"

namespace Corvane::Internal {

namespace {

// Runs one teardown step; teardown goes on whatever a step throws, and the
// first failure is kept for the caller that reports it.
template <typename Step>
void runStep(std::exception_ptr& firstFailure, Step&& step) {
    try {
        step();
    } catch (...) {
        if (!firstFailure) firstFailure = std::current_exception();
    }
}

}  // namespace

GrabberImpl::GrabberImpl(GenTL& genTL, GrabberCallbacks* userCallbacks, int32_t interfaceIndex, int32_t deviceIndex,
                         int32_t dataStreamIndex, DEVICE_ACCESS_FLAGS deviceOpenFlags, bool remoteRequired)
    : gentl(&genTL), callbacks(userCallbacks), sequencer(genTL, *userCallbacks) {
    try {
        open(interfaceIndex, deviceIndex, dataStreamIndex, deviceOpenFlags, remoteRequired);
    } catch (...) {
        // A destructor does not run for an object whose constructor threw, so the handles opened
        // so far are given back here. A failure of this teardown is dropped in favour of the
        // original exception.
        static_cast<void>(closeAll());
        throw;
    }
}

void GrabberImpl::open(int32_t interfaceIndex, int32_t deviceIndex, int32_t dataStreamIndex,
                       DEVICE_ACCESS_FLAGS deviceOpenFlags, bool remoteRequired) {
    tlh = gentl->tlOpen();
    gentl->tlUpdateInterfaceList(tlh, GENTL_INFINITE);
    if (interfaceIndex < 0) return;

    const std::string ifID = gentl->tlGetInterfaceID(tlh, static_cast<uint32_t>(interfaceIndex));
    ifh = gentl->tlOpenInterface(tlh, ifID);
    gentl->ifUpdateDeviceList(ifh, GENTL_INFINITE);
    // With interfaceIndex 0 and deviceIndex -1 the opening ends here: tlh and ifh are set, the
    // other handles stay null.
    if (deviceIndex < 0) return;

    const std::string devID = gentl->ifGetDeviceID(ifh, static_cast<uint32_t>(deviceIndex));
    devh = gentl->ifOpenDevice(ifh, devID, deviceOpenFlags);
    try {
        remotePort = gentl->devGetPort(devh);
    } catch (...) {
        // A failure to get the camera port is fatal only with remoteRequired; otherwise the path
        // goes on with a null remotePort.
        if (remoteRequired) throw;
        remotePort = nullptr;
    }
    if (dataStreamIndex < 0) return;

    const std::string dsID = gentl->devGetDataStreamID(devh, static_cast<uint32_t>(dataStreamIndex));
    dsh = gentl->devOpenDataStream(devh, dsID);
    // Start from empty queues; nothing is registered yet, so no event flush.
    allocateBuffers(0, 0);
    if (deviceOpenFlags != DEVICE_ACCESS_READONLY) enableEvent<NewBufferData>();
}

GrabberImpl::~GrabberImpl() { static_cast<void>(closeAll()); }

std::exception_ptr GrabberImpl::closeAll() {
    // Nothing open (closed before, or handles forgotten with their
    // producer): nothing may reach the producer, not even a trace.
    if (tlh == nullptr && ifh == nullptr && devh == nullptr && dsh == nullptr && remotePort == nullptr) {
        return nullptr;
    }
    std::exception_ptr failure;
    // Entering configuration mode wakes a thread waiting for an event.
    runStep(failure, [&] { sequencer.configure(true); });
    // Events were registered on dsh or devh, so the sequencer is reset while those are still open.
    runStep(failure, [&] { sequencer.reset(); });
    runStep(failure, [&] { sequencer.configure(false); });
    runStep(failure, [&] {
        // The camera is stopped before the closes because its port was obtained from devh, which
        // is closed two steps later.
        if (remotePort != nullptr && remoteDeviceStarted) {
            gentl->genapiExecuteCommand(remotePort, "AcquisitionStop");
            remoteDeviceStarted = false;
            remotePort = nullptr;
        }
    });
    runStep(failure, [&] {
        if (dsh != nullptr) {
            // The handle is cleared only after the close has returned, so a close that throws
            // leaves it set and a later closeAll tries again.
            gentl->dsClose(dsh);
            dsh = nullptr;
        }
    });
    runStep(failure, [&] {
        if (devh != nullptr) {
            gentl->devClose(devh);
            devh = nullptr;
        }
    });
    runStep(failure, [&] {
        if (ifh != nullptr) {
            gentl->ifClose(ifh);
            ifh = nullptr;
        }
    });
    runStep(failure, [&] {
        if (tlh != nullptr) {
            gentl->tlClose(tlh);
            tlh = nullptr;
        }
    });
    return failure;
}

// Touches only local state. With all five handles null, a later closeAll, including the
// destructor's, returns at once.
void GrabberImpl::forgetHandles() {
    remoteDeviceStarted = false;
    dataStreamStarted = false;
    remotePort = nullptr;
    dsh = nullptr;
    devh = nullptr;
    ifh = nullptr;
    tlh = nullptr;
    buffers.clear();
    eventHandles.fill(nullptr);
}

BufferRange GrabberImpl::allocateBuffers(size_t count, size_t bufferSize) {
    Guard guard(lock);
    // The payload size is read only if buffers are wanted, so open's call with 0 and 0 reads no
    // feature.
    if (count != 0 && bufferSize == 0) bufferSize = static_cast<size_t>(payloadSize());
    // GenTL does not let a buffer be revoked while it is in a queue, so the queues are emptied
    // first.
    flushQueue(ACQ_QUEUE_ALL_DISCARD);
    gentl->dsRevokeBuffer(dsh, buffers);
    buffers.resize(count, nullptr);
    gentl->dsAllocAndAnnounceBuffer(dsh, bufferSize, buffers);
    gentl->dsQueueBuffer(dsh, std::span<const BUFFER_HANDLE>(buffers));
    return {0, buffers.size()};
}

std::vector<BUFFER_HANDLE> GrabberImpl::bufferHandles() {
    Guard guard(lock);
    // The caller gets a copy, which it can walk without the lock even if allocateBuffers replaces
    // the set meanwhile.
    return buffers;
}

DS_HANDLE GrabberImpl::dataStream() {
    Guard guard(lock);
    return dsh;
}

void GrabberImpl::flushQueue(ACQ_QUEUE_TYPE operation) {
    Guard guard(lock);
    gentl->dsFlushQueue(dsh, operation);
    // Discarding the output queue takes away filled buffers whose events may still be pending;
    // those events are flushed too, or pop could deliver a buffer that has left the queue.
    if (operation == ACQ_QUEUE_OUTPUT_DISCARD || operation == ACQ_QUEUE_ALL_DISCARD) {
        constexpr size_t k = EventKind<NewBufferData>::index;
        if (eventHandles[k] != nullptr) sequencer.flushEvent<NewBufferData>(eventHandles[k]);
    }
}

int64_t GrabberImpl::payloadSize() { return gentl->genapiGetInteger(dsh, "PayloadSize"); }

void GrabberImpl::start(uint64_t frameCount, bool controlRemoteDevice) {
    Guard guard(lock);
    // Once this object has started the camera, a start without camera control is rejected before
    // any state changes.
    if (!controlRemoteDevice && remoteDeviceStarted) {
        throw client_error("invalid argument: camera has been started (controlRemoteDevice should be true)");
    }
    if (controlRemoteDevice && !remoteDeviceStarted) {
        try {
            // A failed start is retried once after a stop. If the recovery throws as well,
            // remoteDeviceStarted is still false and the data stream has not been touched.
            gentl->genapiExecuteCommand(remotePort, "AcquisitionStart");
        } catch (const gentl_error&) {
            trace<Traces::StartRecovery>(gentl->logger());
            gentl->genapiExecuteCommand(remotePort, "AcquisitionStop");
            gentl->genapiExecuteCommand(remotePort, "AcquisitionStart");
        }
        remoteDeviceStarted = true;
    }
    // A repeated start kills the running stream acquisition and begins a new one with the new
    // frameCount, while a camera already started keeps running.
    if (dataStreamStarted) {
        gentl->dsStopAcquisition(dsh, ACQ_STOP_FLAGS_KILL);
        dataStreamStarted = false;
    }
    gentl->dsStartAcquisition(dsh, ACQ_START_FLAGS_DEFAULT, frameCount);
    dataStreamStarted = true;
}

void GrabberImpl::stop() {
    Guard guard(lock);
    // If this call throws, both flags keep their values, so a later stop still knows that the
    // camera has to be stopped.
    gentl->dsStopAcquisition(dsh, ACQ_STOP_FLAGS_DEFAULT);
    dataStreamStarted = false;
    if (remoteDeviceStarted) {
        gentl->genapiExecuteCommand(remotePort, "AcquisitionStop");
        remoteDeviceStarted = false;
    }
}

int64_t GrabberImpl::imageWidth() { return getFeatureInteger<ModuleKind::DataStream>("Width"); }

int64_t GrabberImpl::imageHeight() {
    // The text becomes "@!features =? BufferHeight"; a non-empty answer selects BufferHeight, an
    // empty one falls back to Height.
    const std::string query = std::string("@!") + "features" + " =? " + "BufferHeight";
    if (!gentl->genapiGetStringList(dsh, query).empty()) {
        return getFeatureInteger<ModuleKind::DataStream>("BufferHeight");
    }
    return getFeatureInteger<ModuleKind::DataStream>("Height");
}

}  // namespace Corvane::Internal
