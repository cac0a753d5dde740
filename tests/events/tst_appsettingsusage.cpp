// Reads the UI documents under qml/ and checks how they use app settings: every
// read and write goes through "appSettings", names a key of the settings table
// and passes no default of its own (the table holds the one default).
#include "appsettingkeys.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

struct Call
{
    QString where;  // file:line
    QStringList arguments;
};

// The arguments of each call of `name(` in the text, split at top-level commas.
QList<Call> callsOf(const QString &text, const QString &name, const QString &file)
{
    QList<Call> calls;
    qsizetype from = 0;
    while ((from = text.indexOf(name + QLatin1Char('('), from)) >= 0) {
        const qsizetype open = from + name.size();
        from = open + 1;
        int depth = 0;
        QChar quote;
        QStringList arguments;
        qsizetype start = open + 1;
        for (qsizetype i = open; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (!quote.isNull()) {
                if (c == QLatin1Char('\\'))
                    ++i;
                else if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
                ++depth;
            } else if (c == QLatin1Char(')') || c == QLatin1Char(']')
                       || c == QLatin1Char('}')) {
                if (--depth == 0) {
                    arguments.append(text.mid(start, i - start).trimmed());
                    break;
                }
            } else if (c == QLatin1Char(',') && depth == 1) {
                arguments.append(text.mid(start, i - start).trimmed());
                start = i + 1;
            }
        }
        const int line = int(text.left(open).count(QLatin1Char('\n'))) + 1;
        calls.append({file + QLatin1Char(':') + QString::number(line), arguments});
    }
    return calls;
}

// Problems with one document's settings calls; empty when it is clean.
QStringList problemsIn(const QString &text, const QString &file)
{
    QStringList problems;
    static const QRegularExpression literalKey(QStringLiteral("^\"([^\"]*)\"$"));
    static const QRegularExpression familyKey(QStringLiteral("^\"([^\"]*)\"\\s*\\+"));
    static const QRegularExpression ternaryKeys(
        QStringLiteral("^[^?]+\\?\\s*\"([^\"]*)\"\\s*:\\s*\"([^\"]*)\"$"));

    auto checkKey = [&](const Call &call) {
        if (call.arguments.isEmpty())
            return;
        const QString key = call.arguments.first();
        QStringList names;
        if (const auto m = literalKey.match(key); m.hasMatch()) {
            names << m.captured(1);
        } else if (const auto m = ternaryKeys.match(key); m.hasMatch()) {
            names << m.captured(1) << m.captured(2);
        } else if (const auto m = familyKey.match(key); m.hasMatch()) {
            // "cate_thumb_" + name: the prefix must be a family of the table,
            // or the start of a key (print_options_ + suffix).
            const QString prefix = m.captured(1);
            bool known = false;
            for (auto e = AppSettingKeys::begin(); e != AppSettingKeys::end(); ++e)
                known = known || QString::fromLatin1(e->key).startsWith(prefix);
            if (!known)
                problems << call.where + QStringLiteral(": no key starts with ") + prefix;
            return;
        } else {
            return; // a key computed at run time is checked when it is read
        }
        for (const QString &name : names) {
            const AppSettingKeys::Entry *entry = AppSettingKeys::find(name);
            if (!entry || entry->prefix)
                problems << call.where + QStringLiteral(": key not in the table: ") + name;
        }
    };

    const QString self = QStringLiteral("appSettings.");
    for (const Call &call : callsOf(text, self + QStringLiteral("value"), file)) {
        checkKey(call);
        if (call.arguments.size() != 1)
            problems << call.where + QStringLiteral(": passes a default: ")
                            + call.arguments.mid(1).join(QStringLiteral(", "));
    }
    for (const QString &name : {QStringLiteral("setValue"), QStringLiteral("defaultValue"),
                               QStringLiteral("isStored")}) {
        for (const Call &call : callsOf(text, self + name, file))
            checkKey(call);
    }
    // Around the settings object, each with a default of its own.
    for (const QString &old : {QStringLiteral("getAppSetting"), QStringLiteral("setAppSetting"),
                              QStringLiteral("function _setting")}) {
        for (const Call &call : callsOf(text, old, file))
            problems << call.where + QStringLiteral(": uses ") + old;
    }
    return problems;
}

} // namespace

class tst_AppSettingsUsage : public QObject
{
    Q_OBJECT
private slots:
    void scanner_data();
    void scanner();
    void documents();
};

// The scanner itself, on small texts: it must catch what it is there to catch.
void tst_AppSettingsUsage::scanner_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("problems");
    const QStringList none;
    QTest::newRow("plain read") << "x = appSettings.value(\"payment_enabled\")" << none;
    QTest::newRow("write") << "appSettings.setValue(\"mirror_mode\", on ? \"true\" : \"false\")"
                           << none;
    QTest::newRow("family") << "appSettings.value(\"cate_thumb_\" + name)" << none;
    QTest::newRow("computed key") << "appSettings.value(row.key)" << none;
    QTest::newRow("ternary keys")
        << "appSettings.value(cut ? \"price_cut\" : \"price_nocut\")" << none;
    QTest::newRow("default passed")
        << "a\nb = appSettings.value(\"payment_enabled\", \"false\")"
        << QStringList{"f.qml:2: passes a default: \"false\""};
    QTest::newRow("default on the next line")
        << "appSettings.value(\"video_resolution\",\n    \"1920\")"
        << QStringList{"f.qml:1: passes a default: \"1920\""};
    QTest::newRow("unknown key") << "appSettings.value(\"paymentenabled\")"
                                 << QStringList{"f.qml:1: key not in the table: paymentenabled"};
    QTest::newRow("unknown key written")
        << "appSettings.setValue(\"payment\", \"true\")"
        << QStringList{"f.qml:1: key not in the table: payment"};
    QTest::newRow("unknown ternary key")
        << "appSettings.value(cut ? \"price_cut\" : \"price_nocutt\")"
        << QStringList{"f.qml:1: key not in the table: price_nocutt"};
    QTest::newRow("family name alone") << "appSettings.value(\"cate_thumb_\")"
                                       << QStringList{"f.qml:1: key not in the table: cate_thumb_"};
    QTest::newRow("unknown family") << "appSettings.value(\"catx_\" + name)"
                                    << QStringList{"f.qml:1: no key starts with catx_"};
    QTest::newRow("old read") << "eventManager.getAppSetting(\"payment_enabled\", \"false\")"
                              << QStringList{"f.qml:1: uses getAppSetting"};
    QTest::newRow("old helper")
        << "function _setting(key, fallback) {\n}"
        << QStringList{"f.qml:1: uses function _setting"};
}

void tst_AppSettingsUsage::scanner()
{
    QFETCH(QString, text);
    QFETCH(QStringList, problems);
    QCOMPARE(problemsIn(text, QStringLiteral("f.qml")), problems);
}

void tst_AppSettingsUsage::documents()
{
    const QDir root(QStringLiteral(BOOTH_SOURCE_DIR "/qml"));
    QVERIFY(root.exists());
    QStringList problems;
    int files = 0;
    int reads = 0;
    QDirIterator it(root.path(), {QStringLiteral("*.qml"), QStringLiteral("*.js")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QString text = QString::fromUtf8(file.readAll());
        problems << problemsIn(text, root.relativeFilePath(path));
        reads += int(text.count(QStringLiteral("appSettings.value(")));
        ++files;
    }
    QVERIFY(files > 100);
    QVERIFY(reads > 100); // the scan did see the pages' reads
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(tst_AppSettingsUsage)

#include "tst_appsettingsusage.moc"
