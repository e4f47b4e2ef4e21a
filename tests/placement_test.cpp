/*
 * Tables of window positions for two decisions: whether to move a window when it is revealed, and
 * whether to move it at start-up. Each case starts from a hidden, fully readable window snapshot,
 * changes what it is about, and compares the resulting plan with the expected one. Revealing asks
 * for half the window on the primary monitor, while start-up is content with 80 pixels on any
 * monitor. Moves go to the centre of the primary monitor, so without one the window stays.
 */
#include "app/placement.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using app::MovePlan;
using app::Rect;
using app::WindowGeometry;
using app::WindowSnapshot;

// A desktop of two monitors: the primary one at the origin, a larger one to its right.
constexpr Rect kPrimary{0, 0, 1920, 1080};
constexpr Rect kSecondary{1920, 0, 2560, 1440};
// The secondary monitor begins at x = 1920, exactly where the primary one ends, so the two touch
// without overlapping.
const std::vector<Rect> kBoth{kPrimary, kSecondary};
// A 1200 x 800 window centred on the primary monitor.
constexpr app::Point kCentre{360, 140};

// The baseline for the cases: every state is readable, and the window is hidden but neither
// minimized nor maximized. Cases that differ in something else adjust it through with.
WindowSnapshot hidden(Rect window, std::vector<Rect> monitors = kBoth, std::optional<Rect> primary = kPrimary) {
    WindowSnapshot s;
    s.visible = false;
    s.minimized = false;
    s.maximized = false;
    s.geometry = WindowGeometry{window, std::move(monitors)};
    s.primary = primary;
    return s;
}

// Works on its own copy of the snapshot, so shared starting values stay untouched. Calling reset
// on a field inside the change stands for a state that could not be read.
template <typename F>
WindowSnapshot with(WindowSnapshot s, F change) {
    change(s);
    return s;
}

// Turning plans into text makes a failed comparison readable, and it still covers both the target
// position and whether the window is maximized again.
std::string describe(const std::optional<MovePlan>& plan) {
    if (!plan) return "stays";
    return "to (" + std::to_string(plan->to.x) + ", " + std::to_string(plan->to.y) + ")" +
           (plan->remaximize ? " maximized again" : "");
}

struct Case {
    const char* name;
    WindowSnapshot snapshot;
    // An empty value means that the window must stay where it is.
    std::optional<MovePlan> expected;
};

TEST(RevealPlacement, MovesOnlyWindowsTheUserCannotProperlySee) {
    const Rect far_off{-5000, -5000, 1200, 800};
    // Spans x from 2200 to 3400, wholly on the secondary monitor and with nothing on the primary.
    const Rect on_secondary{2200, 100, 1200, 800};
    // A window at x = 1321 shows 1920 - 1321 = 599 px, one less than the 600 needed, and is
    // centred at (1920 - 1201) / 2 = 359. At y = 681 it shows 399 px of 800, one less than half. A
    // width of 2400 would centre at -240, which is raised to 0 to keep the left edge in view. On
    // the secondary monitor the centre is 1920 + (2560 - 1200) / 2 = 2600 across and (1440 - 800)
    // / 2 = 320 down.
    const Case cases[] = {
        {"visible and not minimized, even far off screen", with(hidden(far_off), [](auto& s) { s.visible = true; }),
         std::nullopt},
        {"visible with an unreadable minimized state",
         with(hidden(far_off), [](auto& s) { s.visible = true; s.minimized.reset(); }), std::nullopt},
        {"hidden, entirely on the secondary monitor", hidden(on_secondary), MovePlan{kCentre}},
        {"visible but minimized on the secondary monitor",
         with(hidden(on_secondary), [](auto& s) { s.visible = true; s.minimized = true; }), MovePlan{kCentre}},
        {"visibility unreadable counts as hidden", with(hidden(on_secondary), [](auto& s) { s.visible.reset(); }),
         MovePlan{kCentre}},
        {"hidden, well inside the primary monitor", hidden({100, 100, 1200, 800}), std::nullopt},
        // Half of 1201 rounds down to 600: an overlap of exactly 600 px is enough.
        {"hidden, exactly half its (odd) width on the primary", hidden({1320, 100, 1201, 800}), std::nullopt},
        {"hidden, one pixel short of half its width on the primary", hidden({1321, 100, 1201, 800}),
         MovePlan{{359, 140}}},
        {"hidden, less than half its height on the primary", hidden({100, 681, 1200, 800}), MovePlan{kCentre}},
        {"no primary monitor reported: never moved",
         hidden(far_off, kBoth, std::nullopt), std::nullopt},
        {"no primary monitor and on the secondary: stays", hidden(on_secondary, kBoth, std::nullopt), std::nullopt},
        {"empty monitor list is off screen", hidden({100, 100, 1200, 800}, {}), MovePlan{kCentre}},
        {"geometry unreadable: the check is skipped",
         with(hidden(far_off), [](auto& s) { s.geometry.reset(); }), std::nullopt},
        {"maximized: unmaximized, moved, maximized again",
         with(hidden(on_secondary), [](auto& s) { s.maximized = true; }), MovePlan{kCentre, true}},
        {"maximized state unreadable: only moved",
         with(hidden(on_secondary), [](auto& s) { s.maximized.reset(); }), MovePlan{kCentre}},
        {"wider than the primary monitor: left edge", hidden({3000, 100, 2400, 800}), MovePlan{{0, 140}}},
        {"larger than the primary monitor on both axes", hidden({3000, 100, 2400, 1300}), MovePlan{{0, 0}}},
        {"centred on a primary monitor that is not at the origin",
         hidden({100, 100, 1200, 800}, {kPrimary, kSecondary}, kSecondary),
         MovePlan{{1920 + 680, 320}}},
    };
    for (const Case& c : cases) {
        // Adds the name of the case to a failure message, which would otherwise show just the two
        // texts.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(app::reveal_placement(c.snapshot)), describe(c.expected));
    }
}

