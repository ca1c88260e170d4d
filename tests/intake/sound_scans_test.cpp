// Only sound scans go in: the intake leaves broken and unsettled scans in
// their folders and lists them; the dry run shows the same plan and changes
// nothing, on a register it may only read.
#include "common/folder_listing.h"
#include "intake/intake.h"
#include "intake_test_support.h"
#include "support/test_support.h"
#include "support/tiff_fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <map>
#include <pwd.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace oplever;
using namespace oplever::test;

namespace {

// Every file under `folder` with its bytes.
std::map<QString, QByteArray> filesUnder(const QString& folder) {
    // Keys are full paths, so comparing two maps catches files that were added, removed or
    // changed. QDir::Hidden also brings in dot files.
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = readFile(path);
    }
    return files;
}

// Each test instance gets a fresh TempFolder and its own scratch register for the engine it was
// instantiated with, and is seeded with the same two scan folders.
class SoundScansTest : public testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        OPLEVER_REQUIRE_ENGINE(GetParam());
        // The register is built here rather than as a plain member because its engine is only
        // known from GetParam().
        scratch.emplace(GetParam());
        scans = work / QStringLiteral("scans");
        exportRoot = work / QStringLiteral("oplever");
        ASSERT_TRUE(QDir().mkpath(scans + QStringLiteral("/K1")));
        ASSERT_TRUE(QDir().mkpath(scans + QStringLiteral("/K2")));
        // K1: sound, empty, cut short, registered already (not a scan, but
        // never checked), text renamed; K2: sound, still being written,
        // undecodable name, and a case twin of a sound name of K1.
        writeScan(scan("K1/100_0001.TIF"), makeScan(ScanKind::BilevelG4));
        // An empty file with a scan's name is expected later among the invalid scans.
        writeScan(scan("K1/100_0002.TIF"), QByteArray());
        // Only the first 300 bytes are kept, so the header survives but the data ends early. The
        // listing reports this as "cut short".
        writeScan(scan("K1/100_0003.TIF"), makeScan(ScanKind::GreyLzw).left(300));
        writeScan(scan("K1/100_0004.TIF"), "an old list of drawings\n");
        // Not a TIFF, but its name is seeded as registered below, so it is reported as registered
        // and never opened.
        writeScan(scan("K1/100_0005.TIF"), "registered long ago");
        writeScan(scan("K2/200_0001.TIF"), makeScan(ScanKind::ColourRgb));
        // With false, this scan is one the run treats as still being written, as the later "still
        // being written" line expects.
        writeScan(scan("K2/200_0002.TIF"), makeScan(ScanKind::GreyLzw), false);
        // Has no underscore part, so its name cannot be turned into a drawing number. The intake
        // stops on it with Failure 30.
        writeScan(scan("K2/300.TIF"), makeScan(ScanKind::GreyLzw));
        // Differs from K1's first scan only in the case of its extension. It is expected to match
        // that scan's record.
        writeScan(scan("K2/100_0001.tif"), makeScan(ScanKind::BilevelG4));
        // The seeded record is in batch 03 with reserve1 unset. It is the first row by id, so it
        // heads every records() list.
        scratch->exec(QStringLiteral("INSERT INTO TEKENINGANALOOG (TIFFNUMMER, BATCHNUMMER) "
                                     "VALUES ('100_0005.TIF', '03')"));
    }

    QString scan(const QString& relative) const { return scans + QLatin1Char('/') + relative; }

    // One "name batch flag" string per record, in insertion order. The CASE turns reserve1 into 1
    // or 0, so both engines print the same text.
    QStringList records() const {
        QStringList names;
        for (const auto& row : scratch->rows(QStringLiteral(
                 "SELECT TIFFNUMMER, BATCHNUMMER, CASE WHEN reserve1 THEN 1 ELSE 0 END "
                 "FROM TEKENINGANALOOG ORDER BY id"))) {
            names << QStringLiteral("%1 %2 %3")
                         .arg(row[0].toString(), row[1].toString(), row[2].toString());
        }
        return names;
    }

    // Register, data dir, export root and settle options come before the subcommand. The default
    // five-second settle is replaced with "--settle 0" where only the open-for-writing check
    // should decide.
    ProcessResult oplever(const QString& registerText, QStringList arguments,
                          const QStringList& settle = {"--settle", "5"}) const {
        return runOplever(QStringList{"--register", registerText, "--data-dir",
                                      work / QStringLiteral("data"), "--export-root", exportRoot} +
                          settle + arguments);
    }

    TempFolder work;
    std::optional<ScratchRegister> scratch;
    QString scans;
    QString exportRoot;
};

