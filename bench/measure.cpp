// Runs one command and appends how long it took and how much memory it held
// to RESULT: "wall_seconds user_seconds system_seconds peak_rss_kib".
// Exits with the command's status.
//   bench_measure RESULT -- COMMAND [ARGUMENT...]

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Converts a rusage time to seconds; 1 s and 250000 µs give 1.25.
double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Uses the monotonic clock, which clock adjustments cannot move, so the difference of two calls is
// elapsed time.
double now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
        std::fprintf(stderr, "usage: bench_measure RESULT -- COMMAND [ARGUMENT...]\n");
        return 2;
    }
    // Taken before fork, so the wall time includes starting the child.
    const double started = now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("bench_measure: fork");
        return 2;
    }
    if (child == 0) {
        ::execvp(argv[3], argv + 3);
        std::fprintf(stderr, "bench_measure: cannot run %s: %s\n", argv[3], std::strerror(errno));
        // execvp returns only on failure; 127 is the shell's status for a command that cannot be
        // run, and _exit skips flushing the stdio buffers copied from the parent.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 also fills usage with the child's user and system time and peak resident size; a wait
    // interrupted by a signal is retried.
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("bench_measure: wait4");
            return 2;
        }
    }
    const double wall = now() - started;
    // Append mode gives each run its own line.
    std::FILE* out = std::fopen(argv[1], "a");
    if (out == nullptr) {
        std::perror("bench_measure: result file");
        return 2;
    }
    std::fprintf(out, "%.6f %.6f %.6f %ld\n", wall, seconds(usage.ru_utime),
                 seconds(usage.ru_stime), usage.ru_maxrss);
    std::fclose(out);
    // Reports a signal death as the shell does: 128 plus the signal, so SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
