/*
 * Checks AppOptions::parse and AppOptions::asksForVersion with table-driven Qt tests. Each _data
 * slot lists argument vectors and what they should give. Its partner slot puts the program name in
 * front, parses, and compares either the resulting field or a fragment of the error text. The
 * programming-key test can write an entry into an INI file in a temporary directory, so the
 * command line, the settings and the built-in default are weighed against one another; the other
 * tests pass no settings at all.
 */
#include "AppOptions.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class tst_AppOptions : public QObject {
    Q_OBJECT
private slots:
    void programmingKey_data();
    void programmingKey();
    void language_data();
    void language();
    void asksForVersion_data();
    void asksForVersion();
    void replay_data();
    void replay();
};

void tst_AppOptions::programmingKey_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("setting"); // empty: no entry in the settings file
    // Whether parse should succeed is read from this column: a row with an empty key expects false
    // and must give an errorPart that the message contains.
    QTest::addColumn<QByteArray>("key"); // empty: refused
    QTest::addColumn<QString>("errorPart");

    // The key parse falls back to when neither the command line nor a usable settings entry gives
    // one; two rows expect it.
    const QByteArray simulators = QByteArray::fromHex("A55AC33C96");
    QTest::newRow("nothing given: the simulator's") << QStringList() << QString() << simulators << QString();
    QTest::newRow("command line") << QStringList { "--key", "0102030405" } << QString()
                                  << QByteArray::fromHex("0102030405") << QString();
    // Colons between byte pairs are accepted, and lowercase digits too: "de:ad:be:ef" yields the
    // same four bytes as DEADBEEF.
    QTest::newRow("bytes with colons") << QStringList { "--key", "de:ad:be:ef" } << QString()
                                       << QByteArray::fromHex("DEADBEEF") << QString();
    // In the settings entry, spaces separate the bytes the same way colons do on the command line.
    QTest::newRow("settings file") << QStringList() << "11 22 33 44 55" << QByteArray::fromHex("1122334455")
                                   << QString();
    // With both sources given, the command line wins even though the settings entry is valid on
    // its own.
    QTest::newRow("command line before settings") << QStringList { "--key", "AABB" } << "1122334455"
                                                  << QByteArray::fromHex("AABB") << QString();
    // Three hex digits leave half a byte. The next row's non-hex characters get the same message.
    QTest::newRow("half a byte") << QStringList { "--key", "ABC" } << QString() << QByteArray() << "not whole bytes";
    QTest::newRow("not hexadecimal") << QStringList { "--key", "XY" } << QString() << QByteArray() << "not whole bytes";
    // The error is expected to quote the length it was given, here "9 bytes".
    QTest::newRow("more than a frame") << QStringList { "--key", "010203040506070809" } << QString() << QByteArray()
                                       << "9 bytes";
    // An unreadable settings entry is not an error: parse still succeeds and uses the default key,
    // unlike a bad value on the command line.
    QTest::newRow("unusable settings entry: the simulator's") << QStringList() << "zz" << simulators << QString();
    // A misspelt option is refused and named in the error rather than ignored.
    QTest::newRow("unknown option") << QStringList { "--kye", "AA" } << QString() << QByteArray() << "kye";
    // Qt's parser offers it, but only its process() answers it: the window would open instead.
    QTest::newRow("help-all is refused") << QStringList { "--help-all" } << QString() << QByteArray() << "help-all";
}

void tst_AppOptions::programmingKey()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, setting);
    QFETCH(QByteArray, key);
    QFETCH(QString, errorPart);

    // A fresh temporary directory, so no entry from an earlier row or from the user's real
    // settings reaches parse; an empty setting leaves the file without the key.
    QTemporaryDir dir;
    QSettings settings(dir.filePath("orvel-tool.ini"), QSettings::IniFormat);
    if (!setting.isEmpty())
        settings.setValue(AppOptions::settingsKeyName(), setting);
    AppOptions options;
    QString error;
    // parse receives a full argument vector with the program name first, as the application would
    // pass it.
    const bool ok = AppOptions::parse(QStringList { "orvel-tool" } + arguments, &settings, &options, &error);
    QCOMPARE(ok, !key.isEmpty());
    if (ok)
        QCOMPARE(options.programmingKey, key);
    else
        QVERIFY2(error.contains(errorPart), qPrintable(error));
}

