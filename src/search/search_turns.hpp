#pragma once
// Folder searches take turns: asking for a new one makes the one still walking stop, because
// whoever asked for it no longer waits for its answer (a new query, or the panel closing).

#include <atomic>
#include <cstdint>

namespace search {

/// One search's place in line: superseded once a later search has been asked for.
class SearchTicket {
public:
    SearchTicket(const std::atomic<std::uint64_t>& asked, std::uint64_t number) : asked_(&asked), number_(number) {}
    bool superseded() const { return asked_->load(std::memory_order_relaxed) > number_; }

private:
    const std::atomic<std::uint64_t>* asked_;
    std::uint64_t number_;
};

/// The searches of one queue with one thread: they start in the order they were asked for, one
/// at a time, so the one running is the n-th asked for when n have started. Thread-safe.
class SearchTurns {
public:
    /// Where a search is asked for, at once (before it waits for the one still running).
    void ask() { asked_.fetch_add(1, std::memory_order_relaxed); }
    /// When the next search asked for starts; once for every `ask`.
    void begin() { started_.fetch_add(1, std::memory_order_relaxed); }
    /// The search that began last.
    SearchTicket current() const { return SearchTicket(asked_, started_.load(std::memory_order_relaxed)); }

private:
    std::atomic<std::uint64_t> asked_{0};
    std::atomic<std::uint64_t> started_{0};
};

}  // namespace search
