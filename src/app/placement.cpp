/*
 * Decides from a snapshot of window and monitor rectangles whether the main window must move, and
 * where to. Revealing and starting up apply different tests, but both end in centre_on_primary, so
 * without a primary monitor neither moves anything. The functions keep no state and touch no
 * window; the caller carries out the returned plan.
 */
#include "placement.hpp"

#include <algorithm>

namespace app {

namespace {

// A monitor that shows less than this much of the window on either axis does not count as
// showing it: a sliver at the screen edge cannot be grabbed.
constexpr std::int64_t kMinVisible = 80;

// The parameters are 64-bit, so coordinates are widened before they are added. A window at 1900,
// 800 long, on a monitor from 0 to 1920 gives 1920 - 1900 = 20.
std::int64_t overlap(std::int64_t window_start, std::int64_t window_length, std::int64_t monitor_start,
                     std::int64_t monitor_length) {
    return std::min(monitor_start + monitor_length, window_start + window_length) -
           std::max(monitor_start, window_start);
}

}  // namespace

std::int64_t horizontal_overlap(const Rect& window, const Rect& monitor) {
    return overlap(window.x, window.width, monitor.x, monitor.width);
}

std::int64_t vertical_overlap(const Rect& window, const Rect& monitor) {
    return overlap(window.y, window.height, monitor.y, monitor.height);
}

bool is_off_screen(const Rect& window, std::span<const Rect> monitors) {
    return std::none_of(monitors.begin(), monitors.end(), [&](const Rect& monitor) {
        // Both axes must pass on the same monitor; 50 px on each of two monitors do not add up to
        // 100.
        return horizontal_overlap(window, monitor) >= kMinVisible &&
               vertical_overlap(window, monitor) >= kMinVisible;
    });
}

bool reveal_should_centre(const WindowGeometry& geometry, const std::optional<Rect>& primary) {
    const Rect& window = geometry.window;
    const bool off_screen = is_off_screen(window, geometry.monitors);
    // With a primary monitor, a window 801 wide needs 801 / 2 = 400 px on it to stay.
    if (!primary) return off_screen;
    // Integer division rounds toward zero, also for the (odd) negative sizes.
    return off_screen || horizontal_overlap(window, *primary) < window.width / 2 ||
           vertical_overlap(window, *primary) < window.height / 2;
}

bool reveal_checks_placement(const std::optional<bool>& visible, const std::optional<bool>& minimized) {
    // An unreadable visibility counts as hidden, so placement is checked; an unreadable minimized
    // state counts as not minimized.
    if (!visible.value_or(false)) return true;
    return minimized.value_or(false);
}

Point centred_position(const Rect& monitor, std::int32_t width, std::int32_t height) {
    auto centre = [](std::int64_t start, std::int64_t length, std::int64_t size) {
        // For a monitor at 1920, 1920 wide, an 800 px window goes to 1920 + 1120 / 2 = 2480. A
        // 2000 px window has its negative slack raised to 0 and starts at 1920.
        return static_cast<std::int32_t>(start + std::max<std::int64_t>(length - size, 0) / 2);
    };
    return {centre(monitor.x, monitor.width, width), centre(monitor.y, monitor.height, height)};
}

std::optional<MovePlan> centre_on_primary(const WindowSnapshot& snapshot, std::int32_t width, std::int32_t height) {
    if (!snapshot.primary) return std::nullopt;
    // An unreadable maximized state counts as not maximized.
    return MovePlan{centred_position(*snapshot.primary, width, height), snapshot.maximized.value_or(false)};
}

std::optional<MovePlan> reveal_placement(const WindowSnapshot& snapshot) {
    if (!reveal_checks_placement(snapshot.visible, snapshot.minimized)) return std::nullopt;
    if (!snapshot.geometry) return std::nullopt;
    if (!reveal_should_centre(*snapshot.geometry, snapshot.primary)) return std::nullopt;
    const Rect& window = snapshot.geometry->window;
    return centre_on_primary(snapshot, window.width, window.height);
}

std::optional<MovePlan> start_up_placement(const WindowSnapshot& snapshot) {
    // The empty list must be caught here, since is_off_screen would call the window off screen.
    if (!snapshot.geometry || snapshot.geometry->monitors.empty()) return std::nullopt;
    const Rect& window = snapshot.geometry->window;
    if (!is_off_screen(window, snapshot.geometry->monitors)) return std::nullopt;
    return centre_on_primary(snapshot, window.width, window.height);
}

}  // namespace app
