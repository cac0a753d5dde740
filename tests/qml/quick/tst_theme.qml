import QtQuick
import QtTest
import "../../../qml/theme"

// Every text colour of the dark theme against the background it sits on
// reaches WCAG AA (4.5:1); the arithmetic is checked on known values first.
TestCase {
    name: "Theme"

    function test_contrastArithmetic_data() {
        return [
            { tag: "white on black", fg: "#ffffff", bg: "#000000", ratio: 21 },
            { tag: "same colour", fg: "#1e222b", bg: "#1e222b", ratio: 1 },
            { tag: "grey 777 on white", fg: "#777777", bg: "#ffffff", ratio: 4.48 },
            { tag: "transparent text is the background", fg: "#001e7eea", bg: "#232733",
              ratio: 1 }
        ]
    }

    function test_contrastArithmetic(data) {
        fuzzyCompare(Theme.contrastRatio(data.fg, data.bg), data.ratio, 0.01)
    }

    function test_textPairs_data() {
        var rows = []
        for (var i = 0; i < Theme.textPairs.length; ++i) {
            var pair = Theme.textPairs[i]
            rows.push({ tag: pair.name, fg: pair.text, bg: pair.background })
        }
        return rows
    }

    function test_textPairs(data) {
        var ratio = Theme.contrastRatio(data.fg, data.bg)
        verify(ratio >= Theme.minimumTextContrast,
               data.fg + " on " + data.bg + ": " + ratio.toFixed(2) + ":1")
    }
}
