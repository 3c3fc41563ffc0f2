/*
 * Passes without checking a value, so it proves only that the test program builds, links and
 * starts.
 */
#include <gtest/gtest.h>
TEST(Smoke, Runs) { SUCCEED(); }
