// The preview of a large scan: how long until it is on screen, and how much
// memory it adds to the window. Makes (once, kept in a temporary folder) a
// 13,000 x 18,700 scan in 1-bit CCITT Group 4 (one strip, as scanners write
// it) and one in 24-bit colour LZW (strips of 64 rows, paper with scanner
// noise), then for each runs fresh processes of itself: the window alone,
// the reader alone, and the window opening the scan in its preview (Enter on
// it in the file list), on the offscreen platform. Prints a table; with
// --checks FILE also appends one line per kind, against the targets, to FILE.
//
//   bench_preview [--scans DIR] [--runs N] [--checks FILE]
#include "common/settings.h"
#include "window/file_list.h"
#include "window/oplever_window.h"
#include "window/scan_preview.h"
#include "window/scan_reader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace oplever;

namespace {

constexpr int kWidth = 13000;
constexpr int kLength = 18700;
constexpr double kMostSeconds = 2.0;
constexpr long kMostAddedKib = 100 * 1024;

struct Kind {
    const char* name;  // on the command line and in file names
    const char* label; // in the table
    bool colour;
};
const Kind kKinds[] = {{"g4", "1-bit CCITT G4, one strip", false},
                       {"rgb", "24-bit colour LZW, strips of 64 rows", true}};

// Ink of the test drawing at (x, y): a frame, a grid, two diagonals and
// blocks of "lettering" in the title box.
bool ink(int x, int y) {
    if (x < 20 || y < 20 || x >= kWidth - 20 || y >= kLength - 20) {
        return false; // the margin
    }
    if (x < 60 || y < 60 || x >= kWidth - 60 || y >= kLength - 60) {
        return true; // the frame
    }
    if (x % 500 < 2 || y % 500 < 3) {
        return true;
    }
    const long long diagonal = (long long)x * kLength / kWidth;
    if (std::llabs(diagonal - y) < 2 ||
        std::llabs((long long)(kWidth - x) * kLength / kWidth - y) < 2) {
        return true;
    }
    const bool titleBox = x > kWidth - 4000 && y > kLength - 1500;
    return titleBox && (x / 6) % 5 != 0 && (y / 40) % 3 == 1 && (x * 7 + y * 3) % 11 < 4;
}

bool writeScan(const std::string& path, bool colour) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        return false;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kLength);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, colour ? 8 : 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, colour ? 3 : 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, colour ? COMPRESSION_LZW : COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, colour ? 64 : kLength);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 400.0);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 400.0);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<unsigned char> row(colour ? size_t(kWidth) * 3 : size_t(kWidth + 7) / 8);
    unsigned noise = 2463534242u;
    for (int y = 0; y < kLength; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < kWidth; ++x) {
            const bool dark = ink(x, y);
            if (!colour) {
                if (dark) {
                    row[size_t(x / 8)] |= (unsigned char)(0x80u >> (x % 8));
                }
                continue;
            }
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            unsigned char* p = &row[size_t(x) * 3];
            if (dark) {
                p[0] = (unsigned char)(30 + (noise & 7));
                p[1] = (unsigned char)(40 + ((noise >> 3) & 7));
                p[2] = (unsigned char)(120 + ((noise >> 6) & 7));
            } else { // paper, with the scanner's few levels of noise
                p[0] = (unsigned char)(246 + (noise & 3));
                p[1] = (unsigned char)(243 + ((noise >> 2) & 3));
                p[2] = (unsigned char)(232 + ((noise >> 4) & 3));
            }
        }
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) < 0) {
            TIFFClose(tiff);
            return false;
        }
    }
    TIFFClose(tiff);
    return true;
}

