<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl">
<context>
    <name>Command</name>
    <message>
        <source>batch %1</source>
        <translation>batch %1</translation>
    </message>
    <message>
        <source>taken in earlier in this run</source>
        <translation>eerder in deze run ingelezen</translation>
    </message>
    <message>
        <source>its name holds unreadable characters, so no drawing name can be read from it; rename it</source>
        <translation>de naam bevat onleesbare tekens, dus er is geen tekeningnaam uit te lezen; geef het bestand een andere naam</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>onbekende optie %1</translation>
    </message>
    <message>
        <source>--%1 takes no value</source>
        <translation>--%1 neemt geen waarde</translation>
    </message>
    <message>
        <source>unknown option --%1</source>
        <translation>onbekende optie --%1</translation>
    </message>
    <message>
        <source>--%1 needs a value</source>
        <translation>--%1 heeft een waarde nodig</translation>
    </message>
    <message>
        <source>--batch belongs to the command intake</source>
        <translation>--batch hoort bij de opdracht intake</translation>
    </message>
    <message>
        <source>%1 takes no arguments</source>
        <translation>%1 neemt geen argumenten</translation>
    </message>
    <message>
        <source>intake needs exactly one FOLDER</source>
        <translation>intake heeft precies één MAP nodig</translation>
    </message>
    <message>
        <source>%1 needs exactly one FOLDER</source>
        <translation>%1 heeft precies één MAP nodig</translation>
    </message>
    <message>
        <source>%1 takes the batch as its argument, not --batch</source>
        <translation>%1 neemt de batch als argument, niet --batch</translation>
    </message>
    <message>
        <source>%1 needs exactly one BATCH</source>
        <translation>%1 heeft precies één BATCH nodig</translation>
    </message>
    <message>
        <source>unknown command %1</source>
        <translation>onbekende opdracht %1</translation>
    </message>
    <message>
        <source>Try &apos;oplever --help&apos; for more information.</source>
        <translation>Zie &apos;oplever --help&apos; voor meer informatie.</translation>
    </message>
    <message>
        <source>The register %1 keeps fingerprints already (table SCANBESTAND); nothing was changed.</source>
        <translation>Het register %1 bewaart al vingerafdrukken (tabel SCANBESTAND); er is niets veranderd.</translation>
    </message>
    <message>
        <source>Added to the register %1: %2</source>
        <translation>Toegevoegd aan het register %1: %2</translation>
    </message>
    <message>
        <source>Fingerprints stored: %1</source>
        <translation>Vingerafdrukken opgeslagen: %1</translation>
    </message>
    <message>
        <source>Fingerprinted already: %1</source>
        <translation>Had al een vingerafdruk: %1</translation>
    </message>
    <message>
        <source>Without a drawing record: %1</source>
        <translation>Zonder tekeningrecord: %1</translation>
    </message>
    <message>
        <source>Same content as a fingerprinted scan: %1</source>
        <translation>Zelfde inhoud als een scan met vingerafdruk: %1</translation>
    </message>
    <message>
        <source>Unreadable: %1</source>
        <translation>Onleesbaar: %1</translation>
    </message>
    <message>
        <source>Created an empty register at %1</source>
        <translation>Leeg register gemaakt op %1</translation>
    </message>
    <message>
        <source>[%1%2] %3/%4 | moved %5, already registered %6 | folder %7/%8 %9 | %10</source>
        <translation>[%1%2] %3/%4 | verplaatst %5, al geregistreerd %6 | map %7/%8 %9 | %10</translation>
    </message>
    <message>
        <source>Batch: %1</source>
        <translation>Batch: %1</translation>
    </message>
    <message>
        <source>Export folder: %1</source>
        <translation>Exportmap: %1</translation>
    </message>
    <message>
        <source>Records carry batch: %1</source>
        <translation>Records krijgen batch: %1</translation>
    </message>
    <message>
        <source>Registered and moved: %1</source>
        <translation>Geregistreerd en verplaatst: %1</translation>
    </message>
    <message>
        <source>Already registered: %1</source>
        <translation>Al geregistreerd: %1</translation>
    </message>
    <message>
        <source>Left in their folders: %1</source>
        <translation>In hun map gelaten: %1</translation>
    </message>
    <message>
        <source>The intake stopped there. The files counted in the summary stay registered and moved.</source>
        <translation>Het inlezen is daar gestopt. De bestanden die het overzicht telt, blijven geregistreerd en verplaatst.</translation>
    </message>
    <message>
        <source>The window program %1 cannot be started. Reinstall oplever, or use the command line: oplever --help</source>
        <translation>Het vensterprogramma %1 kan niet starten. Installeer oplever opnieuw, of gebruik de opdrachtregel: oplever --help</translation>
    </message>
    <message>
        <source>There is no display to open the window on (DISPLAY is not set). Start it on a desktop, or use the command line: oplever --help</source>
        <translation>Er is geen beeldscherm om het venster op te openen (DISPLAY is niet gezet). Start het op een bureaublad, of gebruik de opdrachtregel: oplever --help</translation>
    </message>
    <message>
        <source>This program only opens the window; the commands are run by oplever.</source>
        <translation>Dit programma opent alleen het venster; de opdrachten voert oplever uit.</translation>
    </message>
    <message>
        <source>%1 (note: %2)</source>
        <translation>%1 (let op: %2)</translation>
    </message>
    <message>
        <source>--quick and --deep exclude each other</source>
        <translation>--quick en --deep sluiten elkaar uit</translation>
    </message>
    <message>
        <source>Batch %1 has no drawings in the register: nothing was verified.</source>
        <translation>Batch %1 heeft geen tekeningen in het register: er is niets gecontroleerd.</translation>
    </message>
    <message>
        <source>Usage: oplever [SETTINGS] [COMMAND]

Oplever registers scanned drawings (TIFF files) in the drawing register, moves
them into the export folder of the current batch, and writes a batch&apos;s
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
                         Open a new batch, as the window&apos;s start does, then
                         take in the scans of FOLDER, or of each folder
                         directly below it, as the button &quot;Vuldatabase&quot; does.
                         --batch TEXT stamps the new drawing records with TEXT
                         instead of the new batch number, and the files go to
                         TEXT&apos;s export folder (made if missing).
                           oplever intake /media/scans/K12
                         Each new scan is checked first; one still being
                         written, not a sound TIFF file, or with the same
                         content as a scan taken in before (its SHA-256
                         fingerprint) stays in its folder, unregistered, and
                         is listed with its reason under &quot;Left in their
                         folders&quot; (exit status 3).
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
                         libpq&apos;s connection parameters may follow after a ?,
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
  --export-root DIR      OPLEVER_EXPORT_ROOT. Every start creates its batch&apos;s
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
</source>
        <translation>Gebruik: oplever [INSTELLINGEN] [OPDRACHT]

Oplever registreert gescande tekeningen (TIFF-bestanden) in het
tekeningenregister, verplaatst ze naar de exportmap van de huidige batch en
schrijft de opleverlijst van een batch. Zonder opdracht opent het het venster.

