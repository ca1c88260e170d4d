// Writes COUNT small, valid TIFF files (1x1 pixel, 8-bit grey, one strip),
// dated an hour back so they count as settled, for the intake benchmarks,
// spread over FOLDERS subfolders of DIR (0: into DIR itself). Names decode like real scans; every
// tenth carries the letter B.
//   bench_scans DIR COUNT FOLDERS

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_scans: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// The header, a directory of eight entries, then the pixels.
constexpr uint32_t kPixelOffset = 8 + 2 + 8 * 12 + 4;

// A TIFF of width x length 8-bit grey pixels in one strip after the directory.
std::vector<unsigned char> grayTiff(uint32_t width, uint32_t length) {
    std::vector<unsigned char> tiff;
    auto u16 = [&](uint16_t v) {
        tiff.push_back(v & 0xff);
        tiff.push_back(v >> 8);
    };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            tiff.push_back((v >> (8 * i)) & 0xff);
        }
    };
    tiff.push_back('I');
    tiff.push_back('I');
    u16(42);
    u32(8); // the directory follows the header
    const uint16_t entries = 8;
    const uint32_t pixelOffset = kPixelOffset;
    u16(entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        u32(value);
    };
    entry(256, 4, 1, width);          // ImageWidth
    entry(257, 4, 1, length);         // ImageLength
    entry(258, 3, 1, 8);              // BitsPerSample
    entry(259, 3, 1, 1);              // Compression: none
    entry(262, 3, 1, 1);              // Photometric: black is zero
    entry(273, 4, 1, pixelOffset);    // StripOffsets
    entry(278, 4, 1, length);         // RowsPerStrip
    entry(279, 4, 1, width * length); // StripByteCounts
    u32(0);                           // no further directory
    // A drawing's grey: mostly white, a darker line every 64 pixels.
    tiff.reserve(pixelOffset + std::size_t(width) * length);
    for (uint64_t i = 0; i < uint64_t(width) * length; ++i) {
        tiff.push_back(i % 64 == 0 ? 0x20 : 0xf0);
    }
    return tiff;
}

} // namespace

int main(int argc, char** argv) {
    const bool sized = argc == 6 && std::string(argv[4]) == "--bytes";
    if (argc != 4 && !sized) {
        std::fprintf(stderr, "usage: bench_scans DIR COUNT FOLDERS [--bytes N]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const long count = std::atol(argv[2]);
    const long folders = std::atol(argv[3]);
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        die(dir);
    }
    constexpr uint32_t kWidth = 2048;
    const long bytes = sized ? std::atol(argv[5]) : 0;
    std::vector<unsigned char> tiff =
        sized ? grayTiff(kWidth, uint32_t(std::max(1L, bytes / long(kWidth)))) : grayTiff(8, 1);
    // Each scan's content of its own: its number in its first pixels.
    const std::size_t mark = kPixelOffset;
    // Written an hour ago, as far as the intake can tell: settled scans.
    const struct timespec settled[2] = {{std::time(nullptr) - 3600, 0},
                                        {std::time(nullptr) - 3600, 0}};
    std::string folder = dir;
    long madeGroup = -1;
    for (long i = 0; i < count; ++i) {
        const long group = folders > 0 ? i * folders / count : 0;
        if (folders > 0 && group != madeGroup) {
            char sub[32];
            std::snprintf(sub, sizeof sub, "/K%03ld", group);
            folder = dir + sub;
            if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
                die(folder);
            }
            madeGroup = group;
        }
        char name[64];
        std::snprintf(name, sizeof name, "/%s%03ld_%07ld.TIF", i % 10 == 0 ? "B" : "",
                      100 + group % 900, i);
        const std::string path = folder + name;
        std::memcpy(tiff.data() + mark, &i, sizeof i);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, tiff.data(), tiff.size()) != static_cast<ssize_t>(tiff.size()) ||
            ::futimens(fd, settled) != 0 || ::close(fd) != 0) {
            die(path);
        }
    }
    // Nothing of the setup may still be on its way to disk while a run is timed.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0 || ::syncfs(fd) != 0) {
        die("syncing " + dir);
    }
    ::close(fd);
    return 0;
}