TEST_P(SoundScansTest, TheIntakeLeavesBrokenAndUnsettledScansInTheirFoldersAndListsThem) {
    const auto k1Before = filesUnder(scans + QStringLiteral("/K1"));
    const ProcessResult result = oplever(scratch->locationText(), {"intake", scans});

    // The run stops at the undecodable name, as before; the files before it are done.
    EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains("Failure 30")) << result.err.toStdString();
    const QString out = QString::fromUtf8(result.out);
    // Two scans moved: 100_0001.TIF and 200_0001.TIF. Two were already registered: the seeded
    // 100_0005.TIF and the twin 100_0001.tif. Four were left: three in K1 and one in K2.
    EXPECT_TRUE(out.contains(QStringLiteral("Registered and moved: 2\n"))) << out.toStdString();
    // The case twin in K2 finds the record of K1's scan.
    EXPECT_TRUE(out.contains(QStringLiteral("Already registered: 2\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("Left in their folders: 4\n"))) << out.toStdString();
    // Everything after the header is taken as the list, so the list of left scans must be the last
    // thing on standard output.
    const QStringList leftLines = out.section(QStringLiteral("Left in their folders: 4\n"), 1)
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(leftLines.size(), 4) << out.toStdString();
    EXPECT_TRUE(leftLines[0].startsWith(QStringLiteral("  ") + scan("K1/100_0002.TIF") + ": "));
    EXPECT_TRUE(leftLines[1].startsWith(QStringLiteral("  ") + scan("K1/100_0003.TIF") + ": "));
    EXPECT_TRUE(leftLines[1].contains(QStringLiteral("cut short"))) << leftLines[1].toStdString();
    EXPECT_TRUE(leftLines[2].startsWith(QStringLiteral("  ") + scan("K1/100_0004.TIF") + ": "));
    EXPECT_TRUE(leftLines[3].startsWith(QStringLiteral("  ") + scan("K2/200_0002.TIF") +
                                        ": still being written"))
        << leftLines[3].toStdString();

    // Each run's new records get batch 00 here. reserve1 is set on both records that an
    // already-registered scan matched, and it stays 0 on 200_0001.TIF.
    EXPECT_EQ(records(),
              (QStringList{"100_0005.TIF 03 1", "100_0001.TIF 00 1", "200_0001.TIF 00 0"}));
    // What was left is where it was, byte for byte.
    auto k1After = filesUnder(scans + QStringLiteral("/K1"));
    // k1After is indexed with [], so a file that vanished compares as empty bytes and fails
    // instead of throwing.
    for (const QString name : {"100_0002.TIF", "100_0003.TIF", "100_0004.TIF", "100_0005.TIF"}) {
        const QString path = scan(QStringLiteral("K1/") + name);
        EXPECT_EQ(k1After[path], k1Before.at(path)) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo::exists(scan("K2/200_0002.TIF")));
    // Moved scans land in a subfolder of the export root named after the batch number of their
    // records.
    EXPECT_TRUE(QFileInfo::exists(exportRoot + QStringLiteral("/00/100_0001.TIF")));
    EXPECT_TRUE(QFileInfo::exists(exportRoot + QStringLiteral("/00/200_0001.TIF")));
}

TEST_P(SoundScansTest, ACompletedRunThatLeftFilesEndsWithStatusThree) {
    // Without K2 there is no undecodable name, so the run completes. Exit status 3 means it
    // completed but left files: the three broken K1 scans.
    QDir(scans + QStringLiteral("/K2")).removeRecursively();
    const ProcessResult result = oplever(scratch->locationText(), {"intake", scans});
    EXPECT_EQ(result.exitCode, 3) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains("Left in their folders: 3\n")) << result.out.toStdString();

    // Once sound, a later run takes the scan in, and the run ends with 0.
    writeScan(scan("K1/100_0002.TIF"), makeScan(ScanKind::GreyLzw));
    QFile::remove(scan("K1/100_0003.TIF"));
    QFile::remove(scan("K1/100_0004.TIF"));
    // Only 100_0002.TIF is new now. 100_0001.TIF was moved out last run, so the one already
    // registered is 100_0005.TIF. Nothing is left, so the status is 0.
    const ProcessResult next = oplever(scratch->locationText(), {"intake", scans});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_TRUE(next.out.contains("Registered and moved: 1\nAlready registered: 1\n"
                                  "Left in their folders: 0\n"))
        << next.out.toStdString();
}

TEST_P(SoundScansTest, TheDryRunShowsThePlanAndChangesNothing) {
    const QStringList recordsBefore = records();

    // A register it may only read: a read-only SQLite file, a role that may only select.
    QString readOnly = scratch->locationText();
    QString role;
    if (GetParam() == Engine::Sqlite) {
        // For SQLite the bare file path is used and made read-only for everyone, so any write the
        // dry run tries would fail.
        readOnly = scratch->location().sqlitePath;
        ASSERT_TRUE(QFile::setPermissions(
            readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    } else {
        // The process id keeps the role name distinct between concurrent test runs against the
        // same server.
        role = QStringLiteral("reader_%1").arg(::getpid());
        scratch->exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'reads-only'").arg(role));
        scratch->exec(
            QStringLiteral("GRANT SELECT ON TEKENINGANALOOG, batch, SCANBESTAND TO %1").arg(role));
        const RegisterLocation& at = scratch->location();
        readOnly = QStringLiteral("postgresql://%1:reads-only@%2:%3/%4")
                       .arg(role, at.host)
                       .arg(at.port)
                       .arg(at.database);
    }
    // The snapshot covers the whole work folder, so a new journal, data file or export folder
    // under it shows up as a difference.
    const auto filesBefore = filesUnder(work.path());
    const QString sqliteFile = scratch->location().sqlitePath;
    const QByteArray sqliteBefore =
        GetParam() == Engine::Sqlite ? readFile(sqliteFile) : QByteArray();

    const ProcessResult result = oplever(readOnly, {"check", scans});

    // The role is dropped before any assertion, because an ASSERT failing below returns early and
    // would otherwise leave the role on the server.
    if (!role.isEmpty()) {
        scratch->exec(
            QStringLiteral("REVOKE ALL ON TEKENINGANALOOG, batch, SCANBESTAND FROM %1").arg(role));
        scratch->exec(QStringLiteral("DROP ROLE %1").arg(role));
    }
    // 3 because the real intake would leave files, even though the check itself changed nothing.
    EXPECT_EQ(result.exitCode, 3) << result.err.toStdString();
    const QStringList lines =
        QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList verdicts;
    for (const QString& line : lines) {
        // Each line is verdict, path and detail, separated by tabs. Only the file name of the path
        // is kept for the comparison.
        const QStringList fields = line.split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 3) << line.toStdString();
        verdicts << fields[0] + QLatin1Char(' ') + QFileInfo(fields[1]).fileName();
    }
    // The intake's order: folders in list order, files in list order; the
    // case twin finds the name taken in from K1.
    EXPECT_EQ(
        verdicts,
        (QStringList{"new 100_0001.TIF", "invalid 100_0002.TIF", "invalid 100_0003.TIF",
                     "invalid 100_0004.TIF", "registered 100_0005.TIF", "registered 100_0001.tif",
                     "new 200_0001.TIF", "unsettled 200_0002.TIF", "undecodable 300.TIF"}));
    // For a new scan the detail is the drawing number: 100_0001 becomes 100.0001.
    EXPECT_EQ(lines[0].section(QLatin1Char('\t'), 2), QStringLiteral("100.0001"));
    // For a registered scan the detail names the batch of the matching record, here the seeded 03.
    EXPECT_EQ(lines[4].section(QLatin1Char('\t'), 2), QStringLiteral("batch 03"));
    // The undecodable detail quotes the file name.
    EXPECT_TRUE(lines[8].section(QLatin1Char('\t'), 2).contains(QStringLiteral("\"300.TIF\"")))
        << lines[8].toStdString();
    // The summary goes to standard error. Its counts (2+2+1+1+3+0) add up to the nine lines above.
    EXPECT_EQ(
        QString::fromUtf8(result.err).trimmed(),
        QStringLiteral("new 2, registered 2, undecodable 1, unsettled 1, invalid 3, duplicate 0"));

    // Nothing changed: no batch, no record, no reserve1, no export folder, no
    // journal, every file where it was with its bytes.
    EXPECT_EQ(records(), recordsBefore);
    EXPECT_EQ(scratch->scalar(QStringLiteral("SELECT COUNT(*) FROM batch")).toInt(), 0);
    // The export root is never created by a dry run, not even as an empty folder.
    EXPECT_FALSE(QFileInfo::exists(exportRoot));
    EXPECT_EQ(filesUnder(work.path()), filesBefore);
    // The SQLite file's bytes are compared directly as well.
    if (GetParam() == Engine::Sqlite) {
        EXPECT_EQ(readFile(sqliteFile), sqliteBefore);
    }
}

TEST_P(SoundScansTest, TheDryRunEndsWithZeroWhenEveryScanWouldGoIn) {
    QDir(scans).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(scans));
    writeScan(scan("400_0001.TIF"), makeScan(ScanKind::MultiPage));
    // A leading B marks an attachment: B400_0002 becomes "400.0002 BIJLAGE". Multi-page and tiled
    // scans both count as sound.
    writeScan(scan("B400_0002.TIF"), makeScan(ScanKind::Tiled));
    const ProcessResult result = oplever(scratch->locationText(), {"check", scans});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(result.out),
              QStringLiteral("new\t%1\t400.0001\nnew\t%2\t400.0002 BIJLAGE\n")
                  .arg(scan("400_0001.TIF"), scan("B400_0002.TIF")));

    // A missing folder is a failure with status 1 and Failure 31.
    const ProcessResult missing = oplever(scratch->locationText(), {"check", scan("nowhere")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("Failure 31")) << missing.err.toStdString();
    // Without a folder argument the status is 2.
    EXPECT_EQ(oplever(scratch->locationText(), {"check"}).exitCode, 2);
}

// GreyLzw with its last strip overwritten by bytes LZW cannot decode: the
// structure is intact, the compressed data is not.
QByteArray garbledScan() {
    const QByteArray grey = makeScan(ScanKind::GreyLzw);
    const ScanLayout layout = layoutOf(grey);
    // The last strip is overwritten with 0xff bytes of the same length. Offsets and byte counts
    // stay valid, so only decoding can find the damage.
    return patched(grey, layout.lastData, QByteArray(qsizetype(layout.lastDataSize), '\xff'));
}

TEST_P(SoundScansTest, TheDryRunShowsAQuirkOfASoundScanAsANoteAfterItsVerdict) {
    QDir(scans).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(scans));
    // Swapping two directory entries leaves a readable scan with tags out of order. It comes out
    // as a note, not a verdict change.
    writeScan(scan("400_0001.TIF"), withEntriesSwapped(makeScan(ScanKind::BilevelG4),
                                                       TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH));
    writeScan(scan("B400_0002.TIF"),
              withUnendedText(makeScan(ScanKind::GreyLzw, QStringLiteral("Scanned at the office")),
                              TIFFTAG_IMAGEDESCRIPTION));
    writeScan(scan("400_0003.TIF"), makeScan(ScanKind::ColourRgb));

    // Exit 0 shows that notes do not count against a scan. In the output, B400_0002 sorts after
    // 400_0003 in listing order.
    const ProcessResult result = oplever(scratch->locationText(), {"check", scans});

    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(result.out),
              QStringLiteral("new\t%1\t400.0001 (note: tags out of order)\n"
                             "new\t%2\t400.0003\n"
                             "new\t%3\t400.0002 BIJLAGE (note: ImageDescription text not "
                             "properly ended)\n")
                  .arg(scan("400_0001.TIF"), scan("400_0003.TIF"), scan("B400_0002.TIF")));
}

