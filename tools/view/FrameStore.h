// The newest frames for the page. The grabbing thread offers each frame it
// receives; an encoder thread turns the newest one into a PNG when a page
// waits for one, so that encoding never holds up the camera and frames
// nobody watches are not encoded. Pages only read what is stored.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/ImageFormat.h"

namespace ViewTool {

struct Frame {
    uint64_t number = 0;  // counted by the tool from 1, over every start
    GrabTool::ImageFormat format;
    std::vector<unsigned char> raw;  // as the camera sent it, for saving
    std::vector<unsigned char> png;  // what the page shows
};

class FrameStore {
public:
    FrameStore();
    ~FrameStore();
    FrameStore(const FrameStore&) = delete;
    FrameStore& operator=(const FrameStore&) = delete;

    // The grabbing thread's newest frame: taken by swapping buffers, so
    // `raw` comes back holding an older buffer (or none) to grab into next.
    void offer(uint64_t number, const GrabTool::ImageFormat& format, std::vector<unsigned char>& raw);

    // The newest encoded frame if its number is above `after`, else one
    // encoded within `patience`; null when none came.
    std::shared_ptr<const Frame> newerThan(uint64_t after, std::chrono::milliseconds patience);

    // One of the last frames shown, null when it is no longer kept.
    std::shared_ptr<const Frame> find(uint64_t number);

    // Why the last encoding failed; "" when it did not.
    std::string encodeError();

    static constexpr size_t keptFrames = 8;

private:
    void encodeLoop();

    std::mutex lock_;
    std::condition_variable changed_;
    bool quit_ = false;
    bool wanted_ = false;
    bool rawFresh_ = false;
    uint64_t rawNumber_ = 0;
    GrabTool::ImageFormat rawFormat_;
    std::vector<unsigned char> raw_;
    std::deque<std::shared_ptr<const Frame>> shown_;
    std::string encodeError_;
    std::thread encoder_;
};

}  // namespace ViewTool
