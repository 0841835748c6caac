/*
 * Tests the state kept when the program itself has to fill the screen because there is no window
 * manager. Full screen and maximized are two independent switches: a request flips one, and the
 * result is the rectangle the window should take. The place from before the first fill is
 * remembered until both are off. The log line for a request is checked separately.
 */
#include "desktop/gtk/fill_by_hand.hpp"

#include <gtest/gtest.h>

namespace tramil::desktop::gtk {
namespace {

constexpr Rect MONITOR{0, 0, 1600, 1000};
// The work area leaves 30 rows free at the top of the monitor, 30 + 970 = 1000. The three
// rectangles differ, so a mix-up between them shows.
constexpr Rect WORK_AREA{0, 30, 1600, 970};
constexpr Rect WINDOW{200, 150, 900, 600};

TEST(FillByHand, EachRequestPutsTheWindowWhereItsStatesSay) {
    struct Step {
        Fill asked;
        Rect goes;
        bool fullscreen, maximized;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Full screen wins while both are on, so flipping maximized under it leaves the window at
    // MONITOR and changes only the flag. When full screen ends, the maximized flag decides between
    // WORK_AREA and the old place.
    const Case cases[] = {
        {"full screen and back",
         {{Fill::FullScreen, MONITOR, true, false}, {Fill::FullScreen, WINDOW, false, false}}},
        {"maximized and back",
         {{Fill::Maximized, WORK_AREA, false, true}, {Fill::Maximized, WINDOW, false, false}}},
        // Leaving full screen goes back to maximized, as a window manager does.
        {"maximized, full screen, out of full screen, out of maximized",
         {{Fill::Maximized, WORK_AREA, false, true},
          {Fill::FullScreen, MONITOR, true, true},
          {Fill::FullScreen, WORK_AREA, false, true},
          {Fill::Maximized, WINDOW, false, false}}},
        {"full screen, maximized under it, then each off",
         {{Fill::FullScreen, MONITOR, true, false},
          {Fill::Maximized, MONITOR, true, true},
          {Fill::Maximized, MONITOR, true, false},
          {Fill::FullScreen, WINDOW, false, false}}},
    };
    for (const Case& c : cases) {
        // A fresh object for each case, since its flags and remembered place carry over from step
        // to step.
        FillByHand fill;
        // Where the window is when asked: the place the previous step gave.
        Rect now = WINDOW;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            now = fill.toggle(step.asked, now, MONITOR, WORK_AREA);
            EXPECT_EQ(now, step.goes) << c.name << ", step " << i;
            EXPECT_EQ(fill.fullscreen(), step.fullscreen) << c.name << ", step " << i;
            EXPECT_EQ(fill.maximized(), step.maximized) << c.name << ", step " << i;
            EXPECT_EQ(fill.filled(), step.fullscreen || step.maximized) << c.name;
            // The remembered place is asked for only while something is filled. It must still be
            // WINDOW after a second fill, which was requested when the window already covered
            // MONITOR or WORK_AREA.
            if (fill.filled()) {
                EXPECT_EQ(fill.before(), WINDOW) << c.name << ", step " << i;
            }
        }
    }
}

TEST(FillByHand, AWindowMovedBetweenTwoFillsComesBackToItsNewPlace) {
    FillByHand fill;
    // Fills and then restores, so that WINDOW has been remembered once and a stale copy of it
    // would show up below.
    fill.toggle(Fill::FullScreen, WINDOW, MONITOR, WORK_AREA);
    EXPECT_EQ(fill.toggle(Fill::FullScreen, MONITOR, MONITOR, WORK_AREA), WINDOW);
    constexpr Rect MOVED{10, 20, 700, 500};
    EXPECT_EQ(fill.toggle(Fill::Maximized, MOVED, MONITOR, WORK_AREA), WORK_AREA);
    // The new fill starts from nothing filled, so it takes the current place afresh.
    EXPECT_EQ(fill.before(), MOVED);
    EXPECT_EQ(fill.toggle(Fill::Maximized, WORK_AREA, MONITOR, WORK_AREA), MOVED);
}

TEST(FillByHand, TheLineSaysWhatWasDoneAndWhere) {
    // The flag says whether the state was switched on or off, and the rectangle is where the
    // window goes: size first, then the corner.
    EXPECT_EQ(fill_by_hand_line(Fill::FullScreen, true, MONITOR),
              "ventana: sin gestor de ventanas, Tramil pone la pantalla completa a mano: "
              "1600×1000 en (0, 0)");
    EXPECT_EQ(fill_by_hand_line(Fill::FullScreen, false, WINDOW),
              "ventana: sin gestor de ventanas, Tramil quita la pantalla completa a mano: "
              "900×600 en (200, 150)");
    EXPECT_EQ(fill_by_hand_line(Fill::Maximized, true, WORK_AREA),
              "ventana: sin gestor de ventanas, Tramil maximiza la ventana a mano: 1600×970 en "
              "(0, 30)");
    // A negative corner, as on a monitor left of the main one, keeps its sign.
    EXPECT_EQ(fill_by_hand_line(Fill::Maximized, false, Rect{-5, 7, 640, 480}),
              "ventana: sin gestor de ventanas, Tramil deja de maximizar la ventana a mano: "
              "640×480 en (-5, 7)");
}

} // namespace
} // namespace tramil::desktop::gtk
