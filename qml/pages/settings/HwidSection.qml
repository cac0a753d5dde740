import QtQuick

// General-tab section "Mã máy (HWID)": the machine identifier, read-only.
Item {
    id: section
    objectName: "hwidSection"

    property var eventData: null
    property var settingsPage: null

    readonly property string hwid: (typeof machineIdentity !== "undefined" && machineIdentity)
                                   ? machineIdentity.hwid : ""

    width: parent ? parent.width : 800
    implicitHeight: column.height

    Column {
        id: column
        width: section.width
        spacing: 10

        Text {
            text: "Mã máy (HWID)"
            color: "#ffffff"
            font.pixelSize: 20
            font.bold: true
        }
        Text {
            width: parent.width
            text: "Dùng mã này để đối chiếu máy trên trang quản lý (super admin)."
            color: "#9aa3b5"
            font.pixelSize: 15
            wrapMode: Text.WordWrap
        }
        Rectangle {
            width: Math.min(parent.width, 640)
            height: 48
            radius: 8
            color: "#15181e"
            border.color: "#343a46"
            Text {
                objectName: "hwidText"
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                verticalAlignment: Text.AlignVCenter
                text: section.hwid
                color: "#e0e4ec"
                font.family: "Courier New"
                font.pixelSize: 14
                elide: Text.ElideMiddle
            }
        }
    }
}
