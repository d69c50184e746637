#pragma once

// Tests that need a display: the one they were given or a private Xvfb, else the test skipped
// with the kit's one message; for windows that draw with OpenGL, Mesa's software renderer asked
// for as well, before the first context is made.

#include "support/ui/ScopedDisplay.h"

#include <gtest/gtest.h>

namespace qmtest
{
/** What a test without a display says when it skips. */
inline constexpr const char* noDisplay = "no X display and no Xvfb";

/** Asks for Mesa's software renderer before the first context is made: LIBGL_ALWAYS_SOFTWARE=1
    and, under the sanitizers, LP_NUM_THREADS=0 (unless the run sets it), so llvmpipe rasterises
    on the render thread itself instead of on a pool of threads whose every lock and wake the
    sanitizer intercepts. */
void useSoftwareGl();

/** A display for every test of the suite, or the test skipped. */
class DisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! display.available)
            GTEST_SKIP() << noDisplay;
    }

    ScopedDisplay display;
};

/** A display and Mesa's software renderer for every test of the suite, or the test skipped. */
class SoftwareGlTest : public DisplayTest
{
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        if (! IsSkipped())
            useSoftwareGl();
    }
};
} // namespace qmtest

/** In a TEST that holds its own ScopedDisplay: skips when there is none. */
#define QM_SKIP_WITHOUT_DISPLAY(display) \
    if (! (display).available)           \
    GTEST_SKIP() << ::qmtest::noDisplay

/** The same, and Mesa's software renderer asked for when there is one. */
#define QM_SOFTWARE_GL_OR_SKIP(display)      \
    if (! (display).available)               \
        GTEST_SKIP() << ::qmtest::noDisplay; \
    else                                     \
        ::qmtest::useSoftwareGl()
