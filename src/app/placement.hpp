#pragma once
// Where the main window goes when it is revealed or at start-up: the decisions over rectangles,
// without a window system. All coordinates are device pixels of the desktop.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace app {

struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

/// The window's outer rectangle (frame included) and every monitor, in the platform's order.
struct WindowGeometry {
    Rect window;
    std::vector<Rect> monitors;
};

/// What could be read of the window; an empty optional is a read that failed.
struct WindowSnapshot {
    std::optional<bool> visible;
    std::optional<bool> minimized;
    std::optional<bool> maximized;
    std::optional<WindowGeometry> geometry;
    std::optional<Rect> primary;  // empty also when the platform names no primary monitor
};

/// Moving the window to `to`; a maximized window is unmaximized first and maximized again after,
/// so it ends up maximized on the target monitor.
struct MovePlan {
    Point to;
    bool remaximize = false;
    friend bool operator==(const MovePlan&, const MovePlan&) = default;
};

/// Per-axis overlap of the window with a monitor; negative when they lie apart. Widened so that
/// rectangles near the ends of the 32-bit range cannot overflow.
std::int64_t horizontal_overlap(const Rect& window, const Rect& monitor);
std::int64_t vertical_overlap(const Rect& window, const Rect& monitor);

/// Off screen unless some monitor overlaps the window by at least 80 px on both axes.
/// An empty monitor list leaves it off screen.
bool is_off_screen(const Rect& window, std::span<const Rect> monitors);

/// Whether a reveal should centre the window: when it is off screen, or (with a primary
/// monitor) when less than half of its width or height lies on the primary monitor.
bool reveal_should_centre(const WindowGeometry& geometry, const std::optional<Rect>& primary);

/// Whether a reveal looks at the placement at all: a window the user can already see, visible
/// and not minimized, stays where it is.
bool reveal_checks_placement(const std::optional<bool>& visible, const std::optional<bool>& minimized);

/// The outer position that centres a w x h window on `monitor`; a window larger than the monitor
/// is put at the monitor's edge on that axis.
Point centred_position(const Rect& monitor, std::int32_t width, std::int32_t height);

/// The move that centres the window on the primary monitor, or none without a primary monitor.
std::optional<MovePlan> centre_on_primary(const WindowSnapshot& snapshot, std::int32_t width, std::int32_t height);

/// What a reveal does to the window's position before it is shown and raised.
std::optional<MovePlan> reveal_placement(const WindowSnapshot& snapshot);

/// The start-up check: only a window that no monitor shows is moved; an empty monitor list
/// (nothing known about the desktop) moves nothing.
std::optional<MovePlan> start_up_placement(const WindowSnapshot& snapshot);

}  // namespace app
