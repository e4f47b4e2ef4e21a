/*
 * Runs tasks on a fixed set of threads and posts each answer back through the given poster. spawn
 * queues a job, loop takes jobs in order, and stop waits a limited time. The queue, poster and
 * counters sit in a shared State that each thread co-owns, so it outlives the pool if a thread
 * does.
 */
#include "worker_pool.hpp"

#include <cstdio>
#include <exception>

namespace app {

WorkerPool::WorkerPool(Poster post, unsigned threads, std::chrono::milliseconds shutdown_wait)
    : state_(std::make_shared<State>()), shutdown_wait_(shutdown_wait) {
    state_->post = std::move(post);
    if (threads == 0) threads = 1;
    // Set before any thread starts, since each one decrements it on leaving.
    state_->running = threads;
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back(loop, state_);
}

bool WorkerPool::stop() {
    // A repeated call, such as the destructor's, returns the first outcome.
    if (threads_.empty()) return all_finished_;
    bool all_done;
    {
        std::unique_lock lock(state_->mutex);
        state_->stopping = true;
        state_->wake.notify_all();
        all_done = state_->idle.wait_for(lock, shutdown_wait_, [this] { return state_->running == 0; });
        if (!all_done) {
            // Nothing more starts; what is running may finish, but nobody hears its answer.
            state_->queue.clear();
            state_->post = [](std::function<void()>) {};
        }
    }
    for (auto& thread : threads_) {
        if (all_done) {
            thread.join();
        } else {
            thread.detach();
        }
    }
    threads_.clear();
    if (!all_done) std::fprintf(stderr, "[app] 退出时仍有后台任务未结束，不再等待\n");
    all_finished_ = all_done;
    return all_done;
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::spawn(std::function<Answer()> work, Reply reply) {
    // A plain pointer is enough: the loop running the job owns the state. A shared_ptr in a queued
    // job would make the state own itself.
    auto job = [state = state_.get(), work = std::move(work), reply = std::move(reply)]() mutable {
        Answer answer;
        try {
            answer = work();
        } catch (const std::exception& error) {
            answer = Answer::failure(error.what());
        }
        Poster post;
        {
            std::lock_guard lock(state->mutex);
            post = state->post;
        }
        // Posted outside the lock, so the poster cannot block the other workers.
        post([reply = std::move(reply), answer = std::move(answer)]() mutable { reply(std::move(answer)); });
    };
    {
        std::lock_guard lock(state_->mutex);
        state_->queue.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

void WorkerPool::loop(std::shared_ptr<State> state) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
            // Checked on the queue, not on `stopping`, so jobs already queued still run during
            // shutdown.
            if (state->queue.empty()) {
                if (--state->running == 0) state->idle.notify_all();
                return;
            }
            job = std::move(state->queue.front());
            state->queue.pop_front();
        }
        job();
    }
}

}  // namespace app
