/*
 * Gives the floor programs the folder listing, naming, date, folder and scan-checking work around
 * their register calls. Folder listings come from entries, which filters readdir results through a
 * predicate and sorts them with nameLess. soundScans opens each listed scan relative to one folder
 * descriptor, hands its bytes to libtiff through the in-memory callbacks over Bytes and, when
 * asked, hashes them with printOf. The decodeScans flag is set only by floorOptions, so options
 * must be parsed before scans are checked. Failing to read a folder, open a scan, create a folder
 * or move a file ends the process through die.
 */
#include "floor_common.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <strings.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

namespace floor_bench {

namespace {

// Compares without case and breaks ties by plain byte order, so "A.tif" sorts before "a.tif" and
// the order never depends on readdir's.
bool nameLess(const std::string& a, const std::string& b) {
    const int folded = ::strcasecmp(a.c_str(), b.c_str());
    return folded != 0 ? folded < 0 : a < b;
}

// Every name beginning with a dot is skipped, which also drops "." and "..".
template <typename Keep> std::vector<std::string> entries(const std::string& folder, Keep&& keep) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        die("cannot read folder " + folder + ": " + std::strerror(errno));
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        unsigned char type = entry->d_type;
        // Some file systems report DT_UNKNOWN, so the type then comes from fstatat, which follows
        // symbolic links; an entry that cannot be stat'ed is skipped.
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) != 0) {
                continue;
            }
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (keep(entry->d_name, type)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), nameLess);
    return names;
}

// libtiff over a scan's bytes in memory.
struct Bytes {
    const char* data;
    toff_t size;
    // seekBytes may set this past `size`, and readBytes then returns 0.
    toff_t at = 0;
};

