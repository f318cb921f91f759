/*
 * Turns the output of a separate probe process into two bench rows that set the library beside a
 * direct Aravis client. Both row builders hand probe() a mode string; it runs the program,
 * collects its "name value" lines in a map and reports trouble through the row's error. That error
 * has to be looked at before the figures, because number() reads a missing name as 0. atMost()
 * then turns a pair of figures into a goal with its verdict.
 */
#include "bench/ArvRows.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/Platform.h"
#include "platform/ToolSupport.h"

namespace Bench {
namespace {

using Figures = std::map<std::string, std::string>;

// Runs the probe inside a network namespace of its own with only lo up, so
// that the camera and everything that talks to it stay there.
Figures probe(const std::string& mode, std::string& error) {
    Figures figures;
    // Creating a network namespace needs privilege, so an ordinary user gets this reason instead
    // of a failed unshare, whose message would go to /dev/null.
    if (geteuid() != 0) {
        error = "needs root for a private network namespace";
        return figures;
    }
    // sh -c takes the probe's path as $0 and the mode as $1. The mode stands unquoted, so it must
    // be one plain shell word, such as free-run:512:512:9000. exec puts the probe in the shell's
    // place, which makes the status pclose returns the probe's own.
    const std::string command = "unshare --net sh -c 'ip link set lo up && exec \"$0\" \"$1\"' '" +
                                Platform::executableDirectory() + "/arvcti-bench-probe' " + mode + " 2>/dev/null";
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) {
        error = "cannot run arvcti-bench-probe";
        return figures;
    }
    char line[512];
    while (std::fgets(line, sizeof line, output) != nullptr) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        // Only the first space splits the line, so an error text keeps its spaces: "library_error
        // Corvane_Init failed" is stored as library_error with "Corvane_Init failed". Lines
        // without a space are dropped.
        const auto space = text.find(' ');
        if (space != std::string::npos) figures[text.substr(0, space)] = text.substr(space + 1);
    }
    const int status = pclose(output);
    // The probe prints "-" for a client that had no error. An empty entry means the line never
    // came, so the probe ended early and its wait status is all there is to report. The library is
    // looked at first because the probe's early failures are printed under that name, and the
    // first error found is kept.
    for (const char* client : {"library", "direct", "packet"}) {
        const std::string failure = figures[std::string(client) + "_error"];
        if (failure.empty()) error = "arvcti-bench-probe " + mode + " ended with status " + std::to_string(status);
        else if (failure != "-") error = std::string(client) + ": " + failure;
        if (!error.empty()) break;
    }
    return figures;
}

// A figure that was not printed counts as 0, which the goals treat as a failure when it is the
// direct client's. A value that is not numeric makes std::stod throw.
double number(const Figures& figures, const std::string& name) {
    auto found = figures.find(name);
    return found == figures.end() ? 0 : std::stod(found->second);
}

}  // namespace

namespace {

Goal atMost(const std::string& what, double figure, double limit, double ratio) {
    char text[160];
    std::snprintf(text, sizeof text, "%s <= %.2f x the direct client's (%.2f)", what.c_str(), ratio,
                  limit > 0 ? figure / limit : 0);
    return {text, limit > 0 && figure <= ratio * limit};
}

}  // namespace

Row arvFreeRun(int width, int height, int mtu) {
    Row row;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Widths other than 512 get a key of their own: 2048 at MTU 1500 becomes
    // arvcti_free_run_2048_mtu1500.
    row.key = width == 512 ? "arvcti_free_run" : "arvcti_free_run_" + std::to_string(width) + "_mtu" + std::to_string(mtu);
    row.title = "arvcti free run " + size + " Mono8, MTU " + std::to_string(mtu) + ", frames to the host";
    row.unit = "fps";
    row.limitName = "direct Aravis client, same UDP socket, taking turns";
    const Figures figures = probe("free-run:" + std::to_string(width) + ":" + std::to_string(height) + ":" +
                                      std::to_string(mtu),
                                  row.error);
    // The labels are already set, so a failed row can still be named beside its error; it carries
    // no goals or details.
    if (!row.error.empty()) return row;
    row.figure = number(figures, "library_received_fps");
    row.limit = number(figures, "direct_received_fps");
    const double cpu = number(figures, "library_cpu_per_frame_us");
    const double directCpu = number(figures, "direct_cpu_per_frame_us");
    const double latency = number(figures, "library_latency_median_us");
    const double directLatency = number(figures, "direct_latency_median_us");
    // With the direct client at 1000 fps, 995 passes and 985 fails. Without the test for a
    // positive limit, two clients that both received nothing would pass as 0 >= 0.
    row.goals = {{"rate >= 0.99 x the direct client's", row.limit > 0 && row.figure >= 0.99 * row.limit},
                 atMost("CPU per frame", cpu, directCpu, 1.05), atMost("hand-off latency", latency, directLatency, 1.05)};
    // Per client: what the camera sent, what reached the receiving side
    // (arvcti.cti, or Aravis for the direct client), what it lost there (no
    // buffer, or never received whole) and what the host got.
    row.details = {{"library: CPU per frame (camera's thread left out)", cpu, "us"},
                   {"direct: CPU per frame", directCpu, "us"},
                   {"library: latency median", latency, "us"},
                   {"direct: latency median", directLatency, "us"},
                   {"library run: camera sent", number(figures, "library_sent"), "frames"},
                   {"library run: received by arvcti.cti", number(figures, "library_receiver_got"), "frames"},
                   {"library run: lost in arvcti.cti", number(figures, "library_receiver_lost"), "frames"},
                   {"library run: handed to the host", number(figures, "library_handed"), "frames"},
                   {"direct run: camera sent", number(figures, "direct_sent"), "frames"},
                   {"direct run: handed to the host", number(figures, "direct_handed"), "frames"},
                   {"packet-socket client: frames to the host", number(figures, "packet_received_fps"), "fps"},
                   {"packet-socket client: CPU per frame", number(figures, "packet_cpu_per_frame_us"), "us"}};
    return row;
}

Row arvHandOff() {
    Row row;
    row.key = "arvcti_handoff";
    row.title = "arvcti hand-off 100 fps 512x512, camera stamp to end of copy (median)";
    row.unit = "us";
    row.limitName = "direct Aravis client, same UDP socket, taking turns";
    const Figures figures = probe("hand-off", row.error);
    if (!row.error.empty()) return row;
    // Medians over the frames of both turns together. There is no rate goal here, since the
    // camera's 100 fps sets the pace.
    row.figure = number(figures, "library_latency_median_us");
    row.limit = number(figures, "direct_latency_median_us");
    row.goals = {atMost("latency", row.figure, row.limit, 1.05)};
    // Shown for information and not judged. Two turns of 2 s at 100 fps give about 400 frames, so
    // p99 rests on the slowest four or so. The packet-socket client has one turn, hence half as
    // many.
    row.details = {{"p99", number(figures, "library_latency_p99_us"), "us"},
                   {"direct p99", number(figures, "direct_latency_p99_us"), "us"},
                   {"packet-socket client median", number(figures, "packet_latency_median_us"), "us"},
                   {"frames", number(figures, "library_frames"), ""},
                   {"direct frames", number(figures, "direct_frames"), ""}};
    return row;
}

}  // namespace Bench
