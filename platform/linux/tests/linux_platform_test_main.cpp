// The Linux layer's test program: one private desktop for the whole run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/linux/tests/support/desktop_session.h"

namespace {

class DesktopEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_session = std::make_unique<harnwick::testing::DesktopSession>();
        if (!m_session->failure().empty()) {
            std::fprintf(stderr, "cannot start the test desktop: %s\n",
                         m_session->failure().c_str());
            std::exit(1);
        }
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
