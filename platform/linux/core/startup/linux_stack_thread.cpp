#include "app/startup/stack_thread.h"

#include <fmt/format.h>
#include <pthread.h>

#include <system_error>
#include <utility>

#include "app/base/thread_name.h"

namespace harnwick {

namespace {

struct ThreadJob {
    std::string name;
    std::move_only_function<void()> run;
};

extern "C" void* run_thread_job(void* arg) {
    auto* job = static_cast<ThreadJob*>(arg);
    set_current_thread_name(job->name);
    job->run();
    return nullptr;
}

std::string os_error(int code) {
    return fmt::format("{} (os error {})", std::system_category().message(code), code);
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                          std::string_view name,
                                                          std::move_only_function<void()> job) {
    pthread_attr_t attributes;
    if (const int rc = pthread_attr_init(&attributes); rc != 0) {
        return std::unexpected(os_error(rc));
    }
    ThreadJob thread_job{std::string(name), std::move(job)};
    pthread_t thread{};
    int rc = pthread_attr_setstacksize(&attributes, stack_bytes);
    if (rc == 0) rc = pthread_create(&thread, &attributes, run_thread_job, &thread_job);
    pthread_attr_destroy(&attributes);
    if (rc != 0) return std::unexpected(os_error(rc));
    // The job lives on this stack, so the thread is always waited for; the
    // join of a thread made here and joined once has no way to fail.
    (void)pthread_join(thread, nullptr);
    return {};
}

}  // namespace harnwick