Opdrachten:
  (geen)                 Open het venster. Elke start opent een nieuwe batch.
  init-register          Maak een leeg register (de tabellen en hun indexen)
                         op de plaats van het register. Weigert, zonder iets
                         te veranderen, als de tabellen er al zijn.
                           oplever init-register
  upgrade-register       Voeg de tabel met vingerafdrukken SCANBESTAND (en
                         haar indexen) toe aan een register van daarvoor, en
                         verder niets. Bestaat die al, dan meldt het dat en
                         verandert het niets.
  intake MAP [--batch TEKST]
                         Open een nieuwe batch, zoals de start van het venster
                         doet, en lees dan de scans in van MAP, of van elke
                         map direct daaronder, zoals de knop &quot;Vuldatabase&quot;
                         doet. --batch TEKST geeft de nieuwe tekeningrecords
                         TEKST als batch in plaats van het nieuwe batchnummer,
                         en de bestanden gaan naar de exportmap van TEKST
                         (gemaakt als die ontbreekt).
                           oplever intake /media/scans/K12
                         Elke nieuwe scan wordt eerst gecontroleerd; een scan
                         die nog wordt geschreven, geen goed TIFF-bestand is,
                         of dezelfde inhoud heeft als een eerder ingelezen
                         scan (zijn SHA-256-vingerafdruk), blijft
                         ongeregistreerd in zijn map en staat met de reden
                         onder &quot;In hun map gelaten&quot; (afsluitcode 3).
  check MAP              Wat inlezen van MAP met elk bestand zou doen, zonder
                         iets te veranderen (het register wordt alleen
                         gelezen): één regel per bestand, gescheiden door
                         tabs: new, registered, undecodable, unsettled,
                         invalid of duplicate; het bestand; een toelichting.
                         De aantallen volgen op de foutuitvoer. Afsluitcode 3
                         als een bestand zou blijven staan of het inlezen zou
                         stoppen.
                           oplever check /media/scans/K12
  deliver BATCH          Schrijf de opleverlijst innBATCH.txt van BATCH in de
                         gegevensmap, en daarnaast innBATCH.sha256: de
                         vingerafdrukken van de scans, zoals sha256sum -c ze
                         leest in de map met de scans (geen als geen enkele
                         tekening van BATCH er een heeft). Opent geen batch.
                           oplever deliver 07
  verify BATCH           Lees het geëxporteerde bestand van elke tekening van
                         BATCH opnieuw: één regel per tekening, gescheiden
                         door tabs: ok, changed (met de SHA-256 van nu),
                         missing, of unverified (geen vingerafdruk in het
                         register); het bestand. De aantallen volgen op de
                         foutuitvoer. Afsluitcode 3 als er een niet ok is, of
                         als BATCH geen tekeningen heeft. Leest alleen.
                           oplever verify 07
  fingerprint MAP        Sla de vingerafdrukken op van tekeningen die zijn
                         ingelezen voordat er vingerafdrukken werden bewaard,
                         uit hun bestanden in MAP en de mappen direct
                         daaronder. Een bestand met dezelfde inhoud als een
                         scan met vingerafdruk wordt genoemd, niet opgeslagen
                         (afsluitcode 3). Verandert geen tekeningrecord en
                         verplaatst geen bestand.
                           oplever fingerprint /mnt/scanroot/export/07

Instellingen (een optie gaat voor haar omgevingsvariabele):
  --data-dir MAP         OPLEVER_DATA_DIR. De gegevensmap van het district: de
                         opleverlijsten komen hier, en standaard ook het
                         register. Standaard: $XDG_DATA_HOME/oplever, anders
                         ~/.local/share/oplever.
                           --data-dir /mnt/scanroot/districten/inn/data
  --register PLAATS      OPLEVER_REGISTER. Een SQLite-bestand, of een
                         PostgreSQL-database als
                         postgresql://gebruiker@host:poort/dbnaam (het
                         wachtwoord komt uit PGPASSWORD of ~/.pgpass).
                         Verbindingsinstellingen van libpq mogen volgen na een
                         ?, verbonden door &amp;, zoals in
                         ?sslmode=verify-full&amp;sslrootcert=/etc/oplever/ca.crt
                         De URL neemt sslmode, sslrootcert, sslcert, sslkey,
                         sslcrl, sslcrldir, ssl_min_protocol_version,
                         channel_binding, connect_timeout, application_name,
                         target_session_attrs, host (een server, of een
                         socketmap: ?host=/var/run/postgresql), hostaddr,
                         keepalives, keepalives_idle, keepalives_interval en
                         keepalives_count; elke andere wordt geweigerd.
                         Standaard: Zwm_tek.sqlite in de gegevensmap.
                           --register postgresql://oplever@regserver:5432/register
  --export-root MAP      OPLEVER_EXPORT_ROOT. Elke start maakt hieronder de
                         exportmap van zijn batch. Standaard: ~/oplever.
                           OPLEVER_EXPORT_ROOT=/srv/oplever oplever
  --settle SECONDEN      OPLEVER_SETTLE_SECONDS. Een scan die korter dan dit
                         geleden is gewijzigd, wordt nog geschreven en wacht
                         op een latere run. 0 zet het wachten uit.
                         Standaard: 5. Een scan die een ander programma open
                         heeft om te schrijven, wacht ook, waar het systeem
                         dat kan zien (een eigen scan op een lokale schijf).
  --quick                OPLEVER_QUICK_CHECK=1. Controleer alleen de opbouw
                         van elke nieuwe scan (elke pagina, zijn beeldgegevens
                         binnen het bestand) in plaats van elke strook of
                         tegel te ontcijferen: sneller bij grote scans, maar
                         gecomprimeerde gegevens die binnen het bestand
                         beschadigd zijn, vallen niet op.
  --deep                 OPLEVER_DEEP_CHECK=1. Ontcijfer elke strook of tegel
                         van elke nieuwe scan voordat hij wordt ingelezen:
                         de standaard.

Taal:
  OPLEVER_LANGUAGE       nl of en: de taal van de meldingen en het venster,
                         wat de taalinstelling ook zegt. Zonder deze variabele
                         beslist de taalinstelling (LC_ALL, LC_MESSAGES,
                         LANG): nl_* geeft Nederlands, elke andere Engels.

Andere opties:
  -h, --help             Toon deze tekst.
  --version              Toon de versie.

Een run die stopte tussen het registreren en het verplaatsen van een scan,
wordt afgemaakt door de volgende start op dezelfde werkplek (logboek:
EXPORT_ROOT/.oplever-journal).

Afsluitcode: 0 gelukt, 1 fout (het nummer en de tekst op de foutuitvoer),
2 fout in het gebruik, 3 de run is voltooid maar liet scans in hun map staan.
</translation>
    </message>
    <message>
        <source>Records carry batch: %1, in the export folder %2</source>
        <translation>Records krijgen batch: %1, in de exportmap %2</translation>
    </message>
</context>
<context>
    <name>Common</name>
    <message>
        <source>%1=%2 names no language this program speaks (nl or en); it follows the locale instead.</source>
        <translation>%1=%2 is geen taal die dit programma spreekt (nl of en); de taalinstelling van het systeem geldt.</translation>
    </message>
    <message>
        <source>Failure %1: %2</source>
        <translation>Fout %1: %2</translation>
    </message>
    <message>
        <source>%1 Cause: %2</source>
        <translation>%1 Oorzaak: %2</translation>
    </message>
    <message>
        <source>The folder %1 cannot be read. Check that it exists and that you may open it.</source>
        <translation>De map %1 kan niet worden gelezen. Controleer of de map bestaat en of u haar mag openen.</translation>
    </message>
    <message>
        <source>The waiting time %1 (--settle or %2) cannot be used. Give a whole number of seconds from 0 to %3.</source>
        <translation>De wachttijd %1 (--settle of %2) is niet bruikbaar. Geef een heel aantal seconden van 0 tot en met %3.</translation>
    </message>
    <message>
        <source>The setting %1=%2 cannot be used. Set it to 0 or 1.</source>
        <translation>De instelling %1=%2 is niet bruikbaar. Zet haar op 0 of 1.</translation>
    </message>
    <message>
        <source>The program asked for a part of the text %1 that does not exist (from character %2, %3 characters).</source>
        <translation>Het programma vroeg een deel van de tekst %1 dat niet bestaat (vanaf teken %2, %3 tekens).</translation>
    </message>
    <message>
        <source>The folder %1 has unreadable characters in its name, so it cannot be opened by that name. Rename the folder.</source>
        <translation>De naam van de map %1 bevat onleesbare tekens, dus de map kan onder die naam niet worden geopend. Geef de map een andere naam.</translation>
    </message>
    <message>
        <source>it holds the control character %1</source>
        <translation>hij bevat het stuurteken %1</translation>
    </message>
    <message>
        <source>a file name may not hold %1</source>
        <translation>een bestandsnaam mag geen %1 bevatten</translation>
    </message>
    <message>
        <source>it holds a broken character</source>
        <translation>hij bevat een beschadigd teken</translation>
    </message>
    <message>
        <source>The settings %1=%2 and %3=%4 contradict each other. Set one of them.</source>
        <translation>De instellingen %1=%2 en %3=%4 spreken elkaar tegen. Zet er één van.</translation>
    </message>
    <message>
        <source>Ask the administrator to create the register.</source>
        <translation>Vraag de beheerder het register aan te maken.</translation>
    </message>
    <message>
        <source>Ask the administrator to set the data folder.</source>
        <translation>Vraag de beheerder de gegevensmap in te stellen.</translation>
    </message>
    <message>
        <source>a folder name on Windows may not end in a space or a dot</source>
        <translation>een mapnaam mag onder Windows niet op een spatie of een punt eindigen</translation>
    </message>
    <message>
        <source>%1 is a name Windows keeps for a device</source>
        <translation>%1 is een naam die Windows voor een apparaat gebruikt</translation>
    </message>
