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

// The least a check of each scan before its intake needs: the file opened,
// its status read (size and when it changed, for the settle time), its bytes
// read and every directory read by libtiff from them. The names of those
// that pass.
std::vector<std::string> soundScans(const std::string& folder,
                                    const std::vector<std::string>& names);

// The options after a floor's three arguments: --grouped, --check.
struct FloorOptions {
    bool grouped = false;
    bool check = false;
};
FloorOptions floorOptions(int argc, char** argv, const char* usage);

// Calls `each(folder, names)` for every folder an intake run takes in; with
// `check`, only the names of sound scans.
template <typename Each>
void forEachScanFolder(const std::string& folder, bool check, Each&& each) {
    std::vector<std::string> below = subfolders(folder);
    if (below.empty()) {
        below.push_back(folder);
    }
    for (const std::string& path : below) {
        const std::vector<std::string> names = check ? soundScans(path, scans(path)) : scans(path);
        if (!names.empty()) {
            each(path, names);
        }
    }
}

} // namespace floor_bench
