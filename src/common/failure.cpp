#include "common/failure.h"

namespace oplever {

Failure::Failure(FailureCode code, QString text)
    : code_(code), text_(std::move(text)), utf8_(userMessage(*this).toStdString()) {}

QString userMessage(const Failure& failure) {
    return QStringLiteral("Failure %1: %2").arg(QString::number(failure.number()), failure.text());
}

QString quoted(const QString& text) { return QStringLiteral("\"%1\"").arg(text); }

} // namespace oplever
