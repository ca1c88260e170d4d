/*
 * Chooses the language the program speaks from environment variables and installs Qt translators
 * for it. chooseLanguage reads variables through a lookup function, and languageOfEnvironment
 * supplies the process environment. installTranslations first removes and deletes the translators
 * it installed before, then records the language that numbersLocale reads.
 * installLanguageOfEnvironment chains these steps and returns a note only when the override
 * variable holds an unknown value.
 */
#include "common/language.h"

#include "common/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QList>
#include <QTranslator>

#include <atomic>

namespace oplever {

namespace {

bool isDutchLocale(const QString& locale) {
    // Accepts "nl" alone or followed by a territory, codeset or modifier, so "nl_BE.UTF-8" gives
    // Dutch but "nld" does not.
    return locale == QLatin1String("nl") || locale.startsWith(QLatin1String("nl_")) ||
           locale.startsWith(QLatin1String("nl.")) || locale.startsWith(QLatin1String("nl@"));
}

// The language installed last; English until one is.
std::atomic<Language> installedLanguage{Language::English};

// The translators installed last, so another language can replace them.
QList<QTranslator*>& installedTranslators() {
    // Holds the translators in the order they were installed; installTranslations empties it
    // before each new install.
    static QList<QTranslator*> translators;
    return translators;
}

// Loads one translation file into a translator the application owns.
bool installTranslator(const QString& name, const QString& folder) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    // A translator that fails to load is deleted at once and never enters the list.
    if (!translator->load(name, folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installedTranslators().push_back(translator);
    return true;
}

} // namespace

LanguageChoice chooseLanguage(const std::function<QString(const char*)>& variable) {
    LanguageChoice choice;
    const QString override = variable(kLanguageVariable);
    if (override == QLatin1String("nl")) {
        choice.language = Language::Dutch;
        return choice;
    }
    if (override == QLatin1String("en")) {
        return choice;
    }
    // An unset variable leaves this empty, so no note is printed; a value such as "de" is kept and
    // the locale decides.
    choice.unknownOverride = override;
    // The first of these that is set decides, as for any program's messages.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString locale = variable(name);
        // An empty value counts as unset: LC_ALL="" falls through to LC_MESSAGES; with none set,
        // English stays.
        if (!locale.isEmpty()) {
            choice.language = isDutchLocale(locale) ? Language::Dutch : Language::English;
            break;
        }
    }
    return choice;
}

LanguageChoice languageOfEnvironment() {
    return chooseLanguage([](const char* name) { return qEnvironmentVariable(name); });
}

bool installTranslations(Language language) {
    for (QTranslator* translator : std::as_const(installedTranslators())) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
    installedTranslators().clear();
    // Recorded before loading, so numbersLocale follows the requested language even where loading
    // fails.
    installedLanguage = language;
    const bool dutch = language == Language::Dutch;
    // Qt's own texts are a nicety: without the package the buttons stay English.
    // An installed Windows program carries them beside itself.
    if (dutch && !installTranslator(QStringLiteral("qtbase_nl"),
                                    QCoreApplication::applicationDirPath() +
                                        QStringLiteral("/translations"))) {
        // Falls back to Qt's own translations folder; its result is ignored.
        installTranslator(QStringLiteral("qtbase_nl"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }
    // Only this load decides the result.
    return installTranslator(dutch ? QStringLiteral("oplever_nl") : QStringLiteral("oplever_en"),
                             QStringLiteral(":/i18n"));
}

QLocale numbersLocale() {
    return installedLanguage == Language::Dutch ? QLocale(QLocale::Dutch, QLocale::Netherlands)
                                                : QLocale(QLocale::English, QLocale::UnitedStates);
}

QString installLanguageOfEnvironment() {
    const LanguageChoice choice = languageOfEnvironment();
    installTranslations(choice.language);
    if (choice.unknownOverride.isEmpty()) {
        return {};
    }
    return CommonText::tr("%1=%2 names no language this program speaks (nl or en); it follows the "
                          "locale instead.")
        .arg(QLatin1String(kLanguageVariable), choice.unknownOverride);
}

} // namespace oplever
