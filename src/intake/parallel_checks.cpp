#include "intake/parallel_checks.h"

#include "common/translation.h"

#include "common/folder_listing.h"

#include <QFile>

#include <algorithm>
#include <exception>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace oplever::intake {

namespace {

// Fewer files than this are checked by the caller alone: a thread costs
// more to start than they take.
constexpr std::size_t kFilesPerHelper = 16;

std::size_t helperCount(std::size_t files) {
    // A helper per further processor; one at least, for the waits of a share.
    const std::size_t processors = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t wanted = std::clamp<std::size_t>(processors - 1, 1, 7);
    return std::min(wanted, files / kFilesPerHelper);
}

} // namespace

ParallelChecks::ParallelChecks(const QString& folder, std::vector<QString> names,
                               const CheckSettings& settings)
    : folder_(folder), names_(std::move(names)), settings_(settings),
      nowMs_(QDateTime::currentMSecsSinceEpoch()), verdicts_(names_.size()) {
    // The folder's path is walked once; where it cannot be opened, each
    // file's check says why.
    folderFd_ = ::open(QFile::encodeName(folder_).constData(),
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    const std::size_t helpers = helperCount(names_.size());
    helpers_.reserve(helpers);
    try {
        for (std::size_t i = 0; i < helpers; ++i) {
            helpers_.emplace_back([this] { checkUntilDone(); });
        }
    } catch (const std::system_error&) {
        // No more threads to be had: the caller checks what is left.
    }
}

ParallelChecks::~ParallelChecks() {
    next_.store(names_.size());
    joinHelpers();
    if (folderFd_ >= 0) {
        ::close(folderFd_);
    }
}

void ParallelChecks::joinHelpers() {
    for (std::thread& helper : helpers_) {
        if (helper.joinable()) {
            helper.join();
        }
    }
}

ScanCheck ParallelChecks::check(const QString& name) const {
    if (folderFd_ < 0) {
        return checkScan(joinPath(folder_, name), settings_,
                         QDateTime::fromMSecsSinceEpoch(nowMs_, Qt::UTC));
    }
    return checkScanIn(folderFd_, QFile::encodeName(name).constData(), settings_, nowMs_);
}

void ParallelChecks::checkUntilDone() {
    for (;;) {
        const std::size_t at = next_.fetch_add(1);
        if (at >= names_.size()) {
            return;
        }
        try {
            verdicts_[at] = check(names_[at]);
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
