// The Windows layer's test executables: GoogleTest, unless this run is a
// second process that a test started (see Child).

#include <gtest/gtest.h>

#include "win32_test_support.h"

int main(int argc, char** argv) {
    if (const auto code = harnwick::test::run_child()) return *code;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
