// Writes COUNT scans of A0 drawings of one kind into DIR (900_0001.TIF, ...),
// each with a stamp of its own so that their fingerprints differ, dated an
// hour back so they count as settled:
//   bench_a0_scans DIR COUNT g4|rgb
// g4:  13,000 x 18,000 pixels (400 dpi), 1 bit, CCITT Group 4 in one strip,
//      as scanners write black-and-white drawings
// rgb: 6,600 x 9,400 pixels (200 dpi), 24-bit colour, LZW in strips of 64 rows

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_a0_scans: %s\n", what.c_str());
    std::exit(1);
}

struct Kind {
    int width;
    int length;
    float dpi;
    bool colour;
};

// Ink at (x, y) of drawing `serial`: a frame, a grid, two diagonals and the
// serial's stamp in the title box.
bool ink(const Kind& kind, int serial, int x, int y) {
    const int w = kind.width;
    const int l = kind.length;
    if (x < 40 || y < 40 || x >= w - 40 || y >= l - 40) {
        return x >= 20 && y >= 20 && x < w - 20 && y < l - 20;
    }
    if (x % 400 < 2 || y % 400 < 2) {
        return true;
    }
    const long long diagonal = static_cast<long long>(x) * l / w;
    if (std::llabs(diagonal - y) < 2 || std::llabs(static_cast<long long>(w - x) * l / w - y) < 2) {
        return true;
    }
    const int boxX = w - 1200;
    const int boxY = l - 300;
    if (x >= boxX && y >= boxY && y < boxY + 100) { // the stamp: one block per bit
        const int bit = (x - boxX) / 60;
        return bit < 16 && ((serial >> bit) & 1) != 0 && (x - boxX) % 60 < 40;
    }
    return false;
}

void write(const std::string& path, const Kind& kind, int serial) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        die("cannot write " + path);
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kind.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kind.length);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, kind.colour ? 8 : 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, kind.colour ? 3 : 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, kind.colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, kind.colour ? COMPRESSION_LZW : COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kind.colour ? 64 : kind.length);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, kind.dpi);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, kind.dpi);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<unsigned char> row(kind.colour ? std::size_t(kind.width) * 3
                                               : std::size_t(kind.width + 7) / 8);
    unsigned noise = 2463534242u + unsigned(serial);
    for (int y = 0; y < kind.length; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < kind.width; ++x) {
            const bool dark = ink(kind, serial, x, y);
            if (!kind.colour) {
                if (dark) {
                    row[std::size_t(x / 8)] |= static_cast<unsigned char>(0x80u >> (x % 8));
                }
                continue;
            }
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            unsigned char* p = &row[std::size_t(x) * 3];
            p[0] = static_cast<unsigned char>(dark ? 30 + (noise & 7) : 246 + (noise & 3));
            p[1] = static_cast<unsigned char>(dark ? 40 + ((noise >> 3) & 7)
                                                   : 243 + ((noise >> 2) & 3));
            p[2] = static_cast<unsigned char>(dark ? 120 + ((noise >> 6) & 7)
                                                   : 232 + ((noise >> 4) & 3));
        }
        if (TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) < 0) {
            die("cannot write a row of " + path);
        }
    }
    TIFFClose(tiff);
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    const utimbuf times{hourAgo, hourAgo};
    if (::utime(path.c_str(), &times) != 0) {
        die("cannot date " + path);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[3], "g4") != 0 && std::strcmp(argv[3], "rgb") != 0)) {
        die("usage: bench_a0_scans DIR COUNT g4|rgb");
    }
    const std::string dir = argv[1];
    const int count = std::atoi(argv[2]);
    const bool colour = std::strcmp(argv[3], "rgb") == 0;
    const Kind kind = colour ? Kind{6600, 9400, 200, true} : Kind{13000, 18000, 400, false};
    ::mkdir(dir.c_str(), 0755);
    for (int i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/900_%04d.TIF", i);
        write(dir + name, kind, i);
    }
    return 0;
}
