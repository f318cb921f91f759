// The view's HTTP server with every connection bounded: cpp-httplib's
// request handling, over connections this class holds to limits of its own.
// Each connection has a thread of its own, so a slow or idle one holds up
// nothing but itself, and each is bounded in time: an idle connection ends
// after a few seconds, a request must arrive whole within a few seconds of
// its first byte, an answer must keep moving. A client (an address) keeps a
// few connections at most: its newest replaces its oldest that is not being
// answered, so a page can always reach the server, however many connections
// the same address holds open.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ViewTool {

class BoundedServer : public httplib::Server {
public:
    struct Limits {
        size_t perClient = 16;
        size_t total = 512;
        std::chrono::milliseconds idle{2000};        // between requests
        std::chrono::milliseconds request{5000};     // from a request's first byte to its last
        std::chrono::milliseconds writeStall{5000};  // an answer making no progress
        std::chrono::milliseconds answer{30000};     // from an answer's first byte to its last
    };

    BoundedServer();
    explicit BoundedServer(const Limits& limits);
    ~BoundedServer() override;

    // Binds the listening socket without SO_REUSEPORT: a port another
    // program (or another view) serves is refused, never shared.
    static void listeningSocketOptions(socket_t sock);
    // After binding: the system's longest queue of connections waiting to be
    // accepted, instead of cpp-httplib's 5, beyond which a burst of
    // connections (many idle ones) would delay everyone's connect by seconds.
    void widenBacklog();
    // Stops accepting and ends every connection at once (a slow client's
    // included), so that serving ends without waiting for their deadlines.
    void stopServing();

    struct Connection;

private:
    bool process_and_close_socket(socket_t sock) override;
    // Registers the connection; false when it must be refused.
    bool admit(const std::shared_ptr<Connection>& connection);
    void release(const std::shared_ptr<Connection>& connection);
    bool stopping() const { return svr_sock_ == INVALID_SOCKET; }

    const Limits limits_;
    std::mutex mutex_;
    std::list<std::shared_ptr<Connection>> connections_;
};

}  // namespace ViewTool
