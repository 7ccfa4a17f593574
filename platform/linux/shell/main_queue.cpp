#include "platform/linux/shell/main_queue.h"

#include <glib.h>

namespace harnwick::linux_shell {

// The GSource that runs the queue: ready whenever jobs wait; queuing wakes
// the context, so the loop never polls.
struct MainQueue::Source {
    GSource base;
    MainQueue* queue;
};

namespace {

GSourceFuncs g_funcs = {};

}  // namespace

MainQueue::MainQueue() : m_main_thread(std::this_thread::get_id()) {
    g_funcs.prepare = &MainQueue::prepare;
    g_funcs.check = &MainQueue::check;
    g_funcs.dispatch = &MainQueue::dispatch;
    m_source = g_source_new(&g_funcs, sizeof(Source));
    reinterpret_cast<Source*>(m_source)->queue = this;
    g_source_set_priority(m_source, G_PRIORITY_DEFAULT);
    g_source_set_name(m_source, "harnwick main queue");
    g_source_attach(m_source, nullptr);
}

MainQueue::~MainQueue() {
    close();
    g_source_destroy(m_source);
    g_source_unref(m_source);
}

bool MainQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return false;
        m_jobs.push_back(std::move(job));
    }
    g_main_context_wakeup(g_source_get_context(m_source));
    return true;
}

void MainQueue::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_jobs);
    }
    // Dropped outside the lock: a dropped `call` job wakes its waiter.
}

bool MainQueue::closed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

bool MainQueue::has_jobs() const {
    std::lock_guard lock(m_mutex);
    return !m_jobs.empty();
}

void MainQueue::run_jobs() {
    // Only the jobs queued before this round: a job that queues another lets
    // the loop serve its other sources first.
    std::size_t count = 0;
    {
        std::lock_guard lock(m_mutex);
        count = m_jobs.size();
    }
    for (; count > 0; --count) {
        std::function<void()> job;
        {
            std::lock_guard lock(m_mutex);
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

int MainQueue::prepare(GSource* source, int* timeout) {
    *timeout = -1;
    return reinterpret_cast<Source*>(source)->queue->has_jobs() ? TRUE : FALSE;
}

int MainQueue::check(GSource* source) {
    return reinterpret_cast<Source*>(source)->queue->has_jobs() ? TRUE : FALSE;
}

int MainQueue::dispatch(GSource* source, int (*)(void*), void*) {
    reinterpret_cast<Source*>(source)->queue->run_jobs();
    return G_SOURCE_CONTINUE;
}

}  // namespace harnwick::linux_shell
