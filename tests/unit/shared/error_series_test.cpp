/*
 * Pins how an ErrorSeries grants the launchd claim and counts lost loads, with panel_shown()
 * closing one series and opening the next.
 */
#include "shared/error_series.hpp"

#include <gtest/gtest.h>

namespace tramil {
namespace {

TEST(ErrorSeries, LaunchdIsClaimedOncePerSeriesAndNeverOnceTheRunningPanelLostItsPage) {
    ErrorSeries series;
    EXPECT_TRUE(series.claim_launchd());
    EXPECT_FALSE(series.claim_launchd());
    series.panel_shown();
    EXPECT_TRUE(series.claim_launchd()) << "a new series";
    series.panel_shown();
    series.load_lost();
    EXPECT_FALSE(series.claim_launchd()) << "the panel answered the load it lost";
    series.panel_shown();
    EXPECT_TRUE(series.claim_launchd());
}

TEST(ErrorSeries, CountsTheLostLoadsOfTheSeriesAndOfTheProcess) {
    ErrorSeries series;
    series.load_lost();
    series.load_lost();
    EXPECT_EQ(series.lost_in_series(), 2u);
    // Two losses come before this call and one after it, so the series count restarts and ends at
    // 1 while the process count reaches 3.
    series.panel_shown();
    series.load_lost();
    EXPECT_EQ(series.lost_in_series(), 1u);
    EXPECT_EQ(series.lost_ever(), 3u);
}

} // namespace
} // namespace tramil
