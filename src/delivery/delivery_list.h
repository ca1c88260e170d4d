#pragma once

#include "register/register.h"

#include <QString>
#include <QStringList>

// The delivery list of one batch: "inn" + batch + ".txt" in the data folder.
namespace oplever::delivery {

struct DeliveryResult {
    QString path;                  // the list written
    qint64 lines = 0;              // drawing lines (the header not counted)
    qint64 replacedCharacters = 0; // characters Windows-1252 cannot hold, written as "?"
};

// The list's path for `batch`. Throws BatchTextUnsafe where the batch text
// cannot safely form a file name in the data folder.
QString deliveryListPath(const QString& dataDir, const QString& batch);

// Writes the whole list, replacing an earlier list of the batch only once the
// new one is complete. Throws a Failure; a failed write leaves the earlier list as it was.
DeliveryResult writeDeliveryList(Register& reg, const QString& dataDir, const QString& batch);

// What the user is told once the list of `batch` is written, one entry per
// line: where it went and how many drawing lines it holds, that the batch has
// no drawings, and how many characters were written as "?".
QStringList deliveryReport(const DeliveryResult& result, const QString& batch);

} // namespace oplever::delivery
