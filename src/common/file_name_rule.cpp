/*
 * Checks whether a text can serve as one file or folder name. The first rule applies everywhere;
 * the second adds Windows limits and finds nothing elsewhere. Each returns the first reason found,
 * or none.
 */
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
        // Stops at the first forbidden character. "A:B" reports the quoted colon, and a tab
        // reports \x09.
        if (forbiddenInFileName(c)) {
            const char16_t u = c.unicode();
            return u < 32 || u == 127
                       ? CommonText::tr("it holds the control character %1")
                             .arg(visible(QString(c)))
                       : CommonText::tr("a file name may not hold %1").arg(quoted(c));
        }
        // A high surrogate followed by a low one is one character, and both are passed over. Any
        // other surrogate is reported as broken.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            return CommonText::tr("it holds a broken character");
        }
    }
    return std::nullopt;
}

std::optional<QString> unfitForFolderNameHere(const QString& name) {
#ifdef Q_OS_WIN
    if (name.endsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.'))) {
        return CommonText::tr("a folder name on Windows may not end in a space or a dot");
    }
    // The stem is the part before the first dot, trimmed and upper-cased. "con.txt" and "Com3.log"
    // give CON and COM3, and both are refused; COM0 and LPT10 pass.
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList kDevices{QStringLiteral("CON"), QStringLiteral("PRN"),
                                      QStringLiteral("AUX"), QStringLiteral("NUL")};
    const bool numbered =
        stem.size() == 4 &&
        (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
        stem[3] >= u'1' && stem[3] <= u'9';
    if (kDevices.contains(stem) || numbered) {
        return CommonText::tr("%1 is a name Windows keeps for a device").arg(quoted(stem));
    }
#else
    Q_UNUSED(name);
#endif
    return std::nullopt;
}

} // namespace oplever
