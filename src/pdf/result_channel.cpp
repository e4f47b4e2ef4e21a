/*
 * Hands one outcome from any sending end to a waiting receiver through a shared, mutex-guarded
 * state. Two things end the wait, a delivered result or a sender count of zero, and both are
 * changed under the mutex so that no wake-up is missed.
 */
#include "result_channel.hpp"

namespace pdf {

ResultSender::ResultSender(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

ResultSender::ResultSender(const ResultSender& other) : state_(other.state_) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

// The count stays as it is: the moved-from end is left without a state, so its release does
// nothing.
ResultSender::ResultSender(ResultSender&& other) noexcept : state_(std::move(other.state_)) {}

ResultSender::~ResultSender() { release(); }

void ResultSender::release() {
    if (!state_) return;
    // The local pointer outlives the lock, so the mutex still exists when it is unlocked.
    std::shared_ptr<detail::ChannelState> state = std::move(state_);
    std::lock_guard lock(state->mutex);
    if (--state->senders == 0) state->delivered.notify_all();
}

void ResultSender::deliver(std::optional<std::string> failure) {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (state_->done) return;
    state_->done = true;
    state_->failure = std::move(failure);
    state_->delivered.notify_all();
}

ResultReceiver::Received ResultReceiver::wait() {
    std::unique_lock lock(state_->mutex);
    state_->delivered.wait(lock, [this] { return state_->done || state_->senders == 0; });
    if (!state_->done) return {};
    return {true, state_->failure};
}

ResultChannel make_result_channel() {
    auto state = std::make_shared<detail::ChannelState>();
    return {ResultSender(state), ResultReceiver(state)};
}

}  // namespace pdf
