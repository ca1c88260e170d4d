/*
 * Holds the usage text that --help prints, as one translatable raw string. It describes the
 * options and commands that parseCommandLine accepts and the rules it enforces, such as --batch
 * belonging to intake and --quick excluding --deep. Its exit statuses 0 to 3 match kExitOk,
 * kExitFailure, kExitUsage and kExitFilesLeft. Its account of check and verify matches those
 * commands: lines on standard output, counts on standard error, and status 3 for a verify batch
 * without drawings. A change to the parser, the exit codes or those outputs needs a matching
 * change here.
 */
#include "app/commands.h"

#include "common/translation.h"

namespace oplever::app {

// Passes the whole text through CommandText::tr in one piece, so a translation replaces it as a
// unit. A translation is looked up by the exact English text, so any edit to the text, even one
// space, leaves a translation made for the old text unmatched, and the English is shown until the
// text is translated again.
QString helpText() {
    // The raw string keeps every line break and space as written. The two-column layout of
    // commands and options is therefore made by hand with spaces, and any added line must be
    // padded to the same column. Quotes, backslashes and the $ in $XDG_DATA_HOME need no escaping;
    // only the sequence )" would end the string. The text holds no %1 placeholder, so no arg call
    // follows tr.
    return CommandText::tr(
        R"(Usage: oplever [SETTINGS] [COMMAND]

Oplever registers scanned drawings (TIFF files) in the drawing register, moves
them into the export folder of the current batch, and writes a batch's
delivery list. Without a command it opens the window.

Commands:
  (none)                 Open the window. Every start opens a new batch.
  init-register          Create an empty register (its tables and their
                         indexes) at the register location. Refuses, changing
                         nothing, where the tables exist already.
                           oplever init-register
  upgrade-register       Add the fingerprint table SCANBESTAND (and its
                         indexes) to a register made before it, and nothing
                         else. Where it exists already, says so and changes
                         nothing.
  intake FOLDER [--batch TEXT]
                         Open a new batch, as the window's start does, then
                         take in the scans of FOLDER, or of each folder
                         directly below it, as the button "Vuldatabase" does.
                         --batch TEXT stamps the new drawing records with TEXT
                         instead of the new batch number, and the files go to
                         TEXT's export folder (made if missing).
                           oplever intake /media/scans/K12
                         Each new scan is checked first; one still being
                         written, not a sound TIFF file, or with the same
                         content as a scan taken in before (its SHA-256
                         fingerprint) stays in its folder, unregistered, and
                         is listed with its reason under "Left in their
                         folders" (exit status 3).
  check FOLDER           What an intake of FOLDER would do with each file,
                         changing nothing (the register is only read): one
                         line per file, tab-separated: new, registered,
                         undecodable, unsettled, invalid or duplicate; the
                         file; a detail. The counts follow on standard error. Exit
                         status 3 when a file would be left or would stop the
                         intake.
                           oplever check /media/scans/K12
  deliver BATCH          Write the delivery list innBATCH.txt of BATCH in the
                         data folder, and beside it innBATCH.sha256: the
                         fingerprints of its scans, as sha256sum -c reads
                         them in the folder that holds the scans (none where
                         no drawing of BATCH has one). Does not open a batch.
                           oplever deliver 07
  verify BATCH           Read the exported file of each drawing of BATCH
                         again: one line per drawing, tab-separated: ok,
                         changed (with its SHA-256 now), missing, or
                         unverified (no fingerprint in the register); the
                         file. The counts follow on standard error. Exit
                         status 3 when any is not ok, or when BATCH has no
                         drawings. Only reads.
                           oplever verify 07
  fingerprint FOLDER     Store the fingerprints of drawings taken in before
                         fingerprints were kept, from their files in FOLDER
                         and the folders directly below it. A file with the
                         same content as a fingerprinted scan is listed, not
                         stored (exit status 3). Changes no drawing record
                         and moves no file.
                           oplever fingerprint /mnt/scanroot/export/07

Settings (an option wins over its environment variable):
  --data-dir DIR         OPLEVER_DATA_DIR. The district data folder: the
                         delivery lists go here, and the register by default.
                         Default: $XDG_DATA_HOME/oplever, else
                         ~/.local/share/oplever.
                           --data-dir /mnt/scanroot/districten/inn/data
  --register LOCATION    OPLEVER_REGISTER. An SQLite file, or a PostgreSQL
                         database as postgresql://user@host:port/dbname (the
                         password comes from PGPASSWORD or ~/.pgpass).
                         libpq's connection parameters may follow after a ?,
                         joined by &, as in
                         ?sslmode=verify-full&sslrootcert=/etc/oplever/ca.crt
                         The URL takes sslmode, sslrootcert, sslcert, sslkey,
                         sslcrl, sslcrldir, ssl_min_protocol_version,
                         channel_binding, connect_timeout, application_name,
                         target_session_attrs, host (a server, or a socket
                         folder: ?host=/var/run/postgresql), hostaddr,
                         keepalives, keepalives_idle, keepalives_interval and
                         keepalives_count; any other is refused.
                         Default: Zwm_tek.sqlite in the data folder.
                           --register postgresql://oplever@regserver:5432/register
  --export-root DIR      OPLEVER_EXPORT_ROOT. Every start creates its batch's
                         export folder below it. Default: ~/oplever.
                           OPLEVER_EXPORT_ROOT=/srv/oplever oplever
  --settle SECONDS       OPLEVER_SETTLE_SECONDS. A scan changed less than this
                         long ago is still being written and waits for a
                         later run. 0 turns the wait off. Default: 5. A scan
                         another program holds open for writing waits too,
                         where the system can tell (a scan of your own on a
                         local disk).
  --quick                OPLEVER_QUICK_CHECK=1. Check only the structure of
                         each new scan (every page, its image data inside the
                         file) instead of decoding every strip or tile: faster
                         on large scans, but compressed data damaged inside
                         the file goes unnoticed.
  --deep                 OPLEVER_DEEP_CHECK=1. Decode every strip or tile of
                         each new scan before taking it in: the default.

Language:
  OPLEVER_LANGUAGE       nl or en: the language of the messages and the
                         window, whatever the locale says. Without it the
                         locale decides (LC_ALL, LC_MESSAGES, LANG): nl_*
                         gives Dutch, any other English.

Other options:
  -h, --help             Show this text.
  --version              Show the version.

A run stopped between registering a scan and moving it is finished by the
next start on the same workstation (journal: EXPORT_ROOT/.oplever-journal).

Exit status: 0 success, 1 failure (its number and text on standard error),
2 usage error, 3 the run completed but left scans in their folders.
)");
}

} // namespace oplever::app
