#include "ScreenAreaFile.h"

#include <gtest/gtest.h>

namespace {

TEST(Smoke, Runs) {
    EXPECT_EQ(1, 1);
}

} // namespace
