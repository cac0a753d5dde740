import QtQuick

// Stand-in body for a page that is not built yet: its title and a notice.
Rectangle {
    id: placeholder

    property string title: ""
    property string note: "Trang này đang được xây dựng."

    color: "#14161d"

    Column {
        anchors.centerIn: parent
        spacing: 24
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: placeholder.title
            color: "#ffffff"
            font.pixelSize: 64
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: placeholder.note
            color: "#9aa3b5"
            font.pixelSize: 30
        }
    }
}
