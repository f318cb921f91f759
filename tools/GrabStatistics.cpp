/*
 * Turns the latencies and the outcome of a grab into text for the user. The latencies are reduced
 * to a LatencySummary, which summaryText prints next to the frame count, the time and the rate.
 * Separately, failureHint recognises the text of a failed frame call and answers with what to
 * check, borrowing incompleteFramesHint for lost packets. Nothing is kept between calls.
 */
#include "tools/GrabStatistics.h"

#include <algorithm>
#include <cstdio>

#include "tools/Percentile.h"

namespace GrabTool {

LatencySummary summarizeLatencies(std::vector<int64_t>& nanoseconds) {
    // summarizeSorted needs ascending input; the caller's vector loses its arrival order here.
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const Percentile::Summary<int64_t> order = Percentile::summarizeSorted(nanoseconds);
    return {static_cast<int64_t>(order.count), order.min, order.median, order.p99, order.max};
}

std::string summaryText(int64_t frames, int64_t elapsedNanoseconds, const LatencySummary& latency) {
    char line[256];
    std::string text;
    std::snprintf(line, sizeof line, "frames: %lld\n", static_cast<long long>(frames));
    text += line;
    // Without a frame there is no rate or latency to report, so the text ends after the count.
    if (frames == 0) return text;
    const double seconds = static_cast<double>(elapsedNanoseconds) / 1e9;
    std::snprintf(line, sizeof line, "elapsed: %.3f s\n", seconds);
    text += line;
    // 100 frames in 2'000'000'000 ns are 2.0 s and 50.0 frames/s; a zero time gives 0.0 instead of
    // a division by zero.
    const double rate = elapsedNanoseconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
    std::snprintf(line, sizeof line, "frame rate: %.1f frames/s\n", rate);
    text += line;
    auto ms = [](int64_t ns) { return static_cast<double>(ns) / 1e6; };
    std::snprintf(line, sizeof line, "latency (ms): min %.3f median %.3f p99 %.3f max %.3f\n", ms(latency.minimum),
                  ms(latency.median), ms(latency.percentile99), ms(latency.maximum));
    text += line;
    return text;
}

std::string failureHint(const std::string& message, int64_t framesBefore, bool passiveMode) {
    // The cases are told apart by phrases of the message, so these must match the wording of
    // whoever raises it.
    auto says = [&message](const char* text) { return message.find(text) != std::string::npos; };
    // One failed call stands for one frame, hence the count of 1.
    if (says("marked the frame incomplete")) return incompleteFramesHint(1);
    if (says("is no longer reachable")) {
        return "the camera stopped answering: check its power and its cable; once it answers again, a stop and "
               "a start resume acquisition";
    }
    if (!says("no frame arrived within")) return "";
    if (framesBefore > 0) {
        return std::to_string(framesBefore) + " frames came before the camera fell silent: check the link and "
               "the camera's power";
    }
    // A camera left triggered (by --set or an earlier program) sends nothing.
    if (passiveMode) return "in passive mode the camera must send frames by itself: is its TriggerMode On?";
    return "";
}

std::string incompleteFramesHint(uint64_t incomplete) {
    // 1 gives "a frame", 3 gives "3 frames".
    return (incomplete == 1 ? std::string("a frame") : std::to_string(incomplete) + " frames") +
           " came incomplete (packets lost on the way): check the link, its MTU (jumbo frames), the "
           "producer's StreamPacketSize and the receive socket buffer (net.core.rmem_max)";
}

}  // namespace GrabTool
