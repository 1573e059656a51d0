/*
 * Chooses the interface language, Russian or English, from a code or from the system locale, and
 * installs translators for it. fromSystem gathers the messages locale and preferred UI languages
 * and hands them to fromLocale, which maps them through fromCode. install loads the program's
 * English translation from embedded resources, while installQtTranslation loads Qt's Russian texts
 * from Qt's translations directory. Both go through installTranslator, which needs an existing
 * QCoreApplication.
 */
#include "InterfaceLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

namespace {
// The language part of a locale or language name: "en" of "en_GB.UTF-8", "en-GB" or "en@euro".
QString languagePart(const QString& name)
{
    // For example "EN_gb.UTF-8" gives "en"; a name with no separator is returned whole.
    return name.section(QRegularExpression(QStringLiteral("[-_.@]")), 0, 0).toLower();
}

bool isNeutral(const QString& messagesLocale)
{
    const QString language = languagePart(messagesLocale);
    // An empty name, as from unset variables, also counts as neutral.
    return language.isEmpty() || language == QLatin1String("c") || language == QLatin1String("posix");
}

bool installTranslator(const QString& name, const QString& directory)
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    // On either failure the translator is deleted; on success the application instance owns it.
    if (!translator->load(name, directory) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}
}

std::optional<InterfaceLanguage::Language> InterfaceLanguage::fromCode(const QString& code)
{
    if (code == QLatin1String("en"))
        return Language::English;
    if (code == QLatin1String("ru"))
        return Language::Russian;
    return std::nullopt;
}

QString InterfaceLanguage::code(Language language)
{
    // Every value other than English maps to "ru".
    return language == Language::English ? QStringLiteral("en") : QStringLiteral("ru");
}

InterfaceLanguage::Language InterfaceLanguage::fromLocale(
    const QString& messagesLocale, const QStringList& preferredLanguages)
{
    if (isNeutral(messagesLocale))
        return Language::Russian;
    for (const QString& preferred : preferredLanguages) {
        // "en-GB" becomes "en" and yields English; "de" is skipped.
        if (const std::optional<Language> language = fromCode(languagePart(preferred)))
            return *language;
    }
    return Language::Russian;
}

InterfaceLanguage::Language InterfaceLanguage::fromSystem()
{
#ifdef Q_OS_UNIX
    // The variables that decide the language of messages, in the order the C library reads them.
    QString messages;
    // The first non-empty variable wins, so LC_ALL overrides LANG.
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        messages = qEnvironmentVariable(variable);
        if (!messages.isEmpty())
            break;
    }
#else
    const QString messages = QLocale::system().name();
#endif
    return fromLocale(messages, QLocale::system().uiLanguages());
}

bool InterfaceLanguage::install(Language language)
{
    if (language == Language::Russian)
        return true;
    // Registers the embedded resource so ":/translations" can be read.
    Q_INIT_RESOURCE(orvel_translations);
    return installTranslator(QStringLiteral("orvel_") + code(language), QStringLiteral(":/translations"));
}

bool InterfaceLanguage::installQtTranslation(Language language)
{
    // Qt's own texts are English already.
    if (language == Language::English)
        return true;
    return installTranslator(
        QStringLiteral("qtbase_") + code(language), QLibraryInfo::location(QLibraryInfo::TranslationsPath));
}
