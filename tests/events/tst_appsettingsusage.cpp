// Reads the UI documents under qml/ and checks how they use app settings: every
// read and write goes through "appSettings", names a key of the settings table
// and passes no default of its own (the table holds the one default). The
// program's C++ sources are read too: a getAppSetting call names a key of the
// table and passes no literal default.
#include "appsettingkeys.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// Finds settings calls in source text and compares them with the key table. callsOf cuts a text
// into Call records, and problemsIn (QML and JavaScript) and cppProblemsIn (C++) turn the records
// into problem lines that open with the "file:line" of the call. The test class first runs both
// scanners on small samples and then on the real source tree, where the joined list must be empty.
// The scanners keep no state between texts apart from their compiled patterns.
struct Call
{
    QString where; // file:line
    // Source text as written, trimmed, with its quotes. Empty brackets give one empty string, not
    // an empty list; the list is empty when the bracket never closes and no top-level comma came
    // before the end of the text.
    QStringList arguments;
};

// The arguments of each call of `name(` in the text, split at top-level commas.
QList<Call> callsOf(const QString &text, const QString &name, const QString &file)
{
    // This is a plain text search, so it also finds the name after an object, as in
    // eventManager.getAppSetting, and inside comments. The bracket must follow the name directly.
    QList<Call> calls;
    qsizetype from = 0;
    while ((from = text.indexOf(name + QLatin1Char('('), from)) >= 0) {
        const qsizetype open = from + name.size();
        // The search resumes just inside the bracket rather than after the call, so a nested call
        // gets its own record: for the name f, f(f(1)) gives "f(1)" and then "1".
        from = open + 1;
        int depth = 0;
        QChar quote;
        QStringList arguments;
        qsizetype start = open + 1;
        // The walk starts on the opening bracket itself, which raises depth to 1. Commas that
        // separate this call's arguments are therefore the ones met at depth 1.
        for (qsizetype i = open; i < text.size(); ++i) {
            const QChar c = text.at(i);
            // Within a string literal, brackets and commas are plain text and must not change
            // depth or split an argument. A null quote means the walk is outside a string.
            if (!quote.isNull()) {
                // Skipping the character after a backslash keeps an escaped quote from ending the
                // string early.
                if (c == QLatin1Char('\\'))
                    ++i;
                else if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
                // The three kinds of bracket share one counter. In f(a, [b, c]) the second comma
                // is at depth 2, so the arguments are "a" and "[b, c]".
                ++depth;
            } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
                // Depth 0 is the bracket that closes the call. The last argument has no comma
                // after it, so it is added here.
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
    // Matches when the whole argument is one quoted text. The anchors at both ends keep "a" + b
    // out of this case.
    static const QRegularExpression literalKey(QStringLiteral("^\"([^\"]*)\"$"));
    // Has no end anchor: whatever follows the plus is known at run time, and the captured start is
    // what can be checked.
    static const QRegularExpression familyKey(QStringLiteral("^\"([^\"]*)\"\\s*\\+"));
    static const QRegularExpression ternaryKeys(
        QStringLiteral("^[^?]+\\?\\s*\"([^\"]*)\"\\s*:\\s*\"([^\"]*)\"$"));

    // Sorts the first argument into literal, ternary, family or computed key, and adds a problem
    // for a name the table does not hold. The argument count is left to the caller, as a write has
    // a second argument by nature.
    auto checkKey = [&](const Call &call) {
        // first() needs a non-empty list, and a call that never closes can have none.
        if (call.arguments.isEmpty())
            return;
        const QString key = call.arguments.first();
        QStringList names;
        if (const auto m = literalKey.match(key); m.hasMatch()) {
            names << m.captured(1);
        } else if (const auto m = ternaryKeys.match(key); m.hasMatch()) {
            // Either branch can be the key at run time, so both names are checked.
            names << m.captured(1) << m.captured(2);
        } else if (const auto m = familyKey.match(key); m.hasMatch()) {
            // "cate_thumb_" + name: the prefix must be a family of the table,
            // or the start of a key (print_options_ + suffix).
            const QString prefix = m.captured(1);
            // Family entries and plain keys both count here, since the prefix is compared with the
            // start of the entry's key. What is added after the prefix is not checked.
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
            // A family's bare name is not a key that can be read or written, so an entry marked
            // prefix is a problem too. The null test must come first because the flag is read
            // through the pointer.
            const AppSettingKeys::Entry *entry = AppSettingKeys::find(name);
            if (!entry || entry->prefix)
                problems << call.where + QStringLiteral(": key not in the table: ") + name;
        }
    };

    const QString self = QStringLiteral("appSettings.");
    // The dot belongs to the search text, so "value" is matched only as a call on appSettings.
    for (const Call &call : callsOf(text, self + QStringLiteral("value"), file)) {
        checkKey(call);
        // The key is checked first, so a call with a wrong key and a default gives two problems in
        // that order. The message joins everything after the key: ("video_resolution", "1920")
        // reports "1920" with its quotes.
        if (call.arguments.size() != 1)
            problems << call.where + QStringLiteral(": passes a default: ")
                            + call.arguments.mid(1).join(QStringLiteral(", "));
    }
    // Only the key is checked for these calls; the second argument of setValue is the value to
    // store, not a default.
    for (const QString &name :
         {QStringLiteral("setValue"), QStringLiteral("defaultValue"), QStringLiteral("isStored")}) {
        for (const Call &call : callsOf(text, self + name, file))
            checkKey(call);
    }
    // Around the settings object, each with a default of its own.
    for (const QString &old : {QStringLiteral("getAppSetting"), QStringLiteral("setAppSetting"),
                               QStringLiteral("function _setting")}) {
        // Finding the name is enough for a problem here, whatever key or default the call has.
        for (const Call &call : callsOf(text, old, file))
            problems << call.where + QStringLiteral(": uses ") + old;
    }
    return problems;
}

// Problems with the app-setting reads of one C++ source; empty when it is clean.
// A read may pass a second argument only when it is not a literal: a marker such
// as the cache's absent value, or the *ok out-parameter.
QStringList cppProblemsIn(const QString &text, const QString &file)
{
    QStringList problems;
    // QStringLiteral("key"), QLatin1String("key"), QString("key") or "key".
    static const QRegularExpression literalKey(
        QStringLiteral("^(?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QString)\\s*\\(\\s*)?"
                       "\"([^\"]*)\"\\s*\\)?$"));
    // Begins like literalKey but needs a plus after the text and its optional bracket:
    // QStringLiteral("cloud_synced_") + key captures cloud_synced_.
    static const QRegularExpression familyKey(
        QStringLiteral("^(?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QString)\\s*\\(\\s*)?"
                       "\"([^\"]*)\"\\s*\\)?\\s*\\+"));
    // A text or number written at the call: any string literal, an empty
    // QString, braces or a bare number.
    static const QRegularExpression literalValue(
        QStringLiteral("\"|^QString\\s*(\\(\\s*\\)|\\{\\s*\\})$|^\\{\\s*\\}$|^-?[0-9.]+$"));
    // A first argument that opens with a type marks a parameter list. The space after QString is
    // needed so that the real argument QString("key") is not taken for one.
    static const QRegularExpression parameterList(QStringLiteral("^(const\\s|QString\\s)"));

    for (const QString &name : {QStringLiteral("getAppSetting"), QStringLiteral("setAppSetting")}) {
        for (const Call &call : callsOf(text, name, file)) {
            // A declaration or definition, or a mention in a comment.
            if (call.arguments.isEmpty() || call.arguments.first().isEmpty()
                || parameterList.match(call.arguments.first()).hasMatch())
                continue;
            // A key held in a variable matches neither pattern below and gives no key problem, but
            // its call still goes on to the check for a default.
            const QString key = call.arguments.first();
            if (const auto m = literalKey.match(key); m.hasMatch()) {
                const AppSettingKeys::Entry *entry = AppSettingKeys::find(m.captured(1));
                if (!entry || entry->prefix)
                    problems << call.where + QStringLiteral(": key not in the table: ")
                                    + m.captured(1);
            } else if (const auto m = familyKey.match(key); m.hasMatch()) {
                // The family is looked up through a sample member: cloud_synced_ becomes
                // cloud_synced_x, which must lead to an entry marked prefix. This is stricter than
                // problemsIn, where the start of a plain key is enough.
                const AppSettingKeys::Entry *entry =
                    AppSettingKeys::find(m.captured(1) + QLatin1Char('x'));
                if (!entry || !entry->prefix)
                    problems << call.where + QStringLiteral(": no key family ") + m.captured(1);
            }
            // Writes are left out because their second argument is the value. The pattern finds a
            // quote anywhere, so QStringLiteral("false") counts as a literal, while &readOk and
            // kAbsentSettingValue do not.
            if (name == QLatin1String("getAppSetting") && call.arguments.size() > 1
                && literalValue.match(call.arguments.at(1)).hasMatch())
                problems << call.where + QStringLiteral(": passes a default: ")
                                + call.arguments.at(1);
        }
    }
    return problems;
}

} // namespace

// Qt Test runs the slots in the order declared, so the scanners are tried on samples before the
// real files are read. A slot with a _data partner runs once for each row of it.
class tst_AppSettingsUsage : public QObject
{
    Q_OBJECT
private slots:
    void scanner_data();
    void scanner();
    void documents();
    void cppScanner_data();
    void cppScanner();
    void sources();
};

// The scanner itself, on small texts: it must catch what it is there to catch.
void tst_AppSettingsUsage::scanner_data()
{
    // Column names and types must match the QFETCH lines in scanner().
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("problems");
    // A row needs a value for each column, so a text without problems streams this empty list.
    const QStringList none;
    QTest::newRow("plain read") << "x = appSettings.value(\"payment_enabled\")" << none;
    QTest::newRow("write") << "appSettings.setValue(\"mirror_mode\", on ? \"true\" : \"false\")"
                           << none;
    QTest::newRow("family") << "appSettings.value(\"cate_thumb_\" + name)" << none;
    QTest::newRow("computed key") << "appSettings.value(row.key)" << none;
    QTest::newRow("ternary keys") << "appSettings.value(cut ? \"price_cut\" : \"price_nocut\")"
                                  << none;
    QTest::newRow("default passed") << "a\nb = appSettings.value(\"payment_enabled\", \"false\")"
                                    << QStringList{"f.qml:2: passes a default: \"false\""};
    QTest::newRow("default on the next line")
        << "appSettings.value(\"video_resolution\",\n    \"1920\")"
        << QStringList{"f.qml:1: passes a default: \"1920\""};
    QTest::newRow("unknown key") << "appSettings.value(\"paymentenabled\")"
                                 << QStringList{"f.qml:1: key not in the table: paymentenabled"};
    QTest::newRow("unknown key written") << "appSettings.setValue(\"payment\", \"true\")"
                                         << QStringList{"f.qml:1: key not in the table: payment"};
    // The first branch is a known key, so the one problem names the second.
    QTest::newRow("unknown ternary key")
        << "appSettings.value(cut ? \"price_cut\" : \"price_nocutt\")"
        << QStringList{"f.qml:1: key not in the table: price_nocutt"};
    QTest::newRow("family name alone") << "appSettings.value(\"cate_thumb_\")"
                                       << QStringList{"f.qml:1: key not in the table: cate_thumb_"};
    QTest::newRow("unknown family") << "appSettings.value(\"catx_\" + name)"
                                    << QStringList{"f.qml:1: no key starts with catx_"};
    // The key is in the table and a default is passed, yet the one problem expected is the use of
    // the old call.
    QTest::newRow("old read") << "eventManager.getAppSetting(\"payment_enabled\", \"false\")"
                              << QStringList{"f.qml:1: uses getAppSetting"};
    QTest::newRow("old helper") << "function _setting(key, fallback) {\n}"
                                << QStringList{"f.qml:1: uses function _setting"};
}

void tst_AppSettingsUsage::scanner()
{
    QFETCH(QString, text);
    QFETCH(QStringList, problems);
    // The lists are compared whole, so number, order and wording of the problems all count.
    QCOMPARE(problemsIn(text, QStringLiteral("f.qml")), problems);
}

void tst_AppSettingsUsage::documents()
{
    // The macro must expand to a string literal, as it is joined to "/qml" at compile time.
    const QDir root(QStringLiteral(BOOTH_SOURCE_DIR "/qml"));
    QVERIFY(root.exists());
    QStringList problems;
    int files = 0;
    int reads = 0;
    QDirIterator it(root.path(), {QStringLiteral("*.qml"), QStringLiteral("*.js")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened fails the test; skipping it would hide its calls.
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QString text = QString::fromUtf8(file.readAll());
        problems << problemsIn(text, root.relativeFilePath(path));
        reads += int(text.count(QStringLiteral("appSettings.value(")));
        ++files;
    }
    // An empty problem list proves nothing if the folder or the search text is wrong. The two
    // lower limits make such an empty scan fail.
    QVERIFY(files > 100);
    QVERIFY(reads > 100); // the scan did see the pages' reads
    // Checked after the loop, so one run lists the problems of all files, one per line.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// The C++ scanner on small texts.
void tst_AppSettingsUsage::cppScanner_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("problems");
    const QStringList none;
    QTest::newRow("table default")
        << "db->getAppSetting(QStringLiteral(\"voucher_shifts\"))" << none;
    QTest::newRow("ok out-parameter")
        << "db->getAppSetting(QStringLiteral(\"admin_pin\"), &readOk)" << none;
    // Neither argument is a literal: the key is computed and the second argument is a name, so
    // there is nothing to report.
    QTest::newRow("marker") << "m_db->getAppSetting(key, kAbsentSettingValue)" << none;
    QTest::newRow("family") << "read(QStringLiteral(\"cloud_synced_\") + key);\n"
                               "m->getAppSetting(QStringLiteral(\"cloud_synced_\") + key)"
                            << none;
    QTest::newRow("declaration")
        << "QString getAppSetting(const QString &key, const QString &defaultValue,\n"
           "                      bool *ok = nullptr);"
        << none;
    // The empty brackets give one empty argument, which is how a mention in a comment is passed
    // over.
    QTest::newRow("comment") << "// only getAppSetting() may run elsewhere" << none;
    QTest::newRow("write") << "db.setAppSetting(QStringLiteral(\"mirror_mode\"), value)" << none;
    // The call ends at its own closing bracket, so the comparison after it does not become part of
    // the default.
    QTest::newRow("literal default")
        << "a\nreturn db.getAppSetting(QStringLiteral(\"cash_payment_enabled\"),\n"
           "                         QStringLiteral(\"false\")) == t;"
        << QStringList{"f.cpp:2: passes a default: QStringLiteral(\"false\")"};
    QTest::newRow("empty default")
        << "db->getAppSetting(QStringLiteral(\"voucher_expiry_date\"), QString())"
        << QStringList{"f.cpp:1: passes a default: QString()"};
    // An unknown key does not excuse the default: the second argument is judged even when the
    // first cannot be.
    QTest::newRow("empty default, computed key")
        << "m_manager->getAppSetting(key, QString())"
        << QStringList{"f.cpp:1: passes a default: QString()"};
    QTest::newRow("plain text default") << "db.getAppSetting(\"price_cut\", \"0\")"
                                        << QStringList{"f.cpp:1: passes a default: \"0\""};
    QTest::newRow("unknown key") << "db->getAppSetting(QStringLiteral(\"paymentenabled\"))"
                                 << QStringList{"f.cpp:1: key not in the table: paymentenabled"};
    QTest::newRow("unknown key written")
        << "db->setAppSetting(QLatin1String(\"landing_bg\"), path)"
        << QStringList{"f.cpp:1: key not in the table: landing_bg"};
    // cloud_sync_x does not begin with cloud_synced_, so a near miss of a real family is still
    // reported.
    QTest::newRow("unknown family") << "m->getAppSetting(QStringLiteral(\"cloud_sync_\") + key)"
                                    << QStringList{"f.cpp:1: no key family cloud_sync_"};
}

void tst_AppSettingsUsage::cppScanner()
{
    QFETCH(QString, text);
    QFETCH(QStringList, problems);
    QCOMPARE(cppProblemsIn(text, QStringLiteral("f.cpp")), problems);
}

// Every folder of the program's own C++ code; tests and benchmarks may pass
// defaults of their own to check the store.
void tst_AppSettingsUsage::sources()
{
    const QDir root(QStringLiteral(BOOTH_SOURCE_DIR));
    QStringList problems;
    int files = 0;
    int reads = 0;
    // These names are compared with folders directly below the root; a folder of the same name
    // deeper down is still read.
    const QStringList skipped = {QStringLiteral("tests"), QStringLiteral("bench"),
                                 QStringLiteral("qml"), QStringLiteral("scripts"),
                                 QStringLiteral("cmake")};
    for (const QString &folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The prefix test covers build folders of any suffix, such as build-debug, whose generated
        // sources are not the program's own.
        if (skipped.contains(folder) || folder.startsWith(QLatin1String("build"))
            || folder.startsWith(QLatin1Char('.')))
            continue;
        QDirIterator it(root.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const QString text = QString::fromUtf8(file.readAll());
            problems << cppProblemsIn(text, root.relativeFilePath(path));
            // Counts reads whose key is a QStringLiteral right after the bracket. Reads with a
            // computed key are missed, so the number serves just as a lower limit below.
            reads += int(text.count(QStringLiteral("getAppSetting(QStringLiteral(")));
            ++files;
        }
    }
    QVERIFY(files > 100);
    QVERIFY(reads >= 5); // the scan did see the program's reads
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// Runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_AppSettingsUsage)

#include "tst_appsettingsusage.moc"
