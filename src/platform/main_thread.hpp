#pragma once
// Hands work to the GTK main loop from any thread.

#include <functional>

namespace platform {

/// Runs `work` on the main loop's thread. Called from the main thread itself it runs at once;
/// from any other thread it is queued on the default main context.
void post_to_main(std::function<void()> work);

}  // namespace platform
