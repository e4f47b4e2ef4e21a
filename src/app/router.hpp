#pragma once
// Routes one call from the page: the shell's command families first, then the backend commands.

#include "dispatcher.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Call {
    std::string name;
    json args;
    /// The call's byte part (file contents); none when the call has none.
    std::optional<std::vector<std::uint8_t>> bytes;
};

/// Answers the call exactly once through `reply`, on the main thread.
void route_call(Call call, Reply reply, DispatchEnv& env);

/// The refusal for a caller that is not the app's own page, or an operation that is not granted.
std::string not_allowed_text(std::string_view name);

/// The answer for a name that no command or family operation has.
std::string not_found_text(std::string_view name);

}  // namespace app
