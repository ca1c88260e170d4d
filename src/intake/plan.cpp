#include "intake/plan.h"

#include "common/translation.h"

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
// duplicate (within the group or of a name of `unstored`) or the first name
// that cannot be decoded.
GroupPlan formGroup(const FileList& files, qint64 first, qint64 bound, const GroupPlan* unstored) {
    GroupPlan group;
    std::unordered_set<std::string>& folded = group.foldedNames;
    const qint64 end = std::min<qint64>(files.names.size(), first + bound);
    folded.reserve(static_cast<std::size_t>(end - first));
    group.files.reserve(static_cast<std::size_t>(end - first));
    for (qint64 i = first; i < end; ++i) {
        const QString& fileName = files.names[i];
        std::string fold = foldedName(fileName);
        if (folded.count(fold) != 0 ||
            (unstored != nullptr && unstored->foldedNames.count(fold) != 0)) {
            break;
        }
        PlannedFile file;
        file.index = i;
        try {
            file.decoded = ontleed_tiffnaam(fileName);
        } catch (const Failure& refusal) {
            group.undecodable.emplace(refusal.withMore(
                IntakeText::tr(" It stays in the folder %1.").arg(quoted(files.folder))));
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

GroupPlan lookUpGroup(Register& reg, const FileList& files, qint64 first, qint64 bound,
                      const CheckSettings& checks, const PlannedNames* planned,
                      const GroupPlan* unstored) {
    GroupPlan group = formGroup(files, first, bound, unstored);
    if (group.files.empty()) {
        return group;
    }
    QStringList names;
    names.reserve(static_cast<qsizetype>(group.files.size()));
    for (const PlannedFile& file : group.files) {
        names << files.names[file.index];
    }
    const std::vector<std::optional<DrawingRef>> found = reg.findDrawings(names);
    std::vector<QString> unknown;
    for (std::size_t i = 0; i < group.files.size(); ++i) {
        PlannedFile& file = group.files[i];
        if (found[i]) {
            file.verdict = FileVerdict::Registered;
            file.found = found[i];
        } else if (planned != nullptr &&
                   planned->count(foldedName(names[static_cast<qsizetype>(i)])) != 0) {
            file.verdict = FileVerdict::Registered; // by an earlier file of this run
        } else {
            group.checked.push_back(i);
            unknown.push_back(files.names[file.index]);
        }
    }
    if (!unknown.empty()) {
        group.checks = std::make_unique<ParallelChecks>(files.folder, std::move(unknown), checks);
    }
    return group;
}

QString sameContentReason(const FingerprintOwner& owner) {
    if (owner.batchnummer.isEmpty()) {
        return IntakeText::tr("same content as %1").arg(owner.tiffnummer);
    }
    return IntakeText::tr("same content as %1, batch %2").arg(owner.tiffnummer, owner.batchnummer);
}

void completeChecks(GroupPlan& plan, Register& reg, const FileList& files, PlannedNames* planned,
                    SeenContent* seen, const QString& batch) {
    if (plan.checks) {
        const std::vector<ScanCheck>& verdicts = plan.checks->verdicts();
        for (std::size_t k = 0; k < plan.checked.size(); ++k) {
            PlannedFile& file = plan.files[plan.checked[k]];
            if (verdicts[k].verdict == ScanVerdict::Unsettled) {
                file.verdict = FileVerdict::Unsettled;
                file.reason = verdicts[k].reason;
            } else if (verdicts[k].verdict == ScanVerdict::Invalid) {
                file.verdict = FileVerdict::Invalid;
                file.reason = verdicts[k].reason;
            } else {
                file.print = verdicts[k].print;
                file.note = verdicts[k].note;
            }
        }
        plan.checks.reset();
    }
    // Content met before: in the run so far, earlier in the group, or in the register.
    SeenContent inGroup;
    QStringList unseen;
    QStringList unseenNames;
    std::vector<PlannedFile*> asking;
    for (PlannedFile& file : plan.files) {
        if (file.verdict != FileVerdict::New || !file.print) {
            continue;
        }
        const QString& sha = file.print->sha256;
        const FingerprintOwner* earlier = nullptr;
        if (seen != nullptr) {
            const auto at = seen->constFind(sha);
            earlier = at != seen->constEnd() ? &*at : nullptr;
        }
        if (earlier == nullptr) {
            const auto at = inGroup.constFind(sha);
            earlier = at != inGroup.constEnd() ? &*at : nullptr;
        }
        if (earlier != nullptr) {
            file.verdict = FileVerdict::Duplicate;
            file.reason = sameContentReason(*earlier);
            continue;
        }
        inGroup.insert(sha, {files.names[file.index], batch});
        unseen << sha;
        unseenNames << files.names[file.index];
        asking.push_back(&file);
    }
    if (!unseen.isEmpty()) {
        const std::vector<std::optional<FingerprintOwner>> owners =
            reg.findFingerprints(unseen, unseenNames);
        for (std::size_t i = 0; i < asking.size(); ++i) {
            if (owners[i]) {
                asking[i]->verdict = FileVerdict::Duplicate;
                asking[i]->reason = sameContentReason(*owners[i]);
            }
        }
    }
    if (planned != nullptr) {
        for (const PlannedFile& file : plan.files) {
            if (file.verdict == FileVerdict::New) {
                planned->insert(foldedName(files.names[file.index]));
                if (seen != nullptr && file.print) {
                    seen->insert(file.print->sha256, {files.names[file.index], QString()});
                }
            }
        }
    }
}

GroupPlan planGroup(Register& reg, const FileList& files, qint64 first, qint64 bound,
                    const CheckSettings& checks, PlannedNames* planned, SeenContent* seen) {
    GroupPlan plan = lookUpGroup(reg, files, first, bound, checks, planned);
    completeChecks(plan, reg, files, planned, seen);
    return plan;
}

} // namespace oplever::intake
