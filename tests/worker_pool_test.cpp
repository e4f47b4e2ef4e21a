/*
 * Checks where the pool runs work, how answers travel back, and what its destructor does with work
 * still pending. Each spawn takes a work closure and an answer closure; the pool hands the answer
 * to the poster given at construction. The first test queues posted closures for its own thread,
 * while the others run them at once on whichever thread posts. Leaving the inner block destroys
 * the pool, so the checks after it see the state once shutdown has ended.
 */
#include "app/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

// The poster stands in for the main loop: it queues closures that the test thread then runs.
struct MainQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;

    void post(std::function<void()> f) {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(f));
        wake.notify_one();
    }
    void run_one() {
        std::unique_lock lock(mutex);
        // The predicate covers both a post that came before this wait and a spurious wakeup.
        wake.wait(lock, [this] { return !queue.empty(); });
        auto f = std::move(queue.front());
        queue.pop_front();
        // Unlocked before the call, so a closure may post again without deadlocking on the same
        // mutex.
        lock.unlock();
        f();
    }
};

TEST(WorkerPool, RunsWorkOffThreadAndAnswersThroughThePoster) {
    // Declared before the pool because the poster holds a reference to it.
    MainQueue main;
    const auto main_id = std::this_thread::get_id();
    std::set<int> answered;
    std::set<std::thread::id> workers;
    std::mutex workers_mutex;
    {
        app::WorkerPool pool([&](std::function<void()> f) { main.post(std::move(f)); }, 4);
        for (int i = 0; i < 20; ++i) {
            pool.spawn(
                [i, &workers, &workers_mutex] {
                    std::lock_guard lock(workers_mutex);
                    workers.insert(std::this_thread::get_id());
                    // The exception must not escape the worker: it comes back as an answer whose
                    // error text is "boom".
                    if (i == 7) throw std::runtime_error("boom");
                    return app::Answer::success(i);
                },
                [i, &answered, main_id](app::Answer a) {
                    EXPECT_EQ(std::this_thread::get_id(), main_id);
                    if (i == 7) {
                        EXPECT_EQ(a.error_text(), "boom");
                    } else {
                        EXPECT_EQ(a.value, i);
                    }
                    // Needs no lock, since answers run only on the test thread, inside run_one.
                    answered.insert(i);
                });
        }
        // One call per spawned item, made while the pool is alive. A lost answer would block here
        // instead of failing a check.
        for (int i = 0; i < 20; ++i) main.run_one();
    }
    EXPECT_EQ(answered.size(), 20u);
    EXPECT_EQ(workers.count(main_id), 0u);
}

TEST(WorkerPool, QuittingDoesNotWaitForeverForAStuckWorker) {
    // The stuck work stands for a read that never returns; it is let go only after the pool is.
    auto release = std::make_shared<std::promise<void>>();
    // A shared future can be copied, which the work closure needs to fit in a std::function.
    std::shared_future<void> released = release->get_future().share();
    std::atomic<bool> answered{false};
    std::atomic<int> quick_ran{0};
    auto started = std::chrono::steady_clock::now();
    {
        // With one worker, the stuck item keeps the second one queued; 200 ms is how long the
        // destructor may wait.
        app::WorkerPool pool([](std::function<void()> f) { f(); }, 1, std::chrono::milliseconds(200));
        pool.spawn(
            [released] {
                released.wait();
                return app::Answer::success(nullptr);
            },
            [&answered](app::Answer) { answered = true; });
        pool.spawn(
            [&quick_ran] {
                ++quick_ran;
                return app::Answer::success(nullptr);
            },
            [](app::Answer) {});
        // Restarted here so that only the destructor is timed.
        started = std::chrono::steady_clock::now();
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_LT(waited, std::chrono::seconds(5)) << "the destructor gave up after its bound";
    release->set_value();
    // Leaves the released worker time to deliver a late answer, which the next check would then
    // catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(answered) << "an answer after the pool is gone reaches nobody";
    EXPECT_EQ(quick_ran, 0) << "queued work does not start once the pool gave up";
}

TEST(WorkerPool, QueuedWorkStillRunsWhenTheWorkersAreFree) {
    std::atomic<int> ran{0};
    {
        app::WorkerPool pool([](std::function<void()> f) { f(); }, 2);
        for (int i = 0; i < 10; ++i) {
            pool.spawn(
                [&ran] {
                    ++ran;
                    return app::Answer::success(nullptr);
                },
                [](app::Answer) {});
        }
    }
    // Nothing waits explicitly, so all ten items must have run by the time the destructor returns.
    EXPECT_EQ(ran, 10);
}

}  // namespace
