<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name>Command</name>
        <message>
            <source>batch %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>taken in earlier in this run</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>its name holds unreadable characters, so no drawing name can be read from it; rename it</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>unknown option %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>--deep takes no value</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>--%1 takes no value</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>unknown option --%1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>--%1 needs a value</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>--batch belongs to the command intake</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>%1 takes no arguments</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>intake needs exactly one FOLDER</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>%1 needs exactly one FOLDER</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>%1 takes the batch as its argument, not --batch</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>%1 needs exactly one BATCH</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>unknown command %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Try 'oplever --help' for more information.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register %1 keeps fingerprints already (table SCANBESTAND); nothing was changed.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Added to the register %1: %2</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Fingerprints stored: %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Fingerprinted already: %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Without a drawing record: %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Same content as a fingerprinted scan: %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Unreadable: %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Usage: oplever [SETTINGS] [COMMAND]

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
                         instead of the new batch number; the files still go
                         to the new batch's export folder.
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
                         them. Does not open a batch.
                           oplever deliver 07
  verify BATCH           Read the exported file of each fingerprinted drawing
                         of BATCH again: one line per drawing, tab-separated:
                         ok, changed (with its SHA-256 now) or missing; the
                         file. The counts follow on standard error. Exit
                         status 3 when any is not ok. Only reads.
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
                         joined by &amp;, as in
                         ?sslmode=verify-full&amp;sslrootcert=/etc/oplever/ca.crt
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
                         later run. 0 turns the wait off. Default: 5.
  --deep                 OPLEVER_DEEP_CHECK=1. Also decode every strip or tile
                         of each new scan before taking it in (a few tenths of
                         a second per large scan).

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
</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Created an empty register at %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>[%1%2] %3/%4 | moved %5, already registered %6 | folder %7/%8 %9 | %10</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Batch: %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Export folder: %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Records carry batch: %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Registered and moved: %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Already registered: %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Left in their folders: %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The intake stopped there. The files counted in the summary stay registered and moved.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The window program cannot be found. Reinstall oplever, or use the command line: oplever --help</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The window program %1 cannot be started. Reinstall oplever, or use the command line: oplever --help</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>There is no display to open the window on (DISPLAY is not set). Start it on a desktop, or use the command line: oplever --help</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>This program only opens the window; the commands are run by oplever.</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>Common</name>
        <message>
            <source>%1=%2 names no language this program speaks (nl or en); it follows the locale instead.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Failure %1: %2</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>%1 Cause: %2</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The folder %1 cannot be read. Check that it exists and that you may open it.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The waiting time %1 (--settle or %2) cannot be used. Give a whole number of seconds from 0 to %3.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The setting %1=%2 cannot be used. Set it to 0 or 1.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The program asked for a part of the text %1 that does not exist (from character %2, %3 characters).</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>Delivery</name>
        <message>
            <source>The batch text %1 cannot name a delivery list: %2. Choose the batch from the list.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>it holds the control character %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>a file name may not hold %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>it holds a broken character</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>no temporary file can be made in the data folder %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>writing the temporary file %1 failed</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>the temporary file %1 could not be saved to disk</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>closing the temporary file %1 failed</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>the temporary file %1 could not take its place</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The delivery list %1 cannot be written: %2. Check that you may write in the data folder.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The checksum file %1 cannot be written: %2. Check that you may write in the data folder.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>the list would not stand in the data folder %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The data folder %1 does not exist. Check the setting --data-dir (OPLEVER_DATA_DIR).</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The data folder %1 is not a folder. Check the setting --data-dir (OPLEVER_DATA_DIR).</source>
            <translation type="unfinished" />
        </message>
        <message numerus="yes">
            <source>Wrote %1: %n drawing line(s)</source>
            <translation>
                <numerusform>Wrote %1: %n drawing line</numerusform>
                <numerusform>Wrote %1: %n drawing lines</numerusform>
            </translation>
        </message>
        <message>
            <source>Batch %1 has no drawings: the list holds the header line only.</source>
            <translation type="unfinished" />
        </message>
        <message numerus="yes">
            <source>%n character(s) that Windows-1252 cannot hold were written as ?</source>
            <translation>
                <numerusform>%n character that Windows-1252 cannot hold was written as ?</numerusform>
                <numerusform>%n characters that Windows-1252 cannot hold were written as ?</numerusform>
            </translation>
        </message>
        <message>
            <source>The register keeps no fingerprints of the scans, so no checksum file was written; oplever upgrade-register adds them.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>No checksum file was written: with this batch text its name would be too long for the file system.</source>
            <translation type="unfinished" />
        </message>
        <message numerus="yes">
            <source>Wrote %1: %n checksum(s) (sha256sum -c checks them)</source>
            <translation>
                <numerusform>Wrote %1: %n checksum (sha256sum -c checks it)</numerusform>
                <numerusform>Wrote %1: %n checksums (sha256sum -c checks them)</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n drawing(s) of the batch have no fingerprint: they were taken in before fingerprints were kept.</source>
            <translation>
                <numerusform>%n drawing of the batch has no fingerprint: it was taken in before fingerprints were kept.</numerusform>
                <numerusform>%n drawings of the batch have no fingerprint: they were taken in before fingerprints were kept.</numerusform>
            </translation>
        </message>
        <message>
            <source>not there</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>cannot be read: %1</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>Intake</name>
        <message>
            <source>The file name %1 is too short to hold a drawing name. Rename the file like 123_4567.TIF and take it in again.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The file name %1 holds a B or W, so its first letter and the extension are taken off, and then nothing is left of it. Rename the file like B123_4567.TIF and take it in again.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The file name %1 lacks the "_" that separates the map number from the sheet number. Rename the file like 123_4567.TIF and take it in again.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The file name %1 is too short: before the extension it needs at least 4 characters, like 123_4567.TIF. Rename the file and take it in again.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The file %1 cannot be moved from the folder %2 into the export folder %3: %4.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>a file of that name is there already</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>its file system cannot move a file without the risk of replacing another one</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>it offers neither a no-replace rename nor hard links</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>the file is no longer in its folder</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>the export folder does not exist</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>the export folder's name is taken by something else</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>the system refused it</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>it is not a regular file</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>no temporary file can be made in the export folder</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>copying it failed</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>its copy could not be saved to disk</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>writing its copy failed</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>the export folder could not be saved to disk</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>it cannot be removed from its folder, so its copy in the export folder was taken away again</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>cannot be read: %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>same content as a scan fingerprinted meanwhile</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source> Its new record was taken out of the register again: the file stays in its folder and a later run takes it in.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source> Its new record was taken out of the register again: the file is no longer in its folder.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source> Its new record could not be taken out of the register again (%1).</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>same content as a scan taken in meanwhile</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register %1 refused the new drawing record for %2 as a double, but holds no record of that name. Ask the register's keeper to look at its rules.</source>
            <translation type="unfinished" />
        </message>
        <message numerus="yes">
            <source> and %n more</source>
            <translation>
                <numerusform> and %n more</numerusform>
                <numerusform> and %n more</numerusform>
            </translation>
        </message>
        <message>
            <source>The folder %1 holds scans whose names hold unreadable characters: %2. They stay in the folder; rename them and take the folder in again.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register keeps no fingerprints of the scans, so a scan taken in before under another name cannot be caught; oplever upgrade-register adds them.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The scan %1 was registered by a run that stopped before moving it, and %2. Its record was taken out again, so the next intake takes it in.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Finished moving %1 into %2 for a run that stopped.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>the move cannot be finished (%1)</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>another file of that name stands in %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The scan %1 registered by a run that stopped is neither in its folder nor in %2. Look for it, and take it in again where found.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The move of %1 into %2 could not be saved to disk; the next start looks at it again.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The folder %1 for the list of moves in progress cannot be created. Check that you may write in the export root.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The export root %1 could not be saved to disk. Check the disk or share that holds it.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The list of moves in progress %1 cannot be made. Check that you may write in the export root.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The folder %1 for the list of moves in progress could not be saved to disk. Check the disk or share that holds it.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The list of moves in progress %1 cannot be written. Check the disk or share that holds it.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The list of moves in progress %1 could not be saved to disk. Check the disk or share that holds it.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>could not be checked now</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>same content as %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>same content as %1, batch %2</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>still being written (changed %1 s ago)</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>page %1 has no image width</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>page %1 has no image length</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>the file is damaged: %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>the chain of pages loops back on itself</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>page %1 cannot be found in the file</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>cut short inside page %1's description</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>page %1 has no image data</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>page %1 does not say how large its image data is</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>page %1: its image data blocks have the wrong sizes</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>page %1 does not say how its colours are stored</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>page %1 has an impossible pixel size</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>page %1 uses a compression this program cannot read</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>page %1 uses a black-and-white compression for a grey or colour image</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>page %1 is marked as colour but lacks the colours</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>cut short: the image data ends at byte %1 of %2</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>page %1: an image data block is empty</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>page %1: an image data block is too short</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>page %1: the image data cannot be decoded (tile %2)</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>page %1: the image data cannot be decoded (strip %2)</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>none</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>other (%1)</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>not a TIFF file</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>cut short: the file ends at byte %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>in use by another program</source>
            <translation type="unfinished" />
        </message>
        <message numerus="yes">
            <source> The new records of the %n scan(s) after it that had not moved yet were taken out again too; they stay in their folder.</source>
            <translation>
                <numerusform> The new record of the %n scan after it that had not moved yet was taken out again too; it stays in its folder.</numerusform>
                <numerusform> The new records of the %n scans after it that had not moved yet were taken out again too; they stay in their folder.</numerusform>
            </translation>
        </message>
        <message>
            <source> Some new records of the scans after it could not be taken out again (%1); the next start moves their files.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source> It stays in the folder %1.</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>Register</name>
        <message>
            <source>The database driver %1 for the register is not installed. Install the package %2.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register file %1 does not exist. Check the setting --register (OPLEVER_REGISTER), or create an empty register with: oplever init-register</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register %1 is not a file. Check the setting --register (OPLEVER_REGISTER).</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register server refused the login for %1. Check the user name and the password (PGPASSWORD or the password file ~/.pgpass).</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register database %1 does not exist. Create it on the server (createdb), then run oplever init-register.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register %1 cannot be opened. Check that the server or drive that holds it can be reached, then try again.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register %1 refused the fingerprint %2 of %3: a fingerprint has 64 characters, each a digit 0-9 or a small letter a-f.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>looking up the fingerprint of %1</source>
            <translation type="unfinished" />
        </message>
        <message numerus="yes">
            <source>looking up the fingerprint of %1 and the %n scan(s) after it</source>
            <translation>
                <numerusform>looking up the fingerprint of %1 and the %n scan after it</numerusform>
                <numerusform>looking up the fingerprint of %1 and the %n scans after it</numerusform>
            </translation>
        </message>
        <message>
            <source>The register %1 has no table SCANBESTAND, which holds the fingerprints of the scans and is needed for %2. Add the table with: oplever upgrade-register</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>adding the table SCANBESTAND</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>looking up fingerprints</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>looking up the fingerprint %1</source>
            <translation type="unfinished" />
        </message>
        <message numerus="yes">
            <source>looking up the fingerprint %1 and the %n fingerprint(s) after it</source>
            <translation>
                <numerusform>looking up the fingerprint %1 and the %n fingerprint after it</numerusform>
                <numerusform>looking up the fingerprint %1 and the %n fingerprints after it</numerusform>
            </translation>
        </message>
        <message>
            <source>looking up fingerprints by file name</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>reading the fingerprints of batch %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>storing the fingerprint of %1</source>
            <translation type="unfinished" />
        </message>
        <message numerus="yes">
            <source>storing the fingerprint of %1 and the %n scan(s) after it</source>
            <translation>
                <numerusform>storing the fingerprint of %1 and the %n scan after it</numerusform>
                <numerusform>storing the fingerprint of %1 and the %n scans after it</numerusform>
            </translation>
        </message>
        <message>
            <source>removing the drawing record of %1 again</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register location is not a valid address. Write it as postgresql://user@host:port/dbname.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register location %1 starts with %2, which this tool cannot use. Write it as postgresql://user@host:port/dbname.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register location %1 holds a password as a parameter. Give the password in ~/.pgpass, in PGPASSWORD or before the @ (postgresql://user:password@host/dbname).</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register location %1 has the parameter %2, which it does not take. It takes: %3.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register location %1 gives the parameter %2 twice. Give it once.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register location %1 gives no value for the parameter %2. Give a value, or leave the parameter out.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>In the register location %1, the value of the parameter %2 holds a ';' or a control character, which the database driver cannot take. Remove that character.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>In the register location %1, the parameter %2 is %3. Use one of: %4.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>In the register location %1, the parameter %2 is %3. Use a whole number.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register location %1 names no server. Write it as postgresql://user@host:port/dbname.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register location %1 names the server twice, before the database and as the parameter "host". Name it once.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register location %1 names no database. Write it as postgresql://user@host:port/dbname.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>a value holds the character U+0000, which the server does not accept</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>opening it for reading only</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>opening it</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>reading its tables and fields</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>storing the new drawing record for %1</source>
            <translation type="unfinished" />
        </message>
        <message numerus="yes">
            <source>storing the new drawing record for %1 and the %n record(s) after it</source>
            <translation>
                <numerusform>storing the new drawing record for %1 and the %n record after it</numerusform>
                <numerusform>storing the new drawing record for %1 and the %n records after it</numerusform>
            </translation>
        </message>
        <message>
            <source>The register %1 stayed locked by another workstation while %2. Try again in a moment.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register %1 could not be reached while %2. Check that the server or drive that holds it can be reached, then try again.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register %1 reported an error while %2.</source>
            <translation type="unfinished" />
        </message>
        <message numerus="yes">
            <source>The register %1 refused the value %2 while %3: the field %4 takes at most %n character(s).</source>
            <translation>
                <numerusform>The register %1 refused the value %2 while %3: the field %4 takes at most %n character.</numerusform>
                <numerusform>The register %1 refused the value %2 while %3: the field %4 takes at most %n characters.</numerusform>
            </translation>
        </message>
        <message>
            <source>The register %1 refused the value %2 while %3: the field %4 takes only numbers.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The folder %1 for the register does not exist. Connect the drive or share that holds it, or create the folder, then run oplever init-register again.</source>
            <translation type="unfinished" />
        </message>
        <message numerus="yes">
            <source>The database %1 already holds %n register table(s) (%2), so nothing was changed. A register can only be created in an empty database.</source>
            <translation>
                <numerusform>The database %1 already holds %n register table (%2), so nothing was changed. A register can only be created in an empty database.</numerusform>
                <numerusform>The database %1 already holds %n register tables (%2), so nothing was changed. A register can only be created in an empty database.</numerusform>
            </translation>
        </message>
        <message>
            <source>starting to create the tables</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>creating the tables</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>saving the new tables</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>counting the drawings</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>reading the batch numbers</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>adding the new batch record</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>reserving a new batch number</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>looking up %1</source>
            <translation type="unfinished" />
        </message>
        <message numerus="yes">
            <source>looking up %1 and the %n name(s) after it</source>
            <translation>
                <numerusform>looking up %1 and the %n name after it</numerusform>
                <numerusform>looking up %1 and the %n names after it</numerusform>
            </translation>
        </message>
        <message>
            <source>The register %1 already holds a drawing record for %2.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>marking the drawing record of %1 as found again</source>
            <translation type="unfinished" />
        </message>
        <message numerus="yes">
            <source>marking the drawing record of %1 and the %n record(s) after it as found again</source>
            <translation>
                <numerusform>marking the drawing record of %1 and the %n record after it as found again</numerusform>
                <numerusform>marking the drawing record of %1 and the %n records after it as found again</numerusform>
            </translation>
        </message>
        <message>
            <source>The register %1 refused both 1 and -1 in the field reserve1 while %2: a rule of the table TEKENINGANALOOG allows neither. Ask whoever manages the register to allow one of them.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>reading the drawings of batch %1 for the delivery list</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>table %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>index %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The index TIFFNUMMER of the table TEKENINGANALOOG in the register %1 cannot be used to find drawings by file name. Replace it with: DROP INDEX TIFFNUMMER; %2</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The table TEKENINGANALOOG of the register %1 has no index TIFFNUMMER, which is needed to find drawings by file name. Create it with: %2</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register %1 has no table %2. Check the setting --register (OPLEVER_REGISTER), or create a register in an empty database with: oplever init-register</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The table %1 of the register %2 has no field %3. Add %3 to the table as a field for whole numbers.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The table %1 of the register %2 has no field %3. Add %3 to the table as a text field.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>the new drawing records could not be read back</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The register location %1 may not hold a #. Write it as postgresql://user@host:port/dbname.</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>Startup</name>
        <message>
            <source>The folder %1 that should hold the export root cannot be read. Check the setting --export-root (OPLEVER_EXPORT_ROOT).</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The batch number %1 in the table batch is too large: batch numbers go up to %2. Correct or remove that batch record.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The highest batch number in the table batch, %1, leaves no next number. Correct or remove that batch record.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The folder %1 that should hold the export root cannot be created. Check the setting --export-root (OPLEVER_EXPORT_ROOT).</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The export root %1 cannot be created. Check the setting --export-root (OPLEVER_EXPORT_ROOT).</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The export folder %1 of the new batch %2 exists already, so the next start takes the following number. Move the old folder away if it is left from earlier.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The export folder %1 of the new batch %2 cannot be created, so the next start takes the following number. Check that you may write in the export root.</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>Window</name>
        <message numerus="yes">
            <source>%n scan(s) were left in their folders and not registered: they are not sound scans yet, are still being written, or hold the same content as a scan taken in before. See why below, and run Vuldatabase again once they are fixed.</source>
            <translation type="unfinished">
                <numerusform />
                <numerusform />
            </translation>
        </message>
        <message>
            <source>not given</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>(no unit)</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>sound</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>still being written</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>not a sound scan</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>cannot be read as a TIFF file</source>
            <translation type="unfinished" />
        </message>
        <message numerus="yes">
            <source>%1 × %2, %n bit(s) per pixel</source>
            <translation type="unfinished">
                <numerusform />
                <numerusform />
            </translation>
        </message>
        <message>
            <source>%1 (%2 bytes)</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>cancelled</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>its tiles cannot be read</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>tile %1 cannot be read</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>its rows cannot be read</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>row %1 cannot be read</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>strip %1 cannot be read</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>its kind of picture cannot be shown: %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>its strips or tiles are too large to show</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>the pixels at %1, %2 cannot be read</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>the file cannot be opened: %1</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>not a TIFF file</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>the scan gives no pixel size</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>no room to show it</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>no memory for the reduced picture</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>not enough memory to read it</source>
            <translation type="unfinished" />
        </message>
    </context>
    <context>
        <name>oplever::window::DataNavigator</name>
        <message numerus="yes">
            <source>%n record(s)</source>
            <translation type="unfinished">
                <numerusform />
                <numerusform />
            </translation>
        </message>
    </context>
    <context>
        <name>oplever::window::Oplever</name>
        <message>
            <source>The drive %1 is not ready: %2</source>
            <translation type="unfinished" />
        </message>
        <message numerus="yes">
            <source>Before this, %n scan(s) were registered and moved to %1.</source>
            <translation type="unfinished">
                <numerusform />
                <numerusform />
            </translation>
        </message>
        <message numerus="yes">
            <source>%n scan(s) were registered already and stay where they are.</source>
            <translation type="unfinished">
                <numerusform />
                <numerusform />
            </translation>
        </message>
    </context>
    <context>
        <name>oplever::window::ScanPreview</name>
        <message>
            <source>Scan</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>File:</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Drawing name:</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Pixels:</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Resolution:</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Pages:</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Compression:</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>File size:</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Checks:</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>checking…</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>Reading…</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The scan cannot be read now: %1.</source>
            <translation type="unfinished" />
        </message>
        <message>
            <source>The picture cannot be shown: %1.</source>
            <translation type="unfinished" />
        </message>
    </context>
</TS>
