import QtQuick
import QtTest
import "../../../qml/components/looks/LooksPaths.js" as LooksPaths
import "../../../qml/js/FileUrl.js" as FileUrl

// Paths and URLs as the looks pages pass them between images and operations.
TestCase {
    name: "LooksPaths"

    function test_roundTrip_data() {
        return [
            { tag: "plain path", path: "/tmp/a.png", url: "file:///tmp/a.png" },
            { tag: "spaces and Vietnamese", path: "/tmp/ảnh cưới/Ấm áp.png",
              url: "file:///tmp/ảnh cưới/Ấm áp.png" },
            { tag: "characters that end a URL path", path: "/tmp/50%#1?.png",
              url: "file:///tmp/50%25%231%3F.png" },
            { tag: "Windows drive path", path: "C:\\Booth\\x.png", url: "file:///C:/Booth/x.png",
              back: "C:/Booth/x.png" }
        ]
    }

    function test_roundTrip(data) {
        compare(FileUrl.toFileUrl(data.path), data.url)
        compare(LooksPaths.toLocalPath(data.url), data.back || data.path)
        // A render's cache-busting tail is not part of the file.
        compare(LooksPaths.toLocalPath(data.url + "?t=1734412345678"), data.back || data.path)
    }

    function test_kept_data() {
        return [
            { tag: "empty", text: "", url: "", local: "" },
            { tag: "null", text: null, url: "", local: "" },
            { tag: "file URL kept", text: "file:///x/y.png", url: "file:///x/y.png",
              local: "/x/y.png" },
            { tag: "percent-escaped URL", text: "file:///x/a%20b.png", url: "file:///x/a%20b.png",
              local: "/x/a b.png" },
            { tag: "broken escape stays as it is", text: "file:///x/%E0%A4.png",
              url: "file:///x/%E0%A4.png", local: "/x/%E0%A4.png" },
            { tag: "resource", text: "qrc:/a.png", url: "qrc:/a.png", local: "qrc:/a.png" },
            { tag: "tail without digits only", text: "/x/a.png?t=", url: "file:///x/a.png%3Ft=",
              local: "/x/a.png" }
        ]
    }

    function test_kept(data) {
        compare(FileUrl.toFileUrl(data.text), data.url)
        compare(LooksPaths.toLocalPath(data.text), data.local)
    }
}
