/*
 * Checks request signing and address building against fixed strings and, where node is installed,
 * against a second signer run as a child process. Numbered cases feed both routes: addRecipeRows
 * pairs an index with the expected Authorization value, recipeCase builds the inputs for that
 * index, and describe signs them and returns the same inputs as JSON for the second signer. An
 * index must therefore mean the same case in both functions. Times are fixed in the cases, so the
 * results do not depend on the clock.
 */
#include "awssigner.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>

// Signing against known answers: AWS's published "get-vanilla" vector, and
// object-store / DynamoDB requests whose expected values were computed with
// the independent @smithy/signature-v4 implementation (also re-run live when
// node and tests/node_modules are present).
class TestAwsSigner : public QObject
{
    Q_OBJECT

private:
    // The defaults describe an upload to S3 on AWS, and each case sets only what differs. An empty
    // endpoint selects the AWS host names. A service other than "s3" is signed as DynamoDB.
    struct Case
    {
        QString service = QStringLiteral("s3");
        QString method = QStringLiteral("PUT");
        QString bucket;
        QString region = QStringLiteral("ap-southeast-1");
        QString endpoint;
        QString key;
        QByteArray body;
        QString accessKey = QStringLiteral("AKIAEXAMPLEBOOTH0001");
        QString secretKey = QStringLiteral("booth/secret+key/EXAMPLE0123456789abcdefgh");
        QDateTime time;
    };

    // Signs a case with our code; returns canonical host, path and headers.
    static QJsonObject describe(const Case &c, QString *authorization)
    {
        // Holds exactly the headers that our side signs. The other signer must cover the same set,
        // because the names and values are part of what is signed.
        QJsonObject headers;
        QString host;
        QString path;
        if (c.service == QLatin1String("s3")) {
            // The target is built first, since the signature covers its host and encoded path and
            // not the raw key.
            const S3Target target = s3TargetFor(c.bucket, c.region, c.endpoint, c.key);
            const S3SignedHeaders h = signS3Put(target, c.body, c.accessKey, c.secretKey, c.time);
            *authorization = h.authorization;
            host = target.host;
            path = target.canonicalUri;
            headers.insert("host", target.host);
            headers.insert("x-amz-content-sha256", h.payloadHash);
            headers.insert("x-amz-date", h.amzDate);
        } else {
            const QUrl url = dynamoUrlFor(c.region, c.endpoint);
            // One time string serves as both the header and the request time. The day in the
            // credential scope and the header would otherwise be able to disagree.
            const QString amzDate = AwsSigner::requestTime(c.time);
            AwsSigner::Request r;
            r.method = QStringLiteral("POST");
            r.canonicalUri = QStringLiteral("/");
            r.payloadHash = AwsSigner::sha256Hex(c.body);
            // Signature Version 4 covers headers by lower-case name in sorted order, and they are
            // written in that order here. The payload hash is not sent as a header for this
            // service, but it still enters the canonical request.
            r.headers = {{"content-type", "application/x-amz-json-1.0"},
                         {"host", AwsSigner::hostHeader(url)},
                         {"x-amz-date", amzDate}};
            r.region = c.region;
            r.service = QStringLiteral("dynamodb");
            r.accessKeyId = c.accessKey;
            r.secretAccessKey = c.secretKey;
            r.requestTime = amzDate;
            *authorization = AwsSigner::sign(r).authorization;
            host = AwsSigner::hostHeader(url);
            path = QStringLiteral("/");
            headers.insert("content-type", "application/x-amz-json-1.0");
            headers.insert("host", host);
            headers.insert("x-amz-date", amzDate);
        }
        QJsonObject input;
        input.insert("accessKeyId", c.accessKey);
        input.insert("secretAccessKey", c.secretKey);
        // Must name the region that our side signed with: a custom S3 endpoint signs as "auto"
        // whatever the case's region says, while DynamoDB keeps its region even with an endpoint.
        input.insert("region", c.service == QLatin1String("s3")
                                   ? (c.endpoint.isEmpty() ? c.region : QStringLiteral("auto"))
                                   : c.region);
        input.insert("service", c.service == QLatin1String("s3") ? "s3" : "dynamodb");
        input.insert("method", c.service == QLatin1String("s3") ? "PUT" : "POST");
        input.insert("host", host.section(':', 0, 0));
        input.insert("path", path);
        input.insert("headers", headers);
        // Base64 carries bodies with zero bytes or invalid UTF-8, such as the one in case 0,
        // unchanged through JSON.
        input.insert("bodyBase64", QString::fromLatin1(c.body.toBase64()));
        input.insert("date", c.time.toUTC().toString(Qt::ISODate));
        return input;
    }

    static QDateTime utc(const char *text)
    {
        // The texts end in Z, so they are read as UTC and the result does not depend on the time
        // zone of the machine.
        return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
    }

