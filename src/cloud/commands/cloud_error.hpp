#pragma once
// The failure of every cloud operation and command; its display text is what the user reads.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace cloud {

struct CloudError {
    enum class Kind { Network, Http, NotLoggedIn, Cancelled, Timeout, SessionExpired };

    Kind kind = Kind::Network;
    std::string text;        // Network: the detail
    std::uint16_t status = 0;  // Http
    std::string body;        // Http: the answer's body, for callers that read it; never displayed

    static CloudError network(std::string detail) { return {Kind::Network, std::move(detail), 0, {}}; }
    static CloudError http(std::uint16_t status, std::string body) {
        return {Kind::Http, {}, status, std::move(body)};
    }
    static CloudError not_logged_in() { return {Kind::NotLoggedIn, {}, 0, {}}; }
    static CloudError cancelled() { return {Kind::Cancelled, {}, 0, {}}; }
    static CloudError timeout() { return {Kind::Timeout, {}, 0, {}}; }
    static CloudError session_expired() { return {Kind::SessionExpired, {}, 0, {}}; }

    /// The same in every interface language.
    std::string display() const;
};

/// A value or the failure that took its place.
template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(CloudError error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const CloudError& error() const { return std::get<1>(state_); }

private:
    std::variant<T, CloudError> state_;
};

/// Work that answers nothing but can fail.
struct Done {};
using Status = Result<Done>;
inline Status done() { return Done{}; }

}  // namespace cloud