TEST_P(SoundScansTest, DamagedCompressedDataIsFoundByDefaultAndMissedByTheQuickCheck) {
    QDir(scans).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(scans));
    writeScan(scan("500_0001.TIF"), garbledScan());
    const QString line = QStringLiteral("%1\t") + scan("500_0001.TIF") + QStringLiteral("\t%2\n");
    const QString invalid =
        line.arg("invalid", "page 1: the image data cannot be decoded (strip 3)");
    const QString taken = line.arg("new", "500.0001");

    // By default, and with --deep, the strips are decoded, so the damaged strip 3 is found.
    EXPECT_EQ(QString::fromUtf8(oplever(scratch->locationText(), {"check", scans}).out), invalid);
    EXPECT_EQ(QString::fromUtf8(oplever(scratch->locationText(), {"check", "--deep", scans}).out),
              invalid);
    // --quick and OPLEVER_QUICK_CHECK=1 both skip decoding and take the scan as new.
    EXPECT_EQ(QString::fromUtf8(oplever(scratch->locationText(), {"check", "--quick", scans}).out),
              taken);
    QProcessEnvironment quick;
    quick.insert(QStringLiteral("OPLEVER_QUICK_CHECK"), QStringLiteral("1"));
    const ProcessResult byVariable =
        runOplever(QStringList{"--register", scratch->locationText(), "--data-dir",
                               work / QStringLiteral("data"), "check", scans},
                   quick);
    EXPECT_EQ(QString::fromUtf8(byVariable.out), taken) << byVariable.err.toStdString();

    // The intake decodes too: the scan stays where it is, unregistered.
    const QByteArray before = readFile(scan("500_0001.TIF"));
    // Status 3: the run completed but left the damaged scan.
    const ProcessResult intake = oplever(scratch->locationText(), {"intake", scans});
    EXPECT_EQ(intake.exitCode, 3) << intake.err.toStdString();
    EXPECT_EQ(readFile(scan("500_0001.TIF")), before);
    // reserve1 stays 0 because no scan named 100_0005.TIF is in the folder this time.
    EXPECT_EQ(records(), QStringList{"100_0005.TIF 03 0"}); // the seeded record alone
}