    static void addRecipeRows()
    {
        // Both data functions use these rows, so the fixed value and the live signer are held
        // against the same cases. Changing any input of a case changes its signature and calls for
        // a new expected value.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        // The scope must carry the UTC day, 20261215. A local day taken at UTC+7, where it is
        // already 06:59:59 on the 16th, would fail.
        QTest::newRow("s3 virtual-hosted, Vietnamese key with space, last second of day")
            << 0
            << "AWS4-HMAC-SHA256 Credential=AKIAEXAMPLEBOOTH0001/20261215/ap-southeast-1/s3/"
               "aws4_request, SignedHeaders=host;x-amz-content-sha256;x-amz-date, "
               "Signature="
               "d1e0c3193b42ff7053e31e64ad095ba4fa2c84d67aa861694534a2bf71600ad2";
        // One second after the time of the first row, so the scope has moved on to 20261216. The
        // region in the scope is "auto", although the case leaves its region at the default.
        QTest::newRow("s3 endpoint with port, path style, region auto")
            << 1
            << "AWS4-HMAC-SHA256 Credential=S3RVER/20261216/auto/s3/aws4_request, "
               "SignedHeaders=host;x-amz-content-sha256;x-amz-date, Signature="
               "77c3508f74b0ac5e6cd8d7187dc22d63ed8cdad318b2b30fdcc51898a8e6f9ff";
        QTest::newRow("s3 long secret (first key over 64 bytes)")
            << 2
            << "AWS4-HMAC-SHA256 Credential=AKIAEXAMPLEBOOTH0001/20261216/eu-west-1/s3/"
               "aws4_request, SignedHeaders=host;x-amz-content-sha256;x-amz-date, "
               "Signature="
               "df9794b959a85d0f71d7ae54ded07a79226e238296c98964b597f41673b0a407";
        // The signed header list names content-type and has no content hash, unlike the S3 rows.
        QTest::newRow("dynamodb PutItem, Vietnamese event name")
            << 3
            << "AWS4-HMAC-SHA256 Credential=AKIAEXAMPLEBOOTH0001/20261215/ap-southeast-1/"
               "dynamodb/aws4_request, SignedHeaders=content-type;host;x-amz-date, "
               "Signature="
               "2e1c2ad74d5063e30a6a796d728fc359903be9944252684b8e083584859ab1d1";
        QTest::newRow("dynamodb PutItem, endpoint with port")
            << 4
            << "AWS4-HMAC-SHA256 Credential=AKIAEXAMPLEBOOTH0001/20261216/us-east-1/"
               "dynamodb/aws4_request, SignedHeaders=content-type;host;x-amz-date, "
               "Signature="
               "595c3d166fd85162fc30cc6bc6c06256a5fc92e5291d1f7d28cdfcef98050432";
    }

