#pragma once
// A one-shot channel that carries the one result of a printing from the main thread to the
// command waiting for it on a worker.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pdf {

namespace detail {
struct ChannelState {
    std::mutex mutex;
    std::condition_variable delivered;
    bool done = false;
    std::optional<std::string> failure;
    unsigned senders = 0;
};
}  // namespace detail

/// A sending end. Copies are further sending ends of the same channel; the first result sent by
/// any of them is the one delivered, later ones are dropped. When the last sending end goes away
/// without a result, the receiver learns that nothing will come.
class ResultSender {
public:
    explicit ResultSender(std::shared_ptr<detail::ChannelState> state);
    ResultSender(const ResultSender& other);
    ResultSender(ResultSender&& other) noexcept;
    ResultSender& operator=(const ResultSender&) = delete;
    ResultSender& operator=(ResultSender&&) = delete;
    ~ResultSender();

    void succeed() { deliver(std::nullopt); }
    void fail(std::string text) { deliver(std::move(text)); }
    /// Gives this end up at once, as its destruction would.
    void release();

private:
    void deliver(std::optional<std::string> failure);
    std::shared_ptr<detail::ChannelState> state_;
};

/// The receiving end: waits, without a time limit, for the one result.
class ResultReceiver {
public:
    explicit ResultReceiver(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}

    /// Blocks until a result arrives or every sending end is gone. Answers whether one arrived
    /// and, when it did, its failure text (none for success).
    struct Received {
        bool arrived = false;
        std::optional<std::string> failure;
    };
    Received wait();

private:
    std::shared_ptr<detail::ChannelState> state_;
};

struct ResultChannel {
    ResultSender sender;
    ResultReceiver receiver;
};

/// A new channel with one sending end.
ResultChannel make_result_channel();

}  // namespace pdf
