#pragma once
// A fixed pool of threads for task commands; answers go back through the given poster.

#include "shell.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace app {

class WorkerPool final : public TaskRunner {
public:
    using Poster = std::function<void(std::function<void()>)>;

    /// `post` delivers a closure to the main thread; `threads` workers are started at once.
    WorkerPool(Poster post, unsigned threads);
    ~WorkerPool() override;  // finishes queued work, then joins

    void spawn(std::function<Answer()> work, Reply reply) override;

private:
    void loop();

    Poster post_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace app
