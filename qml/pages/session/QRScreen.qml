import QtQuick
import QtQuick.Controls
import "../../theme"

// Guest page with the QR code of the session's gallery link. The code is drawn
// locally, so it shows before the photos have reached the store.
Rectangle {
    id: page
    objectName: "qrScreen"

    property string sessionId: ""
    property int eventId: -1
    property string hwid: ""
    property string uploadedUrl: ""

    signal nextSessionClicked()
    signal backClicked()

    readonly property bool _hasUploader: typeof s3Uploader !== "undefined" && s3Uploader !== null
    readonly property string sessionUrl: (sessionId !== "" && hwid !== "" && _hasUploader)
                                         ? s3Uploader.buildSessionUrl(hwid, eventId, sessionId)
                                         : ""
    readonly property string qrSource: sessionUrl !== ""
                                       ? "image://qrgen/" + encodeURIComponent(sessionUrl) : ""
    readonly property bool waitingForUpload: sessionId !== "" && uploadedUrl === ""
    readonly property bool isActivePage: StackView.status === StackView.Active
                                         || StackView.view === null

    // Sizes follow the window height (1080 design pixels).
    readonly property real unit: height > 0 ? height / 1080 : 1

    color: Theme.sidebarBackground

    Component.onCompleted: {
        if (!_hasUploader)
            console.warn("QRScreen: s3Uploader is not available, no link to show")
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.round(70 * page.unit)
        spacing: Math.round(24 * page.unit)

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Nhận Ảnh Của Bạn"
            color: Theme.textPrimary
            font.pixelSize: Math.round(64 * page.unit)
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Quét mã QR bằng điện thoại để tải ảnh về máy"
            color: Theme.textGuestSecondary
            font.pixelSize: Math.round(30 * page.unit)
        }

        Rectangle {
            id: qrBox
            objectName: "qrBox"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.round(450 * page.unit)
            // The waiting banner gets its own strip under the code: drawn over
            // the code it hid the quiet zone and a finder pattern, and no phone
            // could read it.
            height: width + (uploadWaitingBanner.visible ? uploadWaitingBanner.height : 0)
            radius: Math.round(16 * page.unit)
            color: Theme.lightFill
            clip: true

            // The square that holds the code and its white margin.
            Item {
                id: codeArea
                width: parent.width
                height: parent.width
            }

            Image {
                id: qrImage
                objectName: "qrImage"
                anchors.centerIn: codeArea
                width: Math.round(400 * page.unit)
                height: width
                source: page.qrSource
                sourceSize.width: 400
                sourceSize.height: 400
                smooth: false
                cache: false
                onStatusChanged: {
                    if (status === Image.Error)
                        console.warn("QRScreen: Failed to load QR code image")
                    else if (status === Image.Ready && source != "")
                        console.log("QRScreen: QR code loaded for", page.sessionUrl)
                }
            }
            BusyIndicator {
                anchors.centerIn: codeArea
                running: qrImage.status === Image.Loading
                visible: running
            }
            Column {
                objectName: "qrPending"
                anchors.centerIn: codeArea
                visible: page.qrSource === "" && qrImage.status !== Image.Loading
                spacing: 12
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "⏳"
                    font.pixelSize: Math.round(64 * page.unit)
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Đang tạo mã QR..."
                    color: Theme.textOnPaperMuted
                    font.pixelSize: Math.round(26 * page.unit)
                }
            }
            Rectangle {
                id: uploadWaitingBanner
                objectName: "uploadWaitingBanner"
                visible: page.waitingForUpload
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: codeArea.bottom
                height: Math.round(48 * page.unit)
                color: Theme.warningFill
                Text {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    text: "Ảnh đang chờ tải lên — quét để xem khi có mạng"
                    color: Theme.textOnLightFill
                    font.pixelSize: Math.round(17 * page.unit)
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 10
                }
            }
        }

        Rectangle {
            objectName: "sessionLinkBox"
            visible: page.sessionId !== "" && page.hwid !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.round(640 * page.unit)
            height: Math.round(52 * page.unit)
            radius: Math.round(10 * page.unit)
            color: Theme.cardBackground
            Text {
                objectName: "sessionLink"
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                text: page.sessionUrl
                color: page.uploadedUrl !== "" ? Theme.textAccent : Theme.textMuted
                font.pixelSize: Math.round(20 * page.unit)
                elide: Text.ElideMiddle
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    Rectangle {
        objectName: "qrBackButton"
        x: Math.round(40 * page.unit)
        y: Math.round(40 * page.unit)
        width: Math.round(220 * page.unit)
        height: Math.round(70 * page.unit)
        radius: height / 2
        color: backArea.pressed ? Theme.frameTileBorder : Theme.frameTileBackground
        border.color: Theme.qrFrameBorder
        Text {
            anchors.centerIn: parent
            text: "← Quay Lại"
            color: Theme.textPrimary
            font.pixelSize: Math.round(26 * page.unit)
        }
        MouseArea {
            id: backArea
            anchors.fill: parent
            onClicked: page.backClicked()
        }
    }

    Rectangle {
        id: nextButton
        objectName: "nextSessionButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Math.round(60 * page.unit)
        width: Math.round(440 * page.unit)
        height: Math.round(110 * page.unit)
        radius: height / 2
        color: nextArea.pressed ? Theme.accentStrong : Theme.accent

        SequentialAnimation on scale {
            running: page.isActivePage && page.visible
            loops: Animation.Infinite
            NumberAnimation { from: 1; to: 1.05; duration: 1000; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 1.05; to: 1; duration: 1000; easing.type: Easing.InOutQuad }
        }

        Row {
            anchors.centerIn: parent
            spacing: Math.round(16 * page.unit)
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "📸"
                font.pixelSize: Math.round(44 * page.unit)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Chụp Lượt Mới"
                color: Theme.textPrimary
                font.pixelSize: Math.round(38 * page.unit)
                font.bold: true
            }
        }
        MouseArea {
            id: nextArea
            anchors.fill: parent
            onClicked: page.nextSessionClicked()
        }
    }
}
