// The Linux layer's test program: one private desktop for the whole run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/tests/desktop_session.h"

namespace {

class DesktopEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        auto started = harnwick::testing::DesktopSession::start();
        if (!started) {
            std::fprintf(stderr, "cannot start the test desktop: %s\n", started.error().c_str());
            std::exit(1);
        }
        m_session = std::move(*started);
    }
    void TearDown() override { m_session.reset(); }

private:
    std::unique_ptr<harnwick::testing::DesktopSession> m_session;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);
    return RUN_ALL_TESTS();
}
