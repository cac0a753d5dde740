pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../js/CaptureLogic.js" as Logic
import "../../theme"

// Self Booth: the QR code of the session's web gallery.
Item {
    id: page
    objectName: "qrCodeSelf"

    property string sessionId: ""

    signal nextSession()
    signal backClicked()

    // Without a setting the Self Booth gallery lives under the web gallery's address (the
    // uploader's, which the deployment may override) at "/selfbooth".
    readonly property string defaultGalleryBase: _webGalleryBase() + "/selfbooth"

    readonly property var _events: (typeof eventManager !== "undefined" && eventManager)
                                   ? eventManager : null
    readonly property var _identity: (typeof machineIdentity !== "undefined" && machineIdentity)
                                     ? machineIdentity : null
    readonly property real s: Math.max(0.1, Math.min(width, height) / 1080)
    readonly property bool portrait: height > width

    property string galleryBase: defaultGalleryBase
    property string backgroundPath: ""
    readonly property string hwid: _identity && _identity.hwid ? String(_identity.hwid) : ""
    readonly property string galleryUrl: hwid !== "" && sessionId !== ""
                                         ? galleryBase + "/" + hwid + "/" + sessionId : ""
    readonly property string qrImageUrl: galleryUrl !== ""
                                         ? "image://qrgen/" + encodeURIComponent(galleryUrl) : ""

    function _webGalleryBase() {
        var uploader = (typeof s3Uploader !== "undefined" && s3Uploader) ? s3Uploader : null
        if (uploader && typeof uploader.buildEventUrl === "function") {
            // The event address is "<base>/<hwid>/<event id>".
            var probe = String(uploader.buildEventUrl("h", 0))
            if (probe.length > 4 && probe.slice(-4) === "/h/0")
                return probe.slice(0, -4)
        }
        return "https://gallery.viroridizi.vn"
    }

    // The link shortened in the middle so that both ends stay readable.
    function shortUrl(text, keep) {
        if (text.length <= keep)
            return text
        var head = Math.ceil((keep - 1) / 2)
        var tail = Math.floor((keep - 1) / 2)
        return text.substring(0, head) + "…" + text.substring(text.length - tail)
    }

    Component.onCompleted: {
        var base = appSettings.value("selfbooth_gallery_base_url")
        galleryBase = base !== "" ? base.replace(/\/+$/, "") : defaultGalleryBase
        backgroundPath = appSettings.value("selfbooth_bg_qr")
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.selfBackdropTop }
            GradientStop { position: 1; color: Theme.guestBackdropBottom }
        }
    }

    Image {
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        visible: page.backgroundPath !== ""
        source: page.backgroundPath !== "" ? Logic.pictureUrl(page.backgroundPath) : ""
        asynchronous: true
    }

    Column {
        id: titles
        anchors.horizontalCenter: parent.horizontalCenter
        y: 60 * page.s
        spacing: 14 * page.s
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Ảnh của bạn đã sẵn sàng!"
            color: Theme.textPrimary
            font.pixelSize: 76 * page.s
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Quét mã QR bằng điện thoại để xem và tải ảnh"
            color: Theme.textGuestCaption
            font.pixelSize: 36 * page.s
        }
    }

    Grid {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: titles.bottom
        anchors.topMargin: 50 * page.s
        columns: page.portrait ? 1 : 2
        columnSpacing: 80 * page.s
        rowSpacing: 50 * page.s
        horizontalItemAlignment: Grid.AlignHCenter
        verticalItemAlignment: Grid.AlignVCenter

        Rectangle {
            objectName: "qrSquare"
            width: 560 * page.s
            height: width
            radius: 28 * page.s
            color: Theme.lightFill
            Image {
                id: qrImage
                objectName: "qrImage"
                anchors.fill: parent
                anchors.margins: 30 * page.s
                sourceSize.width: 500
                sourceSize.height: 500
                smooth: false
                cache: false
                asynchronous: true
                source: page.qrImageUrl
                onStatusChanged: {
                    if (status === Image.Error)
                        console.warn("[QRCodeSelf] Failed to load QR image")
                }
            }
            BusyIndicator {
                anchors.centerIn: parent
                running: qrImage.status === Image.Loading
                visible: running
            }
            Column {
                objectName: "qrWaiting"
                anchors.centerIn: parent
                visible: page.galleryUrl === ""
                spacing: 16 * page.s
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "⏳"
                    font.pixelSize: 90 * page.s
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Đang tạo QR code..."
                    color: Theme.textOnPaperCard
                    font.pixelSize: 34 * page.s
                }
            }
        }

        Column {
            objectName: "steps"
            spacing: 30 * page.s
            width: page.portrait ? 640 * page.s : 720 * page.s
            Repeater {
                model: page.portrait ? ["Mở camera", "Quét QR", "Tải ảnh"]
                                     : ["Mở camera điện thoại", "Quét mã QR bên cạnh",
                                        "Xem & tải ảnh về máy"]
                Row {
                    id: step
                    required property int index
                    required property var modelData
                    spacing: 24 * page.s
                    Rectangle {
                        width: 72 * page.s
                        height: width
                        radius: width / 2
                        color: Theme.accent
                        Text {
                            anchors.centerIn: parent
                            text: step.index + 1
                            color: Theme.textPrimary
                            font.pixelSize: 38 * page.s
                            font.bold: true
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: step.modelData
                        color: Theme.textPrimary
                        font.pixelSize: 40 * page.s
                    }
                }
            }
            Text {
                objectName: "linkText"
                visible: page.galleryUrl !== ""
                width: parent.width
                elide: Text.ElideNone
                text: "🔗 " + page.shortUrl(page.galleryUrl, 48)
                color: Theme.textSelfLink
                font.pixelSize: 26 * page.s
            }
            Text {
                width: parent.width
                wrapMode: Text.WordWrap
                text: "Ảnh đang được tải lên — có thể mất vài giây"
                color: Theme.textWarningSoft
                font.pixelSize: 28 * page.s
            }
        }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 50 * page.s
        spacing: 50 * page.s

        Rectangle {
            objectName: "backButton"
            width: 380 * page.s
            height: 120 * page.s
            radius: height / 2
            color: Theme.veil15
            border.color: Theme.veil38
            Text {
                anchors.centerIn: parent
                text: "← Quay lại"
                color: Theme.textPrimary
                font.pixelSize: 38 * page.s
            }
            MouseArea {
                anchors.fill: parent
                onClicked: page.backClicked()
            }
        }

        Rectangle {
            id: nextButton
            objectName: "nextButton"
            width: 560 * page.s
            height: 120 * page.s
            radius: height / 2
            color: Theme.successMark
            Row {
                anchors.centerIn: parent
                spacing: 18 * page.s
                Text {
                    text: "📸"
                    font.pixelSize: 46 * page.s
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "Khách tiếp theo"
                    color: Theme.textPrimary
                    font.pixelSize: 42 * page.s
                    font.bold: true
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: page.nextSession()
            }
            SequentialAnimation on scale {
                running: page.StackView.view ? page.StackView.status === StackView.Active
                                             : page.visible
                loops: Animation.Infinite
                NumberAnimation { from: 1.0; to: 1.04; duration: 900 }
                NumberAnimation { from: 1.04; to: 1.0; duration: 900 }
            }
        }
    }
}
