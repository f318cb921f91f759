/*
 * Takes each accepted socket through admission, a loop of requests and release. cpp-httplib hands
 * the socket to process_and_close_socket on a thread from ThreadPerConnection; admit lists it or
 * turns it away, BoundedStream carries the request and answer bytes under the deadlines, and
 * release takes it off the list and closes it. The list, guarded by one mutex, lets other threads
 * end an admitted connection: they only shut its socket down, which wakes the owning thread, and
 * that thread does the closing.
 */
#include "tools/view/BoundedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <vector>

namespace ViewTool {

using Clock = std::chrono::steady_clock;

// One accepted socket as the other threads see it. client is the peer's address without its port,
// so that connections from one address count together; since is what admit compares to find the
// oldest. state is atomic because the connection's own thread writes it without the mutex while
// admit reads it from another.
struct BoundedServer::Connection {
    enum class State { Idle, Reading, Answering };
    socket_t sock;
    std::string client;
    Clock::time_point since;
    std::atomic<State> state{State::Idle};
};

namespace {

// A thread for each connection: the waiting for a slow or idle client
// happens on that connection's thread alone. The threads are bounded by the
// connection limits, since a connection over them ends at once.
class ThreadPerConnection : public httplib::TaskQueue {
public:
    // Finished threads are joined here, when the next connection comes, or else in shutdown. The
    // done flag is shared, so that both the thread and its list entry keep it alive.
    void enqueue(std::function<void()> task) override {
        std::lock_guard<std::mutex> guard(mutex_);
        reapLocked();
        auto done = std::make_shared<std::atomic<bool>>(false);
        threads_.push_back({std::thread([task = std::move(task), done] {
                                task();
                                done->store(true);
                            }),
                            done});
    }
    void shutdown() override {
        std::list<Running> all;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            all.swap(threads_);
        }
        for (Running& running : all) running.thread.join();
    }

private:
    struct Running {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // std::thread cannot tell whether its function has returned, so done says it. Joining only
    // such threads means that no client is waited for while the mutex is held.
    void reapLocked() {
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::mutex mutex_;
    std::list<Running> threads_;
};

std::string addressText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    }
    return text;
}

int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

// The time left as poll takes it, an int of milliseconds. A passed deadline gives 0, since poll
// would take a negative number as a wait without end; two hours left, 7,200,000 ms, are cut to
// 1,000,000.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000 * 1000));
}

// One connection's bytes for cpp-httplib, each read and write within the
// connection's deadlines.
class BoundedStream : public httplib::Stream {
public:
    BoundedStream(BoundedServer::Connection& connection, const BoundedServer::Limits& limits)
        : connection_(connection), limits_(limits) {}

    // A new request: its bytes must all arrive by the request deadline.
    void beginRequest() {
        readDeadline_ = Clock::now() + limits_.request;
        answerDeadline_.reset();
    }
    bool hasBufferedBytes() const { return begin_ < end_; }

    bool is_readable() const override { return hasBufferedBytes() || waitFor(POLLIN, readDeadline_); }
    bool is_writable() const override {
        // The nearer of two deadlines counts. With the default limits, an answer begun 28 s ago
        // has 2 s left, so this waits at most 2 s and not the 5 s of a stall.
        const auto stall = Clock::now() + limits_.writeStall;
        return waitFor(POLLOUT, answerDeadline_ ? std::min(stall, *answerDeadline_) : stall);
    }

