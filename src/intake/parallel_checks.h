#pragma once

#include "intake/scan_check.h"

#include <QString>

#include <atomic>
#include <thread>
#include <vector>

namespace oplever::intake {

// Names of one folder to check.
struct FolderNames {
    QString folder;
    std::vector<QString> names;
};

// Checks scans of one or more folders on helper threads while the caller
// goes on with other work; the caller joins in once it asks for the
// verdicts. Checking costs a few system calls and a directory read per scan,
// and on a network share mostly waiting, so several at once pay off either way.
class ParallelChecks {
  public:
    ParallelChecks(const QString& folder, std::vector<QString> names,
                   const CheckSettings& settings);
    ParallelChecks(std::vector<FolderNames> folders, const CheckSettings& settings);
    // Stops handing out files and waits for the helpers' last ones.
    ~ParallelChecks();
    ParallelChecks(const ParallelChecks&) = delete;
    ParallelChecks& operator=(const ParallelChecks&) = delete;

    // The verdict of each name, in the order given (folder by folder): checks
    // the files no helper has taken yet and waits for the rest.
    const std::vector<ScanCheck>& verdicts();

  private:
    struct Folder {
        QString path;
        int fd = -1; // held open, where it could be (kMostFoldersOpen)
    };
    struct Item {
        std::size_t folder; // in folders_
        QString name;
    };

    void checkUntilDone();
    ScanCheck check(const Item& item) const;
    void joinHelpers();

    std::vector<Folder> folders_;
    std::vector<Item> items_;
    const CheckSettings settings_;
    const qint64 nowMs_;
    std::vector<ScanCheck> verdicts_;
    std::atomic<std::size_t> next_{0};
    std::vector<std::thread> helpers_;
};

} // namespace oplever::intake