</context>
<context>
    <name>Delivery</name>
    <message>
        <source>no temporary file can be made in the data folder %1</source>
        <translation>in de gegevensmap %1 kan geen tijdelijk bestand worden gemaakt</translation>
    </message>
    <message>
        <source>writing the temporary file %1 failed</source>
        <translation>het tijdelijke bestand %1 kon niet worden geschreven</translation>
    </message>
    <message>
        <source>the temporary file %1 could not be saved to disk</source>
        <translation>het tijdelijke bestand %1 kon niet op schijf worden vastgelegd</translation>
    </message>
    <message>
        <source>closing the temporary file %1 failed</source>
        <translation>het tijdelijke bestand %1 kon niet worden gesloten</translation>
    </message>
    <message>
        <source>the temporary file %1 could not take its place</source>
        <translation>het tijdelijke bestand %1 kon niet op zijn plaats worden gezet</translation>
    </message>
    <message>
        <source>The delivery list %1 cannot be written: %2. Check that you may write in the data folder.</source>
        <translation>De opleverlijst %1 kan niet worden geschreven: %2. Controleer of u in de gegevensmap mag schrijven.</translation>
    </message>
    <message>
        <source>The checksum file %1 cannot be written: %2. Check that you may write in the data folder.</source>
        <translation>Het bestand met controlegetallen %1 kan niet worden geschreven: %2. Controleer of u in de gegevensmap mag schrijven.</translation>
    </message>
    <message>
        <source>the list would not stand in the data folder %1</source>
        <translation>de lijst zou dan niet in de gegevensmap %1 staan</translation>
    </message>
    <message numerus="yes">
        <source>Wrote %1: %n drawing line(s)</source>
        <translation>
            <numerusform>%1 geschreven: %n tekeningregel</numerusform>
            <numerusform>%1 geschreven: %n tekeningregels</numerusform>
        </translation>
    </message>
    <message>
        <source>Batch %1 has no drawings: the list holds the header line only.</source>
        <translation>Batch %1 heeft geen tekeningen: de lijst bevat alleen de kopregel.</translation>
    </message>
    <message numerus="yes">
        <source>%n character(s) that Windows-1252 cannot hold were written as ?</source>
        <translation>
            <numerusform>%n teken dat Windows-1252 niet kent, is als ? geschreven</numerusform>
            <numerusform>%n tekens die Windows-1252 niet kent, zijn als ? geschreven</numerusform>
        </translation>
    </message>
    <message>
        <source>The register keeps no fingerprints of the scans, so no checksum file was written; oplever upgrade-register adds them.</source>
        <translation>Het register bewaart geen vingerafdrukken van de scans, dus er is geen bestand met controlegetallen geschreven; oplever upgrade-register voegt ze toe.</translation>
    </message>
    <message>
        <source>No checksum file was written: with this batch text its name would be too long for the file system.</source>
        <translation>Er is geen bestand met controlegetallen geschreven: met deze batchtekst wordt de naam te lang voor het bestandssysteem.</translation>
    </message>
    <message numerus="yes">
        <source>Wrote %1: %n checksum(s) (sha256sum -c checks them)</source>
        <translation>
            <numerusform>%1 geschreven: %n controlegetal (sha256sum -c controleert het)</numerusform>
            <numerusform>%1 geschreven: %n controlegetallen (sha256sum -c controleert ze)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n drawing(s) of the batch have no fingerprint: they were taken in before fingerprints were kept.</source>
        <translation>
            <numerusform>%n tekening van de batch heeft geen vingerafdruk: ze is ingelezen voordat er vingerafdrukken werden bewaard.</numerusform>
            <numerusform>%n tekeningen van de batch hebben geen vingerafdruk: ze zijn ingelezen voordat er vingerafdrukken werden bewaard.</numerusform>
        </translation>
    </message>
    <message>
        <source>not there</source>
        <translation>niet aanwezig</translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation>niet te lezen: %1</translation>
    </message>
    <message>
        <source>The batch text %1 cannot name a delivery list: %2. Use a batch text without it.</source>
        <translation>Met de batchtekst %1 kan geen opleverlijst worden benoemd: %2. Gebruik een batchtekst zonder dat teken.</translation>
    </message>
    <message>
        <source>The earlier checksum file %1 cannot be removed, and it would not match the new delivery list. Check that you may write in the data folder.</source>
        <translation>Het eerdere bestand met controlegetallen %1 kan niet worden verwijderd, en het zou niet bij de nieuwe opleverlijst passen. Controleer of u in de gegevensmap mag schrijven.</translation>
    </message>
    <message>
        <source>No checksum file was written: no drawing of the batch has a fingerprint.</source>
        <translation>Er is geen bestand met controlegetallen geschreven: geen enkele tekening van de batch heeft een vingerafdruk.</translation>
    </message>
    <message>
        <source>Removed the earlier checksum file %1: it does not match the new list.</source>
        <translation>Het eerdere bestand met controlegetallen %1 is verwijderd: het past niet bij de nieuwe lijst.</translation>
    </message>
    <message>
        <source>no fingerprint in the register; oplever fingerprint FOLDER stores one from the scan&apos;s file</source>
        <translation>geen vingerafdruk in het register; oplever fingerprint MAP slaat er een op uit het bestand van de scan</translation>
    </message>
    <message>
        <source>Check the setting --data-dir (OPLEVER_DATA_DIR).</source>
        <translation>Controleer de instelling --data-dir (OPLEVER_DATA_DIR).</translation>
    </message>
    <message>
        <source>The data folder %1 does not exist.</source>
        <translation>De gegevensmap %1 bestaat niet.</translation>
    </message>
    <message>
        <source>The data folder %1 is not a folder.</source>
        <translation>De gegevensmap %1 is geen map.</translation>
    </message>
