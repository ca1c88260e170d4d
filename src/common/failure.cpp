#include "common/failure.h"

namespace oplever {

Failure::Failure(FailureCode code, QString text)
    : code_(code), text_(std::move(text)), utf8_(userMessage(*this).toStdString()) {}

QString userMessage(const Failure& failure) {
    return QStringLiteral("Failure %1: %2").arg(QString::number(failure.number()), failure.text());
}

QString quoted(const QString& text) {
    return QStringLiteral("\"%1\"").arg(text);
}

QString visible(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 32 || u == 127) {
            shown += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace oplever
