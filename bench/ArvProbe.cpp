// arvcti-bench-probe: the measuring half of the bench rows on Aravis's fake
// GigE Vision camera. The bench runs it inside a network namespace of its
// own (only lo up), where it sets the link's MTU, starts the camera in this
// process and measures, taking turns on that camera, the library with
// arvcti.cti and a direct Aravis client on the same UDP socket (twice each),
// then once a direct client on Aravis's packet socket; it prints
// "name value" lines for the row.
//
// Usage: arvcti-bench-probe free-run:WIDTH:HEIGHT:MTU | hand-off
#include <arv.h>
#include <pthread.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ArvMeasurement.h"
#include "bench/Clock.h"
#include "tools/Percentile.h"

namespace Bench {
namespace {

std::atomic<int64_t> nextSequence{0};
// The figures go here; the library's own messages (a frame marked
// incomplete, say) go to the standard output, which is set aside.
FILE* report = stdout;
std::atomic<size_t> imageBytes{512 * 512};
std::atomic<bool> cameraClockKnown{false};
clockid_t cameraClock{};

// The camera's image: the stamp and sequence number first, then a ramp.
void stampedImage(ArvBuffer* buffer, void*, guint32, guint32, ArvPixelFormat) {
    if (!cameraClockKnown.load()) {
        pthread_getcpuclockid(pthread_self(), &cameraClock);
        cameraClockKnown.store(true);
    }
    // The buffer reports no size yet while it is being filled; it holds the
    // payload of the frame size set.
    size_t ignored = 0;
    auto* data = static_cast<unsigned char*>(const_cast<void*>(arv_buffer_get_data(buffer, &ignored)));
    if (data == nullptr) return;
    const size_t bytes = imageBytes.load();
    for (size_t i = sizeof(ArvStamp); i < bytes; ++i) data[i] = static_cast<unsigned char>(i);
    const ArvStamp stamp{nowNanoseconds(), nextSequence.fetch_add(1)};
    std::memcpy(data, &stamp, sizeof stamp);
}

double seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void print(const std::string& client, const ArvMeasurement& measured) {
    std::vector<double> latencies = measured.latenciesMicroseconds;
    std::sort(latencies.begin(), latencies.end());
    const double time = measured.seconds > 0 ? measured.seconds : 1;
    const double frames = measured.received > 0 ? static_cast<double>(measured.received) : 1;
    std::fprintf(report, "%s_error %s\n", client.c_str(), measured.error.empty() ? "-" : measured.error.c_str());
    std::fprintf(report, "%s_received_fps %.3f\n", client.c_str(), static_cast<double>(measured.received) / time);
    std::fprintf(report, "%s_sent_fps %.3f\n", client.c_str(), static_cast<double>(measured.sent) / time);
    std::fprintf(report, "%s_lost %lld\n", client.c_str(), static_cast<long long>(measured.sent - measured.received));
    std::fprintf(report, "%s_sent %lld\n", client.c_str(), static_cast<long long>(measured.sent));
    std::fprintf(report, "%s_handed %lld\n", client.c_str(), static_cast<long long>(measured.received));
    std::fprintf(report, "%s_receiver_got %lld\n", client.c_str(), static_cast<long long>(measured.producerReceived));
    std::fprintf(report, "%s_receiver_lost %lld\n", client.c_str(), static_cast<long long>(measured.producerLost));
    std::fprintf(report, "%s_latency_median_us %.3f\n", client.c_str(), Percentile::median(latencies));
    std::fprintf(report, "%s_latency_p99_us %.3f\n", client.c_str(), Percentile::nearestRank(latencies, 99));
    std::fprintf(report, "%s_cpu_per_frame_us %.3f\n", client.c_str(), measured.cpuSeconds / frames * 1e6);
    std::fprintf(report, "%s_packet_size %lld\n", client.c_str(), static_cast<long long>(measured.packetSize));
    std::fprintf(report, "%s_frames %lld\n", client.c_str(), static_cast<long long>(measured.received));
}

}  // namespace

double clientCpuSeconds() {
    const double process = seconds(CLOCK_PROCESS_CPUTIME_ID);
    return cameraClockKnown.load() ? process - seconds(cameraClock) : process;
}

int arvLinkMtu() {
    std::ifstream file("/sys/class/net/lo/mtu");
    int mtu = 0;
    file >> mtu;
    return mtu;
}

}  // namespace Bench

int main(int argc, char** argv) {
    using namespace Bench;
    const std::string mode = argc == 2 ? argv[1] : "";
    ArvRun run;
    int mtu = 9000;
    if (mode == "hand-off") {
        // A rate that leaves every frame time to arrive before the next.
        run.frameRate = 100;
    } else if (std::sscanf(mode.c_str(), "free-run:%d:%d:%d", &run.width, &run.height, &mtu) != 3) {
        std::fprintf(stderr, "usage: arvcti-bench-probe free-run:WIDTH:HEIGHT:MTU | hand-off\n");
        return 2;
    }
    // The namespace's own loopback link.
    if (std::system(("ip link set lo mtu " + std::to_string(mtu)).c_str()) != 0) {
        std::printf("library_error cannot set the MTU\n");
        return 1;
    }
    std::fflush(stdout);
    report = fdopen(dup(STDOUT_FILENO), "w");
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (report == nullptr || nothing < 0 || dup2(nothing, STDOUT_FILENO) < 0) return 1;
    close(nothing);
    imageBytes.store(run.frameBytes());
    ArvGvFakeCamera* camera = arv_gv_fake_camera_new_full("127.0.0.1", "BENCH01", nullptr);
    if (camera == nullptr || !arv_gv_fake_camera_is_running(camera)) {
        std::fprintf(report, "library_error the fake camera did not start\n");
        return 1;
    }
    arv_fake_camera_set_fill_pattern(arv_gv_fake_camera_get_fake_camera(camera), stampedImage, nullptr);
    ArvMeasurement library;
    ArvMeasurement direct;
    for (int turn = 0; turn < 2; ++turn) {
        library.add(measureThroughLibrary(run));
        direct.add(measureDirectClient(run));
    }
    run.packetSocket = true;
    const ArvMeasurement packet = measureDirectClient(run);
    print("library", library);
    print("direct", direct);
    print("packet", packet);
    std::fprintf(report, "link_mtu %d\n", arvLinkMtu());
    std::fflush(report);
    g_object_unref(camera);
    return 0;
}
