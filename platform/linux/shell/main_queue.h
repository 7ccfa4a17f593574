#pragma once
// The shell's main-thread queue: jobs from any thread run on the GLib main
// loop in the order they were queued, also when queued from the main thread
// itself (a job never runs inside the call that queued it). `call` carries a
// function to the main thread and waits for its result, or runs it in place
// when already there.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

typedef struct _GSource GSource;

namespace harnwick::linux_shell {

class MainQueue {
public:
    // Attaches to the default main context; the calling thread becomes the
    // main thread.
    MainQueue();
    ~MainQueue();
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    bool on_main_thread() const { return std::this_thread::get_id() == m_main_thread; }

    // False once the loop has ended for good: the job is dropped.
    bool post(std::function<void()> job);

    // No job runs after this; jobs still queued are dropped and callers
    // waiting in `call` get none.
    void close();
    bool closed() const;

    // Runs `fn` on the main thread and gives its result; none when the loop
    // ended before it could run. Never call it from a thread that holds a
    // lock the main thread may take.
    template <class F>
    auto call(F&& fn) -> std::optional<std::invoke_result_t<F&>> {
        using R = std::invoke_result_t<F&>;
        if (on_main_thread()) return std::optional<R>(fn());
        auto waiter = std::make_shared<Waiter<R>>();
        auto done = std::make_shared<Completion<R>>(waiter);
        if (!post([waiter, done, f = std::forward<F>(fn)]() mutable {
                std::lock_guard lock(waiter->mutex);
                waiter->value.emplace(f());
            })) {
            return std::nullopt;
        }
        done.reset();
        std::unique_lock lock(waiter->mutex);
        waiter->ready.wait(lock, [&] { return waiter->finished; });
        return std::move(waiter->value);
    }

private:
    template <class R>
    struct Waiter {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<R> value;
        bool finished = false;
    };
    // Wakes the waiter when the job is gone, whether it ran or was dropped.
    template <class R>
    struct Completion {
        explicit Completion(std::shared_ptr<Waiter<R>> w) : waiter(std::move(w)) {}
        ~Completion() {
            {
                std::lock_guard lock(waiter->mutex);
                waiter->finished = true;
            }
            waiter->ready.notify_all();
        }
        Completion(const Completion&) = delete;
        Completion& operator=(const Completion&) = delete;
        std::shared_ptr<Waiter<R>> waiter;
    };

    struct Source;
    static int dispatch(GSource* source, int (*callback)(void*), void* data);
    static int prepare(GSource* source, int* timeout);
    static int check(GSource* source);
    bool has_jobs() const;
    void run_jobs();

    std::thread::id m_main_thread;
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
    bool m_closed = false;
    GSource* m_source = nullptr;
};

}  // namespace harnwick::linux_shell