// The scan of `kind` in `folder`, made the first time it is asked for.
std::string scanOf(const std::string& folder, const Kind& kind) {
    const std::string path = folder + "/100_" + kind.name + ".TIF";
    if (QFileInfo::exists(QString::fromStdString(path))) {
        return path;
    }
    std::fprintf(stderr, "bench_preview: making %s (once)\n", path.c_str());
    const std::string partial = path + ".partial";
    if (!writeScan(partial, kind.colour) || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "bench_preview: cannot write %s\n", partial.c_str());
        std::exit(1);
    }
    return path;
}

// ---------------------------------------------------------------- child side

// Waits, handling events, until `done` says so; sleeps while there are none,
// so the wait takes no processor from the reading.
template <typename Done> void waitFor(Done done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Notes paint events of one widget.
class PaintSeen : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// One measured process: "window SCAN", "reader SCAN" or "preview SCAN". Prints
// the seconds the measured step took.
int child(int argc, char** argv, const std::string& mode, const std::string& scan) {
    if (mode == "reader") {
        QElapsedTimer clock;
        clock.start();
        const window::ReducedScan reduced = window::readReducedScan(
            QString::fromStdString(scan), window::ScanPreview::kReducedBound);
        if (reduced.image.isNull()) {
            std::fprintf(stderr, "bench_preview: %s\n", qPrintable(reduced.reason));
            return 1;
        }
        std::printf("%.6f %dx%d\n", double(clock.nsecsElapsed()) / 1e9, reduced.image.width(),
                    reduced.image.height());
        return 0;
    }
    QApplication application(argc, argv);
    QTemporaryDir scratch;
    // The lists start in the scans' folder, as if the program started there.
    QDir::setCurrent(QFileInfo(QString::fromStdString(scan)).absolutePath());
    Settings settings{scratch.path(), scratch.filePath(QStringLiteral("unused.sqlite")),
                      scratch.filePath(QStringLiteral("export"))};
    // A scan just made would be "still being written" and spared the decode
    // the verdict of a settled scan costs: measure that decode.
    settings.settleSeconds = 0;
    window::Oplever window(settings);
    PaintSeen windowPaints;
    window.installEventFilter(&windowPaints);
    window.show();
    waitFor([&] { return windowPaints.paints > 0; });
    if (mode == "window") {
        std::printf("0\n");
        return 0;
    }
    const QString name = QFileInfo(QString::fromStdString(scan)).fileName();
    window::FileListBox* files = window.File1;
    qsizetype row = -1;
    for (qsizetype i = 0; i < files->listCount(); ++i) {
        if (files->list(i) == name) {
            row = i;
        }
    }
    if (row < 0) {
        std::fprintf(stderr, "bench_preview: %s not in the file list\n", qPrintable(name));
        return 1;
    }
    files->setFocus();
    files->setCurrentIndex(files->model()->index(int(row), 0));

    QElapsedTimer clock;
    clock.start();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(files, &enter);
    window::ScanPreview* preview = window.preview();
    if (preview == nullptr) {
        std::fprintf(stderr, "bench_preview: Enter opened no preview\n");
        return 1;
    }
    PaintSeen pictures;
    waitFor([&] { return !preview->reading(); });
    preview->view->installEventFilter(&pictures);
    preview->view->update();
    waitFor([&] { return pictures.paints > 0; });
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (preview->view->picture().isNull()) {
        std::fprintf(stderr, "bench_preview: no picture: %s\n", qPrintable(preview->view->text()));
        return 1;
    }
    if (!preview->verdict->text().startsWith(QStringLiteral("sound"))) {
        std::fprintf(stderr, "bench_preview: the verdict is not a deep check's: %s\n",
                     qPrintable(preview->verdict->text()));
        return 1;
    }
    std::printf("%.6f %dx%d\n", seconds, preview->view->picture().width(),
                preview->view->picture().height());
    return 0;
}

// ---------------------------------------------------------------- parent side

struct Run {
    double seconds = 0;
    double cpuSeconds = 0; // the whole process's, user and system
    long peakKib = 0;
    std::string size; // of the reduced picture
};

// Runs this program as `bench_preview --child ARGS...`, offscreen.
Run runChild(const char* self, const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0) {
        std::perror("bench_preview: pipe");
        std::exit(1);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<char*> argv{const_cast<char*>(self), const_cast<char*>("--child")};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(self, argv.data());
        std::perror("bench_preview: exec");
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        text.append(buffer, size_t(n));
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_preview: child %s failed\n", args.front().c_str());
        std::exit(1);
    }
    Run run;
    run.peakKib = usage.ru_maxrss;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    char size[64] = {};
    if (std::sscanf(text.c_str(), "%lf %63s", &run.seconds, size) >= 1) {
        run.size = size;
    }
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double mib(long kib) {
    return double(kib) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        if (argc < 4) {
            return 2;
        }
        return child(argc, argv, argv[2], argv[3]);
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string folder =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/oplever-bench-preview";
    int runs = 3;
    const char* checks = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scans" && i + 1 < argc) {
            folder = argv[++i];
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--checks" && i + 1 < argc) {
            checks = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_preview [--scans DIR] [--runs N] [--checks FILE]\n");
            return 2;
        }
    }
    QDir().mkpath(QString::fromStdString(folder));
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        std::perror("bench_preview: /proc/self/exe");
        return 1;
    }

    std::printf(
        "| Scan (%d x %d) | File | Reduced to | Reader alone (CPU) | Shown in the preview | "
        "Window alone, peak | With the preview, peak | Added | Met (≤ %.0f s, ≤ %ld MiB) |\n",
        kWidth, kLength, kMostSeconds, kMostAddedKib / 1024);
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const Kind& kind : kKinds) {
        const std::string scan = scanOf(folder, kind);
        std::vector<double> readerSeconds, readerCpu, shownSeconds;
        long windowPeak = 0, previewPeak = 0;
        std::string size;
        for (int run = 0; run < runs; ++run) {
            windowPeak = std::max(windowPeak, runChild(self, {"window", scan}).peakKib);
            const Run reader = runChild(self, {"reader", scan});
            readerSeconds.push_back(reader.seconds);
            readerCpu.push_back(reader.cpuSeconds);
            const Run shown = runChild(self, {"preview", scan});
            shownSeconds.push_back(shown.seconds);
            previewPeak = std::max(previewPeak, shown.peakKib);
            size = shown.size;
        }
        const double shown = median(shownSeconds);
        const long added = previewPeak - windowPeak;
        const bool met = shown <= kMostSeconds && added <= kMostAddedKib;
        const double fileMib = double(QFileInfo(QString::fromStdString(scan)).size()) / 1048576.0;
        std::printf(
            "| %s | %.1f MiB | %s | %.3f s (%.3f s) | %.3f s | %.1f MiB | %.1f MiB | %.1f MiB "
            "| %s |\n",
            kind.label, fileMib, size.c_str(), median(readerSeconds), median(readerCpu), shown,
            mib(windowPeak), mib(previewPeak), mib(added), met ? "yes" : "**no**");
        if (checks != nullptr) {
            if (std::FILE* out = std::fopen(checks, "a")) {
                std::fprintf(out,
                             "- preview of a %d x %d scan, %s (%.1f MiB file), reduced to %s: "
                             "shown in %.3f s (median of %d; reader alone %.3f s, %.3f s of CPU "
                             "on %u processors), peak memory "
                             "%.1f MiB against %.1f MiB for the window alone, %.1f MiB more "
                             "(targets ≤ %.0f s, ≤ %ld MiB): %s\n",
                             kWidth, kLength, kind.label, fileMib, size.c_str(), shown, runs,
                             median(readerSeconds), median(readerCpu),
                             std::thread::hardware_concurrency(), mib(previewPeak), mib(windowPeak),
                             mib(added), kMostSeconds, kMostAddedKib / 1024,
                             met ? "met" : "**missed**");
                std::fclose(out);
            }
        }
    }
    return 0;
}
