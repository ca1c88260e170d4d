#pragma once

#include "intake/plan.h"
#include "intake/scan_check.h"

#include <QString>

// What the preview window says of a scan, in the words an operator reads.
namespace oplever::window {

// The texts the preview shows for a scan, apart from its picture and verdict.
struct ScanTexts {
    QString fileName;
    QString drawingName;
    QString pixels;
    QString resolution;
    QString pages;
    QString compression;
    QString fileSize;
    // Where its facts cannot be read: the file ends early, and libtiff's
    // own words, if it said any.
    bool cutShort = false;
    QString details;
};
ScanTexts scanTexts(const QString& path);

// "586 bytes"; "257.0 MiB (269,485,760 bytes)" where the two differ.
QString fileSizeText(qint64 bytes);

// The verdict a run would give the scan, as `check` gives it.
QString plannedVerdictText(const intake::PlannedFile& file);
// libtiff's words behind that verdict's reason or note, where there are any.
QString plannedVerdictDetails(const intake::PlannedFile& file);
// The verdict for a scan whose name gives no drawing name.
QString undecodableVerdictText();
// Without a register to look it up in: the scan's own checks, saying so.
QString checkAloneText(const intake::ScanCheck& check);

// The picture area's text where the reader gave no picture (`reason`).
QString noPictureText(const QString& reason, bool cutShort);

} // namespace oplever::window