TEST_P(SoundScansTest, AScanAnotherProgramHoldsOpenForWritingStaysInItsFolder) {
    QDir(scans).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(scans));
    writeScan(scan("600_0001.TIF"), makeScan(ScanKind::BilevelG4));
    writeScan(scan("600_0002.TIF"), makeScan(ScanKind::GreyLzw));
    // The held-open check relies on read leases. Where the file system refuses them, the test
    // cannot observe it.
    if (!leasesWork(scan("600_0001.TIF"))) {
        GTEST_SKIP() << "no read leases on this file system";
    }
    // The holder keeps the scan open for writing until stop() is called.
    ScanHolder scanner(scan("600_0001.TIF"), ScanHolder::Writing);

    // With a settle time of 0, only the held-open check can mark the scan unsettled.
    const ProcessResult check =
        oplever(scratch->locationText(), {"check", scans}, {"--settle", "0"});
    EXPECT_EQ(QString::fromUtf8(check.out),
              QStringLiteral("unsettled\t%1\tstill being written (held open by another program)\n"
                             "new\t%2\t600.0002\n")
                  .arg(scan("600_0001.TIF"), scan("600_0002.TIF")));

    const ProcessResult intake =
        oplever(scratch->locationText(), {"intake", scans}, {"--settle", "0"});
    EXPECT_EQ(intake.exitCode, 3) << intake.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(scan("600_0001.TIF")));
    // This run's only record gets batch 00, so the sound scan goes to the 00 folder.
    EXPECT_TRUE(QFileInfo::exists(exportRoot + QStringLiteral("/00/600_0002.TIF")));

    // Once the scanner lets go, the next run takes it in.
    scanner.stop();
    const ProcessResult next =
        oplever(scratch->locationText(), {"intake", scans}, {"--settle", "0"});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    // The second run's batch is 01, so its scan goes to folder 01 rather than joining 00.
    EXPECT_TRUE(QFileInfo::exists(exportRoot + QStringLiteral("/01/600_0001.TIF")));
}

