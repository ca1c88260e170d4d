#include "common/failure.h"

#include "common/translation.h"

namespace oplever {

Failure::Failure(FailureCode code, QString text, QString cause)
    : code_(code), plain_(std::move(text)), cause_(std::move(cause)),
      full_(withCause(plain_, cause_)), utf8_(userMessage(*this).toStdString()) {}

Failure Failure::withMore(const QString& more) const {
    return Failure(code_, plain_ + more, cause_);
}

QString userMessage(const Failure& failure) {
    return CommonText::tr("Failure %1: %2").arg(QString::number(failure.number()), failure.text());
}

QString withCause(const QString& message, const QString& cause) {
    if (cause.isEmpty()) {
        return message;
    }
    return CommonText::tr("%1 Cause: %2").arg(message, cause);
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
