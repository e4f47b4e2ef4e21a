#pragma once
// The end of the web engine, after the window and its web view are gone.
//
// The page's last local-storage writes travel from the web process to the network process, which
// writes local storage out when the program lets go of the engine (its connection closes). So the
// web process has to be gone first, which guarantees that everything it sent has arrived; then the
// program lets go and waits for the network process to finish. Ending the program any earlier
// leaves the page's last writes to chance.

#include <chrono>

namespace platform {

/// The longest wait for each step: a helper that hangs must not keep the program from ending.
inline constexpr std::chrono::milliseconds kEngineExitLimit{5000};

enum class EngineHelpers {
    WebProcesses,  // the processes that ran pages
    All,           // also the network process
};

/// Runs the main loop's pending work until the engine's helper processes of that kind have exited,
/// or until `limit` has passed. Answers whether they all exited in time.
bool wait_for_engine_exit(EngineHelpers which, std::chrono::milliseconds limit = kEngineExitLimit);

}  // namespace platform
