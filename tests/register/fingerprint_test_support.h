#pragma once

// What the fingerprint tests store and read back.

#include "intake/intake_test_support.h" // shows texts readably in test output
#include "register/register.h"
#include "support/test_support.h"

#include <QStringList>
#include <vector>

namespace oplever::test {

// A fingerprint made from a number: 64 lowercase hexadecimal digits.
inline QString fingerprint(int n) {
    return QStringLiteral("%1").arg(n, 64, 16, QLatin1Char('0'));
}

// The row of SCANBESTAND of `tiff` with fingerprint `n`.
inline ScanRow scanRowOf(const QString& tiff, int n) {
    return ScanRow{tiff,
                   fingerprint(n),
                   1000 + n,
                   QStringLiteral("/export/07/") + tiff,
                   QStringLiteral("2026-12-13T22:58:%1Z").arg(n % 60, 2, 10, QLatin1Char('0')),
                   QStringLiteral("WS-%1").arg(n)};
}

inline QStringList fieldsOf(const ScanRow& row) {
    return {row.tiffnummer, row.sha256,    QString::number(row.bytes),
            row.exportpad,  row.ingenomen, row.werkstation};
}

// Each row of the answer as text.
inline std::vector<QStringList> textRows(const std::vector<QVariantList>& rows) {
    std::vector<QStringList> texts;
    for (const QVariantList& row : rows) {
        QStringList text;
        for (const QVariant& value : row) {
            text << value.toString();
        }
        texts.push_back(text);
    }
    return texts;
}

// Every row of SCANBESTAND, in the order of their fingerprints.
inline std::vector<QStringList> storedScanRows(const ScratchRegister& scratch) {
    return textRows(
        scratch.rows(QStringLiteral("SELECT TIFFNUMMER, SHA256, BYTES, EXPORTPAD, INGENOMEN, "
                                    "WERKSTATION FROM SCANBESTAND ORDER BY SHA256")));
}

// The names of the drawing records, sorted.
inline QStringList drawingNames(const ScratchRegister& scratch) {
    QStringList names;
    for (const QVariantList& row :
         scratch.rows(QStringLiteral("SELECT TIFFNUMMER FROM TEKENINGANALOOG"))) {
        names << row[0].toString();
    }
    names.sort();
    return names;
}

// The names in SCANBESTAND, sorted.
inline QStringList scanNames(const ScratchRegister& scratch) {
    QStringList names;
    for (const QVariantList& row :
         scratch.rows(QStringLiteral("SELECT TIFFNUMMER FROM SCANBESTAND"))) {
        names << row[0].toString();
    }
    names.sort();
    return names;
}

} // namespace oplever::test
