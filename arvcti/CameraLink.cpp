// The link to each open camera: opening it (with its identity, Aravis's
// control-lost signal and the producer's own heartbeat), noticing that it is
// lost, and reopening it once it answers again, so that a stop and a start
// resume acquisition without a new Init.
#include <chrono>
#include <thread>

#include "arvcti/Answers.h"
#include "arvcti/CameraFeatures.h"
#include "arvcti/Producer.h"
#include "arvcti/Trace.h"

namespace ArvCti {
namespace {

constexpr const char* gigEInterfaceId = "GigEVision";

void onControlLost(ArvDevice* camera, gpointer number) {
    // The signal holds a reference to the camera while it runs, on Aravis's
    // heartbeat thread; if that were the last one, the camera's teardown
    // would run there and join that very thread. Another reference, held a
    // moment longer on a thread of its own, keeps the teardown off it.
    g_object_ref(camera);
    std::thread([camera] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        g_object_unref(camera);
    }).detach();
    producer().cameraLost(static_cast<uint64_t>(GPOINTER_TO_SIZE(number)), "Aravis lost control of the camera");
}

std::string addressOf(ArvGvDevice* camera) {
    GSocketAddress* socket = arv_gv_device_get_device_address(camera);
    if (socket == nullptr || !G_IS_INET_SOCKET_ADDRESS(socket)) return "";
    gchar* text = g_inet_address_to_string(g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(socket)));
    std::string address = text != nullptr ? text : "";
    g_free(text);
    return address;
}

}  // namespace

ArvDevice* Producer::openCamera(const std::string& interfaceId, const std::string& id, std::string& reason) {
    GError* error = nullptr;
    ArvDevice* camera = nullptr;
    {
        Lock discovery(discovery_);
        ArvInterface* iface =
            interfaceId == gigEInterfaceId ? arv_gv_interface_get_instance() : arv_uv_interface_get_instance();
        camera = arv_interface_open_device(iface, id.c_str(), &error);
    }
    if (camera == nullptr) {
        reason = error != nullptr ? error->message : "unknown reason";
        g_clear_error(&error);
        return nullptr;
    }
    enableFeatureChecks(camera);
    return camera;
}

void Producer::attachCamera(Device& device, ArvDevice* camera) {
    const bool isGigE = ARV_IS_GV_DEVICE(camera);
    const std::string address = isGigE ? addressOf(ARV_GV_DEVICE(camera)) : "";
    uint64_t number = 0;
    {
        Lock lock(mutex_);
        number = ++camerasOpened_;
        device.cameraNumber = number;
        device.camera = camera;
        device.isGigE = isGigE;
        device.address = address;
        device.lost.store(false);
        device.lostReason.clear();
    }
    g_signal_connect(camera, "control-lost", G_CALLBACK(onControlLost), GSIZE_TO_POINTER(number));
    if (!isGigE) return;
    const bool controls = arv_gv_device_is_controller(ARV_GV_DEVICE(camera));
    device.heartbeat = std::make_unique<Heartbeat>(device.address, controls, [this, number](const std::string& reason) {
        cameraLost(number, reason);
    });
}

void Producer::releaseCamera(Device& device) {
    device.heartbeat.reset();
    ArvDevice* camera = device.camera;
    device.camera = nullptr;
    if (camera == nullptr) return;
    // A late signal names an open that no device has any more: ignored.
    g_signal_handlers_disconnect_by_func(camera, reinterpret_cast<gpointer>(onControlLost), nullptr);
    // Its teardown ends the heartbeat and gives control back, each of which
    // waits out Aravis's retries (seconds) on a camera that is gone.
    if (device.lost.load()) {
        std::thread([camera] { g_object_unref(camera); }).detach();
    } else {
        g_object_unref(camera);
    }
}

void Producer::cameraLost(uint64_t number, const std::string& reason) {
    std::string message;
    {
        Lock lock(mutex_);
        Device* found = nullptr;
        for (const auto& [handle, device] : devices_) {
            if (device->cameraNumber == number) found = device.get();
        }
        if (found == nullptr || found->lost.load()) return;
        found->lostReason = reason;
        found->lost.store(true);
        message = lostMessage(*found);
        // A consumer waiting on the device's error event hears it too, not
        // only one waiting for frames.
        for (Event* event : found->events) {
            if (event->type != EVENT_ERROR) continue;
            event->errors.push_back({GC_ERR_IO, message});
            ++event->fired;
        }
    }
    traces().text('E', message.c_str());
    eventChanged_.notify_all();  // waits for its frames end now
}

void Producer::checkCamera(Device& device) {
    if (device.lost.load() || !device.isGigE || cameraAnswers(device.address)) return;
    uint64_t number = 0;
    {
        Lock lock(mutex_);
        number = device.cameraNumber;
    }
    cameraLost(number, "no answer when it was to stop");
}

std::string Producer::lostMessage(const Device& device) {
    const std::string name = device.address.empty() ? device.id : device.address;
    return "the camera " + name + " is no longer reachable (" + device.lostReason +
           "); stop and start acquisition once it answers again";
}

FeatureResult Producer::reachCamera(Device& device) {
    if (!device.lost.load()) return std::nullopt;
    auto gone = [this, &device](const std::string& more) {
        std::string message;
        {
            Lock lock(mutex_);
            message = lostMessage(device);
        }
        return FeatureError{GC_ERR_IO, GenapiTransportFailure, "", message + more};
    };
    if (!device.isGigE || !cameraAnswers(device.address)) return gone("");
    // It answers again: the old open goes (giving control back), a new one
    // takes control, and each stream is made again so that the camera
    // learns where to send before its next AcquisitionStart.
    traces().text('I', ("the camera " + device.address + " answers again; reopening it").c_str());
    std::vector<Stream*> streams;
    {
        Lock lock(mutex_);
        streams = device.streams;
        device.lost.store(false);  // it answers: its teardown need not wait
    }
    for (Stream* stream : streams) dropReceiver(*stream);
    releaseCamera(device);
    std::string reason;
    ArvDevice* camera = openCamera(device.parent->id, device.id, reason);
    if (camera == nullptr) {
        Lock lock(mutex_);
        device.lost.store(true);
        device.lostReason = "reopening failed: " + reason;
        return gone("");
    }
    attachCamera(device, camera);
    for (Stream* stream : streams) {
        if (ensureReceiver(device, *stream) != GC_ERR_SUCCESS) {
            return FeatureError{GC_ERR_IO, GenapiTransportFailure, "",
                                "the camera " + device.address + " was reopened but its stream could not be made"};
        }
    }
    traces().text('I', ("the camera " + device.address + " is reopened").c_str());
    return std::nullopt;
}

}  // namespace ArvCti