</context>
<context>
    <name>Intake</name>
    <message>
        <source>The file name %1 is too short to hold a drawing name. Rename the file like 123_4567.TIF and take it in again.</source>
        <translation>De bestandsnaam %1 is te kort voor een tekeningnaam. Geef het bestand een naam als 123_4567.TIF en lees het opnieuw in.</translation>
    </message>
    <message>
        <source>The file name %1 holds a B or W, so its first letter and the extension are taken off, and then nothing is left of it. Rename the file like B123_4567.TIF and take it in again.</source>
        <translation>De bestandsnaam %1 bevat een B of W, dus de eerste letter en de extensie gaan eraf, en dan blijft er niets over. Geef het bestand een naam als B123_4567.TIF en lees het opnieuw in.</translation>
    </message>
    <message>
        <source>The file name %1 lacks the &quot;_&quot; that separates the map number from the sheet number. Rename the file like 123_4567.TIF and take it in again.</source>
        <translation>In de bestandsnaam %1 ontbreekt de &quot;_&quot; tussen het kaartnummer en het bladnummer. Geef het bestand een naam als 123_4567.TIF en lees het opnieuw in.</translation>
    </message>
    <message>
        <source>The file name %1 is too short: before the extension it needs at least 4 characters, like 123_4567.TIF. Rename the file and take it in again.</source>
        <translation>De bestandsnaam %1 is te kort: vóór de extensie zijn minstens 4 tekens nodig, zoals in 123_4567.TIF. Geef het bestand een andere naam en lees het opnieuw in.</translation>
    </message>
    <message>
        <source>The file %1 cannot be moved from the folder %2 into the export folder %3: %4.</source>
        <translation>Het bestand %1 kan niet uit de map %2 naar de exportmap %3 worden verplaatst: %4.</translation>
    </message>
    <message>
        <source>a file of that name is there already</source>
        <translation>daar staat al een bestand met die naam</translation>
    </message>
    <message>
        <source>its file system cannot move a file without the risk of replacing another one</source>
        <translation>het bestandssysteem kan een bestand niet verplaatsen zonder kans dat een ander bestand wordt overschreven</translation>
    </message>
    <message>
        <source>it offers neither a no-replace rename nor hard links</source>
        <translation>het biedt geen hernoemen zonder vervangen en geen harde koppelingen</translation>
    </message>
    <message>
        <source>the file is no longer in its folder</source>
        <translation>het bestand staat niet meer in zijn map</translation>
    </message>
    <message>
        <source>the export folder does not exist</source>
        <translation>de exportmap bestaat niet</translation>
    </message>
    <message>
        <source>the export folder&apos;s name is taken by something else</source>
        <translation>de naam van de exportmap is door iets anders in gebruik</translation>
    </message>
    <message>
        <source>the system refused it</source>
        <translation>het systeem weigerde dat</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>het is geen gewoon bestand</translation>
    </message>
    <message>
        <source>no temporary file can be made in the export folder</source>
        <translation>in de exportmap kan geen tijdelijk bestand worden gemaakt</translation>
    </message>
    <message>
        <source>copying it failed</source>
        <translation>kopiëren is mislukt</translation>
    </message>
    <message>
        <source>its copy could not be saved to disk</source>
        <translation>de kopie kon niet op schijf worden vastgelegd</translation>
    </message>
    <message>
        <source>writing its copy failed</source>
        <translation>de kopie kon niet worden geschreven</translation>
    </message>
    <message>
        <source>the export folder could not be saved to disk</source>
        <translation>de exportmap kon niet op schijf worden vastgelegd</translation>
    </message>
    <message>
        <source>it cannot be removed from its folder, so its copy in the export folder was taken away again</source>
        <translation>het kan niet uit zijn map worden verwijderd, dus de kopie in de exportmap is weer weggehaald</translation>
    </message>
    <message>
        <source>cannot be read: %1</source>
        <translation>niet te lezen: %1</translation>
    </message>
    <message>
        <source>same content as a scan fingerprinted meanwhile</source>
        <translation>zelfde inhoud als een scan die intussen een vingerafdruk kreeg</translation>
    </message>
    <message>
        <source> Its new record was taken out of the register again: the file stays in its folder and a later run takes it in.</source>
        <translation> Het nieuwe record is weer uit het register gehaald: het bestand blijft in zijn map en een volgende run leest het in.</translation>
    </message>
    <message>
        <source> Its new record was taken out of the register again: the file is no longer in its folder.</source>
        <translation> Het nieuwe record is weer uit het register gehaald: het bestand staat niet meer in zijn map.</translation>
    </message>
    <message>
        <source> Its new record could not be taken out of the register again (%1).</source>
        <translation> Het nieuwe record kon niet meer uit het register worden gehaald (%1).</translation>
    </message>
    <message>
        <source>same content as a scan taken in meanwhile</source>
        <translation>zelfde inhoud als een scan die intussen is ingelezen</translation>
    </message>
    <message>
        <source>The register %1 refused the new drawing record for %2 as a double, but holds no record of that name. Ask the register&apos;s keeper to look at its rules.</source>
        <translation>Het register %1 weigerde het nieuwe tekeningrecord voor %2 als dubbel, maar heeft geen record met die naam. Vraag de beheerder van het register de regels na te kijken.</translation>
    </message>
    <message numerus="yes">
        <source> and %n more</source>
        <translation>
            <numerusform> en nog %n</numerusform>
            <numerusform> en nog %n</numerusform>
        </translation>
    </message>
    <message>
        <source>The folder %1 holds scans whose names hold unreadable characters: %2. They stay in the folder; rename them and take the folder in again.</source>
        <translation>De map %1 bevat scans met onleesbare tekens in de naam: %2. Ze blijven in de map staan; geef ze een andere naam en lees de map opnieuw in.</translation>
    </message>
    <message>
        <source>The register keeps no fingerprints of the scans, so a scan taken in before under another name cannot be caught; oplever upgrade-register adds them.</source>
        <translation>Het register bewaart geen vingerafdrukken van de scans, dus een scan die al onder een andere naam is ingelezen, valt niet op; oplever upgrade-register voegt ze toe.</translation>
    </message>
    <message>
        <source>The scan %1 was registered by a run that stopped before moving it, and %2. Its record was taken out again, so the next intake takes it in.</source>
        <translation>De scan %1 is geregistreerd door een run die stopte voordat hij verplaatst was, en %2. Het record is weer weggehaald, dus de volgende keer wordt de scan ingelezen.</translation>
    </message>
    <message>
        <source>Finished moving %1 into %2 for a run that stopped.</source>
        <translation>Het verplaatsen van %1 naar %2 is afgemaakt voor een run die stopte.</translation>
    </message>
    <message>
        <source>the move cannot be finished (%1)</source>
        <translation>het verplaatsen kan niet worden afgemaakt (%1)</translation>
    </message>
    <message>
        <source>another file of that name stands in %1</source>
        <translation>in %1 staat een ander bestand met die naam</translation>
    </message>
    <message>
        <source>The scan %1 registered by a run that stopped is neither in its folder nor in %2. Look for it, and take it in again where found.</source>
        <translation>De scan %1, geregistreerd door een run die stopte, staat niet in zijn map en niet in %2. Zoek de scan en lees hem opnieuw in waar u hem vindt.</translation>
    </message>
    <message>
        <source>The move of %1 into %2 could not be saved to disk; the next start looks at it again.</source>
        <translation>Het verplaatsen van %1 naar %2 kon niet op schijf worden vastgelegd; de volgende start kijkt er opnieuw naar.</translation>
    </message>
    <message>
        <source>The folder %1 for the list of moves in progress cannot be created. Check that you may write in the export root.</source>
        <translation>De map %1 voor het verplaatslogboek kan niet worden gemaakt. Controleer of u in de exportbasismap mag schrijven.</translation>
    </message>
    <message>
        <source>The export root %1 could not be saved to disk. Check the disk or share that holds it.</source>
        <translation>De exportbasismap %1 kon niet op schijf worden vastgelegd. Controleer de schijf of netwerkmap waarop zij staat.</translation>
    </message>
    <message>
        <source>The list of moves in progress %1 cannot be made. Check that you may write in the export root.</source>
        <translation>Het verplaatslogboek %1 kan niet worden gemaakt. Controleer of u in de exportbasismap mag schrijven.</translation>
    </message>
    <message>
        <source>The folder %1 for the list of moves in progress could not be saved to disk. Check the disk or share that holds it.</source>
        <translation>De map %1 voor het verplaatslogboek kon niet op schijf worden vastgelegd. Controleer de schijf of netwerkmap waarop zij staat.</translation>
    </message>
    <message>
        <source>The list of moves in progress %1 cannot be written. Check the disk or share that holds it.</source>
        <translation>Het verplaatslogboek %1 kan niet worden geschreven. Controleer de schijf of netwerkmap waarop het staat.</translation>
    </message>
    <message>
        <source>The list of moves in progress %1 could not be saved to disk. Check the disk or share that holds it.</source>
        <translation>Het verplaatslogboek %1 kon niet op schijf worden vastgelegd. Controleer de schijf of netwerkmap waarop het staat.</translation>
    </message>
    <message>
        <source>could not be checked now</source>
        <translation>kon nu niet worden gecontroleerd</translation>
    </message>
    <message>
        <source>same content as %1</source>
        <translation>zelfde inhoud als %1</translation>
    </message>
    <message>
        <source>same content as %1, batch %2</source>
        <translation>zelfde inhoud als %1, batch %2</translation>
    </message>
    <message>
        <source>still being written (changed %1 s ago)</source>
        <translation>wordt nog geschreven (%1 s geleden gewijzigd)</translation>
    </message>
    <message>
        <source>page %1 has no image width</source>
        <translation>pagina %1 heeft geen beeldbreedte</translation>
    </message>
    <message>
        <source>page %1 has no image length</source>
        <translation>pagina %1 heeft geen beeldhoogte</translation>
    </message>
    <message>
        <source>the chain of pages loops back on itself</source>
        <translation>de reeks pagina&apos;s loopt in een kring rond</translation>
    </message>
    <message>
        <source>page %1 cannot be found in the file</source>
        <translation>pagina %1 is niet in het bestand te vinden</translation>
    </message>
    <message>
        <source>cut short inside page %1&apos;s description</source>
        <translation>afgebroken in de beschrijving van pagina %1</translation>
    </message>
    <message>
        <source>page %1 has no image data</source>
        <translation>pagina %1 heeft geen beeldgegevens</translation>
    </message>
    <message>
        <source>page %1 does not say how large its image data is</source>
        <translation>pagina %1 vermeldt niet hoe groot de beeldgegevens zijn</translation>
    </message>
    <message>
        <source>page %1 does not say how its colours are stored</source>
        <translation>pagina %1 vermeldt niet hoe de kleuren zijn opgeslagen</translation>
    </message>
    <message>
        <source>page %1 has an impossible pixel size</source>
        <translation>pagina %1 heeft een onmogelijke pixelgrootte</translation>
    </message>
    <message>
        <source>page %1 uses a compression this program cannot read</source>
        <translation>pagina %1 gebruikt een compressie die dit programma niet kan lezen</translation>
    </message>
    <message>
        <source>page %1 uses a black-and-white compression for a grey or colour image</source>
        <translation>pagina %1 gebruikt een zwart-witcompressie voor een grijs- of kleurenbeeld</translation>
    </message>
    <message>
        <source>page %1 is marked as colour but lacks the colours</source>
        <translation>pagina %1 is als kleur gemarkeerd maar mist de kleuren</translation>
    </message>
    <message>
        <source>cut short: the image data ends at byte %1 of %2</source>
        <translation>afgebroken: de beeldgegevens houden op bij byte %1 van %2</translation>
    </message>
    <message>
        <source>page %1: an image data block is empty</source>
        <translation>pagina %1: een blok beeldgegevens is leeg</translation>
    </message>
    <message>
        <source>page %1: an image data block is too short</source>
        <translation>pagina %1: een blok beeldgegevens is te kort</translation>
    </message>
    <message>
        <source>page %1: the image data cannot be decoded (tile %2)</source>
        <translation>pagina %1: de beeldgegevens zijn niet te ontcijferen (tegel %2)</translation>
    </message>
    <message>
        <source>page %1: the image data cannot be decoded (strip %2)</source>
        <translation>pagina %1: de beeldgegevens zijn niet te ontcijferen (strook %2)</translation>
    </message>
    <message>
        <source>none</source>
        <translation>geen</translation>
    </message>
    <message>
        <source>other (%1)</source>
        <translation>andere (%1)</translation>
    </message>
    <message>
        <source>not a TIFF file</source>
        <translation>geen TIFF-bestand</translation>
    </message>
    <message>
        <source>cut short: the file ends at byte %1</source>
        <translation>afgebroken: het bestand houdt op bij byte %1</translation>
    </message>
    <message>
        <source>in use by another program</source>
        <translation>in gebruik bij een ander programma</translation>
    </message>
    <message numerus="yes">
        <source> The new records of the %n scan(s) after it that had not moved yet were taken out again too; they stay in their folder.</source>
        <translation>
            <numerusform> Het nieuwe record van de %n scan daarna die nog niet verplaatst was, is ook weer weggehaald; die scan blijft in zijn map.</numerusform>
            <numerusform> De nieuwe records van de %n scans daarna die nog niet verplaatst waren, zijn ook weer weggehaald; die scans blijven in hun map.</numerusform>
        </translation>
    </message>
    <message>
        <source> Some new records of the scans after it could not be taken out again (%1); the next start moves their files.</source>
        <translation> Enkele nieuwe records van de scans daarna konden niet meer worden weggehaald (%1); de volgende start verplaatst hun bestanden.</translation>
    </message>
    <message>
        <source> It stays in the folder %1.</source>
        <translation> Het blijft in de map %1 staan.</translation>
    </message>
    <message>
        <source>same content as %1, which was not taken in either; take the folder in again</source>
        <translation>zelfde inhoud als %1, dat evenmin is ingenomen; neem de map opnieuw in</translation>
    </message>
    <message>
        <source>still being written (held open by another program)</source>
        <translation>wordt nog geschreven (een ander programma houdt hem open)</translation>
    </message>
    <message>
        <source>page %1: a tile of %2 is more than this program reads</source>
        <translation>pagina %1: een tegel van %2 is meer dan dit programma leest</translation>
    </message>
    <message>
        <source>page %1: a strip of %2 is more than this program reads</source>
        <translation>pagina %1: een strook van %2 is meer dan dit programma leest</translation>
    </message>
    <message>
        <source>tags out of order</source>
        <translation>tags niet op volgorde</translation>
    </message>
    <message>
        <source>%1 text not properly ended</source>
        <translation>tekst %1 niet goed afgesloten</translation>
    </message>
    <message>
        <source>image data sizes guessed</source>
        <translation>grootte van de beeldgegevens geschat</translation>
    </message>
    <message>
        <source>the chain of pages loops back to an earlier page</source>
        <translation>de reeks pagina&apos;s verwijst terug naar een eerdere pagina</translation>
    </message>
    <message>
        <source>rows of the wrong length, evened out by libtiff</source>
        <translation>rijen van de verkeerde lengte, door libtiff rechtgetrokken</translation>
    </message>
    <message>
        <source>image data running past its rows, cut off by libtiff</source>
        <translation>beeldgegevens die voorbij hun rijen lopen, door libtiff afgekapt</translation>
    </message>
    <message>
        <source>The run was stopped on request before %1: it and the scans after it were not taken in and stay where they are.</source>
        <translation>De run is op verzoek gestopt vóór %1: deze scan en de scans erna zijn niet ingelezen en blijven waar ze zijn.</translation>
    </message>
    <message>
        <source>The run was stopped on request before the folder %1: it and the folders after it were not taken in.</source>
        <translation>De run is op verzoek gestopt vóór de map %1: deze map en de mappen erna zijn niet ingelezen.</translation>
    </message>
    <message>
        <source>%1 (libtiff: %2)</source>
        <translation>%1 (libtiff: %2)</translation>
    </message>
    <message>
        <source>other quirks, read past by libtiff</source>
        <translation>andere eigenaardigheden, door libtiff overgeslagen</translation>
    </message>
    <message>
        <source>the file is damaged</source>
        <translation>het bestand is beschadigd</translation>
    </message>
    <message>
        <source>cut short: the file ends at byte %1, before page %2</source>
        <translation>afgebroken: het bestand houdt op bij byte %1, vóór pagina %2</translation>
    </message>
