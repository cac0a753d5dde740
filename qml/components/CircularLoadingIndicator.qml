import QtQuick
import "../theme"

// Spinner with a success state: status 1 spins a 270-degree arc, status 2
// shows "THÀNH CÔNG"; any other status shows nothing.
Item {
    id: indicator

    property int status: 0
    property color loadingColor: Theme.lightFill
    property color successColor: Theme.success
    property real size: 60
    property real strokeWidth: 4

    width: size
    height: size
    visible: status === 1 || status === 2

    Item {
        id: arcContainer
        objectName: "arcContainer"
        anchors.fill: parent
        visible: opacity > 0

        Canvas {
            id: arc
            anchors.fill: parent
            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                if (indicator.status !== 1)
                    return
                ctx.strokeStyle = indicator.loadingColor
                ctx.lineWidth = indicator.strokeWidth
                ctx.lineCap = "round"
                ctx.beginPath()
                var r = (indicator.size - indicator.strokeWidth) / 2
                var start = -Math.PI / 2
                ctx.arc(width / 2, height / 2, Math.max(0, r), start, start + Math.PI * 1.5, false)
                ctx.stroke()
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1200
            loops: Animation.Infinite
            running: indicator.status === 1 && indicator.visible
        }
    }

    Text {
        id: successText
        objectName: "successText"
        anchors.centerIn: parent
        text: "THÀNH CÔNG"
        font.bold: true
        font.pixelSize: Math.max(1, indicator.size * 0.27)
        color: indicator.successColor
        opacity: 0
        scale: 0.5
        visible: opacity > 0
    }

    onStatusChanged: {
        arc.requestPaint()
        if (status === 2) {
            toLoading.stop()
            toSuccess.restart()
        } else if (status === 1) {
            toSuccess.stop()
            if (successText.opacity > 0)
                toLoading.restart()
            else
                arcContainer.opacity = 1
        } else {
            toSuccess.stop()
            toLoading.stop()
            arcContainer.opacity = 1
            successText.opacity = 0
            successText.scale = 0.5
        }
    }
    onLoadingColorChanged: arc.requestPaint()
    onSizeChanged: arc.requestPaint()
    onStrokeWidthChanged: arc.requestPaint()
    Component.onCompleted: {
        if (status === 2) {
            arcContainer.opacity = 0
            successText.opacity = 1
            successText.scale = 1
        }
    }

    SequentialAnimation {
        id: toSuccess
        NumberAnimation { target: arcContainer; property: "opacity"; to: 0; duration: 200 }
        ParallelAnimation {
            NumberAnimation {
                target: successText; property: "opacity"; from: 0; to: 1; duration: 300
            }
            NumberAnimation {
                target: successText; property: "scale"; from: 0.5; to: 1.0; duration: 300
                easing.type: Easing.OutBack
            }
        }
    }

    SequentialAnimation {
        id: toLoading
        ParallelAnimation {
            NumberAnimation { target: successText; property: "opacity"; to: 0; duration: 200 }
            NumberAnimation { target: successText; property: "scale"; to: 0.5; duration: 200 }
        }
        PropertyAction { target: arcContainer; property: "opacity"; value: 1 }
    }
}
