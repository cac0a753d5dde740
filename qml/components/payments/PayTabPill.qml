import QtQuick
import ".."
import "../../theme"

// One of the payment page's tabs ("Voucher", "Tiền Mặt", "Quét QR"): a pill
// filled in the accent colour while its tab is shown. Drawn as whole circles
// and a middle (PillShape), so no seam runs through its ends under the
// software adaptation's fractional scale; the border is the veil over the
// page's backdrop, made opaque, as the pieces overlap.
Item {
    id: tabPill

    property string text: ""
    property bool active: false
    signal clicked()

    width: 320
    height: 84

    PillShape {
        objectName: "tabPillShape"
        anchors.fill: parent
        color: tabPill.active ? Theme.accent : Theme.controlBackground
        borderWidth: 2
        borderColor: Qt.tint(Theme.paymentBackdropTop, Theme.veil50)
    }
    Text {
        anchors.centerIn: parent
        text: tabPill.text
        color: Theme.textPrimary
        font.pixelSize: 30
        font.bold: true
    }
    MouseArea {
        anchors.fill: parent
        onClicked: tabPill.clicked()
    }
}