TEST(StartUpPlacement, MovesOnlyWindowsNoMonitorShows) {
    // A left edge of -1121 plus a width of 1200 leaves 79 px inside, and -1120 leaves the 80 that
    // suffice; the vertical pair does the same with a height of 800. An empty monitor list moves
    // nothing here, whereas a reveal moves the window in that situation.
    const Case cases[] = {
        // 79 px of the window reach into the primary monitor from the left: not enough.
        {"79 px horizontally inside a monitor", hidden({-1121, 100, 1200, 800}), MovePlan{kCentre}},
        {"80 px horizontally inside a monitor", hidden({-1120, 100, 1200, 800}), std::nullopt},
        {"79 px vertically inside a monitor", hidden({100, -721, 1200, 800}), MovePlan{kCentre}},
        {"80 px vertically inside a monitor", hidden({100, -720, 1200, 800}), std::nullopt},
        // Unlike a reveal, start-up does not ask for half the window on the primary monitor.
        {"entirely on the secondary monitor", hidden({2200, 100, 1200, 800}), std::nullopt},
        {"visible windows are checked too",
         with(hidden({-5000, 0, 1200, 800}), [](auto& s) { s.visible = true; }), MovePlan{kCentre}},
        {"empty monitor list moves nothing", hidden({-5000, 0, 1200, 800}, {}), std::nullopt},
        {"off screen without a primary monitor", hidden({-5000, 0, 1200, 800}, kBoth, std::nullopt), std::nullopt},
        {"geometry unreadable", with(hidden({-5000, 0, 1200, 800}), [](auto& s) { s.geometry.reset(); }),
         std::nullopt},
        {"off screen and maximized", with(hidden({-5000, 0, 1200, 800}), [](auto& s) { s.maximized = true; }),
         MovePlan{kCentre, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(app::start_up_placement(c.snapshot)), describe(c.expected));
    }
}

TEST(OffScreen, FirstMonitorShowingEightyPixelsOnBothAxesIsEnough) {
    struct OverlapCase {
        const char* name;
        Rect window;
        bool off_screen;
    };
    // Against the secondary monitor alone (1920..4480 x 0..1440).
    const OverlapCase cases[] = {
        {"80 x 80 in the far corner", {4400, 1360, 1200, 800}, false},
        {"80 x 79 in the far corner", {4400, 1361, 1200, 800}, true},
        {"79 x 80 in the far corner", {4401, 1360, 1200, 800}, true},
        {"left of it, touching", {720, 0, 1200, 800}, true},
        {"a window of negative size never overlaps", {2000, 100, -1200, 800}, true},
    };
    const std::vector<Rect> secondary_only{kSecondary};
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(app::is_off_screen(c.window, secondary_only), c.off_screen);
    }
    // With no monitors nothing can show the window, so this is true. Start-up placement still
    // leaves such a window alone, so it cannot rest on this answer by itself.
    EXPECT_TRUE(app::is_off_screen({0, 0, 100, 100}, {}));
}

}  // namespace
