#include "intake/parallel_checks.h"

#include "common/translation.h"

#include "common/folder_listing.h"
#include "common/platform/files.h"
#include "common/thread_scratch.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace oplever::intake {

namespace {

// Fewer files than this are checked by the caller alone: a thread costs
// more to start than they take.
constexpr std::size_t kFilesPerHelper = 16;

// A folder held open is walked once for all its names; a group spanning many
// small folders holds no more than these open at once, and checks the rest by path.
constexpr std::size_t kMostFoldersOpen = 32;

std::size_t helperCount(std::size_t files) {
    // A helper per further processor; one at least, for the waits of a share.
    const std::size_t processors = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t wanted = std::clamp<std::size_t>(processors - 1, 1, 7);
    return std::min(wanted, files / kFilesPerHelper);
}

} // namespace

ParallelChecks::ParallelChecks(const QString& folder, std::vector<QString> names,
                               const CheckSettings& settings)
    : ParallelChecks(std::vector<FolderNames>{{folder, std::move(names)}}, settings) {}

ParallelChecks::ParallelChecks(std::vector<FolderNames> folders, const CheckSettings& settings)
    : settings_(settings), nowMs_(QDateTime::currentMSecsSinceEpoch()) {
    std::size_t opened = 0;
    for (FolderNames& folder : folders) {
        Folder held{std::move(folder.folder)};
        // The folder's path is walked once; where it cannot be opened, each
        // file's check says why.
        if (opened < kMostFoldersOpen) {
            held.fd = platform::openFolder(platform::nativePath(held.path));
            opened += held.fd >= 0 ? 1 : 0;
        }
        for (QString& name : folder.names) {
            items_.push_back({folders_.size(), std::move(name)});
        }
        folders_.push_back(std::move(held));
    }
    verdicts_.resize(items_.size());
    const std::size_t helpers = helperCount(items_.size());
    helpers_.reserve(helpers);
    try {
        for (std::size_t i = 0; i < helpers; ++i) {
            helpers_.emplace_back([this] {
                checkUntilDone();
                releaseThreadScratch();
            });
        }
    } catch (const std::system_error&) {
        // No more threads to be had: the caller checks what is left.
    }
}

ParallelChecks::~ParallelChecks() {
    next_.store(items_.size());
    joinHelpers();
    for (const Folder& folder : folders_) {
        if (folder.fd >= 0) {
            platform::closeFile(folder.fd);
        }
    }
}

void ParallelChecks::joinHelpers() {
    for (std::thread& helper : helpers_) {
        if (helper.joinable()) {
            helper.join();
        }
    }
}

ScanCheck ParallelChecks::check(const Item& item) const {
    const Folder& folder = folders_[item.folder];
    if (folder.fd < 0) {
        return checkScan(joinPath(folder.path, item.name), settings_,
                         QDateTime::fromMSecsSinceEpoch(nowMs_, Qt::UTC));
    }
    return checkScanIn(folder.fd, platform::nativePath(item.name).constData(), settings_, nowMs_);
}

void ParallelChecks::checkUntilDone() {
    for (;;) {
        const std::size_t at = next_.fetch_add(1);
        if (at >= items_.size()) {
            return;
        }
        try {
            verdicts_[at] = check(items_[at]);
        } catch (const std::exception&) {
            // Out of memory and the like: the file waits for a later run.
            verdicts_[at] = {ScanVerdict::Unsettled, IntakeText::tr("could not be checked now")};
        }
    }
}

const std::vector<ScanCheck>& ParallelChecks::verdicts() {
    checkUntilDone();
    joinHelpers();
    return verdicts_;
}

} // namespace oplever::intake
