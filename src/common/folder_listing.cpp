#include "common/folder_listing.h"

#include "common/failure.h"
#include "common/platform/files.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace oplever {

namespace {

enum class EntryKind { File, Folder };

// Sorts as nameLess does. Names of ASCII characters only, as scans have, fold
// to lower case the way the case-insensitive comparison folds them, so each
// name is folded once instead of in every comparison.
void sortNames(QStringList& names) {
    const bool allAscii = std::all_of(names.cbegin(), names.cend(), [](const QString& name) {
        return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
    });
    if (!allAscii) {
        std::sort(names.begin(), names.end(), nameLess);
        return;
    }
    struct Keyed {
        std::string folded; // short names need no memory of their own
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<std::size_t>(names.size()));
    for (QString& name : names) {
        std::string folded(static_cast<std::size_t>(name.size()), '\0');
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char16_t c = name[i].unicode();
            folded[static_cast<std::size_t>(i)] =
                static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        }
        keyed.push_back({std::move(folded), std::move(name)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int folded = a.folded.compare(b.folded);
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
    for (qsizetype i = 0; i < names.size(); ++i) {
        names[i] = std::move(keyed[static_cast<std::size_t>(i)].name);
    }
}

// Whether a native name decodes to a text that encodes back to the same bytes.
bool decodesFaithfully(const QByteArray& nativeName, const QString& decoded) {
    const bool ascii =
        std::all_of(decoded.cbegin(), decoded.cend(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii || platform::nativePath(decoded) == nativeName;
}

struct Entries {
    QStringList names;
    QStringList undecodable; // shown forms
    QSet<QString> mayBeLinks;
};

// * stands for any run of characters, ? for one; everything else is literal.
QString wildcardPattern(const QString& pattern) {
    QString expression = QStringLiteral("\\A");
    for (const QChar c : pattern) {
        if (c == u'*') {
            expression += QStringLiteral(".*");
        } else if (c == u'?') {
            expression += QLatin1Char('.');
        } else {
            expression += QRegularExpression::escape(QString(c));
        }
    }
    return expression + QStringLiteral("\\z");
}

// Which names a wildcard pattern accepts. A pattern of the form "*" and an
// ASCII ending without wildcards, as "*.TIF", is matched by comparing the
// ending; any other by the expression.
class NameMatcher {
  public:
    explicit NameMatcher(const QString& pattern) {
        const QStringView ending = QStringView(pattern).mid(1);
        const bool plainEnding =
            pattern.startsWith(u'*') && std::all_of(ending.begin(), ending.end(), [](QChar c) {
                return c.unicode() < 0x80 && c != u'*' && c != u'?';
            });
        if (plainEnding) {
            asciiEnding_ = ending.toLatin1().toLower();
        } else {
            expression_.emplace(wildcardPattern(pattern),
                                QRegularExpression::CaseInsensitiveOption |
                                    QRegularExpression::DotMatchesEverythingOption);
        }
    }

    bool accepts(const QString& name) const {
        if (expression_) {
            return expression_->match(name).hasMatch();
        }
        const qsizetype length = asciiEnding_.size();
        if (name.size() < length) {
            return false;
        }
        const QChar* tail = name.constData() + (name.size() - length);
        for (qsizetype i = 0; i < length; ++i) {
            const char16_t c = tail[i].unicode();
            // No character beyond ASCII matches an ASCII letter without regard to case.
            if (c >= 0x80 || asciiLower(static_cast<char>(c)) != asciiEnding_[i]) {
                return false;
            }
        }
        return true;
    }

  private:
    static char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

    QByteArray asciiEnding_;
    std::optional<QRegularExpression> expression_;
};

Failure folderUnreadable(const QString& folder, const QString& cause) {
    return Failure(FailureCode::FolderUnreadable,
                   withCause(CommonText::tr("The folder %1 cannot be read. Check that it exists "
                                            "and that you may open it.")
                                 .arg(quoted(folder)),
                             cause));
}

// Reads the visible entries of one kind, those that `matcher` accepts where
// one is given. Symbolic links count as what they point to.
Entries readEntries(const QString& folder, EntryKind kind, DirectoryReader read,
                    const NameMatcher* matcher = nullptr) {
    platform::FolderReader reader;
    if (const int error = reader.open(platform::nativePath(folder)); error != 0) {
        if (error == ENOENT && folder.contains(QChar::ReplacementCharacter)) {
            throw Failure(FailureCode::FolderUnreadable,
                          CommonText::tr("The folder %1 has unreadable characters in its name, so "
                                         "it cannot be opened by that name. Rename the folder.")
                              .arg(quoted(folder)));
        }
        throw folderUnreadable(folder, platform::errorText(error));
    }
    Entries entries;
    platform::FolderEntry entry;
    for (;;) {
        if (!read(reader, entry)) {
            // A share that drops out part-way ends the listing early; half a
            // list would pass for the whole folder.
            if (const int error = reader.error(); error != 0) {
                throw folderUnreadable(folder, platform::errorText(error));
            }
            break;
        }
        if (entry.name.startsWith('.')) {
            continue;
        }
        platform::EntryType type = entry.type;
        if (type == platform::EntryType::Link || type == platform::EntryType::Unknown) {
            type = reader.resolve(entry);
        }
        const bool isFile = type == platform::EntryType::File;
        const bool isFolder = type == platform::EntryType::Folder;
        if ((kind == EntryKind::File && isFile) || (kind == EntryKind::Folder && isFolder)) {
            QString name = platform::pathFromNative(entry.name);
            if (matcher == nullptr || matcher->accepts(name)) {
                // A folder keeps the name it decodes to: opening it later
                // fails with a message that says why.
                if (kind == EntryKind::File && entry.type != platform::EntryType::File &&
                    decodesFaithfully(entry.name, name)) {
                    entries.mayBeLinks.insert(name);
                }
                if (kind == EntryKind::Folder || decodesFaithfully(entry.name, name)) {
                    entries.names.push_back(std::move(name));
                } else {
                    entries.undecodable.push_back(shownFileName(entry.name));
                }
            }
        }
    }
    sortNames(entries.names);
    std::sort(entries.undecodable.begin(), entries.undecodable.end());
    return entries;
}

} // namespace

bool nameLess(const QString& a, const QString& b) {
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

QString shownFileName(const QByteArray& nativeName) {
    QString shown;
    const qsizetype size = nativeName.size();
    for (qsizetype i = 0; i < size;) {
        const auto lead = static_cast<unsigned char>(nativeName[i]);
        const qsizetype length = lead < 0x80                    ? 1
                                 : lead >= 0xc2 && lead <= 0xdf ? 2
                                 : lead >= 0xe0 && lead <= 0xef ? 3
                                 : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                                : 0;
        if (length > 0 && i + length <= size) {
            const QByteArray piece = nativeName.mid(i, length);
            const QString character = QString::fromUtf8(piece);
            if (!character.contains(QChar::ReplacementCharacter) && character.toUtf8() == piece) {
                shown += character;
                i += length;
                continue;
            }
        }
        shown += QStringLiteral("\\x%1").arg(lead, 2, 16, QLatin1Char('0'));
        ++i;
    }
    return shown;
}

QString joinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/'))) {
        return folder + name;
    }
    return folder + QLatin1Char('/') + name;
}

FileList listMatchingFiles(const QString& folder, const QString& pattern, DirectoryReader read) {
    const NameMatcher matcher(pattern);
    Entries entries = readEntries(folder, EntryKind::File, read, &matcher);
    return FileList{folder, std::move(entries.names), std::move(entries.undecodable),
                    std::move(entries.mayBeLinks)};
}

QStringList listSubfolders(const QString& folder, DirectoryReader read) {
    QStringList paths = readEntries(folder, EntryKind::Folder, read).names;
    for (QString& name : paths) {
        name = joinPath(folder, name);
    }
    return paths;
}

} // namespace oplever
