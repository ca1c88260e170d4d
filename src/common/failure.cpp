/*
 * Builds Failure values and the texts made from them. The constructor fixes the full text and its
 * UTF-8 copy at once. userMessage, operatorMessage and withCause put the failure number in front
 * and add the cause after.
 */
#include "common/failure.h"

#include "common/translation.h"

namespace oplever {

// Members initialise in declaration order. full_ is built from plain_ and cause_, then utf8_ from
// userMessage, which reads full_. advice_ is still empty at this point.
Failure::Failure(FailureCode code, QString text, QString cause)
    : code_(code), plain_(std::move(text)), cause_(std::move(cause)),
      full_(withCause(plain_, cause_)), utf8_(userMessage(*this).toStdString()) {}

namespace {

QString joined(const QString& text, const QString& advice) {
    return advice.isEmpty() ? text : text + QLatin1Char(' ') + advice;
}

// What the operator asks for where the command advice is not theirs to follow.
QString operatorAdvice(FailureCode code) {
    switch (code) {
    case FailureCode::RegisterMissing:
        return CommonText::tr("Ask the administrator to create the register.");
    case FailureCode::DataFolderMissing:
        return CommonText::tr("Ask the administrator to set the data folder.");
    default:
        return {};
    }
}

QString numbered(const Failure& failure, const QString& text) {
    return CommonText::tr("Failure %1: %2").arg(QString::number(failure.number()), text);
}

} // namespace

Failure Failure::withCommandAdvice(FailureCode code, const QString& text,
                                   const QString& commandAdvice, const QString& cause) {
    // The base is built with text and advice joined, so text() and what() include the advice. Only
    // then are plain_ and advice_ set apart.
    Failure failure(code, joined(text, commandAdvice), cause);
    failure.plain_ = text;
    failure.advice_ = commandAdvice;
    return failure;
}

Failure Failure::withMore(const QString& more) const {
    if (advice_.isEmpty()) {
        return Failure(code_, plain_ + more, cause_);
    }
    // `more` goes after the advice. Plain "A.", advice "Run x." and more " Or y." give "A. Run x.
    // Or y.".
    return withCommandAdvice(code_, plain_, advice_ + more, cause_); // the text reads as before
}

QString userMessage(const Failure& failure) {
    return numbered(failure, failure.text());
}

OperatorMessage operatorMessage(const Failure& failure) {
    const QString ask = operatorAdvice(failure.code());
    // The message is split only when the code has operator advice and the failure carries command
    // advice. Failure 10 then reads "Failure 10: <plain text> Ask the administrator…", with the
    // advice and cause as details.
    if (ask.isEmpty() || failure.commandAdvice().isEmpty()) {
        return {userMessage(failure), {}};
    }
    return {numbered(failure, joined(failure.plainText(), ask)),
            withCause(failure.commandAdvice(), failure.cause())};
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
            // A tab (9) shows as \x09 and DEL (127) as \x7f.
            shown += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace oplever
