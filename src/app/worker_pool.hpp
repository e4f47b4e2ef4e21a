#pragma once
// A fixed pool of threads for task commands; answers go back through the given poster.

#include "shell.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace app {

class WorkerPool final : public TaskRunner {
public:
    using Poster = std::function<void(std::function<void()>)>;

    /// `post` delivers a closure to the main thread; `threads` workers are started at once.
    /// `shutdown_wait` bounds how long the destructor waits for work that is still running.
    WorkerPool(Poster post, unsigned threads,
               std::chrono::milliseconds shutdown_wait = std::chrono::milliseconds(3000));
    /// Lets queued work run, but waits no longer than `shutdown_wait` in all: a worker stuck in
    /// the kernel (a dead network mount, say) is left behind rather than holding up the quit.
    /// Answers that arrive after that are dropped. Answers whether every worker finished; when
    /// not, what the stuck work uses must be kept alive until the process ends. Idempotent.
    bool stop();
    ~WorkerPool() override;  // stop()

    void spawn(std::function<Answer()> work, Reply reply) override;

private:
    /// Shared with the threads, so a worker left behind still has valid state to finish in.
    struct State {
        Poster post;
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable idle;
        std::deque<std::function<void()>> queue;
        bool stopping = false;
        unsigned running = 0;  // threads still inside their loop
    };
    static void loop(std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
    std::chrono::milliseconds shutdown_wait_;
    std::vector<std::thread> threads_;
    bool all_finished_ = true;
};

}  // namespace app