// Scans of a few KB claiming 65,000 x 65,000 pixels in one strip: 0.5 GB of
// black and white, 4 GB of grey, 12 GB of colour once decoded.
TEST_P(SoundScansTest, AScanClaimingMorePixelsThanMemoryHoldsIsInvalidAndNeverUnsettled) {
    // With 65000 rows per strip, each image is one strip, hence "(strip 1)". The bilevel claim is
    // about 65000×65000/8 ≈ 528 MB decoded.
    QDir(scans).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(scans));
    const std::vector<std::pair<QString, ScanKind>> claims = {
        {"800_0001.TIF", ScanKind::BilevelG4},
        {"800_0002.TIF", ScanKind::GreyLzw},
        {"800_0003.TIF", ScanKind::ColourRgb}};
    QString expected;
    for (const auto& [name, kind] : claims) {
        const QByteArray bytes =
            withTagValue(withTagValue(withTagValue(makeScan(kind), TIFFTAG_IMAGEWIDTH, 65000),
                                      TIFFTAG_IMAGELENGTH, 65000),
                         TIFFTAG_ROWSPERSTRIP, 65000);
        writeScan(scan(name), bytes);
        expected += QStringLiteral("invalid\t%1\tpage 1: the image data cannot be decoded "
                                   "(strip 1)\n")
                        .arg(scan(name));
    }
    // The program may not take more than 1 GiB of address space: enough
    // for itself and the pieces it decodes, far too little for the claims.
    QProcess check;
    // sh sets ulimit -v in KiB (1048576 KiB = 1 GiB), then exec replaces the shell with the
    // program. $0 is the program and $@ its arguments, so the exit code is the program's own.
    check.start(QStringLiteral("sh"),
                QStringList{"-c", "ulimit -v 1048576 && exec \"$0\" \"$@\"",
                            QStringLiteral(OPLEVER_BINARY), "--register", scratch->locationText(),
                            "--data-dir", work / QStringLiteral("data"), "check", scans});
    ASSERT_TRUE(check.waitForFinished(120000));
    EXPECT_EQ(QString::fromUtf8(check.readAllStandardOutput()), expected)
        << check.readAllStandardError().toStdString();
    // Status 3: all three scans are invalid, and none is reported as unsettled.
    EXPECT_EQ(check.exitCode(), 3);
}

