import QtQuick
import QtQuick.Controls
import QtTest
import "../../../qml/components"

Item {
    id: root
    width: 1280
    height: 800

    HolePunchEditor {
        id: editor
    }

    TestCase {
        name: "HolePunchEditor"
        when: windowShown

        function init() {
            editor.close()
            editor._busy = false
            editor._inlineError = ""
            eventManager.setRegions([])
            eventManager.clearCalls()
        }

        function lastCall() {
            return eventManager.calls[eventManager.calls.length - 1]
        }

        function test_openStripsUrlPrefix() {
            eventManager.setRegions([{ id: 1, x: 10, y: 20, width: 100, height: 50 }])
            editor._mergeSelection = [4, 5]
            editor.openForPng(7, "file:///tmp/ev/Layouts/a.png")
            compare(editor.eventId, 7)
            compare(editor.pngPath, "/tmp/ev/Layouts/a.png")
            compare(eventManager.calls[0][0], "start")
            compare(eventManager.calls[0][1], "file:///tmp/ev/Layouts/a.png")
            compare(editor._regions.length, 1)
            compare(editor._mergeSelection.length, 0)
            verify(editor.opened || editor.visible)
            compare(findChild(editor.contentItem, "regionsHeader").text, "Vùng đã đục (1)")
        }

        function test_mapTap_data() {
            // A 400 x 200 picture in an 800 x 800 view: scale 2, bands of 200
            // above and below.
            return [
                { tag: "top band", x: 400, y: 100, expected: null },
                { tag: "top-left corner", x: 0, y: 200, expected: { x: 0, y: 0 } },
                { tag: "bottom-right edge", x: 800, y: 600, expected: { x: 1, y: 1 } },
                { tag: "centre", x: 400, y: 400, expected: { x: 0.5, y: 0.5 } },
                { tag: "below", x: 400, y: 601, expected: null },
            ]
        }

        function test_mapTap(data) {
            var point = editor.mapTap(data.x, data.y, 800, 800, 400, 200)
            if (data.expected === null) {
                compare(point, null)
                return
            }
            fuzzyCompare(point.x, data.expected.x, 1e-9)
            fuzzyCompare(point.y, data.expected.y, 1e-9)
        }

        function test_localPathOf() {
            compare(editor.localPathOf("file:///home/a%20b.png"), "/home/a b.png")
            compare(editor.localPathOf("file:///C:/x/a.png"), "C:/x/a.png")
            compare(editor.localPathOf("/plain/a.png"), "/plain/a.png")
        }

        function test_mapTapWithoutPicture() {
            compare(editor.mapTap(10, 10, 800, 800, 0, 200), null)
        }

        function test_tapSendsSeed() {
            editor.openForPng(3, "/tmp/f.png")
            tryVerify(function() { return editor.opened })
            var preview = findChild(editor.contentItem, "holePunchPreview")
            verify(preview)
            tryCompare(preview.sourceSize, "width", 400)
            eventManager.clearCalls()
            editor.toleranceValue = 22.6
            // The picture's centre in the preview item's own coordinates.
            editor.handleTap(preview.width / 2, preview.height / 2)
            compare(lastCall()[0], "seed")
            fuzzyCompare(lastCall()[1], 0.5, 1e-9)
            fuzzyCompare(lastCall()[2], 0.5, 1e-9)
            compare(lastCall()[3], 23)
            // Zoom scales the item, not its coordinates: the same point maps
            // to the same pixel.
            editor.zoomLevel = 2.0
            editor.handleTap(preview.width / 2, preview.height / 2)
            fuzzyCompare(lastCall()[1], 0.5, 1e-9)
            // While busy, taps send nothing.
            eventManager.clearCalls()
            editor._busy = true
            editor.handleTap(preview.width / 2, preview.height / 2)
            compare(eventManager.calls.length, 0)
        }

        function test_zoomIsClamped() {
            compare(editor.clampZoom(0.5), 1.0)
            compare(editor.clampZoom(9), 4.0)
            compare(editor.clampZoom(2.25), 2.25)
        }

        function test_buttonsFollowRegionsAndSelection() {
            editor.openForPng(1, "/tmp/f.png")
            var confirm = findChild(editor.contentItem, "confirmButton")
            var clear = findChild(editor.contentItem, "clearButton")
            var merge = findChild(editor.contentItem, "mergeButton")
            verify(!confirm.enabled)
            verify(!clear.enabled)
            eventManager.setRegions([{ id: 1, x: 0, y: 0, width: 10, height: 10 },
                                     { id: 4, x: 20, y: 0, width: 10, height: 10 }])
            eventManager.firePreviewUpdated()
            verify(confirm.enabled)
            verify(clear.enabled)
            verify(!merge.visible)
            editor.toggleSelection(4, true)
            editor.toggleSelection(1, true)
            verify(merge.visible)
            compare(merge.text, "Gộp 2 vùng đã chọn")
            editor.mergeSelected()
            compare(lastCall()[0], "merge")
            compare(lastCall()[1], [4, 1])
            compare(editor._mergeSelection.length, 0)
            // A new preview clears the selection.
            editor.toggleSelection(1, true)
            var version = editor._previewVer
            eventManager.firePreviewUpdated()
            compare(editor._previewVer, version + 1)
            compare(editor._mergeSelection.length, 0)
        }

        function test_commitResult() {
            eventManager.setRegions([{ id: 1, x: 0, y: 0, width: 10, height: 10 }])
            editor.openForPng(9, "file:///tmp/ev/Layouts/frame.png")
            editor.confirm()
            compare(lastCall()[0], "commit")
            compare(lastCall()[1], 9)
            verify(editor._busy)
            compare(findChild(editor.contentItem, "confirmButton").text, "Đang xử lý...")
            // Another frame's result leaves the editor busy.
            eventManager.fireCommitFinished(false, "/tmp/other.png", "x")
            verify(editor._busy)
            eventManager.fireCommitFinished(false, "/tmp/ev/Layouts/frame.png",
                                            "Chưa chọn vùng nào để đục lỗ.")
            verify(!editor._busy)
            compare(editor._inlineError, "Chưa chọn vùng nào để đục lỗ.")
            verify(editor.visible)
            tryVerify(function() { return findChild(editor.contentItem, "inlineError").visible })
            compare(findChild(editor.contentItem, "inlineError").text,
                    "Chưa chọn vùng nào để đục lỗ.")
            editor.confirm()
            compare(editor._inlineError, "")
            eventManager.fireCommitFinished(true, "/tmp/ev/Layouts/frame.png", "")
            verify(!editor._busy)
            tryVerify(function() { return !editor.visible })
        }

        function test_cancel() {
            editor.openForPng(2, "/tmp/f.png")
            editor.cancel()
            compare(lastCall()[0], "cancel")
            tryVerify(function() { return !editor.visible })
        }
    }
}
