#pragma once
// The desktop application object: single instance on the session bus and the event loop.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ApplicationHooks {
    /// In the running instance, when another launch hands over its arguments and working folder.
    std::function<void(const std::vector<std::string>& args, const std::string& cwd)> on_second_instance;
    /// Once, when the event loop has started in the running instance. Answers an error text when
    /// the window cannot be created, which ends the program.
    std::function<std::optional<std::string>()> on_started;
};

class Application {
public:
    /// `claim_if_free`: instead of handing over to a running instance, run alongside it; become
    /// the running instance only when no other holds the name (used by test automation).
    Application(std::string id, bool claim_if_free, ApplicationHooks hooks);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    /// Registers on the session bus; an error text when that fails.
    std::optional<std::string> build();
    /// Whether another instance is running and this launch only hands over.
    bool is_remote() const;
    /// Runs the event loop (or, for a hand-over, sends the arguments) and answers the exit status.
    int run(int argc, char** argv);
    /// Ends the event loop after the current callback.
    void quit();

    struct Impl;

private:
    Impl* impl_;
};

/// Opens the display; an error text when there is none.
std::optional<std::string> open_display(int* argc, char*** argv);

}  // namespace platform
