// arvcti-bench-probe: the measuring half of the bench rows on Aravis's fake
// GigE Vision camera. The bench runs it inside a network namespace of its
// own (only lo up), where it starts the camera in this process, measures the
// library with arvcti.cti and a direct Aravis client one after the other on
// that camera, and prints "name value" lines for the row.
//
// Usage: arvcti-bench-probe free-run|hand-off
#include <arv.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ArvMeasurement.h"
#include "bench/Clock.h"
#include "tools/Percentile.h"

namespace {

std::atomic<int64_t> nextSequence{0};

// The camera's image: the stamp and sequence number first, then a ramp.
void stampedImage(ArvBuffer* buffer, void*, guint32, guint32, ArvPixelFormat) {
    // The buffer reports no size yet while it is being filled; it holds the
    // payload of the camera's default 512 x 512 Mono8.
    size_t ignored = 0;
    auto* data = static_cast<unsigned char*>(const_cast<void*>(arv_buffer_get_data(buffer, &ignored)));
    if (data == nullptr) return;
    for (size_t i = sizeof(Bench::ArvStamp); i < Bench::arvFrameBytes; ++i) data[i] = static_cast<unsigned char>(i);
    const Bench::ArvStamp stamp{Bench::nowNanoseconds(), nextSequence.fetch_add(1)};
    std::memcpy(data, &stamp, sizeof stamp);
}

void print(const std::string& client, const Bench::ArvMeasurement& measured) {
    std::vector<double> latencies = measured.latenciesMicroseconds;
    std::sort(latencies.begin(), latencies.end());
    const double seconds = measured.seconds > 0 ? measured.seconds : 1;
    std::printf("%s_error %s\n", client.c_str(), measured.error.empty() ? "-" : measured.error.c_str());
    std::printf("%s_received_fps %.3f\n", client.c_str(), static_cast<double>(measured.received) / seconds);
    std::printf("%s_sent_fps %.3f\n", client.c_str(), static_cast<double>(measured.sent) / seconds);
    std::printf("%s_lost %lld\n", client.c_str(), static_cast<long long>(measured.sent - measured.received));
    std::printf("%s_sent %lld\n", client.c_str(), static_cast<long long>(measured.sent));
    std::printf("%s_handed %lld\n", client.c_str(), static_cast<long long>(measured.received));
    std::printf("%s_receiver_got %lld\n", client.c_str(), static_cast<long long>(measured.producerReceived));
    std::printf("%s_receiver_lost %lld\n", client.c_str(), static_cast<long long>(measured.producerLost));
    std::printf("%s_latency_median_us %.3f\n", client.c_str(), Percentile::median(latencies));
    std::printf("%s_latency_p99_us %.3f\n", client.c_str(), Percentile::nearestRank(latencies, 99));
    std::printf("%s_frames %lld\n", client.c_str(), static_cast<long long>(measured.received));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "free-run" && mode != "hand-off") {
        std::fprintf(stderr, "usage: arvcti-bench-probe free-run|hand-off\n");
        return 2;
    }
    ArvGvFakeCamera* camera = arv_gv_fake_camera_new_full("127.0.0.1", "BENCH01", nullptr);
    if (camera == nullptr || !arv_gv_fake_camera_is_running(camera)) {
        std::printf("library_error the fake camera did not start\n");
        return 1;
    }
    arv_fake_camera_set_fill_pattern(arv_gv_fake_camera_get_fake_camera(camera), stampedImage, nullptr);
    // Free run at the camera's maximum; the hand-off at a rate that leaves
    // every frame time to arrive before the next.
    Bench::ArvRun run;
    run.frameRate = mode == "free-run" ? 1000 : 100;
    print("library", Bench::measureThroughLibrary(run));
    print("direct", Bench::measureDirectClient(run));
    std::fflush(stdout);
    g_object_unref(camera);
    return 0;
}
