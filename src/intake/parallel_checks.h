#pragma once

#include "intake/scan_check.h"

#include <QString>

#include <atomic>
#include <thread>
#include <vector>

namespace oplever::intake {

// Checks scans of one folder on helper threads while the caller goes on
// with other work; the caller joins in once it asks for the verdicts.
// Checking costs a few system calls and a directory read per scan, and on a
// network share mostly waiting, so several at once pay off either way.
class ParallelChecks {
  public:
    ParallelChecks(const QString& folder, std::vector<QString> names,
                   const CheckSettings& settings);
    // Stops handing out files and waits for the helpers' last ones.
    ~ParallelChecks();
    ParallelChecks(const ParallelChecks&) = delete;
    ParallelChecks& operator=(const ParallelChecks&) = delete;

    // The verdict of each name, in the list's order: checks the files no
    // helper has taken yet and waits for the rest.
    const std::vector<ScanCheck>& verdicts();

  private:
    void checkUntilDone();
    ScanCheck check(const QString& name) const;
    void joinHelpers();

    const QString folder_;
    int folderFd_ = -1;
    const std::vector<QString> names_;
    const CheckSettings settings_;
    const qint64 nowMs_;
    std::vector<ScanCheck> verdicts_;
    std::atomic<std::size_t> next_{0};
    std::vector<std::thread> helpers_;
};

} // namespace oplever::intake
