#include "worker_pool.hpp"

#include <exception>

namespace app {

WorkerPool::WorkerPool(Poster post, unsigned threads) : post_(std::move(post)) {
    if (threads == 0) threads = 1;
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void WorkerPool::spawn(std::function<Answer()> work, Reply reply) {
    auto job = [this, work = std::move(work), reply = std::move(reply)]() mutable {
        Answer answer;
        try {
            answer = work();
        } catch (const std::exception& error) {
            answer = Answer::failure(error.what());
        }
        post_([reply = std::move(reply), answer = std::move(answer)]() mutable {
            reply(std::move(answer));
        });
    };
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerPool::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

}  // namespace app
