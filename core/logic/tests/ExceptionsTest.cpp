#include "logic/Exceptions.h"

#include <gtest/gtest.h>

namespace {

// The tools' frame puts a failure's class name and address into its report as they are.
TEST(ExceptionTest, CarriesItsClassNameMessageAndRaisingAddress) {
    const Exception failure("The display mode is not supported");
    EXPECT_STREQ(failure.ClassName(), "Exception");
    EXPECT_STREQ(failure.what(), "The display mode is not supported");
    EXPECT_NE(failure.Address(), nullptr);
}

} // namespace
