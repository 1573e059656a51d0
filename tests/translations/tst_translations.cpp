// The choice of the interface language, and the English texts: every text of the code has a finished
// translation that keeps what the code fills in and how the log's lines go on.
#include "InterfaceLanguage.h"

#include <QtTest>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

struct Message {
    QString context;
    QString source;
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete" or empty
};

QVector<Message> readTs(const QString& path, QString* error)
{
    QVector<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            messages.append({ context, QString(), QString(), QString() });
        } else if (xml.name() == QLatin1String("source") && !messages.isEmpty()) {
            messages.last().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation") && !messages.isEmpty()) {
            messages.last().type = xml.attributes().value(QLatin1String("type")).toString();
            messages.last().translation = xml.readElementText();
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

QStringList placeholders(const QString& text)
{
    static const QRegularExpression marker(QStringLiteral("%\\d"));
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    found.sort();
    return found;
}

bool hasCyrillic(const QString& text)
{
    return text.contains(QRegularExpression(QStringLiteral("[\\x{0400}-\\x{04FF}]")));
}

// What is wrong with the English of one .ts file, one line a message.
QStringList faultsOf(const QVector<Message>& messages)
{
    QStringList faults;
    for (const Message& m : messages) {
        QString fault;
        if (!m.type.isEmpty())
            fault = m.type;
        else if (m.translation.isEmpty())
            fault = QStringLiteral("empty");
        else if (hasCyrillic(m.translation))
            fault = QStringLiteral("still Russian");
        else if (placeholders(m.translation) != placeholders(m.source))
            fault = QStringLiteral("fills in other values");
        // A step's message ends in a blank, so that its mark stands apart on the same line.
        else if (m.source.endsWith(QLatin1Char(' ')) != m.translation.endsWith(QLatin1Char(' ')))
            fault = QStringLiteral("ends otherwise");
        if (!fault.isEmpty())
            faults << QStringLiteral("%1 \"%2\": %3").arg(m.context, m.source, fault);
    }
    return faults;
}

const QString treeTs = QStringLiteral(ORVEL_SOURCE_DIR "/translations/orvel_en.ts");

} // namespace

class tst_Translations : public QObject {
    Q_OBJECT
private slots:
    void languageFromLocale_data();
    void languageFromLocale();
    void englishIsFinished();
    void everyTextOfTheCodeIsTranslated();
};

void tst_Translations::languageFromLocale_data()
{
    QTest::addColumn<QString>("messagesLocale"); // LC_ALL, else LC_MESSAGES, else LANG
    QTest::addColumn<QStringList>("preferred"); // LANGUAGE, else the messages locale
    QTest::addColumn<QString>("language");

    QTest::newRow("nothing set") << QString() << QStringList() << "ru";
    QTest::newRow("C") << "C" << QStringList { "C" } << "ru";
    QTest::newRow("C.UTF-8") << "C.UTF-8" << QStringList { "C" } << "ru";
    QTest::newRow("POSIX") << "POSIX" << QStringList { "C" } << "ru";
    QTest::newRow("C keeps Russian whatever LANGUAGE asks") << "C.UTF-8" << QStringList { "en" } << "ru";
    QTest::newRow("en_US") << "en_US.UTF-8" << QStringList { "en-US" } << "en";
    QTest::newRow("en_GB") << "en_GB.UTF-8" << QStringList { "en-GB" } << "en";
    QTest::newRow("ru_RU") << "ru_RU.UTF-8" << QStringList { "ru-RU" } << "ru";
    QTest::newRow("a language without a translation") << "de_DE.UTF-8" << QStringList { "de-DE" } << "ru";
    QTest::newRow("the first preferred one with a translation") << "de_DE.UTF-8" << QStringList { "de", "en" } << "en";
    QTest::newRow("Russian preferred before English") << "de_DE.UTF-8" << QStringList { "de", "ru", "en" } << "ru";
}

void tst_Translations::languageFromLocale()
{
    QFETCH(QString, messagesLocale);
    QFETCH(QStringList, preferred);
    QFETCH(QString, language);
    QCOMPARE(InterfaceLanguage::code(InterfaceLanguage::fromLocale(messagesLocale, preferred)), language);
}

void tst_Translations::englishIsFinished()
{
    QString error;
    const QVector<Message> messages = readTs(treeTs, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!messages.isEmpty());
    const QStringList faults = faultsOf(messages);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

    // What the programs load is built from it.
    QVERIFY(InterfaceLanguage::install(InterfaceLanguage::Language::English));
    QCOMPARE(
        QCoreApplication::translate("SensorClient", "Подключение-Tavik..."), QStringLiteral("Connecting-Tavik..."));
}

// The tree's file brought up to date with the code, as scripts/update-translations would: a text of
// the code without its English, or an English for a text gone, shows here.
void tst_Translations::everyTextOfTheCodeIsTranslated()
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("orvel_en.ts");
    QVERIFY(QFile::copy(treeTs, copy));
    QProcess update;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LUPDATE", LUPDATE_PATH);
    update.setProcessEnvironment(env);
    update.start(QStringLiteral(ORVEL_SOURCE_DIR "/scripts/update-translations"), { copy });
    QVERIFY(update.waitForFinished(60000));
    QVERIFY2(update.exitCode() == 0, update.readAllStandardError().constData());

    QString error;
    const QVector<Message> updated = readTs(copy, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QStringList faults = faultsOf(updated);
    QVERIFY2(faults.isEmpty(), qPrintable("run scripts/update-translations and translate:\n" + faults.join('\n')));
    QCOMPARE(updated.size(), readTs(treeTs, &error).size());
}

QTEST_GUILESS_MAIN(tst_Translations)
#include "tst_translations.moc"
