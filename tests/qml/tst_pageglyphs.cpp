// Every character the pages show has a font on this machine: a missing one is
// drawn as an empty box. The texts are the quoted strings of the UI documents.
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

class tst_PageGlyphs : public QObject
{
    Q_OBJECT

private slots:
    void everyCharacterHasAFont();
};

void tst_PageGlyphs::everyCharacterHasAFont()
{
    QMap<char32_t, QString> used; // character -> first file that shows it
    // A double-quoted string literal, escapes included.
    const QRegularExpression quoted(QStringLiteral("\"((?:[^\"\\\\\\n]|\\\\.)*)\""));
    QDirIterator it(QStringLiteral(BOOTH_SOURCE_DIR "/qml"), {"*.qml", "*.js"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = quoted.globalMatch(text); match.hasNext();) {
            for (char32_t c : match.next().captured(1).toUcs4()) {
                // Joiners and variation selectors only shape their neighbours.
                if (c < 0x7f || c == 0x200d || (c >= 0xfe00 && c <= 0xfe0f))
                    continue;
                if (!used.contains(c))
                    used.insert(c, QFileInfo(path).fileName());
            }
        }
    }
    QVERIFY(used.size() > 50);

    QList<QFontMetrics> fonts;
    for (const QString &family : QFontDatabase::families())
        fonts.append(QFontMetrics(QFont(family)));
    QStringList missing;
    for (auto c = used.cbegin(); c != used.cend(); ++c) {
        const bool found = std::any_of(fonts.cbegin(), fonts.cend(), [&](const QFontMetrics &m) {
            return m.inFontUcs4(c.key());
        });
        if (!found)
            missing << QStringLiteral("U+%1 \"%2\" (%3)")
                           .arg(uint(c.key()), 4, 16, QLatin1Char('0'))
                           .arg(QString::fromUcs4(&c.key(), 1), c.value());
    }
    QVERIFY2(missing.isEmpty(), qPrintable(u"no font for: "_qs + missing.join(u", ")));
}

QTEST_MAIN(tst_PageGlyphs)

#include "tst_pageglyphs.moc"
