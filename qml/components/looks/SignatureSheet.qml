import QtQuick
import QtQuick.Controls
import "../../theme"

// The signature sheet of the filter page: a dark veil over the page and a
// drawing area over the preview region. "Xong ✓" hands the drawing back as a
// transparent PNG through saved(path); nothing drawn hands back nothing.
Item {
    id: sheet

    // The preview region, in this item's coordinates.
    property rect drawRect: Qt.rect(0, 0, width, height)
    property color penColor: "#ffffff"
    property real penWidth: 4
    // Where the PNG is written; asked for when the guest presses "Xong ✓".
    property var pathProvider: null

    property var strokes: []
    property var _current: null

    signal saved(string path)
    signal closed()

    function clear() {
        strokes = []
        _current = null
        canvas.requestPaint()
    }
    function finish() {
        if (strokes.length === 0) {
            closed()
            return
        }
        var path = pathProvider ? pathProvider() : ""
        if (!path) {
            console.warn("[FilterScreen] signature: no file path, nothing saved")
            closed()
            return
        }
        canvas.grabToImage(function(result) {
            if (result.saveToFile(path))
                sheet.saved(path)
            else
                console.warn("[FilterScreen] signature: cannot save", path)
            sheet.closed()
        })
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim80
        MouseArea { anchors.fill: parent } // swallows taps
    }

    Rectangle {
        x: sheet.drawRect.x
        y: sheet.drawRect.y
        width: sheet.drawRect.width
        height: sheet.drawRect.height
        color: Theme.veil20
        border.color: Theme.veil50
        border.width: 2
        radius: 8
    }

    Text {
        x: sheet.drawRect.x
        width: sheet.drawRect.width
        y: sheet.drawRect.y + 24
        horizontalAlignment: Text.AlignHCenter
        text: "Ký tên bằng ngón tay hoặc chuột"
        color: Theme.textSignatureHint
        font.pixelSize: 28
    }

    Canvas {
        id: canvas
        objectName: "signatureCanvas"
        x: sheet.drawRect.x
        y: sheet.drawRect.y
        width: sheet.drawRect.width
        height: sheet.drawRect.height
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.clearRect(0, 0, width, height)
            ctx.lineCap = "round"
            ctx.lineJoin = "round"
            ctx.lineWidth = sheet.penWidth
            ctx.strokeStyle = sheet.penColor
            var all = sheet.strokes.slice()
            if (sheet._current)
                all.push(sheet._current)
            for (var s = 0; s < all.length; ++s) {
                var points = all[s]
                if (points.length < 2)
                    continue
                ctx.beginPath()
                ctx.moveTo(points[0].x, points[0].y)
                for (var i = 1; i < points.length; ++i)
                    ctx.lineTo(points[i].x, points[i].y)
                ctx.stroke()
            }
        }
        MouseArea {
            anchors.fill: parent
            onPressed: (mouse) => {
                sheet._current = [Qt.point(mouse.x, mouse.y)]
            }
            onPositionChanged: (mouse) => {
                if (!sheet._current)
                    return
                sheet._current.push(Qt.point(mouse.x, mouse.y))
                canvas.requestPaint()
            }
            onReleased: {
                // A stroke of one point is dropped.
                if (sheet._current && sheet._current.length > 1) {
                    var list = sheet.strokes.slice()
                    list.push(sheet._current)
                    sheet.strokes = list
                }
                sheet._current = null
                canvas.requestPaint()
            }
        }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        y: sheet.drawRect.y + sheet.drawRect.height + 20 > sheet.height - 90
           ? sheet.height - 90 : sheet.drawRect.y + sheet.drawRect.height + 20
        spacing: 20
        Button {
            objectName: "signatureClear"
            width: 200
            height: 70
            text: "Xóa lại"
            font.pixelSize: 24
            onClicked: sheet.clear()
        }
        Button {
            objectName: "signatureCancel"
            width: 200
            height: 70
            text: "Hủy"
            font.pixelSize: 24
            onClicked: sheet.closed()
        }
        Button {
            objectName: "signatureDone"
            width: 200
            height: 70
            text: "Xong ✓"
            font.pixelSize: 24
            highlighted: true
            onClicked: sheet.finish()
        }
    }
}
