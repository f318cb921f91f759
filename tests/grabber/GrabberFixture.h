// A grabber on a freshly reset simulated producer, built as the live state
// builds it unless a test asks otherwise, plus call-log helpers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grabber/Grabber.h"
#include "tests/events/SimSession.h"
#include "tests/grabber/GrabberImplPeer.h"

namespace TestSupport {

using OnDemandGrabber = Corvane::Grabber<Corvane::CallbackOnDemand>;

class GrabberFixture : public ::testing::Test {
protected:
    // Settings of the producer for this test; the session is made on first use.
    virtual Settings settings() const { return {}; }

    SimSession& session() {
        if (!session_) session_ = std::make_unique<SimSession>(settings());
        return *session_;
    }
    SimCti::Client& sim() { return session().sim; }
    Corvane::GenTL& gentl() { return *session().gentl; }

    OnDemandGrabber& build(int32_t interfaceIndex = 0, int32_t deviceIndex = 0, int32_t dataStreamIndex = 0,
                           DEVICE_ACCESS_FLAGS flags = DEVICE_ACCESS_CONTROL, bool remoteRequired = true) {
        grabber_ = std::make_unique<OnDemandGrabber>(gentl(), interfaceIndex, deviceIndex, dataStreamIndex, flags,
                                                     remoteRequired);
        return *grabber_;
    }
    OnDemandGrabber& grabber() { return *grabber_; }
    Corvane::Internal::GrabberImplPeer impl() { return Corvane::Internal::GrabberImplPeer(grabber_->impl()); }
    void destroy() { grabber_.reset(); }

    std::string label(const void* handle) { return TestSupport::label(sim(), handle); }

    // `text` with {DS}, {DEV}, {PORT} and {EVT} replaced by the producer's
    // labels of the grabber's handles.
    std::string withLabels(std::string text) {
        const std::pair<const char*, const void*> names[] = {
            {"{DS}", impl().dsh}, {"{DEV}", impl().devh}, {"{PORT}", impl().remotePort}, {"{EVT}", impl().eventHandles[0]}};
        for (const auto& [placeholder, handle] : names) {
            for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
                text.replace(at, std::string(placeholder).size(), label(handle));
            }
        }
        return text;
    }
    std::vector<std::string> withLabels(const std::vector<std::string>& lines) {
        std::vector<std::string> result;
        for (const std::string& line : lines) result.push_back(withLabels(line));
        return result;
    }

    void TearDown() override {
        grabber_.reset();
        if (session_) {
            EXPECT_EQ(sim().counts().openHandles, 0) << "the grabber left handles open";
        }
    }

    std::unique_ptr<SimSession> session_;
    std::unique_ptr<OnDemandGrabber> grabber_;
};

}  // namespace TestSupport
