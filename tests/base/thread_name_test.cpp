// The calling thread's name, as the system reports it.

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>

#include "app/base/thread_name.h"

namespace harnwick {
namespace {

// Reads the name back from the system into a zeroed buffer, so the result is what the thread
// really carries.
std::string own_name() {
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(ThreadName, NamesTheCallingThreadAndCutsLongNames) {
    std::string whole;
    std::string cut;
    // The names are set on a fresh thread, so the test runner's own thread keeps its name.
    std::thread thread([&] {
        set_current_thread_name("harnwick-bridge");
        whole = own_name();
        set_current_thread_name("harnwick-much-too-long-a-name");
        cut = own_name();
    });
    thread.join();
    EXPECT_EQ(whole, "harnwick-bridge");
    // The long name comes back as its first 15 characters, which fit a 16-byte buffer with their
    // NUL.
    EXPECT_EQ(cut, "harnwick-much-t");
}

}  // namespace
}  // namespace harnwick
