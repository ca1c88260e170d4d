#include "common/file_name_rule.h"

#include "common/failure.h"
#include "common/translation.h"

namespace oplever {

namespace {

// Path separators, what Windows forbids in a file name, and control characters.
bool forbiddenInFileName(QChar c) {
    const char16_t u = c.unicode();
    return u < 32 || u == 127 || QStringView(u"/\\<>:\"|?*").contains(c);
}

} // namespace

std::optional<QString> unfitForFileName(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (forbiddenInFileName(c)) {
            const char16_t u = c.unicode();
            return u < 32 || u == 127
                       ? CommonText::tr("it holds the control character %1")
                             .arg(visible(QString(c)))
                       : CommonText::tr("a file name may not hold %1").arg(quoted(c));
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            return CommonText::tr("it holds a broken character");
        }
    }
    return std::nullopt;
}

} // namespace oplever
