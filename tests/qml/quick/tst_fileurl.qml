import QtQuick
import QtTest
import "../../../qml/js/FileUrl.js" as FileUrl

// Paths and "file:" URLs: every page converts them through one script.
TestCase {
    name: "FileUrl"

    function test_toFileUrl_data() {
        return [
            { tag: "empty", value: "", url: "" },
            { tag: "null", value: null, url: "" },
            { tag: "posix", value: "/home/a/x.png", url: "file:///home/a/x.png" },
            { tag: "windows", value: "C:\\Booth\\x.png", url: "file:///C:/Booth/x.png" },
            { tag: "hash and percent", value: "/home/a#1/50%.png",
              url: "file:///home/a%231/50%25.png" },
            { tag: "question mark", value: "/tmp/why?.png", url: "file:///tmp/why%3F.png" },
            { tag: "accents and blanks kept", value: "/home/Tiệc cưới/ả.png",
              url: "file:///home/Tiệc cưới/ả.png" },
            { tag: "file url kept", value: "file:///home/x.png", url: "file:///home/x.png" },
            { tag: "web kept", value: "https://a.example/x.png", url: "https://a.example/x.png" },
            { tag: "resource kept", value: "qrc:/x.png", url: "qrc:/x.png" },
            { tag: "provider kept", value: "image://qrgen/abc", url: "image://qrgen/abc" }
        ]
    }

    function test_toFileUrl(data) {
        compare(FileUrl.toFileUrl(data.value), data.url)
    }

    function test_toLocalPath_data() {
        return [
            { tag: "posix url", url: "file:///home/a/x.png", path: "/home/a/x.png" },
            { tag: "escapes decoded", url: "file:///home/a%231/50%25%20b.png",
              path: "/home/a#1/50% b.png" },
            { tag: "windows url", url: "file:///C:/Booth/x.png", path: "C:/Booth/x.png" },
            { tag: "cache tail dropped", url: "file:///tmp/p.png?t=12", path: "/tmp/p.png" },
            { tag: "plain path untouched", url: "/tmp/50%41.png", path: "/tmp/50%41.png" },
            { tag: "broken escape kept", url: "file:///tmp/%E0.png", path: "/tmp/%E0.png" },
            { tag: "web url", url: "https://a.example/x.png", path: "" },
            { tag: "empty", url: "", path: "" }
        ]
    }

    function test_toLocalPath(data) {
        compare(FileUrl.toLocalPath(data.url), data.path)
    }

    function test_roundTrip_data() {
        return [
            { tag: "posix", path: "/home/Ánh & Dũng/#1 50%?.jpg" },
            { tag: "windows", path: "C:/Sự kiện/a#b.jpg" }
        ]
    }

    function test_roundTrip(data) {
        compare(FileUrl.toLocalPath(FileUrl.toFileUrl(data.path)), data.path)
    }

    function test_displayPath_data() {
        return [
            { tag: "posix url", value: "file:///home/a/x.png", shown: "/home/a/x.png" },
            { tag: "windows url", value: "file:///C:/Booth/x.png", shown: "C:/Booth/x.png" },
            { tag: "plain path", value: "/tmp/x.png", shown: "/tmp/x.png" },
            { tag: "empty", value: "", shown: "" },
            { tag: "null", value: null, shown: "" }
        ]
    }

    function test_displayPath(data) {
        compare(FileUrl.displayPath(data.value), data.shown)
    }
}
