#pragma once

#include <functional>
#include <future>

// A thread for a test's other workstation or helper, used as std::thread is:
// it runs its work at once, and join() waits for the work to end.
//
// Its thread lives on for the next such work and is never ended before the
// test program: with MinGW's runtime a thread's end can crash where Qt kept
// thread-local objects for it (its SQL drivers do), and the workstation of a
// test talks to the register through Qt SQL. The program's own threads keep
// no such objects (see common/thread_scratch.h).
namespace oplever::test {

class LastingThread {
  public:
    LastingThread() = default;
    explicit LastingThread(std::function<void()> work);
    template <typename Work, typename... Arguments>
    LastingThread(Work&& work, Arguments&&... arguments)
        : LastingThread(std::function<void()>(
              std::bind(std::forward<Work>(work), std::forward<Arguments>(arguments)...))) {}
    LastingThread(LastingThread&&) = default;
    LastingThread& operator=(LastingThread&&) = default;
    ~LastingThread();

    bool joinable() const { return done_.valid(); }
    void join();

  private:
    std::future<void> done_;
};

} // namespace oplever::test