    static Case recipeCase(int index)
    {
        Case c;
        switch (index) {
        case 0:
            c.bucket = QStringLiteral("booth-photos");
            c.key = QStringLiteral("ABCDEF0123456789/12/session_20261215_235959_1A2B/photos/"
                                   "001_ảnh cưới.jpg");
            // The length is given because the data holds a zero byte: 4 marker bytes, 12 of text
            // and 2 at the end make 18. Without it the array would stop at the zero byte, after
            // 16.
            c.body = QByteArray("\xFF\xD8\xFF\xE0 jpeg bytes \x00\x01", 18);
            c.time = utc("2026-12-15T23:59:59Z");
            break;
        case 1:
            c.bucket = QStringLiteral("booth-test");
            c.endpoint = QStringLiteral("http://127.0.0.1:45681");
            c.key = QStringLiteral("H/1/S/collage.PNG");
            c.body = "png";
            c.accessKey = c.secretKey = QStringLiteral("S3RVER");
            c.time = utc("2026-12-16T00:00:00Z");
            break;
        case 2:
            c.bucket = QStringLiteral("b");
            c.region = QStringLiteral("eu-west-1");
            // Many URL encoders leave these punctuation marks as they are, but the signature needs
            // them percent-encoded in the path.
            c.key = QStringLiteral("k/a(1)!*'.txt");
            c.body = "x";
            // The first HMAC key is "AWS4" plus the secret, here 74 bytes. That is over the
            // 64-byte block of SHA-256, so HMAC has to hash the key before using it.
            c.secretKey = QString(70, QLatin1Char('s'));
            c.time = utc("2026-12-16T08:30:00Z");
            break;
        case 3:
            c.service = QStringLiteral("dynamodb");
            // The hash is taken over UTF-8 bytes, so the accented letters must be converted the
            // same way on both sides.
            c.body = QStringLiteral("{\"Item\":{\"event_name\":{\"S\":\"Đám cưới Hà Nội\"}},"
                                    "\"TableName\":\"booth\"}")
                         .toUtf8();
            c.time = utc("2026-12-15T07:23:36Z");
            break;
        // Serves index 4, the last row. A new row needs its own case above, or it would quietly
        // sign this one.
        default:
            c.service = QStringLiteral("dynamodb");
            c.region = QStringLiteral("us-east-1");
            c.endpoint = QStringLiteral("http://127.0.0.1:45682");
            c.body = "{\"TableName\":\"t\"}";
            c.time = utc("2026-12-16T01:02:03Z");
            break;
        }
        return c;
    }

private slots:
    void getVanilla()
    {
        // Fills the request by hand and calls sign directly, leaving out the target helpers. The
        // three results are compared in the order they are built, and the first mismatch ends the
        // test, so a failure points to the stage that went wrong.
        AwsSigner::Request r;
        r.method = QStringLiteral("GET");
        r.canonicalUri = QStringLiteral("/");
        r.payloadHash = AwsSigner::sha256Hex(QByteArray());
        r.headers = {{"host", "example.amazonaws.com"}, {"x-amz-date", "20150830T123600Z"}};
        r.region = QStringLiteral("us-east-1");
        r.service = QStringLiteral("service");
        r.accessKeyId = QStringLiteral("AKIDEXAMPLE");
        r.secretAccessKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
        r.requestTime = QStringLiteral("20150830T123600Z");
        const AwsSigner::Result result = AwsSigner::sign(r);
        // The empty line after the path is the empty query string, and the one after the headers
        // closes the header block. The last line is the hash of the empty body.
        QCOMPARE(result.canonicalRequest,
                 QStringLiteral("GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z"
                                "\n\nhost;x-amz-date\n"
                                "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca4959"
                                "91b7852b855"));
        // The scope starts with the first eight digits of the time stamp, and the last line is the
        // hash of the canonical request above.
        QCOMPARE(result.stringToSign,
                 QStringLiteral("AWS4-HMAC-SHA256\n20150830T123600Z\n"
                                "20150830/us-east-1/service/aws4_request\n"
                                "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c"
                                "25292927e63"));
        // The key id and scope are readable here, so a wrong signature alone means that the key
        // derivation or the final HMAC differs.
        QCOMPARE(result.authorization,
                 QStringLiteral("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/"
                                "service/aws4_request, SignedHeaders=host;x-amz-date, "
                                "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae"
                                "1d763fbf31"));
    }

    void recipes_data() { addRecipeRows(); }
    void recipes()
    {
        QFETCH(int, index);
        QFETCH(QString, expected);
        QString authorization;
        // Only the signature matters here; the returned JSON is for the live comparison.
        describe(recipeCase(index), &authorization);
        QCOMPARE(authorization, expected);
    }