</context>
<context>
    <name>Register</name>
    <message>
        <source>The register %1 is not a file. Check the setting --register (OPLEVER_REGISTER).</source>
        <translation>Het register %1 is geen bestand. Controleer de instelling --register (OPLEVER_REGISTER).</translation>
    </message>
    <message>
        <source>The register server refused the login for %1. Check the user name and the password (PGPASSWORD or the password file ~/.pgpass).</source>
        <translation>De registerserver heeft de aanmelding voor %1 geweigerd. Controleer de gebruikersnaam en het wachtwoord (PGPASSWORD of het wachtwoordbestand ~/.pgpass).</translation>
    </message>
    <message>
        <source>The register %1 cannot be opened. Check that the server or drive that holds it can be reached, then try again.</source>
        <translation>Het register %1 kan niet worden geopend. Controleer of de server of het station waarop het staat bereikbaar is en probeer het opnieuw.</translation>
    </message>
    <message>
        <source>The register %1 refused the fingerprint %2 of %3: a fingerprint has 64 characters, each a digit 0-9 or a small letter a-f.</source>
        <translation>Het register %1 heeft de vingerafdruk %2 van %3 geweigerd: een vingerafdruk heeft 64 tekens, elk een cijfer 0-9 of een kleine letter a-f.</translation>
    </message>
    <message>
        <source>looking up the fingerprint of %1</source>
        <translation>het opzoeken van de vingerafdruk van %1</translation>
    </message>
    <message numerus="yes">
        <source>looking up the fingerprint of %1 and the %n scan(s) after it</source>
        <translation>
            <numerusform>het opzoeken van de vingerafdruk van %1 en %n volgende scan</numerusform>
            <numerusform>het opzoeken van de vingerafdruk van %1 en de %n volgende scans</numerusform>
        </translation>
    </message>
    <message>
        <source>The register %1 has no table SCANBESTAND, which holds the fingerprints of the scans and is needed for %2. Add the table with: oplever upgrade-register</source>
        <translation>Het register %1 heeft geen tabel SCANBESTAND, die de vingerafdrukken van de scans bevat en nodig is voor %2. Voeg de tabel toe met: oplever upgrade-register</translation>
    </message>
    <message>
        <source>adding the table SCANBESTAND</source>
        <translation>het toevoegen van de tabel SCANBESTAND</translation>
    </message>
    <message>
        <source>looking up fingerprints</source>
        <translation>het opzoeken van vingerafdrukken</translation>
    </message>
    <message>
        <source>looking up the fingerprint %1</source>
        <translation>het opzoeken van de vingerafdruk %1</translation>
    </message>
    <message numerus="yes">
        <source>looking up the fingerprint %1 and the %n fingerprint(s) after it</source>
        <translation>
            <numerusform>het opzoeken van de vingerafdruk %1 en %n volgende vingerafdruk</numerusform>
            <numerusform>het opzoeken van de vingerafdruk %1 en de %n volgende vingerafdrukken</numerusform>
        </translation>
    </message>
    <message>
        <source>looking up fingerprints by file name</source>
        <translation>het opzoeken van vingerafdrukken op bestandsnaam</translation>
    </message>
    <message>
        <source>reading the fingerprints of batch %1</source>
        <translation>het lezen van de vingerafdrukken van batch %1</translation>
    </message>
    <message>
        <source>storing the fingerprint of %1</source>
        <translation>het opslaan van de vingerafdruk van %1</translation>
    </message>
    <message numerus="yes">
        <source>storing the fingerprint of %1 and the %n scan(s) after it</source>
        <translation>
            <numerusform>het opslaan van de vingerafdruk van %1 en %n volgende scan</numerusform>
            <numerusform>het opslaan van de vingerafdruk van %1 en de %n volgende scans</numerusform>
        </translation>
    </message>
    <message>
        <source>removing the drawing record of %1 again</source>
        <translation>het weer verwijderen van het tekeningrecord van %1</translation>
    </message>
    <message>
        <source>The register location is not a valid address. Write it as postgresql://user@host:port/dbname.</source>
        <translation>De registerlocatie is geen geldig adres. Schrijf deze als postgresql://user@host:port/dbname.</translation>
    </message>
    <message>
        <source>The register location %1 starts with %2, which this tool cannot use. Write it as postgresql://user@host:port/dbname.</source>
        <translation>De registerlocatie %1 begint met %2, wat dit programma niet kan gebruiken. Schrijf deze als postgresql://user@host:port/dbname.</translation>
    </message>
    <message>
        <source>The register location %1 holds a password as a parameter. Give the password in ~/.pgpass, in PGPASSWORD or before the @ (postgresql://user:password@host/dbname).</source>
        <translation>De registerlocatie %1 bevat een wachtwoord als parameter. Geef het wachtwoord op in ~/.pgpass, in PGPASSWORD of vóór de @ (postgresql://user:password@host/dbname).</translation>
    </message>
    <message>
        <source>The register location %1 has the parameter %2, which it does not take. It takes: %3.</source>
        <translation>De registerlocatie %1 bevat de parameter %2, die niet is toegestaan. Toegestaan zijn: %3.</translation>
    </message>
    <message>
        <source>The register location %1 gives the parameter %2 twice. Give it once.</source>
        <translation>De registerlocatie %1 geeft de parameter %2 twee keer. Geef deze één keer.</translation>
    </message>
    <message>
        <source>The register location %1 gives no value for the parameter %2. Give a value, or leave the parameter out.</source>
        <translation>De registerlocatie %1 geeft geen waarde voor de parameter %2. Geef een waarde, of laat de parameter weg.</translation>
    </message>
    <message>
        <source>In the register location %1, the value of the parameter %2 holds a &apos;;&apos; or a control character, which the database driver cannot take. Remove that character.</source>
        <translation>In de registerlocatie %1 bevat de waarde van de parameter %2 een &apos;;&apos; of een stuurteken, dat het databasestuurprogramma niet aankan. Verwijder dat teken.</translation>
    </message>
    <message>
        <source>In the register location %1, the parameter %2 is %3. Use one of: %4.</source>
        <translation>In de registerlocatie %1 is de parameter %2 gelijk aan %3. Gebruik een van: %4.</translation>
    </message>
    <message>
        <source>In the register location %1, the parameter %2 is %3. Use a whole number.</source>
        <translation>In de registerlocatie %1 is de parameter %2 gelijk aan %3. Gebruik een geheel getal.</translation>
    </message>
    <message>
        <source>The register location %1 names the server twice, before the database and as the parameter &quot;host&quot;. Name it once.</source>
        <translation>De registerlocatie %1 noemt de server twee keer: vóór de database en als de parameter &quot;host&quot;. Noem deze één keer.</translation>
    </message>
    <message>
        <source>a value holds the character U+0000, which the server does not accept</source>
        <translation>een waarde bevat het teken U+0000, dat de server niet accepteert</translation>
    </message>
    <message>
        <source>opening it</source>
        <translation>het openen</translation>
    </message>
    <message>
        <source>reading its tables and fields</source>
        <translation>het lezen van de tabellen en velden</translation>
    </message>
    <message>
        <source>storing the new drawing record for %1</source>
        <translation>het opslaan van het nieuwe tekeningrecord voor %1</translation>
    </message>
    <message numerus="yes">
        <source>storing the new drawing record for %1 and the %n record(s) after it</source>
        <translation>
            <numerusform>het opslaan van het nieuwe tekeningrecord voor %1 en %n volgend record</numerusform>
            <numerusform>het opslaan van het nieuwe tekeningrecord voor %1 en de %n volgende records</numerusform>
        </translation>
    </message>
    <message>
        <source>The register %1 stayed locked by another workstation while %2. Try again in a moment.</source>
        <translation>Een andere werkplek hield het register %1 te lang vergrendeld bij %2. Probeer het zo opnieuw.</translation>
    </message>
    <message>
        <source>The register %1 could not be reached while %2. Check that the server or drive that holds it can be reached, then try again.</source>
        <translation>Het register %1 was niet bereikbaar bij %2. Controleer of de server of het station waarop het staat bereikbaar is en probeer het opnieuw.</translation>
    </message>
    <message>
        <source>The register %1 reported an error while %2.</source>
        <translation>Het register %1 meldde een fout bij %2.</translation>
    </message>
    <message numerus="yes">
        <source>The register %1 refused the value %2 while %3: the field %4 takes at most %n character(s).</source>
        <translation>
            <numerusform>Het register %1 weigerde de waarde %2 bij %3: het veld %4 mag ten hoogste %n teken bevatten.</numerusform>
            <numerusform>Het register %1 weigerde de waarde %2 bij %3: het veld %4 mag ten hoogste %n tekens bevatten.</numerusform>
        </translation>
    </message>
    <message>
        <source>The register %1 refused the value %2 while %3: the field %4 takes only numbers.</source>
        <translation>Het register %1 weigerde de waarde %2 bij %3: het veld %4 mag alleen getallen bevatten.</translation>
    </message>
    <message>
        <source>The folder %1 for the register does not exist. Connect the drive or share that holds it, or create the folder, then run oplever init-register again.</source>
        <translation>De map %1 voor het register bestaat niet. Koppel het station of de gedeelde map waarop deze staat, of maak de map aan, en voer daarna oplever init-register opnieuw uit.</translation>
    </message>
    <message numerus="yes">
        <source>The database %1 already holds %n register table(s) (%2), so nothing was changed. A register can only be created in an empty database.</source>
        <translation>
            <numerusform>De database %1 bevat al %n registertabel (%2), dus er is niets gewijzigd. Een register kan alleen in een lege database worden aangemaakt.</numerusform>
            <numerusform>De database %1 bevat al %n registertabellen (%2), dus er is niets gewijzigd. Een register kan alleen in een lege database worden aangemaakt.</numerusform>
        </translation>
    </message>
    <message>
        <source>starting to create the tables</source>
        <translation>het begin van het aanmaken van de tabellen</translation>
    </message>
    <message>
        <source>creating the tables</source>
        <translation>het aanmaken van de tabellen</translation>
    </message>
    <message>
        <source>saving the new tables</source>
        <translation>het opslaan van de nieuwe tabellen</translation>
    </message>
    <message>
        <source>counting the drawings</source>
        <translation>het tellen van de tekeningen</translation>
    </message>
    <message>
        <source>reading the batch numbers</source>
        <translation>het lezen van de batchnummers</translation>
    </message>
    <message>
        <source>adding the new batch record</source>
        <translation>het toevoegen van het nieuwe batchrecord</translation>
    </message>
    <message>
        <source>reserving a new batch number</source>
        <translation>het reserveren van een nieuw batchnummer</translation>
    </message>
    <message>
        <source>looking up %1</source>
        <translation>het opzoeken van %1</translation>
    </message>
    <message numerus="yes">
        <source>looking up %1 and the %n name(s) after it</source>
        <translation>
            <numerusform>het opzoeken van %1 en %n volgende naam</numerusform>
            <numerusform>het opzoeken van %1 en de %n volgende namen</numerusform>
        </translation>
    </message>
    <message>
        <source>The register %1 already holds a drawing record for %2.</source>
        <translation>Het register %1 bevat al een tekeningrecord voor %2.</translation>
    </message>
    <message>
        <source>marking the drawing record of %1 as found again</source>
        <translation>het markeren van het tekeningrecord van %1 als teruggevonden</translation>
    </message>
    <message numerus="yes">
        <source>marking the drawing record of %1 and the %n record(s) after it as found again</source>
        <translation>
            <numerusform>het markeren van het tekeningrecord van %1 en %n volgend record als teruggevonden</numerusform>
            <numerusform>het markeren van het tekeningrecord van %1 en de %n volgende records als teruggevonden</numerusform>
        </translation>
    </message>
    <message>
        <source>The register %1 refused both 1 and -1 in the field reserve1 while %2: a rule of the table TEKENINGANALOOG allows neither. Ask whoever manages the register to allow one of them.</source>
        <translation>Het register %1 weigerde zowel 1 als -1 in het veld reserve1 bij %2: een regel van de tabel TEKENINGANALOOG staat geen van beide toe. Vraag de beheerder van het register om een van beide toe te staan.</translation>
    </message>
    <message>
        <source>reading the drawings of batch %1 for the delivery list</source>
        <translation>het lezen van de tekeningen van batch %1 voor de opleverlijst</translation>
    </message>
    <message>
        <source>table %1</source>
        <translation>tabel %1</translation>
    </message>
    <message>
        <source>index %1</source>
        <translation>index %1</translation>
    </message>
    <message>
        <source>The index TIFFNUMMER of the table TEKENINGANALOOG in the register %1 cannot be used to find drawings by file name. Replace it with: DROP INDEX TIFFNUMMER; %2</source>
        <translation>De index TIFFNUMMER van de tabel TEKENINGANALOOG in het register %1 is niet bruikbaar om tekeningen op bestandsnaam te vinden. Vervang deze met: DROP INDEX TIFFNUMMER; %2</translation>
    </message>
    <message>
        <source>The table TEKENINGANALOOG of the register %1 has no index TIFFNUMMER, which is needed to find drawings by file name. Create it with: %2</source>
        <translation>De tabel TEKENINGANALOOG van het register %1 heeft geen index TIFFNUMMER, die nodig is om tekeningen op bestandsnaam te vinden. Maak deze aan met: %2</translation>
    </message>
    <message>
        <source>The register %1 has no table %2. Check the setting --register (OPLEVER_REGISTER), or create a register in an empty database with: oplever init-register</source>
        <translation>Het register %1 heeft geen tabel %2. Controleer de instelling --register (OPLEVER_REGISTER), of maak een register aan in een lege database met: oplever init-register</translation>
    </message>
    <message>
        <source>The table %1 of the register %2 has no field %3. Add %3 to the table as a field for whole numbers.</source>
        <translation>De tabel %1 van het register %2 heeft geen veld %3. Voeg %3 aan de tabel toe als veld voor gehele getallen.</translation>
    </message>
    <message>
        <source>The table %1 of the register %2 has no field %3. Add %3 to the table as a text field.</source>
        <translation>De tabel %1 van het register %2 heeft geen veld %3. Voeg %3 aan de tabel toe als tekstveld.</translation>
    </message>
    <message>
        <source>the new drawing records could not be read back</source>
        <translation>de nieuwe tekeningrecords konden niet worden teruggelezen</translation>
    </message>
    <message>
        <source>The register location %1 may not hold a #. Write it as postgresql://user@host:port/dbname.</source>
        <translation>De registerlocatie %1 mag geen # bevatten. Schrijf deze als postgresql://user@host:port/dbname.</translation>
    </message>
    <message>
        <source>The register %1 was written by another workstation each time it was read. Try again in a moment.</source>
        <translation>Het register %1 werd elke keer dat het werd gelezen door een ander werkstation beschreven. Probeer het over een ogenblik opnieuw.</translation>
    </message>
    <message>
        <source>The register file %1 does not exist.</source>
        <translation>Het registerbestand %1 bestaat niet.</translation>
    </message>
    <message>
        <source>Check the setting --register (OPLEVER_REGISTER), or create an empty register with: oplever init-register</source>
        <translation>Controleer de instelling --register (OPLEVER_REGISTER), of maak een leeg register aan met: oplever init-register</translation>
    </message>
    <message>
        <source>The register database %1 does not exist.</source>
        <translation>De registerdatabase %1 bestaat niet.</translation>
    </message>
    <message>
        <source>Create it on the server (createdb), then run oplever init-register.</source>
        <translation>Maak deze aan op de server (createdb) en voer daarna oplever init-register uit.</translation>
    </message>
    <message>
        <source>The register location %1 has a / in the name of the database. Write it as postgresql://user@host:port/dbname.</source>
        <translation>De registerlocatie %1 heeft een / in de naam van de database. Schrijf deze als postgresql://user@host:port/dbname.</translation>
    </message>
    <message>
        <source>The drawing record of %1 in the register %2 was changed by another workstation each time it was to be taken out again. Try again in a moment.</source>
        <translation>Het tekeningrecord van %1 in het register %2 werd elke keer dat het weer verwijderd zou worden door een andere werkplek gewijzigd. Probeer het zo opnieuw.</translation>
    </message>
    <message>
        <source>The register %1 holds no drawing record of %2 in batch %3 to take out again: someone else removed or changed it meanwhile.</source>
        <translation>Het register %1 bevat geen tekeningrecord van %2 in batch %3 om weer te verwijderen: iemand anders heeft het intussen verwijderd of gewijzigd.</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>The folder %1 that should hold the export root cannot be read. Check the setting --export-root (OPLEVER_EXPORT_ROOT).</source>
        <translation>De map %1 waarin de exportbasismap hoort te staan, kan niet worden gelezen. Controleer de instelling --export-root (OPLEVER_EXPORT_ROOT).</translation>
    </message>
    <message>
        <source>The batch number %1 in the table batch is too large: batch numbers go up to %2. Correct or remove that batch record.</source>
        <translation>Het batchnummer %1 in de tabel batch is te groot: batchnummers gaan tot %2. Verbeter of verwijder dat batchrecord.</translation>
    </message>
    <message>
        <source>The highest batch number in the table batch, %1, leaves no next number. Correct or remove that batch record.</source>
        <translation>Na het hoogste batchnummer in de tabel batch, %1, is er geen volgend nummer. Verbeter of verwijder dat batchrecord.</translation>
    </message>
    <message>
        <source>The folder %1 that should hold the export root cannot be created. Check the setting --export-root (OPLEVER_EXPORT_ROOT).</source>
        <translation>De map %1 waarin de exportbasismap hoort te staan, kan niet worden gemaakt. Controleer de instelling --export-root (OPLEVER_EXPORT_ROOT).</translation>
    </message>
    <message>
        <source>The export root %1 cannot be created. Check the setting --export-root (OPLEVER_EXPORT_ROOT).</source>
        <translation>De exportbasismap %1 kan niet worden gemaakt. Controleer de instelling --export-root (OPLEVER_EXPORT_ROOT).</translation>
    </message>
    <message>
        <source>The export folder %1 of the new batch %2 exists already, so the next start takes the following number. Move the old folder away if it is left from earlier.</source>
        <translation>De exportmap %1 van de nieuwe batch %2 bestaat al; de volgende start neemt het volgende nummer. Zet de oude map ergens anders neer als die van eerder is blijven staan.</translation>
    </message>
    <message>
        <source>The export folder %1 of the new batch %2 cannot be created, so the next start takes the following number. Check that you may write in the export root.</source>
        <translation>De exportmap %1 van de nieuwe batch %2 kan niet worden gemaakt; de volgende start neemt het volgende nummer. Controleer of u in de exportbasismap mag schrijven.</translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation>hij is leeg</translation>
    </message>
    <message>
        <source>a folder name may not start with a dot</source>
        <translation>een mapnaam mag niet met een punt beginnen</translation>
    </message>
    <message>
        <source>The batch text %1 cannot name an export folder: %2. Choose or type a batch without it.</source>
        <translation>Met de batchtekst %1 kan geen exportmap worden benoemd: %2. Kies of typ een batch zonder dat.</translation>
    </message>
    <message>
        <source>The export folder %1 of batch %2 cannot be created. Check that the export root is there and that you may write in it, and that no file or link stands under that name.</source>
        <translation>De exportmap %1 van batch %2 kan niet worden gemaakt. Controleer of de exportbasismap er is en of u erin mag schrijven, en of er geen bestand of koppeling onder die naam staat.</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>not given</source>
        <translation>niet vermeld</translation>
    </message>
    <message>
        <source>(no unit)</source>
        <translation>(geen eenheid)</translation>
    </message>
    <message>
        <source>sound</source>
        <translation>goed</translation>
    </message>
    <message>
        <source>still being written</source>
        <translation>wordt nog geschreven</translation>
    </message>
    <message>
        <source>not a sound scan</source>
        <translation>geen goede scan</translation>
    </message>
    <message>
        <source>cannot be read as a TIFF file</source>
        <translation>niet als TIFF-bestand te lezen</translation>
    </message>
    <message numerus="yes">
        <source>%1 × %2, %n bit(s) per pixel</source>
        <translation>
            <numerusform>%1 × %2, %n bit per pixel</numerusform>
            <numerusform>%1 × %2, %n bits per pixel</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 (%2 bytes)</source>
        <translation>%1 (%2 bytes)</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>afgebroken</translation>
    </message>
    <message>
        <source>its tiles cannot be read</source>
        <translation>de tegels zijn niet te lezen</translation>
    </message>
    <message>
        <source>tile %1 cannot be read</source>
        <translation>tegel %1 is niet te lezen</translation>
    </message>
    <message>
        <source>its rows cannot be read</source>
        <translation>de rijen zijn niet te lezen</translation>
    </message>
    <message>
        <source>row %1 cannot be read</source>
        <translation>rij %1 is niet te lezen</translation>
    </message>
    <message>
        <source>strip %1 cannot be read</source>
        <translation>strook %1 is niet te lezen</translation>
    </message>
    <message>
        <source>its strips or tiles are too large to show</source>
        <translation>de stroken of tegels zijn te groot om te tonen</translation>
    </message>
    <message>
        <source>the pixels at %1, %2 cannot be read</source>
        <translation>de pixels op %1, %2 zijn niet te lezen</translation>
    </message>
    <message>
        <source>the file cannot be opened: %1</source>
        <translation>het bestand kan niet worden geopend: %1</translation>
    </message>
    <message>
        <source>not a TIFF file</source>
        <translation>geen TIFF-bestand</translation>
    </message>
    <message>
        <source>the scan gives no pixel size</source>
        <translation>de scan vermeldt geen pixelgrootte</translation>
    </message>
    <message>
        <source>no room to show it</source>
        <translation>geen ruimte om hem te tonen</translation>
    </message>
    <message>
        <source>no memory for the reduced picture</source>
        <translation>geen geheugen voor het verkleinde beeld</translation>
    </message>
    <message>
        <source>not enough memory to read it</source>
        <translation>niet genoeg geheugen om hem te lezen</translation>
    </message>
    <message>
        <source>sound (note: %1)</source>
        <translation>goed (let op: %1)</translation>
    </message>
    <message numerus="yes">
        <source>%1 scan(s) taken in into batch %2, %3 skipped</source>
        <translation>
            <numerusform>%1 scan ingelezen in batch %2, %3 overgeslagen</numerusform>
            <numerusform>%1 scans ingelezen in batch %2, %3 overgeslagen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n scan(s) were left in their folders: they are cut short.</source>
        <translation>
            <numerusform>%n scan is in zijn map gelaten: hij is afgebroken.</numerusform>
            <numerusform>%n scans zijn in hun map gelaten: ze zijn afgebroken.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n scan(s) were left in their folders: they are not sound scans.</source>
        <translation>
            <numerusform>%n scan is in zijn map gelaten: het is geen goede scan.</numerusform>
            <numerusform>%n scans zijn in hun map gelaten: het zijn geen goede scans.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n scan(s) were left in their folders: they are still being written.</source>
        <translation>
            <numerusform>%n scan is in zijn map gelaten: hij wordt nog geschreven.</numerusform>
            <numerusform>%n scans zijn in hun map gelaten: ze worden nog geschreven.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n scan(s) were left in their folders: they hold the same content as a scan taken in before.</source>
        <translation>
            <numerusform>%n scan is in zijn map gelaten: hij heeft dezelfde inhoud als een eerder ingelezen scan.</numerusform>
            <numerusform>%n scans zijn in hun map gelaten: ze hebben dezelfde inhoud als een eerder ingelezen scan.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n cut short</source>
        <translation>
            <numerusform>%n afgebroken</numerusform>
            <numerusform>%n afgebroken</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n not a sound scan</source>
        <translation>
            <numerusform>%n geen goede scan</numerusform>
            <numerusform>%n geen goede scan</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n still being written</source>
        <translation>
            <numerusform>%n wordt nog geschreven</numerusform>
            <numerusform>%n worden nog geschreven</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n the same content as a scan taken in before</source>
        <translation>
            <numerusform>%n met dezelfde inhoud als een eerder ingelezen scan</numerusform>
            <numerusform>%n met dezelfde inhoud als een eerder ingelezen scan</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n scan(s) were left in their folders:</source>
        <translation>
            <numerusform>%n scan is in zijn map gelaten:</numerusform>
            <numerusform>%n scans zijn in hun map gelaten:</numerusform>
        </translation>
    </message>
    <message>
        <source>Each scan, with why, is under “%1”.</source>
        <translation>Elke scan staat met de reden onder “%1”.</translation>
    </message>
    <message>
        <source>Run Vuldatabase again once they are fixed.</source>
        <translation>Start Vuldatabase opnieuw zodra ze in orde zijn.</translation>
    </message>
    <message numerus="yes">
        <source>%n byte(s)</source>
        <translation>
            <numerusform>%n byte</numerusform>
            <numerusform>%n bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>cannot be read: the file is cut short</source>
        <translation>niet te lezen: het bestand is afgebroken</translation>
    </message>
    <message>
        <source>registered already (batch %1); a run leaves it where it is</source>
        <translation>al geregistreerd (batch %1); een run laat het staan waar het staat</translation>
    </message>
    <message>
        <source>registered already; a run leaves it where it is</source>
        <translation>al geregistreerd; een run laat het staan waar het staat</translation>
    </message>
    <message>
        <source>duplicate (%1); a run leaves it where it is</source>
        <translation>dubbel (%1); een run laat het staan waar het staat</translation>
    </message>
    <message>
        <source>%1; a run leaves it for a later run</source>
        <translation>%1; een run laat het liggen voor een volgende run</translation>
    </message>
    <message>
        <source>%1; a run leaves it where it is</source>
        <translation>%1; een run laat het staan waar het staat</translation>
    </message>
    <message>
        <source>its name gives no drawing name; a run stops at it</source>
        <translation>uit de naam is geen tekeningnaam te halen; een run stopt hierbij</translation>
    </message>
    <message>
        <source>%1; not looked up in the register: none is open</source>
        <translation>%1; niet in het register opgezocht: er is er geen geopend</translation>
    </message>
    <message>
        <source>The picture cannot be shown: the file is cut short.</source>
        <translation>Het beeld kan niet worden getoond: het bestand is afgebroken.</translation>
    </message>
    <message>
        <source>The picture cannot be shown: %1.</source>
        <translation>Het beeld kan niet worden getoond: %1.</translation>
    </message>
    <message>
        <source>its kind of picture cannot be shown</source>
        <translation>dit soort beeld kan niet worden getoond</translation>
    </message>
</context>
<context>
    <name>oplever::window::DataNavigator</name>
    <message numerus="yes">
        <source>%n record(s)</source>
        <translation>
            <numerusform>%n record</numerusform>
            <numerusform>%n records</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>oplever::window::Oplever</name>
    <message>
        <source>The drive %1 is not ready: %2</source>
        <translation>Het station %1 is niet klaar: %2</translation>
    </message>
    <message numerus="yes">
        <source>Before this, %n scan(s) were registered and moved to %1.</source>
        <translation>
            <numerusform>Daarvoor is %n scan geregistreerd en verplaatst naar %1.</numerusform>
            <numerusform>Daarvoor zijn %n scans geregistreerd en verplaatst naar %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n scan(s) were registered already and stay where they are.</source>
        <translation>
            <numerusform>%n scan was al geregistreerd en blijft waar hij staat.</numerusform>
            <numerusform>%n scans waren al geregistreerd en blijven waar ze staan.</numerusform>
        </translation>
    </message>
    <message>
        <source>Taking in into batch %1</source>
        <translation>Inlezen in batch %1</translation>
    </message>
    <message>
        <source>Stop after this scan?</source>
        <translation>Stoppen na deze scan?</translation>
    </message>
</context>
<context>
    <name>oplever::window::ScanPreview</name>
    <message>
        <source>Scan</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>Bestand:</translation>
    </message>
    <message>
        <source>Drawing name:</source>
        <translation>Tekeningnaam:</translation>
    </message>
    <message>
        <source>Pixels:</source>
        <translation>Pixels:</translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation>Resolutie:</translation>
    </message>
    <message>
        <source>Pages:</source>
        <translation>Pagina&apos;s:</translation>
    </message>
    <message>
        <source>Compression:</source>
        <translation>Compressie:</translation>
    </message>
    <message>
        <source>File size:</source>
        <translation>Bestandsgrootte:</translation>
    </message>
    <message>
        <source>Checks:</source>
        <translation>Controles:</translation>
    </message>
    <message>
        <source>checking…</source>
        <translation>controleren…</translation>
    </message>
    <message>
        <source>Reading…</source>
        <translation>Lezen…</translation>
    </message>
    <message>
        <source>The scan cannot be read now: %1.</source>
        <translation>De scan is nu niet te lezen: %1.</translation>
    </message>
    <message>
        <source>Details:</source>
        <translation>Details:</translation>
    </message>
    <message>
        <source>cannot be judged now: %1</source>
        <translation>nu niet te beoordelen: %1</translation>
    </message>
    <message>
        <source>no longer in its folder</source>
        <translation>niet meer in zijn map</translation>
    </message>
</context>
</TS>
