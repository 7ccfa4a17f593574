#include "app/startup/stack_thread.h"

#include <windows.h>

#include <string>
#include <utility>

#include "app/base/thread_name.h"

namespace harnwick {

namespace {

struct ThreadJob {
    std::string name;
    std::move_only_function<void()> run;
};

DWORD WINAPI run_thread_job(LPVOID arg) {
    auto* job = static_cast<ThreadJob*>(arg);
    set_current_thread_name(job->name);
    job->run();
    return 0;
}

// The system's text for `code` and the number, as on every system; without
// the full stop and line end that the system's texts close with.
std::string os_error(DWORD code) {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : std::string("Unknown error");
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message + " (os error " + std::to_string(code) + ")";
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes,
                                                          std::string_view name,
                                                          std::move_only_function<void()> job) {
    ThreadJob thread_job{std::string(name), std::move(job)};
    // The size the stack may grow to, as the POSIX stack size is; only what
    // the thread touches is committed.
    HANDLE thread = CreateThread(nullptr, stack_bytes, run_thread_job, &thread_job,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) return std::unexpected(os_error(GetLastError()));
    // The job lives on this stack, so the thread is always waited for.
    (void)WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return {};
}

}  // namespace harnwick
