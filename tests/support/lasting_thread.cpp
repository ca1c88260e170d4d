/*
 * Runs each LastingThread's work as a packaged task on a shared pool of detached threads that
 * never exit; the constructor queues the work and keeps its future, and join waits on that future.
 */
#include "support/lasting_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace oplever::test {

namespace {

// Idle threads waiting for work; made as needed, never ended.
class Pool {
  public:
    std::future<void> run(std::function<void()> work) {
        std::packaged_task<void()> task(std::move(work));
        std::future<void> done = task.get_future();
        std::unique_lock lock(mutex_);
        tasks_.push_back(std::move(task));
        // A thread counted in idle_ will take this task, so it is claimed here; with none idle a
        // new thread is started instead.
        if (idle_ == 0) {
            std::thread([this] { serve(); }).detach();
        } else {
            --idle_;
        }
        wake_.notify_one();
        return done;
    }

  private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !tasks_.empty(); });
            std::packaged_task<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
            ++idle_;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> tasks_;
    int idle_ = 0;
};

Pool& pool() {
    static Pool* const lasting = new Pool; // never destroyed: its threads outlive main
    return *lasting;
}

} // namespace

LastingThread::LastingThread(std::function<void()> work) : done_(pool().run(std::move(work))) {}

LastingThread::~LastingThread() {
    if (joinable()) {
        join(); // as std::thread would demand; never leaves the work running
    }
}

void LastingThread::join() {
    // get blocks until the work ends, rethrows any exception it threw and invalidates done_, so
    // joinable is false afterwards.
    done_.get();
}

} // namespace oplever::test
