// What each engine's own path under Qt's driver gains over the driver alone,
// on the reads it serves: the batch numbers of a start and the rows of a
// delivery list. Prints one line per read: the medians with and without it.
//   bench_direct_paths REGISTER BATCH RUNS
#include "register/register.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace oplever;

namespace {

double medianSeconds(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_direct_paths REGISTER BATCH RUNS\n");
        return 2;
    }
    const RegisterLocation location = RegisterLocation::parse(QString::fromLocal8Bit(argv[1]));
    const QString batch = QString::fromLocal8Bit(argv[2]);
    const int runs = std::max(1, std::atoi(argv[3]));
    double numbers[2] = {0, 0};
    double rows[2] = {0, 0};
    qint64 counted[2] = {0, 0};
    for (const bool direct : {true, false}) {
        std::unique_ptr<Register> reg = Register::open(location, Register::OpenOptions{direct});
        numbers[direct] = medianSeconds(runs, [&] { reg->batchNumbers(); });
        rows[direct] = medianSeconds(runs, [&] {
            counted[direct] = reg->forEachDeliveryRow(batch, [](const DeliveryRow&) {});
        });
        reg->close();
    }
    if (counted[0] != counted[1]) {
        std::fprintf(stderr, "the two paths read %lld and %lld rows\n",
                     static_cast<long long>(counted[1]), static_cast<long long>(counted[0]));
        return 1;
    }
    std::printf("batch numbers: own path %.3f s, driver %.3f s, gain %.0f %%\n", numbers[1],
                numbers[0], 100.0 * (numbers[0] - numbers[1]) / numbers[0]);
    std::printf("delivery rows (%lld): own path %.3f s, driver %.3f s, gain %.0f %%\n",
                static_cast<long long>(counted[1]), rows[1], rows[0],
                100.0 * (rows[0] - rows[1]) / rows[0]);
    return 0;
}
