/*
 * Builds the plan for one group of scans taken in list order. formGroup decodes names up to the
 * first one that cannot be decoded. lookUpGroup cuts the group before a key that repeats, marks
 * files the register or this run already holds, and starts ParallelChecks on the rest.
 * completeChecks must follow, on the same GroupPlan: it waits for those verdicts, marks content
 * met before as Duplicate, and records the new files' keys and contents in `planned` and `seen`
 * for later groups.
 */
#include "intake/plan.h"

#include "common/translation.h"

#include "common/text.h"

#include <algorithm>

namespace oplever::intake {

namespace {

// The decodable files of the stretches, in their order, up to the first name
// that cannot be decoded.
GroupPlan formGroup(const std::vector<ListStretch>& stretches) {
    // Stops at the first undecodable name and returns the files before it, with the refusal in
    // `undecodable`; later stretches are not looked at.
    GroupPlan group;
    qint64 size = 0;
    for (const ListStretch& stretch : stretches) {
        size += stretch.count;
    }
    group.files.reserve(static_cast<std::size_t>(size));
    for (const ListStretch& stretch : stretches) {
        const FileList& files = *stretch.files;
        for (qint64 i = stretch.first; i < stretch.first + stretch.count; ++i) {
            PlannedFile file;
            file.list = &files;
            file.index = i;
            try {
                file.decoded = ontleed_tiffnaam(files.names[i]);
            } catch (const Failure& refusal) {
                group.undecodable.emplace(refusal.withMore(
                    IntakeText::tr(" It stays in the folder %1.").arg(quoted(files.folder))));
                return group;
            }
            group.files.push_back(std::move(file));
        }
    }
    return group;
}

// The single folder's stretch from `first`, at most `bound` files.
std::vector<ListStretch> stretchOf(const FileList& files, qint64 first, qint64 bound) {
    // For example, 10 names, first 8 and bound 5 give a count of 2; a `first` past the end gives a
    // negative count, which the next line clamps to 0.
    const qint64 count = std::min<qint64>(files.names.size() - first, bound);
    return {ListStretch{&files, first, std::max<qint64>(count, 0)}};
}

} // namespace

const QString& plannedName(const PlannedFile& file) {
    return file.list->names[file.index];
}

QString plannedPath(const PlannedFile& file) {
    return joinPath(file.list->folder, plannedName(file));
}

// Takes the folder and name from `files` rather than from the file's own list pointer.
QString plannedPath(const FileList& files, const PlannedFile& file) {
    return joinPath(files.folder, files.names[file.index]);
}

GroupPlan lookUpGroup(Register& reg, const FileList& files, qint64 first, qint64 bound,
                      const CheckSettings& checks, const PlannedNames* planned,
                      const GroupPlan* unstored) {
    return lookUpGroup(reg, stretchOf(files, first, bound), checks, planned, unstored);
}

namespace {

// One name per planned file, in group order, so positions line up with group.files.
QStringList namesOf(const GroupPlan& group) {
    QStringList names;
    names.reserve(static_cast<qsizetype>(group.files.size()));
    for (const PlannedFile& file : group.files) {
        names << plannedName(file);
    }
    return names;
}

} // namespace

QStringList lookedUpNames(const std::vector<ListStretch>& stretches) {
    return namesOf(formGroup(stretches));
}

GroupPlan lookUpGroup(Register& reg, const std::vector<ListStretch>& stretches,
                      const CheckSettings& checks, const PlannedNames* planned,
                      const GroupPlan* unstored) {
    // Every name is looked up in one register call; `keys` receives each name's key at the same
    // position.
    GroupPlan group = formGroup(stretches);
    if (group.files.empty()) {
        return group;
    }
    const QStringList names = namesOf(group);
    QStringList keys;
    const std::vector<std::optional<DrawingRef>> found = reg.findDrawings(names, &keys);
    // The group ends before a name the register takes for an earlier one of
    // it, or of the group whose records are not stored yet: looked up again
    // once those are stored, it finds that record.
    std::size_t kept = 0;
    for (; kept < group.files.size(); ++kept) {
        const QString& key = keys[static_cast<qsizetype>(kept)];
        // Cutting here keeps two files with one key out of a single group. The cut files are
        // looked up again in a later group, where the earlier record is found.
        if (group.keys.contains(key) || (unstored != nullptr && unstored->keys.contains(key))) {
            group.files.resize(kept);
            // The refusal belonged to a file after the cut, so it is reported when a later group
            // reaches that file.
            group.undecodable.reset(); // that file is after the next group now
            break;
        }
        group.keys.insert(key);
        group.files[kept].key = key;
    }
    // The new files are checked folder by folder, in the group's order.
    std::vector<FolderNames> unknown;
    const FileList* unknownList = nullptr;
    // Consecutive files from the same list share one FolderNames entry. Lists A, B, A give three
    // entries, which keeps the verdicts in the same order as `checked`.
    for (std::size_t i = 0; i < group.files.size(); ++i) {
        PlannedFile& file = group.files[i];
        if (found[i]) {
            file.verdict = FileVerdict::Registered;
            file.found = found[i];
        } else if (planned != nullptr && planned->contains(file.key)) {
            file.verdict = FileVerdict::Registered; // by an earlier file of this run
        } else {
            group.checked.push_back(i);
            if (file.list != unknownList) {
                unknown.push_back({file.list->folder, {}});
                unknownList = file.list;
            }
            unknown.back().names.push_back(plannedName(file));
        }
    }
    if (!unknown.empty()) {
        // The helpers start now and check while the caller does other work; completeChecks
        // collects their verdicts.
        group.checks = std::make_unique<ParallelChecks>(std::move(unknown), checks);
    }
    return group;
}

QString sameContentReason(const FingerprintOwner& owner) {
    if (owner.batchnummer.isEmpty()) {
        return IntakeText::tr("same content as %1").arg(owner.tiffnummer);
    }
    return IntakeText::tr("same content as %1, batch %2").arg(owner.tiffnummer, owner.batchnummer);
}

// Points every file at `files` first, so the names read later come from that list.
void completeChecks(GroupPlan& plan, Register& reg, const FileList& files, PlannedNames* planned,
                    SeenContent* seen, const QString& batch) {
    for (PlannedFile& file : plan.files) {
        file.list = &files;
    }
    completeChecks(plan, reg, planned, seen, batch);
}

void completeChecks(GroupPlan& plan, Register& reg, PlannedNames* planned, SeenContent* seen,
                    const QString& batch) {
    if (plan.checks) {
        // This call waits for the helpers. Verdict k belongs to group.files[checked[k]], because
        // both follow the group's order.
        const std::vector<ScanCheck>& verdicts = plan.checks->verdicts();
        for (std::size_t k = 0; k < plan.checked.size(); ++k) {
            PlannedFile& file = plan.files[plan.checked[k]];
            file.details = verdicts[k].details;
            if (verdicts[k].verdict == ScanVerdict::Unsettled) {
                file.verdict = FileVerdict::Unsettled;
                file.reason = verdicts[k].reason;
            } else if (verdicts[k].verdict == ScanVerdict::Invalid) {
                file.verdict = FileVerdict::Invalid;
                file.reason = verdicts[k].reason;
                file.cutShort = verdicts[k].cutShort;
            } else {
                file.print = verdicts[k].print;
                file.note = verdicts[k].note;
            }
        }
        // Dropping the checks here ends their threads and closes the held folders before the
        // register is asked.
        plan.checks.reset();
    }
    // Content met before: in the run so far, or in the register. A content
    // twice in the group is looked up once, for its first scan.
    QHash<QString, std::size_t> firstInGroup;
    QStringList unseen;
    QStringList unseenNames;
    std::vector<PlannedFile*> asking;
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        PlannedFile& file = plan.files[i];
        // Only files still New that have a fingerprint are compared; refused, unsettled and
        // registered files are skipped.
        if (file.verdict != FileVerdict::New || !file.print) {
            continue;
        }
        const QString& sha = file.print->sha256;
        if (seen != nullptr) {
            // A match earlier in the run wins over one in this group or in the register.
            if (const auto earlier = seen->constFind(sha); earlier != seen->constEnd()) {
                file.verdict = FileVerdict::Duplicate;
                file.reason = sameContentReason(*earlier);
                file.details.clear();
                continue;
            }
        }
        if (const auto earlier = firstInGroup.constFind(sha); earlier != firstInGroup.constEnd()) {
            file.verdict = FileVerdict::Duplicate;
            // Stores the position of the first scan with this content; its reason is filled in
            // after the register has answered for that first scan.
            file.sameAs = *earlier;
            file.details.clear();
            continue;
        }
        firstInGroup.insert(sha, i);
        unseen << sha;
        unseenNames << plannedName(file);
        asking.push_back(&file);
    }
    if (!unseen.isEmpty()) {
        // owners[i] answers asking[i]. The pointers stay valid because plan.files is not resized
        // between here and the loop below.
        const std::vector<std::optional<FingerprintOwner>> owners =
            reg.findFingerprints(unseen, unseenNames);
        for (std::size_t i = 0; i < asking.size(); ++i) {
            if (owners[i]) {
                asking[i]->verdict = FileVerdict::Duplicate;
                asking[i]->reason = sameContentReason(*owners[i]);
                asking[i]->details.clear();
            }
        }
    }
    // A second copy names the scan that holds its content in the register:
    // the first copy where that goes in, else the one the first copy is a
    // duplicate of.
    for (PlannedFile& file : plan.files) {
        if (!file.sameAs) {
            continue;
        }
        const PlannedFile& first = plan.files[*file.sameAs];
        // If the first copy is itself a duplicate, the second copy takes over its reason, so both
        // name the same scan that holds the content.
        if (first.verdict == FileVerdict::Duplicate) {
            file.reason = first.reason;
            file.sameAs.reset();
        } else {
            // Otherwise the first copy goes in with this group, so the second copy names it
            // together with the run's batch.
            file.reason = sameContentReason({plannedName(first), batch});
        }
    }
    if (planned != nullptr) {
        for (const PlannedFile& file : plan.files) {
            if (file.verdict == FileVerdict::New) {
                planned->insert(file.key);
                if (seen != nullptr && file.print) {
                    // The batch is left empty, so later duplicates of this content are described
                    // without a batch.
                    seen->insert(file.print->sha256, {plannedName(file), QString()});
                }
            }
        }
    }
}

GroupPlan planGroup(Register& reg, const FileList& files, qint64 first, qint64 bound,
                    const CheckSettings& checks, PlannedNames* planned, SeenContent* seen) {
    // With no unstored group passed, only repeats inside this group cut it short; the checks are
    // collected straight away, so nothing else overlaps them.
    GroupPlan plan = lookUpGroup(reg, files, first, bound, checks, planned);
    completeChecks(plan, reg, files, planned, seen);
    return plan;
}

} // namespace oplever::intake
