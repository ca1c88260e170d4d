#include "intake/plan.h"

#include "common/text.h"

#include <algorithm>

namespace oplever::intake {

namespace {

// A name without its letter case, as UTF-8; plain ASCII, the usual case,
// folded directly, short enough to need no memory of its own.
std::string foldedName(const QString& name) {
    std::string folded;
    folded.reserve(static_cast<std::size_t>(name.size()));
    for (const QChar c : name) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80) {
            return name.toCaseFolded().toStdString();
        }
        folded += static_cast<char>(unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit);
    }
    return folded;
}

// The decodable files from `first`, up to the bound, the first case
// duplicate or the first name that cannot be decoded.
GroupPlan formGroup(const FileList& files, qint64 first, qint64 bound) {
    GroupPlan group;
    std::unordered_set<std::string> folded;
    const qint64 end = std::min<qint64>(files.names.size(), first + bound);
    folded.reserve(static_cast<std::size_t>(end - first));
    group.files.reserve(static_cast<std::size_t>(end - first));
    for (qint64 i = first; i < end; ++i) {
        const QString& fileName = files.names[i];
        std::string fold = foldedName(fileName);
        if (folded.count(fold) != 0) {
            break;
        }
        PlannedFile file;
        file.index = i;
        try {
            file.decoded = ontleed_tiffnaam(fileName);
        } catch (const Failure& refusal) {
            group.undecodable.emplace(
                refusal.code(),
                refusal.text() + QStringLiteral(" The file stays in the folder %1; rename it "
                                                "and run the intake again.")
                                     .arg(quoted(files.folder)));
            break;
        }
        folded.insert(std::move(fold));
        group.files.push_back(std::move(file));
    }
    return group;
}

} // namespace

QString plannedPath(const FileList& files, const PlannedFile& file) {
    return joinPath(files.folder, files.names[file.index]);
}

GroupPlan planGroup(Register& reg, const FileList& files, qint64 first, qint64 bound,
                    const CheckSettings& checks, PlannedNames* planned) {
    GroupPlan group = formGroup(files, first, bound);
    if (group.files.empty()) {
        return group;
    }
    QStringList names;
    names.reserve(static_cast<qsizetype>(group.files.size()));
    for (const PlannedFile& file : group.files) {
        names << files.names[file.index];
    }
    const std::vector<std::optional<DrawingRef>> found = reg.findDrawings(names);
    for (std::size_t i = 0; i < group.files.size(); ++i) {
        PlannedFile& file = group.files[i];
        if (found[i]) {
            file.verdict = FileVerdict::Registered;
            file.found = found[i];
            continue;
        }
        if (planned != nullptr && planned->count(foldedName(names[static_cast<qsizetype>(i)]))) {
            file.verdict = FileVerdict::Registered; // by an earlier file of this run
            continue;
        }
        const ScanCheck check = checkScan(plannedPath(files, file), checks);
        if (check.verdict == ScanVerdict::Unsettled) {
            file.verdict = FileVerdict::Unsettled;
            file.reason = check.reason;
        } else if (check.verdict == ScanVerdict::Invalid) {
            file.verdict = FileVerdict::Invalid;
            file.reason = check.reason;
        }
    }
    if (planned != nullptr) {
        for (std::size_t i = 0; i < group.files.size(); ++i) {
            if (group.files[i].verdict == FileVerdict::New) {
                planned->insert(foldedName(names[static_cast<qsizetype>(i)]));
            }
        }
    }
    return group;
}

} // namespace oplever::intake
