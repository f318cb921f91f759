// The HTTP side of the view: the page, its frames and its JSON calls. Every
// request is checked as input from outside: sizes are limited, names and
// values checked before they reach the library, and a failure answers with
// the reason, never ends the tool.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "tools/view/Camera.h"
#include "tools/view/FrameStore.h"
#include "tools/view/ProducerFacts.h"
#include "tools/view/SaveFolder.h"

namespace ViewTool {

class BoundedServer;

class ViewServer {
public:
    ViewServer(Camera& camera, FrameStore& store, const SaveFolder& saveFolder, bool onLoopback,
               ProducerFacts& producer);
    ~ViewServer();
    ViewServer(const ViewServer&) = delete;
    ViewServer& operator=(const ViewServer&) = delete;

    // The port bound (the free one chosen for port 0), or -1 with *error set.
    int bind(const std::string& address, int port, std::string* error);
    // Serves until stop(); false if serving failed.
    bool serve();
    // From any thread.
    void stop();

private:
    void addRoutes();
    // Gives every refusal without a body of its own (the HTTP library's: a
    // malformed or oversized request, an unknown path) its reason.
    void addRefusalReasons();

    Camera& camera_;
    FrameStore& store_;
    const SaveFolder& saveFolder_;
    const bool onLoopback_;
    ProducerFacts& producer_;
    int port_ = -1;
    std::set<std::string> hostNames_;
    std::unique_ptr<BoundedServer> server_;
};

}  // namespace ViewTool
