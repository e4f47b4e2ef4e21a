#pragma once
// The stand-in of the sign-in and cloud services (tests/standin/standin.py), run as a child
// process on 127.0.0.1 for one test, and a loopback port whose accept queue is full.

#include <nlohmann/json.hpp>

#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

class Standin {
public:
    /// Starts the stand-in with `listeners` ports that share one state.
    explicit Standin(int listeners = 1);
    ~Standin();
    Standin(const Standin&) = delete;
    Standin& operator=(const Standin&) = delete;

    int port(int listener = 0) const { return ports_.at(listener); }
    std::string origin(int listener = 0) const;

    /// How `path` answers from now on (see the switches in standin.py).
    void set(const std::string& path, nlohmann::json switches);
    /// Merges service options (client_id, rotate_refresh, expires_in, token_extra, user, ...).
    void options(nlohmann::json options);
    /// A token set issued out of band, as after a sign-in.
    nlohmann::json issue();
    /// Every request the services received, oldest first.
    nlohmann::json log();
    /// The images the document service holds: hash -> {"size", "stores", "filename"}.
    nlohmann::json assets();
    /// The logged requests to `path`.
    std::vector<nlohmann::json> requests_to(const std::string& path);

private:
    nlohmann::json control(const std::string& path, const nlohmann::json& body);
    pid_t pid_ = -1;
    std::vector<int> ports_;
};

/// A listener on 127.0.0.1 that never accepts and whose accept queue is full, so that a further
/// connection attempt is never answered.
class FullListener {
public:
    FullListener();
    ~FullListener();
    int port() const { return port_; }

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    int port_ = 0;
};

}  // namespace testing_support
