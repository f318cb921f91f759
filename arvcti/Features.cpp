// The Genapi entry points: each call finds its module (the camera behind a
// port, or one of the producer's own modules) and runs with that module's
// device lock held, since Aravis objects are not thread-safe.
#include <cstdio>
#include <cstring>

#include "arvcti/Answers.h"
#include "arvcti/CameraFeatures.h"
#include "arvcti/Producer.h"
#include "arvcti/Trace.h"
#include "producer-common/PortAccess.h"

namespace ArvCti {
namespace {

// Both constants are matched against the text given to genapiGetString, where a leading '@' marks
// a query instead of a feature name.
const std::string featureListQuery = "@!features";
// Must stay below featureListQuery, since namespace-scope objects in one file are initialised in
// the order they are defined. The trailing blank belongs to the prefix, so the wanted name starts
// right after it.
const std::string askOneQuery = featureListQuery + " =? ";

FeatureError invalidModule(const void* handle) {
    return {GC_ERR_INVALID_HANDLE, ProducerCommon::GenapiInvalidHandle, "", "module handle " + handleText(handle) + " is not open"};
}

FeatureError invalidArgument(const std::string& what) {
    return {GC_ERR_INVALID_PARAMETER, ProducerCommon::GenapiInvalidArgument, "", what};
}

// A filled FeatureResult means failure, so the first condition reads "the read failed and there is
// another name to try". Errors are swallowed here: the caller gets text in every case, and an
// empty one if the fallback fails as well.
std::string cameraTextOr(ArvDevice* camera, const char* name, const char* fallback) {
    std::string value;
    if (readCameraText(camera, name, value) && fallback != nullptr) {
        if (readCameraText(camera, fallback, value)) value.clear();
    }
    return value;
}

// An integer setting with a range.
LocalFeature integerSetting(std::string name, int64_t& setting, int64_t minimum, int64_t maximum, bool zeroAllowed) {
    // Copied before the move below, because name is empty or unspecified once LocalFeature has
    // taken it and the error texts still need it.
    const std::string label = name;
    return {std::move(name),
            [&setting](std::string& value) -> FeatureResult {
                value = std::to_string(setting);
                return std::nullopt;
            },
            [&setting, label, minimum, maximum, zeroAllowed](const std::string& text) -> FeatureResult {
                int64_t value = 0;
                if (!parseInteger(text, value)) {
                    return FeatureError{GC_ERR_INVALID_VALUE, ProducerCommon::GenapiInvalidValue, label,
                                        "[" + label + "] '" + text + "' is not an integer"};
                }
                // Tested before the range, because zero may lie below the minimum and would then
                // be refused. With zeroAllowed false it gets no special treatment and falls
                // through to the range check.
                if (zeroAllowed && value == 0) {
                    setting = 0;
                    return std::nullopt;
                }
                // Both ends are allowed values. A refused value returns before the assignment, so
                // the old setting stays.
                if (value < minimum || value > maximum) {
                    return FeatureError{GC_ERR_INVALID_VALUE, ProducerCommon::GenapiOutOfRange, label,
                                        "[" + label + "] Value '" + text + "' outside the allowed range '" +
                                            std::to_string(minimum) + "' to '" + std::to_string(maximum) + "'"};
                }
                setting = value;
                return std::nullopt;
            }};
}

LocalFeature cameraInteger(std::string name, ArvDevice* camera) {
    // The closure needs its own copy of the name, since the original is moved into the feature.
    // The second function is left empty, as this feature has no writer here.
    const std::string served = name;
    return {std::move(name),
            [camera, served](std::string& value) -> FeatureResult {
                int64_t number = 0;
                if (auto failure = readCameraInteger(camera, served, number)) return failure;
                value = std::to_string(number);
                return std::nullopt;
            },
            {}};
}

}  // namespace

LocalFeatures Producer::interfaceFeatures(const Interface& iface) {
    LocalFeatures features;
    // Copied so that the closures own their text. withModule calls this under mutex_ but runs the
    // closures after releasing it, without a device lock, so they must not refer back to iface.
    const std::string id = iface.id;
    features.add("InterfaceID", [id] { return id; });
    // Any ID other than "GigEVision" is reported as U3V, so a further interface kind would need
    // its own case here.
    features.add("InterfaceType", [id] { return std::string(id == "GigEVision" ? "GEV" : "U3V"); });
    return features;
}

// Builds the table anew for each call on a device handle. The closures keep the raw camera pointer
// and references into the Device, so they may run only while the caller holds the Device and its
// aravis lock. The setters just store a value; renewReceivers, run by withModule afterwards,
// brings it to idle streams.
LocalFeatures Producer::deviceFeatures(Device& device) {
    LocalFeatures features;
    ArvDevice* camera = device.camera;
    const std::string id = device.id;
    features.add("DeviceID", [id] { return id; });
    features.add("DeviceVendorName", [camera] { return cameraTextOr(camera, "DeviceVendorName", nullptr); });
    features.add("DeviceModelName", [camera] { return cameraTextOr(camera, "DeviceModelName", nullptr); });
    // The fallback is the camera's own DeviceID feature, read from the camera, and not the
    // producer's DeviceID added above.
    features.add("DeviceSerialNumber", [camera] { return cameraTextOr(camera, "DeviceSerialNumber", "DeviceID"); });
    const bool gigE = device.isGigE;
    features.add("DeviceType", [gigE] { return std::string(gigE ? "GEV" : "U3V"); });
    TransportSettings& transport = device.transport;
    // The final true admits 0 besides the range from smallestPacketSize to largestPacketSize; the
    // socket buffer size below has no such exception.
    features.add(integerSetting("StreamPacketSize", transport.packetSize, smallestPacketSize, largestPacketSize, true));
    // Reads a field of its own: writing StreamPacketSize changes the requested packetSize, so the
    // two can differ.
    features.add("StreamPacketSizeInUse", [&transport] { return std::to_string(transport.appliedPacketSize); });
    features.add(integerSetting("StreamSocketBufferSize", transport.socketBufferSize, smallestSocketBuffer,
                                largestSocketBuffer, false));
    features.add({"StreamPacketSocket",
                  [&transport](std::string& value) -> FeatureResult {
                      value = transport.packetSocket == PacketSocket::Off ? "Off" : "Automatic";
                      return std::nullopt;
                  },
                  [&transport](const std::string& value) -> FeatureResult {
                      // The entries are compared exactly, so "off" is refused and leaves the
                      // setting as it was.
                      if (value == "Automatic") transport.packetSocket = PacketSocket::Automatic;
                      else if (value == "Off") transport.packetSocket = PacketSocket::Off;
                      else {
                          return FeatureError{GC_ERR_INVALID_VALUE, ProducerCommon::GenapiInvalidValue, "StreamPacketSocket",
                                              "[StreamPacketSocket] '" + value + "' not an entry (Automatic, Off)"};
                      }
                      return std::nullopt;
                  }});
    // Being atomic, the flag is loaded and stored by the closures without taking mutex_.
    std::atomic<bool>& deliverIncomplete = device.deliverIncomplete;
    features.add({"StreamDeliverIncomplete",
                  [&deliverIncomplete](std::string& value) -> FeatureResult {
                      value = deliverIncomplete.load() ? "On" : "Off";
                      return std::nullopt;
                  },
                  [&deliverIncomplete](const std::string& value) -> FeatureResult {
                      // Checked before the store, because the store maps everything but "On" to
                      // false and would take a misspelt "on" for "Off".
                      if (value != "On" && value != "Off") {
                          return FeatureError{GC_ERR_INVALID_VALUE, ProducerCommon::GenapiInvalidValue,
                                              "StreamDeliverIncomplete",
                                              "[StreamDeliverIncomplete] '" + value + "' not an entry (Off, On)"};
                      }
                      deliverIncomplete.store(value == "On");
                      return std::nullopt;
                  }});
    return features;
}

LocalFeatures Producer::streamFeatures(Stream& stream) {
    LocalFeatures features;
    ArvDevice* camera = stream.device->camera;
    // The image geometry as delivered is the camera's.
    features.add(cameraInteger("Width", camera));
    features.add(cameraInteger("Height", camera));
    features.add(cameraInteger("PayloadSize", camera));
    // A failed read is passed on to the caller here, while the device's vendor, model and serial
    // texts hide it. The empty writer leaves the format without a setter on the stream; it is
    // changed through the camera's port.
    features.add({"PixelFormat",
                  [camera](std::string& value) { return readCameraText(camera, "PixelFormat", value); },
                  {}});
    features.add("StreamID", [] { return std::string("Stream0"); });
    // A raw pointer is enough because the closure runs within the same withModule call, with the
    // device lock held.
    Stream* counted = &stream;
    features.add("StreamDeliveredFrames", [this, counted] {
        // The closure runs from work(), after withModule has left the block in which it built this
        // table under mutex_. It therefore takes the lock itself to read the counter.
        Lock lock(mutex_);
        return std::to_string(counted->counts.delivered);
    });
    features.add("StreamIncompleteFrames", [this, counted] {
        Lock lock(mutex_);
        return std::to_string(counted->counts.incomplete);
    });
    features.add("StreamLostFrames", [this, counted] { return std::to_string(lostFrames(*counted)); });
    features.add("StreamStartedFrames", [this, counted] {
        Lock lock(mutex_);
        return std::to_string(counted->counts.started);
    });
    return features;
}

// Resolves the handle, locks the device, checks the camera and then calls work with a
// FeatureTarget. For a port with a device the target carries the camera; for the other modules
// camera stays null and local holds the features, which is how the callbacks choose. The callback
// runs without mutex_, so slow camera traffic does not block other handle lookups. A failure is
// recorded here, so callers just return the result.
GC_ERROR Producer::withModule(void* handle, const std::function<FeatureResult(const FeatureTarget&)>& work,
                              bool stopsCamera) {
    enum class Kind { None, Port, Device, Stream, Local } kind = Kind::None;
    std::shared_ptr<Device> device;
    FeatureTarget target;
    {
        // Held for the lookup alone. The shared_ptr taken inside keeps the Device alive once the
        // lock is gone, even if another thread closes it.
        Lock lock(mutex_);
        if (auto port = ports_.find(handle); port != ports_.end()) {
            kind = Kind::Port;
            device = sharedDevice(port->second);
        } else if (Device* found = findDev(handle)) {
            kind = Kind::Device;
            device = sharedDevice(found);
        } else if (Stream* stream = findDs(handle)) {
            kind = Kind::Stream;
            device = sharedDevice(stream->device);
        } else if (const Interface* iface = findIf(handle)) {
            kind = Kind::Local;
            // Interface and system modules have no device to lock, so their features are completed
            // here, while the looked-up object is protected by mutex_.
            target.local = interfaceFeatures(*iface);
        } else if (findTl(handle) != nullptr) {
            kind = Kind::Local;
            target.local.add("TLType", [] { return std::string("Mixed"); });
        }
    }
    if (kind == Kind::None) return reportFeatureError(invalidModule(handle));
    // Declared after device, so on return the lock is released before the last reference to the
    // Device can go.
    Lock aravis;
    if (device != nullptr) {
        // The device lock comes first and mutex_ second. The first mutex_ block has ended by now,
        // and this order has to be kept: taking them the other way round elsewhere could deadlock.
        aravis = Lock(device->aravis);
        Lock lock(mutex_);
        // The handle is looked up again because the wait for the device lock may have been long
        // enough for another thread to close the device or the stream. For port and device handles
        // the result is null and is ignored.
        Stream* stream = findDs(handle);
        if (device->closed || (kind == Kind::Stream && stream == nullptr)) {
            return reportFeatureError(invalidModule(handle));
        }
    }
    if (device != nullptr) {
        // Done for AcquisitionStop alone, ahead of reachCamera, whose answer decides whether the
        // stop is still sent.
        if (stopsCamera) checkCamera(*device);
        if (auto gone = reachCamera(*device)) {
            // Stopping a camera that is gone counts as done, so an application can go on with its
            // shutdown. The loss is still traced, and any other command or feature access reports
            // it as an error.
            if (stopsCamera) {
                traces().text('W', ("acquisition stop on a lost camera: " + gone->message).c_str());
                return GC_ERR_SUCCESS;
            }
            return reportFeatureError(*gone);
        }
        Lock lock(mutex_);
        Stream* stream = findDs(handle);
        if (kind == Kind::Port) target.camera = device->camera;
        if (kind == Kind::Device) target.local = deviceFeatures(*device);
        if (kind == Kind::Stream && stream != nullptr) target.local = streamFeatures(*stream);
    }
    if (auto failure = work(target)) {
        // A camera lost meanwhile (the call waited out Aravis's retries)
        // says so first.
        if (device != nullptr && device->lost.load()) {
            Lock lock(mutex_);
            failure->code = GC_ERR_IO;
            failure->message = lostMessage(*device) + ": " + failure->message;
        }
        traces().text('W', ("feature call failed: " + failure->message).c_str());
        return reportFeatureError(*failure);
    }
    // Runs after any successful call on a device module, reads included, still under the device
    // lock. The call can thus return an error although the setting itself has been stored.
    if (kind == Kind::Device) return renewReceivers(*device);
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::renewReceivers(Device& device) {
    // A transport setting written between acquisitions takes effect now, so
    // that the camera has its new stream destination before the next
    // AcquisitionStart. Nothing changes for a read or for other settings.
    std::vector<Stream*> streams;
    {
        // The streams are collected under mutex_ and handled after its release, so ensureReceiver
        // is called with the device lock but without mutex_.
        Lock lock(mutex_);
        for (Stream* stream : device.streams) {
            // A stream without a receiver has nothing to renew, and one that is started keeps its
            // receiver untouched while it runs.
            if (stream->receiver != nullptr && !stream->started) streams.push_back(stream);
        }
    }
    for (Stream* stream : streams) {
        // The first failure ends the loop: streams before it are already done, later ones are not
        // tried.
        if (const GC_ERROR result = ensureReceiver(device, *stream); result != GC_ERR_SUCCESS) return result;
    }
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::genapiGetString(void* module, const char* query, char* buffer, size_t* size) {
    // buffer is not checked, since a null one is passed on to answerText as it is.
    if (query == nullptr || size == nullptr) return reportFeatureError(invalidArgument("null query or size"));
    const std::string text = query;
    std::string value;
    const GC_ERROR result = withModule(module, [&](const FeatureTarget& target) -> FeatureResult {
        // The empty test protects text[0] and sends an empty text down the ordinary feature path,
        // where it is looked up as a name.
        if (text.empty() || text[0] != '@') {
            return target.camera != nullptr ? readCameraText(target.camera, text, value) : target.local.read(text, value);
        }
        // "@!features" lists every feature, one per line; "@!features =? NAME"
        // answers "NAME" and a line feed when the module has it, else nothing.
        if (text == featureListQuery) {
            const auto names = target.camera != nullptr ? cameraFeatureNames(target.camera) : target.local.names();
            for (const std::string& name : names) value += name + "\n";
        } else if (text.compare(0, askOneQuery.size(), askOneQuery) == 0) {
            // For "@!features =? Width" the prefix is 14 characters long, which leaves "Width" and
            // gives the answer "Width" plus a line feed. An unknown name is no error: value stays
            // empty and the call succeeds.
            const std::string wanted = text.substr(askOneQuery.size());
            const bool has = target.camera != nullptr ? cameraHasFeature(target.camera, wanted)
                                                      : target.local.find(wanted) != nullptr;
            if (has) value = wanted + "\n";
        } else {
            return FeatureError{GC_ERR_INVALID_PARAMETER, ProducerCommon::GenapiUnknownQuery, text,
                                "unknown query \"" + text + "\""};
        }
        return std::nullopt;
    });
    if (result != GC_ERR_SUCCESS) return result;
    // Reached after withModule has returned and released its locks, so the caller's buffer is
    // filled from the local copy.
    return answerText(value, buffer, size);
}

GC_ERROR Producer::genapiSetString(void* module, const char* name, const char* value) {
    if (name == nullptr || value == nullptr) return reportFeatureError(invalidArgument("null feature name or value"));
    // Capturing by reference is fine because withModule runs the callback before it returns. The
    // same name can mean different things by handle: a port writes to the camera, a device handle
    // to the producer's settings.
    return withModule(module, [&](const FeatureTarget& target) {
        return target.camera != nullptr ? writeCameraText(target.camera, name, value) : target.local.write(name, value);
    });
}

GC_ERROR Producer::genapiGetInteger(void* module, const char* name, int64_t* value) {
    if (name == nullptr || value == nullptr) return reportFeatureError(invalidArgument("null feature name or value"));
    return withModule(module, [&](const FeatureTarget& target) {
        return target.camera != nullptr ? readCameraInteger(target.camera, name, *value)
                                        : target.local.readInteger(name, *value);
    });
}

GC_ERROR Producer::genapiSetInteger(void* module, const char* name, int64_t value) {
    if (name == nullptr) return reportFeatureError(invalidArgument("null feature name"));
    return withModule(module, [&](const FeatureTarget& target) {
        // The local setters take text, so the number is converted and passes the same checks as a
        // string write: 1500 arrives as "1500". A setting with named entries refuses it.
        return target.camera != nullptr ? writeCameraInteger(target.camera, name, value)
                                        : target.local.write(name, std::to_string(value));
    });
}

GC_ERROR Producer::genapiGetFloat(void* module, const char* name, double* value) {
    if (name == nullptr || value == nullptr) return reportFeatureError(invalidArgument("null feature name or value"));
    return withModule(module, [&](const FeatureTarget& target) -> FeatureResult {
        if (target.camera != nullptr) return readCameraFloat(target.camera, name, *value);
        // Local features have no float form, so the value is read as an integer and widened. On
        // failure the caller's *value is left untouched.
        int64_t integer = 0;
        if (auto failure = target.local.readInteger(name, integer)) return failure;
        *value = static_cast<double>(integer);
        return std::nullopt;
    });
}

GC_ERROR Producer::genapiSetFloat(void* module, const char* name, double value) {
    if (name == nullptr) return reportFeatureError(invalidArgument("null feature name"));
    return withModule(module, [&](const FeatureTarget& target) -> FeatureResult {
        if (target.camera != nullptr) return writeCameraFloat(target.camera, name, value);
        // The name is looked up first so that a misspelt feature is reported as not found, and the
        // type error is kept for names that exist.
        if (target.local.find(name) == nullptr) return featureNotFound(name);
        return wrongType(name, "a float");  // the producer's own settings are integers and texts
    });
}

GC_ERROR Producer::genapiExecuteCommand(void* module, const char* name) {
    if (name == nullptr) return reportFeatureError(invalidArgument("null command name"));
    // The comparison passed as the last argument matches the exact name "AcquisitionStop" and
    // switches on withModule's lenient handling of a lost camera.
    return withModule(module, [&](const FeatureTarget& target) -> FeatureResult {
        if (target.camera != nullptr) return executeCameraCommand(target.camera, name);
        // The producer's own modules have no commands (no "StartCycle" either).
        if (target.local.find(name) == nullptr) return featureNotFound(name);
        return wrongType(name, "a command");
    }, std::string(name) == "AcquisitionStop");
}

// Null means that ports_ does not have the handle, which covers the producer's own ports and
// handles that were never valid; the local port functions receive both.
std::shared_ptr<Device> Producer::portDevice(PORT_HANDLE port) {
    Lock lock(mutex_);
    auto found = ports_.find(port);
    return found == ports_.end() ? nullptr : sharedDevice(found->second);
}

GC_ERROR Producer::gcReadPort(PORT_HANDLE port, uint64_t address, void* buffer, size_t* size) {
    // Comes first because *size is dereferenced further down and put into the messages.
    if (auto refused = ProducerCommon::refusedPortAccess("a read", address, buffer, size)) {
        return fail(refused->code, "GCReadPort: " + refused->message);
    }
    std::shared_ptr<Device> device = portDevice(port);
    if (device == nullptr) return readLocalPort(port, address, buffer, *size);
    Lock aravis(device->aravis);
    // The device may have been closed while this call waited for its lock; the shared_ptr keeps
    // the object but not the open camera.
    if (device->closed) return fail(GC_ERR_INVALID_HANDLE, "port handle " + handleText(port) + " is not open");
    // Tried before reachCamera, so a read answered from the served XML does not depend on the
    // camera. An empty result means the address is read from the camera below.
    if (auto served = readServedXml(*device, address, buffer, *size)) return *served;
    if (auto gone = reachCamera(*device)) return fail(gone->code, gone->message);
    GError* error = nullptr;
    if (!arv_device_read_memory(device->camera, address, static_cast<guint32>(*size), buffer, &error)) {
        // The text is copied before g_clear_error frees the error that owns it. A failure without
        // a GError is covered too.
        const std::string reason = error != nullptr ? error->message : "unknown reason";
        g_clear_error(&error);
        const std::string message = "reading " + std::to_string(*size) + " bytes at " + std::to_string(address) + ": " + reason;
        traces().text('W', ("register access failed: " + message).c_str());
        return fail(GC_ERR_IO, message);
    }
    return GC_ERR_SUCCESS;
}

GC_ERROR Producer::gcWritePort(PORT_HANDLE port, uint64_t address, const void* buffer, size_t* size) {
    if (auto refused = ProducerCommon::refusedPortAccess("a write", address, buffer, size)) {
        return fail(refused->code, "GCWritePort: " + refused->message);
    }
    std::shared_ptr<Device> device = portDevice(port);
    if (device == nullptr) return writeLocalPort(port, address, buffer, *size);
    Lock aravis(device->aravis);
    if (device->closed) return fail(GC_ERR_INVALID_HANDLE, "port handle " + handleText(port) + " is not open");
    // Refused writes end here, before the camera is contacted at all.
    if (auto refused = refusedCameraWrite(*device, address, *size)) return *refused;
    if (auto gone = reachCamera(*device)) return fail(gone->code, gone->message);
    GError* error = nullptr;
    if (!arv_device_write_memory(device->camera, address, static_cast<guint32>(*size), const_cast<void*>(buffer),
                                 &error)) {
        // As in gcReadPort, the reason is copied out before the GError is freed.
        const std::string reason = error != nullptr ? error->message : "unknown reason";
        g_clear_error(&error);
        const std::string message = "writing " + std::to_string(*size) + " bytes at " + std::to_string(address) + ": " + reason;
        traces().text('W', ("register access failed: " + message).c_str());
        return fail(GC_ERR_IO, message);
    }
    return GC_ERR_SUCCESS;
}

}  // namespace ArvCti