    // The same cases signed by the reference implementation right now.
    void recipesAgainstReferenceSigner_data() { addRecipeRows(); }
    void recipesAgainstReferenceSigner()
    {
        QFETCH(int, index);
        const QString script = QStringLiteral(BOOTH_SOURCE_DIR "/tests/cloud/refsign.mjs");
        const QString modules = QStringLiteral(BOOTH_SOURCE_DIR "/tests/node_modules/@smithy");
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        // Without node or its packages the test is skipped and not failed, so the fixed values
        // remain the check on such machines.
        if (node.isEmpty() || !QFileInfo::exists(modules))
            QSKIP("node or tests/node_modules missing (run npm ci in tests/)");
        QString authorization;
        // One call gives both our signature and the input for the other signer, so the two cannot
        // drift apart.
        const QJsonObject input = describe(recipeCase(index), &authorization);
        QProcess process;
        process.setWorkingDirectory(QStringLiteral(BOOTH_SOURCE_DIR "/tests"));
        // The JSON goes over as one argument without a shell, so its quotes and spaces need no
        // escaping here.
        process.start(
            node, {script, QString::fromUtf8(QJsonDocument(input).toJson(QJsonDocument::Compact))});
        // Also false if the process could not start, so a broken node fails here and not at the
        // comparison.
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        // The whole output is compared, so the script must print the value alone, without even a
        // line break at the end.
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), authorization);
    }

    void oneClockReadingPerRequest()
    {
        // In the last second of a year, a second clock reading could land on another day, month
        // and year. Header time and scope day must both come from the time passed in.
        const QDateTime lastSecond = utc("2026-12-31T23:59:59Z");
        const S3Target target = s3TargetFor("b", "r", QString(), "k");
        const S3SignedHeaders h = signS3Put(target, "x", "A", "S", lastSecond);
        QCOMPARE(h.amzDate, QStringLiteral("20261231T235959Z"));
        QVERIFY(h.authorization.contains(QStringLiteral("/20261231/r/s3/aws4_request")));
        // Every hex value is lower case.
        QCOMPARE(h.payloadHash, h.payloadHash.toLower());
        // Takes everything after the marker, so the length check also shows that the signature
        // ends the header: 32 bytes of SHA-256 make 64 hex digits.
        const QString signature = h.authorization.section(QStringLiteral("Signature="), 1);
        QCOMPARE(signature.size(), 64);
        QCOMPARE(signature, signature.toLower());
    }

    void targets_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("canonicalUri");
        QTest::addColumn<QString>("region");
        // Without an endpoint the bucket becomes part of the host name, so the path holds the key
        // alone and the given region signs.
        QTest::newRow("aws virtual-hosted")
            << ""
            << "H/1/S/a.jpg"
            << "https://bkt.s3.ap-southeast-1.amazonaws.com/H/1/S/a.jpg"
            << "bkt.s3.ap-southeast-1.amazonaws.com"
            << "/H/1/S/a.jpg"
            << "ap-southeast-1";
        // With an endpoint the bucket moves to the front of the path, and the host keeps the port
        // because 9000 is not the default for http.
        QTest::newRow("endpoint with port") << "http://127.0.0.1:9000"
                                            << "H/a.jpg"
                                            << "http://127.0.0.1:9000/bkt/H/a.jpg"
                                            << "127.0.0.1:9000"
                                            << "/bkt/H/a.jpg"
                                            << "auto";
        // The URL keeps ":443" but the host value drops it, because HTTP clients leave the
        // scheme's default port out of the Host header and the signed value must equal the sent
        // one. The slash ending the endpoint is not doubled.
        QTest::newRow("https endpoint, default port") << "https://store.lan:443/"
                                                      << "a"
                                                      << "https://store.lan:443/bkt/a"
                                                      << "store.lan"
                                                      << "/bkt/a"
                                                      << "auto";
        // A bare host and port is taken as https, and 8443 stays in the host value because it is
        // not the https default.
        QTest::newRow("endpoint without scheme") << "store.lan:8443"
                                                 << "a"
                                                 << "https://store.lan:8443/bkt/a"
                                                 << "store.lan:8443"
                                                 << "/bkt/a"
                                                 << "auto";
        // Encoding works on UTF-8 bytes: the one letter "ả" becomes the three groups %E1%BA%A3 and
        // the space %20, while the slash stays a separator.
        QTest::newRow("space and Vietnamese")
            << ""
            << "x/ảnh 1.jpg"
            << "https://bkt.s3.ap-southeast-1.amazonaws.com/x/%E1%BA%A3nh%201.jpg"
            << "bkt.s3.ap-southeast-1.amazonaws.com"
            << "/x/%E1%BA%A3nh%201.jpg"
            << "ap-southeast-1";
        // Only the unreserved "~" and "." pass unchanged among these marks. The percent sign
        // itself becomes %25, so a key that looks encoded already is not mistaken for one.
        QTest::newRow("reserved characters") << "http://h:1"
                                             << "a+b(1)!*'~%.txt"
                                             << "http://h:1/bkt/a%2Bb%281%29%21%2A%27~%25.txt"
                                             << "h:1"
                                             << "/bkt/a%2Bb%281%29%21%2A%27~%25.txt"
                                             << "auto";
    }
    void targets()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, key);
        const S3Target target = s3TargetFor("bkt", "ap-southeast-1", endpoint, key);
        QVERIFY(target.valid);
        // The path sent on the wire is byte for byte the canonical URI.
        QTEST(QString::fromLatin1(target.url.toEncoded()), "url");
        QTEST(target.host, "host");
        QTEST(target.canonicalUri, "canonicalUri");
        QTEST(target.signingRegion, "region");
        // Guards against QUrl encoding or decoding the path again, such as %25 turning into %2525,
        // which would make the server compute another signature.
        QCOMPARE(target.url.path(QUrl::FullyEncoded), target.canonicalUri);
    }

    void dynamoUrls()
    {
        QCOMPARE(dynamoUrlFor("ap-southeast-1", QString()).toString(),
                 QStringLiteral("https://dynamodb.ap-southeast-1.amazonaws.com/"));
        // An endpoint without a path gains the root slash, matching the "/" that is signed for
        // DynamoDB. The region plays no part in the address then.
        QCOMPARE(dynamoUrlFor("x", "http://127.0.0.1:45682").toString(),
                 QStringLiteral("http://127.0.0.1:45682/"));
        QCOMPARE(AwsSigner::hostHeader(dynamoUrlFor("x", "http://127.0.0.1:45682")),
                 QStringLiteral("127.0.0.1:45682"));
    }
};

// The tests need no windows, so they run on a core application without a display.
QTEST_GUILESS_MAIN(TestAwsSigner)
#include "tst_awssigner.moc"
