import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Qt.labs.platform as Platform
import "../components"
import "../theme"

// Test print page: prints a chosen picture straight through the printer
// manager and sets the printer's cutter. Nothing here is stored.
Page {
    id: page

    property string imageSource: ""

    readonly property bool _hasPrinter: typeof printerManager !== "undefined"
                                        && printerManager !== null
    readonly property string statusText: _hasPrinter ? printerManager.status : ""
    // The printer answers with its state name; these mean it can take a job.
    readonly property bool statusReady: /Ready|Idle|Printing/.test(statusText)
    readonly property var sizeEntries: ["4x6 ", "6x8 "]

    function pageSizeAt(index) {
        return index === 1 ? "6x8" : "4x6"
    }

    // Identities of this page's prints not answered yet.
    property var _printIds: []

    function printNow() {
        if (imageSource === "")
            return
        if (!_hasPrinter) {
            console.warn("[PrintPage] printerManager missing; nothing printed")
            return
        }
        _printIds = _printIds.concat([printerManager.printImage(imageSource, copiesBox.value,
                                                                pageSizeAt(sizeCombo.currentIndex))])
    }

    function applyCutter(noCut) {
        if (_hasPrinter)
            printerManager.setCutterMode(noCut ? 1 : 0)
    }

    function goBack() {
        if (page.StackView.view)
            page.StackView.view.pop()
    }

    title: "Máy In(DNP RX1)"

    background: Rectangle { color: Theme.sessionBackground }

    Connections {
        target: page._hasPrinter ? printerManager : null
        ignoreUnknownSignals: true
        function onPrintJobFinished(jobId, success, message) {
            var index = page._printIds.indexOf(jobId)
            if (index < 0)
                return  // another page's print
            var ids = page._printIds.slice()
            ids.splice(index, 1)
            page._printIds = ids
            // A failed print must not be logged as a success.
            if (success)
                console.log("In Thành Công: " + message)
            else
                console.warn("In Thất Bại: " + message)
        }
    }

    header: ToolBar {
        height: 80
        background: Rectangle { color: Theme.settingsCardBackground }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 24
            spacing: 24
            TileButton {
                objectName: "backButton"
                width: 140
                text: "Back"
                onClicked: page.goBack()
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Cài đặt máy in"
                color: Theme.textPrimary
                font.pixelSize: 28
                font.bold: true
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: page.title
                color: Theme.textSecondary
                font.pixelSize: 20
            }
        }
    }

    Row {
        anchors.fill: parent
        anchors.margins: 40
        spacing: 40

        Column {
            width: (parent.width - parent.spacing) * 0.55
            height: parent.height
            spacing: 20

            Rectangle {
                objectName: "statusBox"
                width: parent.width
                height: 90
                radius: 12
                color: Theme.settingsCardBackground
                border.width: 2
                border.color: page.statusReady ? Theme.success : Theme.alert
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 24
                    spacing: 16
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Trạng Thái:"
                        color: Theme.textSecondary
                        font.pixelSize: 20
                    }
                    Text {
                        objectName: "statusText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 420
                        text: page.statusText
                        color: Theme.textPrimary
                        font.pixelSize: 20
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    TileButton {
                        objectName: "refreshStatusButton"
                        text: "Làm Mới"
                        onClicked: if (page._hasPrinter) printerManager.checkStatus()
                    }
                }
            }

            Rectangle {
                objectName: "previewBox"
                width: parent.width
                height: parent.height - 110 - chooseButton.height - 20
                radius: 12
                color: Theme.panelBackground
                border.width: dropArea.containsDrag ? 3 : 1
                border.color: dropArea.containsDrag ? Theme.deviceAccent : Theme.deviceCardBorder
                Image {
                    objectName: "previewImage"
                    anchors.fill: parent
                    anchors.margins: 12
                    source: page.imageSource
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    cache: false
                }
                Text {
                    anchors.centerIn: parent
                    visible: page.imageSource === ""
                    text: "Không có ảnh chọn"
                    color: Theme.textMuted
                    font.pixelSize: 22
                }
                DropArea {
                    id: dropArea
                    anchors.fill: parent
                    onDropped: function(drop) {
                        if (drop.hasUrls && drop.urls.length > 0)
                            page.imageSource = drop.urls[0].toString()
                    }
                }
            }

            TileButton {
                id: chooseButton
                objectName: "chooseImageButton"
                width: 240
                height: 60
                text: "Chọn Ảnh"
                onClicked: fileDialog.open()
            }
        }

        Column {
            width: (parent.width - parent.spacing) * 0.45
            spacing: 24

            Row {
                spacing: 20
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 200
                    text: "Kích thước in:"
                    color: Theme.textPrimary
                    font.pixelSize: 20
                }
                ComboBox {
                    id: sizeCombo
                    objectName: "sizeCombo"
                    width: 220
                    height: 52
                    font.pixelSize: 18
                    model: page.sizeEntries
                }
            }
            Row {
                spacing: 20
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 200
                    text: "Số bản in:"
                    color: Theme.textPrimary
                    font.pixelSize: 20
                }
                SpinBox {
                    id: copiesBox
                    objectName: "copiesBox"
                    width: 220
                    height: 52
                    font.pixelSize: 18
                    from: 1
                    to: 10
                    value: 1
                    editable: true
                }
            }
            Row {
                spacing: 20
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 200
                    text: "Chế độ cắt:"
                    color: Theme.textPrimary
                    font.pixelSize: 20
                }
                CheckBox {
                    id: noCutCheck
                    objectName: "noCutCheck"
                    anchors.verticalCenter: parent.verticalCenter
                    checked: false
                    onCheckedChanged: page.applyCutter(checked)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Không cắt"
                    color: Theme.textPrimary
                    font.pixelSize: 20
                    MouseArea {
                        anchors.fill: parent
                        onClicked: noCutCheck.toggle()
                    }
                }
            }
            TileButton {
                objectName: "printNowButton"
                width: 260
                height: 70
                fontSize: 22
                text: "In Ngay"
                highlighted: enabled
                enabled: page.imageSource !== ""
                onClicked: page.printNow()
            }
        }
    }

    FileDialog {
        id: fileDialog
        title: "Vui lòng chọn ảnh"
        currentFolder: Platform.StandardPaths.writableLocation(
            Platform.StandardPaths.PicturesLocation)
        nameFilters: ["Image files (*.jpg *.png)"]
        onAccepted: page.imageSource = String(selectedFile)
    }
}
