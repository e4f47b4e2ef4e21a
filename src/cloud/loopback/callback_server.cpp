#include "callback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace cloud::loopback {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kBacklog = 128;
constexpr milliseconds kWaitSlice{200};
// After an accept failure other than "nothing waiting" (out of descriptors, say), before trying again.
constexpr milliseconds kAcceptRetry{20};
constexpr std::size_t kReadChunk = 8192;

SocketError last_error() {
    const int code = errno;
    return {code, std::strerror(code)};
}

/// Milliseconds left until `until`, rounded up, clipped to `cap`; 0 once it has passed.
int wait_ms(Clock::time_point until, milliseconds cap) {
    const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
    if (left <= milliseconds::zero()) return 0;
    return static_cast<int>(std::min(left, cap).count());
}

/// Waits until `fd` is ready for `events` or `until` passes; false on time-out or failure.
bool wait_ready(int fd, short events, Clock::time_point until, milliseconds cap) {
    for (;;) {
        const int ms = wait_ms(until, cap);
        if (ms == 0) return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, ms);
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

enum class Read { Data, End, Failed };

/// One read of at most `size` bytes, waiting no longer than the read time-out or `until`.
Read read_some(int fd, char* into, std::size_t size, std::size_t& got, Clock::time_point until, milliseconds timeout) {
    for (;;) {
        if (!wait_ready(fd, POLLIN, until, timeout)) return Read::Failed;
        const ssize_t n = ::recv(fd, into, size, 0);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return Read::Data;
        }
        if (n == 0) return Read::End;
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return Read::Failed;
    }
}

/// Writes all of `bytes`, continuing short writes; gives up on failure or at `until`. Never
/// raises SIGPIPE: a browser that has gone away is no reason to end the program.
void write_all(int fd, std::string_view bytes, Clock::time_point until, milliseconds timeout) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd, POLLOUT, until, timeout)) continue;
        return;
    }
}

void close_connection(int fd) {
    ::shutdown(fd, SHUT_WR);  // an orderly end, so the browser reads the whole page
    ::close(fd);
}

}  // namespace

CallbackListener::CallbackListener(std::string expected_state, ListenerLimits limits)
    : expected_state_(std::move(expected_state)), limits_(limits) {}

CallbackListener::~CallbackListener() {
    if (listener_ >= 0) ::close(listener_);
}

std::optional<SocketError> CallbackListener::bind(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return last_error();
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, kBacklog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        SocketError error = last_error();
        ::close(fd);
        return error;
    }
    listener_ = fd;
    port_ = ntohs(address.sin_port);
    deadline_ = Clock::now() + limits_.deadline;
    return std::nullopt;
}

RunResult CallbackListener::run() {
    const auto finish = [this](RunResult result) {
        ::close(listener_);
        listener_ = -1;
        return result;
    };
    if (listener_ < 0) return SocketError{EBADF, "the listener is not bound"};
    for (;;) {
        if (stopping_.load()) return finish(NoCallback{});
        const int slice = wait_ms(deadline_, kWaitSlice);
        if (slice == 0) return finish(NoCallback{});
        pollfd entry{listener_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, slice);
        if (ready < 0 && errno != EINTR) return finish(last_error());
        if (ready <= 0) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) std::this_thread::sleep_for(kAcceptRetry);
            continue;
        }
        const Handled handled = handle(connection);
        close_connection(connection);
        if (handled == Handled::Ended) {
            return finish(std::visit([](auto& outcome) -> RunResult { return std::move(outcome); }, outcome_));
        }
    }
}

CallbackListener::Handled CallbackListener::handle(int connection) {
    // However slowly its bytes come, a connection neither outlasts its budget nor the run.
    const Clock::time_point until = std::min(Clock::now() + limits_.connection_budget, deadline_);
    const milliseconds timeout = limits_.read_timeout;

    // The request line: up to its line feed, or everything until the peer ends its side.
    std::string data;
    std::size_t line_end = std::string::npos;
    char chunk[kReadChunk];
    for (;;) {
        line_end = data.find('\n');
        if (line_end != std::string::npos) {
            ++line_end;
            break;
        }
        if (data.size() >= limits_.request_line_limit) return Handled::Continue;  // too long: no answer
        std::size_t got = 0;
        const std::size_t room = std::min(kReadChunk, limits_.request_line_limit - data.size());
        const Read read = read_some(connection, chunk, room, got, until, timeout);
        if (read == Read::Failed) return Handled::Continue;
        if (read == Read::End) {
            line_end = data.size();
            break;
        }
        data.append(chunk, got);
    }
    const std::string_view line = std::string_view(data).substr(0, line_end);
    if (!is_valid_utf8(line)) return Handled::Continue;

    // The rest of the request is read and dropped, so the browser is not cut off mid-send.
    std::size_t drained = data.size() - line_end;
    while (drained < limits_.rest_limit) {
        std::size_t got = 0;
        const std::size_t room = std::min(kReadChunk, limits_.rest_limit - drained);
        if (read_some(connection, chunk, room, got, until, timeout) != Read::Data) break;
        drained += got;
    }

    RequestVerdict verdict = route_request_line(line, expected_state_);
    // Writing is bounded like reading; its failures change nothing.
    const Clock::time_point write_until = std::max(until, Clock::now() + timeout);
    write_all(connection, verdict.response.head, write_until, timeout);
    write_all(connection, verdict.response.page, write_until, timeout);
    if (!verdict.outcome) return Handled::Continue;
    outcome_ = std::move(*verdict.outcome);
    return Handled::Ended;
}

}  // namespace cloud::loopback