// Copies at most what is left: with size 100, at 90 and n 32, 10 bytes are copied and returned,
// which libtiff sees as a short read.
tmsize_t readBytes(thandle_t handle, void* out, tmsize_t n) {
    auto* bytes = static_cast<Bytes*>(handle);
    const toff_t left = bytes->at < bytes->size ? bytes->size - bytes->at : 0;
    const toff_t take = std::min<toff_t>(left, static_cast<toff_t>(n));
    std::memcpy(out, bytes->data + bytes->at, take);
    bytes->at += take;
    return static_cast<tmsize_t>(take);
}
tmsize_t writeNone(thandle_t, void*, tmsize_t) {
    return -1;
}
toff_t seekBytes(thandle_t handle, toff_t offset, int whence) {
    auto* bytes = static_cast<Bytes*>(handle);
    bytes->at = (whence == SEEK_CUR ? bytes->at : whence == SEEK_END ? bytes->size : 0) + offset;
    return bytes->at;
}
int closeNone(thandle_t) {
    return 0;
}
toff_t sizeOf(thandle_t handle) {
    return static_cast<Bytes*>(handle)->size;
}
// Returning 0 tells libtiff there is no mapping, so every read goes through readBytes.
int mapNone(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapNone(thandle_t, void*, toff_t) {}

// With --decode: every strip or tile of each scan decoded as well.
bool decodeScans = false;

// Decodes every strip or tile of the current directory, as libtiff's
// TIFFReadEncodedStrip and TIFFReadEncodedTile do, into one buffer.
bool decodes(TIFF* tiff, std::vector<unsigned char>& buffer) {
    const bool tiled = TIFFIsTiled(tiff) != 0;
    // One buffer the size of a single strip or tile is reused for every block; the decoded data is
    // thrown away and only failure counts.
    const tmsize_t size = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    const uint32_t blocks = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    if (size <= 0) {
        return false;
    }
    buffer.resize(static_cast<std::size_t>(size));
    for (uint32_t i = 0; i < blocks; ++i) {
        const tmsize_t got = tiled ? TIFFReadEncodedTile(tiff, i, buffer.data(), size)
                                   : TIFFReadEncodedStrip(tiff, i, buffer.data(), size);
        if (got < 0) {
            return false;
        }
    }
    return true;
}

// The "m" in the mode keeps libtiff from mapping the file; a scan passes only when its header and
// each directory read.
bool soundTiff(const char* data, std::size_t size) {
    Bytes bytes{data, size};
    TIFF* tiff = TIFFClientOpen("scan", "rm", &bytes, readBytes, writeNone, seekBytes, closeNone,
                                sizeOf, mapNone, unmapNone);
    if (tiff == nullptr) {
        return false;
    }
    std::vector<unsigned char> buffer;
    // TIFFClientOpen has already read the first directory, so it is decoded here before the loop
    // moves on.
    bool sound = !decodeScans || decodes(tiff, buffer);
    while (sound && !TIFFLastDirectory(tiff)) {
        sound = TIFFReadDirectory(tiff) != 0 && (!decodeScans || decodes(tiff, buffer));
    }
    TIFFClose(tiff);
    return sound;
}

// The whole of an open file, for a decoding check.
std::vector<char> wholeFile(int fd, std::size_t size) {
    // pread leaves the descriptor's position alone; the vector is cut to what was read, so an
    // unreadable file yields an empty vector.
    std::vector<char> bytes(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size - got, off_t(got));
        if (n <= 0) {
            break;
        }
        got += std::size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

// The fingerprint of a file whose first `got` bytes are in `buffer`: the
// rest is read on through it.
Print printOf(int fd, char* buffer, ssize_t got, std::size_t size) {
    static const EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex2(context, sha256, nullptr);
    Print print;
    // Hashes the bytes already in the buffer, then refills it until read returns 0 or -1; `bytes`
    // counts only hashed bytes.
    while (got > 0) {
        EVP_DigestUpdate(context, buffer, static_cast<std::size_t>(got));
        print.bytes += got;
        got = ::read(fd, buffer, size);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    // Each digest byte becomes two digits, high nibble first: 0xa7 gives "a7", so SHA-256's 32
    // bytes give 64 characters.
    static constexpr char kDigits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        print.sha256 += kDigits[digest[i] >> 4];
        print.sha256 += kDigits[digest[i] & 0xf];
    }
    return print;
}

} // namespace

std::vector<std::string> soundScans(const std::string& folder,
                                    const std::vector<std::string>& names,
                                    std::vector<Print>* prints) {
    // One static buffer serves every scan and every call, so calls must not overlap.
    static char buffer[64 * 1024];
    // Null handlers silence libtiff's messages; a bad scan shows only as a failed check.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        die("cannot open folder " + folder + ": " + std::strerror(errno));
    }
    std::vector<std::string> sound;
    for (const std::string& name : names) {
        // Any scan that cannot be opened or stat'ed ends the whole run through die.
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            die("cannot open " + name + ": " + std::strerror(errno));
        }
        bool passes = false;
        if (decodeScans) {
            // The image data is decoded, so all of the scan is read.
            const std::vector<char> whole = wholeFile(fd, std::size_t(info.st_size));
            passes = !whole.empty() && soundTiff(whole.data(), whole.size());
            if (passes && prints != nullptr) {
                ::lseek(fd, 0, SEEK_SET);
                // The file was read whole for decoding, so it is rewound and read again for the
                // fingerprint.
                prints->push_back(
                    printOf(fd, buffer, ::read(fd, buffer, sizeof buffer), sizeof buffer));
            }
        } else {
            // Only the first 64 KiB reach libtiff, so every directory it walks must lie within
            // them; the fingerprint reads on from where this read stopped.
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            passes = got > 0 && soundTiff(buffer, static_cast<std::size_t>(got));
            if (passes && prints != nullptr) {
                prints->push_back(printOf(fd, buffer, got, sizeof buffer));
            }
        }
        ::close(fd);
        // Passing names keep their order, and `prints` gets one entry per passing name, so the two
        // run in parallel.
        if (passes) {
            sound.push_back(name);
        }
    }
    ::close(dir);
    return sound;
}

