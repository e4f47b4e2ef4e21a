#pragma once
// The loopback listener that receives the browser's return from the sign-in service: a minimal
// HTTP/1.1 server on 127.0.0.1 that answers one connection at a time with a small page and ends
// with the first callback (or request for another path), at its deadline, or when stopped.

#include "callback_request.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace cloud::loopback {

/// The port of the loopback redirect address "http://127.0.0.1:17580/callback".
inline constexpr std::uint16_t kCallbackPort = 17580;

struct ListenerLimits {
    /// A run ends this long after the listener was bound.
    std::chrono::milliseconds deadline{std::chrono::seconds(300)};
    /// Longest wait for one read of a connection.
    std::chrono::milliseconds read_timeout{3000};
    /// Longest time one connection may take altogether, however slowly its bytes arrive.
    std::chrono::milliseconds connection_budget{std::chrono::seconds(10)};
    /// A request line longer than this, its line feed included, gets no answer.
    std::size_t request_line_limit = 8192;
    /// Most bytes read and dropped after the request line.
    std::size_t rest_limit = 65536;
};

/// A failure of the operating system's sockets: its errno and its text.
struct SocketError {
    int code = 0;
    std::string text;
};

/// How a run ended: with an outcome, or with a socket failure while waiting.
using RunResult = std::variant<CallbackCode, ProviderError, NoCallback, SocketError>;

class CallbackListener {
public:
    /// `expected_state` is the state this sign-in sent; a callback carrying another one is shown
    /// the failure page.
    explicit CallbackListener(std::string expected_state, ListenerLimits limits = {});
    ~CallbackListener();
    CallbackListener(const CallbackListener&) = delete;
    CallbackListener& operator=(const CallbackListener&) = delete;

    /// Binds 127.0.0.1:`port` (0: a free port) with SO_REUSEADDR, so a previous run's socket in
    /// TIME_WAIT does not block it, and listens. The deadline starts now. Close-on-exec: a browser
    /// started meanwhile does not inherit the port.
    std::optional<SocketError> bind(std::uint16_t port = kCallbackPort);

    /// The bound port.
    std::uint16_t port() const { return port_; }

    /// Waits for the callback; blocking, call it on a thread of its own, once, after `bind`. The
    /// listener is closed when it returns.
    RunResult run();

    /// Ends a `run` on another thread within one wait slice, with NoCallback. Safe from any thread.
    void stop() { stopping_.store(true); }

private:
    enum class Handled { Continue, Ended };
    /// Reads and answers one accepted connection; sets `outcome_` when the run ends with it.
    Handled handle(int connection);

    std::string expected_state_;
    ListenerLimits limits_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> stopping_{false};
    CallbackOutcome outcome_ = NoCallback{};
};

}  // namespace cloud::loopback