    ssize_t read(char* into, size_t size) override {
        // The socket is asked only when the buffer is used up. If 300 bytes came and the caller
        // takes 100, the next read is served from the other 200 without waiting. A 0 from recv,
        // the end of the client's data, is passed on as it is.
        if (!hasBufferedBytes()) {
            if (!waitFor(POLLIN, readDeadline_)) return -1;
            const ssize_t got = receive(buffer_, sizeof buffer_);
            if (got <= 0) return got;
            begin_ = 0;
            end_ = static_cast<size_t>(got);
        }
        const size_t taken = std::min(size, end_ - begin_);
        std::copy(buffer_ + begin_, buffer_ + begin_ + taken, into);
        begin_ += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* from, size_t size) override {
        // The first write of an answer starts its deadline and marks the connection Answering,
        // which keeps admit from ending it to make room.
        if (!answerDeadline_) {
            answerDeadline_ = Clock::now() + limits_.answer;
            connection_.state = BoundedServer::Connection::State::Answering;
        }
        if (!is_writable()) return -1;
        for (;;) {
            const ssize_t sent = ::send(connection_.sock, from, size, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            return sent;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(connection_.sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            ip = addressText(address);
            port = portOf(address);
        }
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(connection_.sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            ip = addressText(address);
            port = portOf(address);
        }
    }
    socket_t socket() const override { return connection_.sock; }

private:
    bool waitFor(short events, Clock::time_point deadline) const {
        for (;;) {
            pollfd one{connection_.sock, events, 0};
            // The timeout is worked out again on each pass, so an interrupted wait does not start
            // over with its full time.
            const int ready = ::poll(&one, 1, remainingMs(deadline));
            if (ready < 0 && errno == EINTR) continue;
            return ready > 0;
        }
    }
    ssize_t receive(char* into, size_t size) {
        for (;;) {
            const ssize_t got = ::recv(connection_.sock, into, size, 0);
            if (got < 0 && errno == EINTR) continue;
            return got;
        }
    }

    BoundedServer::Connection& connection_;
    const BoundedServer::Limits& limits_;
    Clock::time_point readDeadline_ = Clock::now();
    std::optional<Clock::time_point> answerDeadline_;
    char buffer_[4096];
    size_t begin_ = 0, end_ = 0;
};

}  // namespace

BoundedServer::BoundedServer() : BoundedServer(Limits{}) {}

BoundedServer::BoundedServer(const Limits& limits) : limits_(limits) {
    new_task_queue = [] { return new ThreadPerConnection(); };
    set_socket_options(listeningSocketOptions);
}

BoundedServer::~BoundedServer() = default;

void BoundedServer::listeningSocketOptions(socket_t sock) {
    // SO_REUSEADDR lets a restarted view bind while its old connections
    // linger; unlike SO_REUSEPORT it never lets two listeners share a port.
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void BoundedServer::widenBacklog() {
    // Listening again on a listening socket only changes its queue's length.
    if (const socket_t sock = svr_sock_; sock != INVALID_SOCKET) ::listen(sock, SOMAXCONN);
}

void BoundedServer::stopServing() {
    // Stopping comes first, so that the threads woken by the shutdowns below see a stopping server
    // and do not wait for another request.
    stop();
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& connection : connections_) ::shutdown(connection->sock, SHUT_RDWR);
}

// Counts the client's connections by a walk over the list. With the default of 16, a client's
// seventeenth connection ends the oldest of its Idle or Reading ones and takes its place; if all
// 16 are being answered, the new one is refused.
bool BoundedServer::admit(const std::shared_ptr<Connection>& connection) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (connections_.size() >= limits_.total) return false;
    std::vector<std::shared_ptr<Connection>> sameClient;
    for (const auto& other : connections_) {
        if (other->client == connection->client) sameClient.push_back(other);
    }
    if (sameClient.size() >= limits_.perClient) {
        // The client's oldest connection that is not being answered makes
        // room; its thread sees the connection end and leaves.
        std::shared_ptr<Connection> oldest;
        for (const auto& other : sameClient) {
            if (other->state != Connection::State::Answering && (!oldest || other->since < oldest->since)) {
                oldest = other;
            }
        }
        if (!oldest) return false;
        ::shutdown(oldest->sock, SHUT_RDWR);
        // Off the list at once, so that it no longer counts towards the limits, though its socket
        // stays open until its own thread calls release. The removal there then finds nothing to
        // do.
        connections_.remove(oldest);
    }
    connections_.push_back(connection);
    return true;
}

void BoundedServer::release(const std::shared_ptr<Connection>& connection) {
    std::lock_guard<std::mutex> guard(mutex_);
    connections_.remove(connection);
    // Closed with the lock held: admit() shuts down only sockets still
    // listed, so never a number the system has given to a newer socket.
    ::shutdown(connection->sock, SHUT_RDWR);
    ::close(connection->sock);
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
    auto connection = std::make_shared<Connection>();
    connection->sock = sock;
    connection->since = Clock::now();
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            connection->client = addressText(address);
        }
    }
    if (!admit(connection)) {
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return false;
    }
    BoundedStream stream(*connection, limits_);
    bool served = true;
    // One request to a pass, up to cpp-httplib's keep-alive count. On the last pass count == 1
    // tells process_request to close the connection after the answer.
    for (size_t count = keep_alive_max_count_; count > 0 && served; --count) {
        // Idle until the next request begins, in short steps so that a
        // stopping server is seen.
        connection->state = Connection::State::Idle;
        const auto idleEnd = Clock::now() + limits_.idle;
        // Bytes received along with the previous request already belong to the next one, and poll
        // would not report them.
        bool arrived = stream.hasBufferedBytes();
        while (!arrived && !stopping() && Clock::now() < idleEnd) {
            pollfd one{sock, POLLIN, 0};
            const int ready = ::poll(&one, 1, std::min(remainingMs(idleEnd), 100));
            if (ready < 0 && errno != EINTR) break;
            // A hang-up, or a shutdown by another thread, also makes poll report the socket ready;
            // the read that follows then meets the end of the connection.
            arrived = ready > 0;
        }
        if (!arrived || stopping()) break;
        connection->state = Connection::State::Reading;
        stream.beginRequest();
        bool closed = false;
        served = process_request(stream, count == 1, closed, nullptr) && !closed;
    }
    release(connection);
    return served;
}

}  // namespace ViewTool
