/*
 * Passes frames from the grabbing thread to the pages through two stages under one lock: a single
 * raw slot that each offer overwrites, and a short queue of encoded frames. A page that finds
 * nothing new sets wanted_, and the encoder runs when that meets a fresh raw frame. Both sides
 * wait on changed_, so it is notified with notify_all.
 */
#include "tools/view/FrameStore.h"

#include <exception>
#include <utility>

#include "tools/view/DisplayPng.h"

namespace ViewTool {

FrameStore::FrameStore() { encoder_ = std::thread([this] { encodeLoop(); }); }

FrameStore::~FrameStore() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        quit_ = true;
    }
    changed_.notify_all();
    encoder_.join();
}

void FrameStore::offer(uint64_t number, const GrabTool::ImageFormat& format, std::vector<unsigned char>& raw) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        std::swap(raw_, raw);
        rawNumber_ = number;
        rawFormat_ = format;
        rawFresh_ = true;
        // The frame stays in the slot, marked fresh, so a page that asks later can have it encoded
        // without waiting for the next one.
        if (!wanted_) return;
    }
    changed_.notify_all();
}

std::shared_ptr<const Frame> FrameStore::newerThan(uint64_t after, std::chrono::milliseconds patience) {
    std::unique_lock<std::mutex> lock(lock_);
    auto found = [&] { return !shown_.empty() && shown_.back()->number > after; };
    if (!found()) {
        // Stays set if the patience runs out, so the next frame is still encoded and ready for a
        // later request.
        wanted_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, patience, [&] { return found() || quit_; });
    }
    // The shared pointer keeps the frame alive for the caller even after the queue has dropped it.
    return found() ? shown_.back() : nullptr;
}

std::shared_ptr<const Frame> FrameStore::find(uint64_t number) {
    std::lock_guard<std::mutex> lock(lock_);
    for (const auto& frame : shown_) {
        if (frame->number == number) return frame;
    }
    return nullptr;
}

std::string FrameStore::encodeError() {
    std::lock_guard<std::mutex> lock(lock_);
    return encodeError_;
}

void FrameStore::encodeLoop() {
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || (rawFresh_ && wanted_); });
        if (quit_) return;
        auto frame = std::make_shared<Frame>();
        frame->number = rawNumber_;
        frame->format = rawFormat_;
        // Leaves an empty buffer in the slot, which the next offer hands to the grabbing thread.
        std::swap(frame->raw, raw_);
        rawFresh_ = false;
        wanted_ = false;
        // Encoding runs without the lock, so offers and pages go on. No other thread can reach
        // this frame until it is in shown_.
        lock.unlock();
        std::string error;
        // An exception that left the thread's function would end the process, so it is kept as
        // text instead.
        try {
            frame->png = displayPng(frame->format, frame->raw.data(), frame->raw.size());
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        lock.lock();
        // A success clears the error of an earlier frame.
        encodeError_ = error;
        if (!error.empty()) continue;
        shown_.push_back(std::move(frame));
        if (shown_.size() > keptFrames) shown_.pop_front();
        changed_.notify_all();
    }
}

}  // namespace ViewTool