// Every TEST_P above runs once per engine, with engineName supplying the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(Engines, SoundScansTest, kBothEngines, engineName);

// As another user than the scan's owner, the system does not say whether a
// program writes the scan: the settle time is the guard there. As its owner
// (or as root), it does.
TEST(HeldOpenScans, AreSeenByTheScansOwnerAndNotByAnotherUser) {
    // Root is needed to chown a scan to nobody, and runuser to start the check as that user.
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty()) {
        GTEST_SKIP() << "needs root and runuser to run the check as nobody";
    }
    TempFolder work;
    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const QString register_ = work / QStringLiteral("register.sqlite");
    const QString scans = work / QStringLiteral("scans");
    ASSERT_TRUE(QDir().mkpath(scans));
    // init-register creates the SQLite register that the check as nobody will read.
    ASSERT_EQ(
        runOplever({"--register", register_, "--data-dir", work.path(), "init-register"}).exitCode,
        0);
    const QString ownScan = scans + QStringLiteral("/700_0001.TIF");
    const QString rootsScan = scans + QStringLiteral("/700_0002.TIF");
    writeScan(ownScan, makeScan(ScanKind::BilevelG4));
    writeScan(rootsScan, makeScan(ScanKind::GreyLzw));
    if (!leasesWork(ownScan)) {
        GTEST_SKIP() << "no read leases on this file system";
    }
    // nobody reads the folders and the register, and owns one scan.
    for (const QString& path : {work.path(), scans}) {
        // Folders open to all so nobody can reach the scans and write into the data dir.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    }
    for (const QString& path : {register_, ownScan, rootsScan}) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    }
    // Only the first scan belongs to nobody. The second stays root's, so the check sees one scan
    // it owns and one it does not.
    ASSERT_EQ(::chown(QFile::encodeName(ownScan).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    // Both scans are held open for writing by this root process during the check.
    ScanHolder ownWriter(ownScan, ScanHolder::Writing);
    ScanHolder rootsWriter(rootsScan, ScanHolder::Writing);

    const QString program = opleverForOtherUsers(work.path());
    // An empty path means no copy of the program could be made runnable for nobody.
    ASSERT_FALSE(program.isEmpty());
    QProcess check;
    // Settle 0, so the held-open check decides. Root's scan comes out new because nobody cannot
    // see that it is being written.
    check.start(QStringLiteral("runuser"),
                {"-u", "nobody", "--", program, "--register", register_, "--data-dir", work.path(),
                 "--settle", "0", "check", scans});
    // The check is given 60 seconds. If it has not finished by then, the test stops here.
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(check.readAllStandardOutput()),
              QStringLiteral("unsettled\t%1\tstill being written (held open by another program)\n"
                             "new\t%2\t700.0002\n")
                  .arg(ownScan, rootsScan))
        << check.readAllStandardError().toStdString();
}

} // namespace