void tst_AppOptions::language_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("accepted");
    // An empty value stands for options.language left unset.
    QTest::addColumn<QString>("language"); // empty: the system's choice

    QTest::newRow("not given") << QStringList() << true << QString();
    QTest::newRow("en") << QStringList { "--lang", "en" } << true << "en";
    QTest::newRow("ru") << QStringList { "--lang=ru" } << true << "ru";
    // Only en and ru are accepted; any other code fails with a message naming both.
    QTest::newRow("a language without a translation") << QStringList { "--lang", "de" } << false << QString();
}

void tst_AppOptions::language()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, accepted);
    QFETCH(QString, language);

    AppOptions options;
    QString error;
    // nullptr for the settings: these rows need no settings file.
    QCOMPARE(AppOptions::parse(QStringList { "orvel-tool" } + arguments, nullptr, &options, &error), accepted);
    if (!accepted) {
        QVERIFY2(error.contains("--lang wants en or ru"), qPrintable(error));
        return;
    }
    // An unset optional maps to an empty string, so it matches the "not given" row; otherwise the
    // code comes from InterfaceLanguage::code.
    QCOMPARE(options.language ? InterfaceLanguage::code(*options.language) : QString(), language);
}

// Asked before the application object exists, so Qt's own options are still on the command line.
void tst_AppOptions::asksForVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("asks");

    QTest::newRow("alone") << QStringList { "--version" } << true;
    QTest::newRow("among Qt's own options")
        << QStringList { "-platform", "offscreen", "--version", "-reverse" } << true;
    // Here --version is the value of --key, not an option, so the check must pair options with
    // their values rather than search for the word.
    QTest::newRow("the key's value") << QStringList { "--key", "--version" } << false;
    QTest::newRow("not asked") << QStringList { "-platform", "offscreen", "--key", "AA" } << false;
}

void tst_AppOptions::asksForVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, asks);
    QCOMPARE(AppOptions::asksForVersion(QStringList { "orvel-tool" } + arguments), asks);
}

void tst_AppOptions::replay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("path");
    // A negative speed marks a refused row; replay() expects parse to succeed exactly when speed
    // >= 0.
    QTest::addColumn<double>("speed"); // negative: refused
    QTest::addColumn<QString>("errorPart");

    // Without --replay the path stays empty and the speed is 1.0.
    QTest::newRow("nothing to play") << QStringList() << QString() << 1.0 << QString();
    QTest::newRow("a recording as recorded") << QStringList { "--replay", "run.log" } << "run.log" << 1.0 << QString();
    // Zero is an accepted speed, not a refusal.
    QTest::newRow("as fast as it goes") << QStringList { "--replay", "run.log", "--speed", "0" } << "run.log" << 0.0
                                        << QString();
    // --speed is accepted without --replay.
    QTest::newRow("speed for typed recordings") << QStringList { "--speed", "2.5" } << QString() << 2.5 << QString();
    // An empty file name for --replay is refused.
    QTest::newRow("no file") << QStringList { "--replay", "" } << QString() << -1.0 << "--replay wants";
    QTest::newRow("negative speed") << QStringList { "--speed", "-1" } << QString() << -1.0 << "--speed wants";
    // The error quotes the rejected text in double quotes.
    QTest::newRow("speed not a number") << QStringList { "--speed", "fast" } << QString() << -1.0 << "\"fast\"";
}

void tst_AppOptions::replay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, path);
    QFETCH(double, speed);
    QFETCH(QString, errorPart);

    AppOptions options;
    QString error;
    const bool ok = AppOptions::parse(QStringList { "orvel-tool" } + arguments, nullptr, &options, &error);
    QCOMPARE(ok, speed >= 0);
    if (ok) {
        QCOMPARE(options.replayPath, path);
        QCOMPARE(options.replaySpeed, speed);
    } else {
        QVERIFY2(error.contains(errorPart), qPrintable(error));
    }
}

// Runs without a GUI application object: parsing options needs none.
QTEST_GUILESS_MAIN(tst_AppOptions)
#include "tst_appoptions.moc"
