#pragma once

// What every floor program shares: the work the job needs that is not the
// engine's, written with plain system calls and the standard library.

#include <optional>
#include <string>
#include <vector>

namespace floor_bench {

[[noreturn]] void die(const std::string& what);

// Folders directly below `folder`, sorted as the tool lists them; hidden ones left out.
std::vector<std::string> subfolders(const std::string& folder);

// Names of the regular files of `folder` that match "*.TIF" without regard to
// case, sorted as the tool lists them; hidden ones left out.
std::vector<std::string> scans(const std::string& folder);

struct Decoded {
    std::string tekeningnaam;
    const char* tekToev = nullptr; // "BIJLAGE", "WTD" or none
};

// The drawing name and supplement mark of a file name (ASCII names).
Decoded decode(const std::string& name);

// Today's date as "DD MM YYYY".
std::string today();

// One above the largest numeric value among the numbers, at least two digits; "00" when none.
std::string nextBatch(const std::vector<std::string>& numbers, bool any);

// Creates `root` when missing, then the batch's folder below it; returns the batch's folder.
std::string makeExportFolder(const std::string& root, const std::string& batch);

// Moves `name` from `from` into `to` without replacing a file there.
void moveInto(const std::string& from, const std::string& name, const std::string& to);

// A scan's fingerprint: SHA-256 in lowercase hexadecimal, and its size.
struct Print {
    std::string sha256;
    long long bytes = 0;
};

// The least a check of each scan before its intake needs: the file opened,
// its status read (size and when it changed, for the settle time), its bytes
// read and every directory read by libtiff from them (with --decode, all of
// its bytes read and every strip or tile decoded). The names of those
// that pass; with `prints`, their fingerprints too, from the same read.
std::vector<std::string> soundScans(const std::string& folder,
                                    const std::vector<std::string>& names,
                                    std::vector<Print>* prints = nullptr);

// The options after a floor's three arguments: --grouped, --check,
// --fingerprint (checks too, and stores each scan's fingerprint with its record),
// --decode (checks too, and decodes every strip or tile of each scan, as
// libtiff's TIFFReadEncodedStrip and TIFFReadEncodedTile do).
struct FloorOptions {
    bool grouped = false;
    bool check = false;
    bool fingerprint = false;
};
FloorOptions floorOptions(int argc, char** argv, const char* usage);

// Calls `each(folder, names, prints)` for every folder an intake run takes
// in; with `check`, only the names of sound scans; with `fingerprint`, their
// fingerprints in `prints` (otherwise empty).
template <typename Each>
void forEachScanFolder(const std::string& folder, bool check, bool fingerprint, Each&& each) {
    std::vector<std::string> below = subfolders(folder);
    if (below.empty()) {
        below.push_back(folder);
    }
    for (const std::string& path : below) {
        std::vector<Print> prints;
        const std::vector<std::string> names =
            check || fingerprint ? soundScans(path, scans(path), fingerprint ? &prints : nullptr)
                                 : scans(path);
        if (!names.empty()) {
            each(path, names, prints);
        }
    }
}

} // namespace floor_bench
