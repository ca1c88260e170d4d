<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Delivery</name>
    <message numerus="yes">
        <source>Wrote %1: %n drawing line(s)</source>
        <translation>
            <numerusform>Wrote %1: %n drawing line</numerusform>
            <numerusform>Wrote %1: %n drawing lines</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n character(s) that Windows-1252 cannot hold were written as ?</source>
        <translation>
            <numerusform>%n character that Windows-1252 cannot hold was written as ?</numerusform>
            <numerusform>%n characters that Windows-1252 cannot hold were written as ?</numerusform>
        </translation>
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
</context>
<context>
    <name>Intake</name>
    <message numerus="yes">
        <source> The new records of the %n scan(s) after it that had not moved yet were taken out again too; they stay in their folder.</source>
        <translation>
            <numerusform> The new record of the %n scan after it that had not moved yet was taken out again too; it stays in its folder.</numerusform>
            <numerusform> The new records of the %n scans after it that had not moved yet were taken out again too; they stay in their folder.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> and %n more</source>
        <translation>
            <numerusform> and %n more</numerusform>
            <numerusform> and %n more</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Register</name>
    <message numerus="yes">
        <source>looking up the fingerprint of %1 and the %n scan(s) after it</source>
        <translation>
            <numerusform>looking up the fingerprint of %1 and the %n scan after it</numerusform>
            <numerusform>looking up the fingerprint of %1 and the %n scans after it</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>looking up the fingerprint %1 and the %n fingerprint(s) after it</source>
        <translation>
            <numerusform>looking up the fingerprint %1 and the %n fingerprint after it</numerusform>
            <numerusform>looking up the fingerprint %1 and the %n fingerprints after it</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>storing the fingerprint of %1 and the %n scan(s) after it</source>
        <translation>
            <numerusform>storing the fingerprint of %1 and the %n scan after it</numerusform>
            <numerusform>storing the fingerprint of %1 and the %n scans after it</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>storing the new drawing record for %1 and the %n record(s) after it</source>
        <translation>
            <numerusform>storing the new drawing record for %1 and the %n record after it</numerusform>
            <numerusform>storing the new drawing record for %1 and the %n records after it</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The register %1 refused the value %2 while %3: the field %4 takes at most %n character(s).</source>
        <translation>
            <numerusform>The register %1 refused the value %2 while %3: the field %4 takes at most %n character.</numerusform>
            <numerusform>The register %1 refused the value %2 while %3: the field %4 takes at most %n characters.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The database %1 already holds %n register table(s) (%2), so nothing was changed. A register can only be created in an empty database.</source>
        <translation>
            <numerusform>The database %1 already holds %n register table (%2), so nothing was changed. A register can only be created in an empty database.</numerusform>
            <numerusform>The database %1 already holds %n register tables (%2), so nothing was changed. A register can only be created in an empty database.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>looking up %1 and the %n name(s) after it</source>
        <translation>
            <numerusform>looking up %1 and the %n name after it</numerusform>
            <numerusform>looking up %1 and the %n names after it</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>marking the drawing record of %1 and the %n record(s) after it as found again</source>
        <translation>
            <numerusform>marking the drawing record of %1 and the %n record after it as found again</numerusform>
            <numerusform>marking the drawing record of %1 and the %n records after it as found again</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message numerus="yes">
        <source>%1 × %2, %n bit(s) per pixel</source>
        <translation>
            <numerusform>%1 × %2, %n bit per pixel</numerusform>
            <numerusform>%1 × %2, %n bits per pixel</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 scan(s) taken in into batch %2, %3 skipped</source>
        <translation>
            <numerusform>%1 scan taken in into batch %2, %3 skipped</numerusform>
            <numerusform>%1 scans taken in into batch %2, %3 skipped</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n scan(s) were left in their folders: they are cut short.</source>
        <translation>
            <numerusform>%n scan was left in its folder: it is cut short.</numerusform>
            <numerusform>%n scans were left in their folders: they are cut short.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n scan(s) were left in their folders: they are not sound scans.</source>
        <translation>
            <numerusform>%n scan was left in its folder: it is not a sound scan.</numerusform>
            <numerusform>%n scans were left in their folders: they are not sound scans.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n scan(s) were left in their folders: they are still being written.</source>
        <translation>
            <numerusform>%n scan was left in its folder: it is still being written.</numerusform>
            <numerusform>%n scans were left in their folders: they are still being written.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n scan(s) were left in their folders: they hold the same content as a scan taken in before.</source>
        <translation>
            <numerusform>%n scan was left in its folder: it holds the same content as a scan taken in before.</numerusform>
            <numerusform>%n scans were left in their folders: they hold the same content as a scan taken in before.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n cut short</source>
        <translation>
            <numerusform>%n cut short</numerusform>
            <numerusform>%n cut short</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n not a sound scan</source>
        <translation>
            <numerusform>%n not a sound scan</numerusform>
            <numerusform>%n not sound scans</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n still being written</source>
        <translation>
            <numerusform>%n still being written</numerusform>
            <numerusform>%n still being written</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n the same content as a scan taken in before</source>
        <translation>
            <numerusform>%n the same content as a scan taken in before</numerusform>
            <numerusform>%n the same content as a scan taken in before</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n scan(s) were left in their folders:</source>
        <translation>
            <numerusform>%n scan was left in its folder:</numerusform>
            <numerusform>%n scans were left in their folders:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n byte(s)</source>
        <translation>
            <numerusform>%n byte</numerusform>
            <numerusform>%n bytes</numerusform>
        </translation>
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
    <message numerus="yes">
        <source>Before this, %n scan(s) were registered and moved to %1.</source>
        <translation>
            <numerusform>Before this, %n scan was registered and moved to %1.</numerusform>
            <numerusform>Before this, %n scans were registered and moved to %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n scan(s) were registered already and stay where they are.</source>
        <translation>
            <numerusform>%n scan was registered already and stays where it is.</numerusform>
            <numerusform>%n scans were registered already and stay where they are.</numerusform>
        </translation>
    </message>
</context>
</TS>
