#pragma once

#include <QLocale>
#include <QString>
#include <functional>

namespace oplever {

// The languages the program speaks to a person.
enum class Language { English, Dutch };

// The variable that picks the language whatever the locale says: "nl" or "en".
inline constexpr char kLanguageVariable[] = "OPLEVER_LANGUAGE";

struct LanguageChoice {
    Language language = Language::English;
    // The value of OPLEVER_LANGUAGE where it names no language the program speaks.
    QString unknownOverride;
};

// The language an environment asks for: OPLEVER_LANGUAGE where it says "nl" or
// "en"; otherwise the locale's messages category, which LC_ALL, LC_MESSAGES and
// LANG set in that order of precedence. A locale "nl" or "nl_*" gives Dutch,
// any other English. `variable` gives a variable's value, empty where unset.
LanguageChoice chooseLanguage(const std::function<QString(const char*)>& variable);

// The choice this process's environment makes.
LanguageChoice languageOfEnvironment();

// Installs the program's texts in `language`, and Qt's own for its standard
// buttons and dialogs, on the running application. Needs a QCoreApplication.
// False where the program's own texts cannot be loaded.
bool installTranslations(Language language);

// The locale that writes numbers in the installed language's way:
// "81,920" in English, "81.920" in Dutch.
QLocale numbersLocale();

// Chooses the language from the environment and installs it; where
// OPLEVER_LANGUAGE holds an unknown value, returns the note to print.
QString installLanguageOfEnvironment();

} // namespace oplever
