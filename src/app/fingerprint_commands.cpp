/*
 * Runs three register commands that share one failure path. upgradeRegisterCommand adds the
 * fingerprint table and reports what was added. verifyCommand opens the register read-only and
 * writes one line per drawing as verifyBatch reports it, then the counts. fingerprintCommand
 * stores fingerprints from a folder and lists the files it could not use. Each catches Failure
 * through failed, which prints the message and gives kExitFailure.
 */
#include "app/commands.h"

#include "common/failure.h"
#include "delivery/verify.h"
#include "intake/fingerprint_folder.h"
#include "register/register.h"

namespace oplever::app {

namespace {

// Flushes standard output first, so that lines already written come before the message.
int failed(QTextStream& out, QTextStream& err, const Failure& failure) {
    out.flush();
    err << userMessage(failure) << "\n";
    err.flush();
    return kExitFailure;
}

} // namespace

int upgradeRegisterCommand(const Settings& settings, QTextStream& out, QTextStream& err) {
    try {
        const RegisterLocation location = RegisterLocation::parse(settings.registerLocation);
        const QStringList added = Register::upgrade(location);
        // An empty list of added tables means the table was already there and nothing changed.
        if (added.isEmpty()) {
            out << CommandText::tr("The register %1 keeps fingerprints already (table "
                                   "SCANBESTAND); nothing was changed.")
                       .arg(location.display())
                << "\n";
        } else {
            out << CommandText::tr("Added to the register %1: %2")
                       .arg(location.display(), added.join(QStringLiteral(", ")))
                << "\n";
        }
        return kExitOk;
    } catch (const Failure& failure) {
        return failed(out, err, failure);
    }
}

// The per-drawing lines go to standard output and the counts to standard error, with output
// flushed first so the lines precede the counts.
int verifyCommand(const Settings& settings, const QString& batch, QTextStream& out,
                  QTextStream& err) {
    try {
        Register::OpenOptions options;
        options.readOnly = true;
        const auto reg =
            Register::open(RegisterLocation::parse(settings.registerLocation), options);
        const delivery::VerifyCounts counts =
            delivery::verifyBatch(*reg, batch, [&](const delivery::VerifiedFile& file) {
                switch (file.state) {
                case delivery::FileState::Ok:
                    out << "ok\t" << oneField(file.path) << "\n";
                    break;
                case delivery::FileState::Changed:
                    out << "changed\t" << oneField(file.path) << "\t" << file.detail << "\n";
                    break;
                case delivery::FileState::Missing:
                    out << "missing\t" << oneField(file.path) << "\t" << oneField(file.detail)
                        << "\n";
                    break;
                case delivery::FileState::Unverified:
                    out << "unverified\t" << oneField(file.tiffnummer) << "\t"
                        << oneField(file.detail) << "\n";
                    break;
                }
            });
        reg->close();
        out.flush();
        if (counts.drawings() == 0) {
            // Nothing checked is no success: a mistyped batch must not pass.
            err << CommandText::tr("Batch %1 has no drawings in the register: nothing was "
                                   "verified.")
                       .arg(batch.isEmpty() ? quoted(batch) : visible(batch))
                << "\n";
            err.flush();
            return kExitFilesLeft;
        }
        err << "ok " << counts.ok << ", changed " << counts.changed << ", missing "
            << counts.missing << ", unverified " << counts.unverified << "\n";
        err.flush();
        return counts.allOk() ? kExitOk : kExitFilesLeft;
    } catch (const Failure& failure) {
        return failed(out, err, failure);
    }
}

int fingerprintCommand(const Settings& settings, const QString& folder, QTextStream& out,
                       QTextStream& err) {
    try {
        // Opened for writing, unlike in verify, because fingerprints are stored.
        const auto reg = Register::open(RegisterLocation::parse(settings.registerLocation));
        const intake::FingerprintCounts counts = intake::fingerprintFolder(*reg, folder);
        reg->close();
        // Problem files are listed before the totals, and here the totals go to standard output,
        // not to standard error as in check and verify.
        for (const intake::LeftFile& file : counts.duplicates) {
            out << "duplicate\t" << oneField(file.path) << "\t" << oneField(file.reason) << "\n";
        }
        for (const intake::LeftFile& file : counts.unreadable) {
            out << "unreadable\t" << oneField(file.path) << "\t" << oneField(file.reason) << "\n";
        }
        out << CommandText::tr("Fingerprints stored: %1").arg(counts.stored) << "\n";
        out << CommandText::tr("Fingerprinted already: %1").arg(counts.alreadyKept) << "\n";
        out << CommandText::tr("Without a drawing record: %1").arg(counts.withoutRecord) << "\n";
        out << CommandText::tr("Same content as a fingerprinted scan: %1")
                   .arg(counts.duplicates.size())
            << "\n";
        out << CommandText::tr("Unreadable: %1").arg(counts.unreadable.size()) << "\n";
        out.flush();
        // Only duplicates and unreadable files give status 3; drawings without a record, or ones
        // already fingerprinted, do not.
        return counts.duplicates.empty() && counts.unreadable.empty() ? kExitOk : kExitFilesLeft;
    } catch (const Failure& failure) {
        return failed(out, err, failure);
    }
}

} // namespace oplever::app
