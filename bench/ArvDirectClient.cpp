// A direct Aravis client on the same camera, for comparison: the same
// transport settings as arvcti.cti (its packet size, 4 MiB receive buffer,
// the UDP socket unless asked for the packet socket), the same number of
// buffers, each frame popped and copied by the host.
#include <arv.h>

#include <cstring>

#include "bench/ArvMeasurement.h"
#include "bench/Clock.h"
#include "bench/PageBuffer.h"

namespace Bench {

ArvMeasurement measureDirectClient(const ArvRun& run) {
    ArvMeasurement result;
    GError* error = nullptr;
    ArvDevice* device = arv_open_device("127.0.0.1", &error);
    if (device == nullptr) {
        result.error = std::string("cannot open the camera: ") + (error != nullptr ? error->message : "");
        g_clear_error(&error);
        return result;
    }
    arv_device_set_integer_feature_value(device, "Width", run.width, &error);
    g_clear_error(&error);
    arv_device_set_integer_feature_value(device, "Height", run.height, &error);
    g_clear_error(&error);
    arv_device_set_float_feature_value(device, "AcquisitionFrameRate", run.frameRate, &error);
    g_clear_error(&error);
    // The packet size arvcti.cti chooses: the camera's own test, raised to
    // 8 KiB where the link carries it.
    ArvGvDevice* gv = ARV_GV_DEVICE(device);
    if (arv_gv_device_auto_packet_size(gv, &error) < 8192 && arvLinkMtu() >= 8192 + 28) {
        g_clear_error(&error);
        arv_gv_device_set_packet_size(gv, 8192, &error);
    }
    g_clear_error(&error);
    result.packetSize = arv_gv_device_get_packet_size(gv, &error);
    g_clear_error(&error);
    arv_gv_device_set_stream_options(gv, run.packetSocket ? ARV_GV_STREAM_OPTION_NONE
                                                          : ARV_GV_STREAM_OPTION_PACKET_SOCKET_DISABLED);
    ArvStream* stream = arv_device_create_stream(device, nullptr, nullptr, &error);
    if (stream == nullptr) {
        result.error = std::string("cannot open the stream: ") + (error != nullptr ? error->message : "");
        g_clear_error(&error);
        g_object_unref(device);
        return result;
    }
    g_object_set(stream, "socket-buffer", ARV_GV_STREAM_SOCKET_BUFFER_FIXED, "socket-buffer-size", 4194304, nullptr);
    const size_t frameBytes = run.frameBytes();
    for (int i = 0; i < arvBufferCount; ++i) arv_stream_push_buffer(stream, arv_buffer_new(frameBytes, nullptr));
    arv_device_execute_command(device, "AcquisitionStart", &error);
    g_clear_error(&error);

    PageBuffer frame(frameBytes);
    ArvTally tally(result);
    const int64_t begin = nowNanoseconds();
    int64_t start = 0;
    double cpuStart = 0;
    // Aravis's counts when the measurement starts: finished frames (complete
    // or not) and frames it never received whole (no buffer, or packets
    // missing); its underrun count is of packets.
    guint64 completedBefore = 0, failedBefore = 0, underrunsBefore = 0, missingBefore = 0;
    while (secondsSince(begin) < run.warmUpSeconds + run.measureSeconds) {
        ArvBuffer* buffer = arv_stream_timeout_pop_buffer(stream, 2000000);
        if (buffer == nullptr) {
            result.error = "no frame within 2 s";
            break;
        }
        if (arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS) {
            size_t size = 0;
            const void* data = arv_buffer_get_data(buffer, &size);
            std::memcpy(frame.data(), data, size < frameBytes ? size : frameBytes);
            if (secondsSince(begin) >= run.warmUpSeconds) {
                if (start == 0) {
                    start = nowNanoseconds();
                    cpuStart = clientCpuSeconds();
                    arv_stream_get_statistics(stream, &completedBefore, &failedBefore, &underrunsBefore);
                    missingBefore = arv_stream_get_info_uint64_by_name(stream, "n_missing_frames");
                }
                tally.add(frame.data(), nowNanoseconds());
            }
        }
        arv_stream_push_buffer(stream, buffer);
    }
    result.seconds = start != 0 ? secondsSince(start) : 0;
    result.cpuSeconds = start != 0 ? clientCpuSeconds() - cpuStart : 0;
    guint64 completed = 0, failed = 0, underruns = 0;
    arv_stream_get_statistics(stream, &completed, &failed, &underruns);
    result.producerLost =
        static_cast<int64_t>(arv_stream_get_info_uint64_by_name(stream, "n_missing_frames") - missingBefore);
    result.producerReceived = static_cast<int64_t>(completed + failed - completedBefore - failedBefore);
    arv_device_execute_command(device, "AcquisitionStop", &error);
    g_clear_error(&error);
    g_object_unref(stream);
    g_object_unref(device);
    return result;
}

}  // namespace Bench
