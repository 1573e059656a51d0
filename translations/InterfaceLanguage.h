#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The language of the window and of the protocol client's log. Russian is the language of the code's
// own texts and needs nothing; English comes from the translation built into the program. Qt's own
// texts (file dialogs, standard menus and buttons) follow from Qt's installed translations.
class InterfaceLanguage {
public:
    enum class Language { Russian, English };

    // "en" or "ru", as --lang takes it; nothing for anything else.
    static std::optional<Language> fromCode(const QString& code);
    static QString code(Language language);
    // The system's choice: a C or POSIX messages locale keeps Russian, as for every program that has
    // texts of its own; otherwise the first of the preferred languages that has a translation, else
    // Russian.
    static Language fromLocale(const QString& messagesLocale, const QStringList& preferredLanguages);
    static Language fromSystem();

    // Makes the program speak `language` from now on; call before any window is built. Returns false
    // when the English translation could not be loaded, which leaves the texts in Russian.
    static bool install(Language language);
    // Qt's own texts in `language`, from the Qt translations installed on the system (Debian:
    // qttranslations5-l10n). False when they are missing: those texts stay in English.
    static bool installQtTranslation(Language language);
};