FloorOptions floorOptions(int argc, char** argv, const char* usage) {
    FloorOptions options;
    // The three positional arguments come first, so options start at argv[4]; an unknown option
    // also prints the usage and exits.
    if (argc < 4) {
        die(usage);
    }
    for (int i = 4; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--grouped") {
            options.grouped = true;
        } else if (option == "--check") {
            options.check = true;
        } else if (option == "--fingerprint") {
            options.check = true;
            options.fingerprint = true;
        } else if (option == "--decode") {
            options.check = true;
            decodeScans = true;
        } else {
            die(usage);
        }
    }
    return options;
}

void die(const std::string& what) {
    std::fprintf(stderr, "floor: %s\n", what.c_str());
    std::exit(1);
}

std::vector<std::string> subfolders(const std::string& folder) {
    std::vector<std::string> names =
        entries(folder, [](const char*, unsigned char type) { return type == DT_DIR; });
    for (std::string& name : names) {
        name = folder + "/" + name;
    }
    return names;
}

std::vector<std::string> scans(const std::string& folder) {
    return entries(folder, [](const char* name, unsigned char type) {
        const size_t length = std::strlen(name);
        return type == DT_REG && length >= 4 && ::strcasecmp(name + length - 4, ".tif") == 0;
    });
}

// For "B1234_56.TIF": the B sets BIJLAGE, the first character and the extension are cut to
// "1234_56", and the parts around the underscore give "1234.56". When both letters occur, WTD,
// assigned last, wins.
Decoded decode(const std::string& name) {
    Decoded decoded;
    std::string stem = name.substr(0, name.size() - 4);
    const bool bijlage = name.find_first_of("Bb") != std::string::npos;
    const bool wtd = name.find_first_of("Ww") != std::string::npos;
    if (bijlage || wtd) {
        stem = name.substr(1, name.size() - 5);
    }
    if (bijlage) {
        decoded.tekToev = "BIJLAGE";
    }
    if (wtd) {
        decoded.tekToev = "WTD";
    }
    const size_t underscore = stem.find('_');
    if (underscore == std::string::npos || stem.size() < 4) {
        die("cannot decode " + name);
    }
    decoded.tekeningnaam =
        stem.substr(0, underscore) + "." + stem.substr(underscore + 1, stem.size() - 4);
    return decoded;
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%d %m %Y", &local);
    return text;
}

// `any` tells whether the batch table had rows at all: none gives "00", only null numbers give
// "01". {"07", "12"} gives highest 12, so "13"; {"3"} gives "4", padded to "04". Text that does
// not parse counts as 0.
std::string nextBatch(const std::vector<std::string>& numbers, bool any) {
    if (!any) {
        return "00";
    }
    long long highest = 0;
    for (const std::string& number : numbers) {
        double value = 0;
        std::from_chars(number.data(), number.data() + number.size(), value);
        if (value > static_cast<double>(highest)) {
            highest = std::llround(value);
        }
    }
    std::string next = std::to_string(highest + 1);
    return next.size() < 2 ? "0" + next : next;
}

// The batch folder must not exist yet: mkdir then fails with EEXIST and the run stops.
std::string makeExportFolder(const std::string& root, const std::string& batch) {
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0 && ::mkdir(root.c_str(), 0777) != 0) {
        die("cannot create " + root + ": " + std::strerror(errno));
    }
    const std::string folder = root + "/" + batch;
    if (::mkdir(folder.c_str(), 0777) != 0) {
        die("cannot create " + folder + ": " + std::strerror(errno));
    }
    return folder;
}

void moveInto(const std::string& from, const std::string& name, const std::string& to) {
    const std::string source = from + "/" + name;
    const std::string target = to + "/" + name;
    // RENAME_NOREPLACE fails rather than overwrite; a rename cannot cross file systems, so scan
    // folders and export root must share one.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        die("cannot move " + source + ": " + std::strerror(errno));
    }
}

} // namespace floor_bench
