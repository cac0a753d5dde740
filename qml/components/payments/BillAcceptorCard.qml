import QtQuick
import ".."
import QtQuick.Controls
import "PaymentLogic.js" as PaymentLogic
import "../../theme"

// "Cấu Hình Máy Đọc Tiền": the validator's state, its serial port and the
// connect / disconnect button.
TitledCard {
    id: card

    property var settingsPage: null

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property bool _hasBillAcceptor: typeof billAcceptor !== "undefined"
                                             && billAcceptor !== null
    readonly property bool connected: _hasBillAcceptor && billAcceptor.connected
    property var ports: []
    property int selectedIndex: 0

    function _notify(message) {
        if (settingsPage && typeof settingsPage.show === "function")
            settingsPage.show(message)
    }
    function _notifyError(message) {
        if (settingsPage && typeof settingsPage.showError === "function")
            settingsPage.showError(message)
        else
            _notify(message)
    }

    function refreshPorts() {
        var list = _hasBillAcceptor ? billAcceptor.availablePorts() : []
        var names = []
        for (var i = 0; i < list.length; ++i)
            names.push(String(list[i]))
        if (names.length === 0)
            names = [PaymentLogic.NO_PORT]
        ports = names
        var stored = appSettings.value("bill_acceptor_port")
        var index = names.indexOf(stored)
        selectedIndex = index >= 0 ? index : 0
    }

    function connectOrDisconnect() {
        if (!_hasBillAcceptor) {
            console.warn("BillAcceptorCard: no billAcceptor")
            return
        }
        if (billAcceptor.connected) {
            billAcceptor.closePort()
            appSettings.setValue("bill_acceptor_port", "")
            _notify("Đã ngắt kết nối máy đọc tiền")
            return
        }
        var name = ports.length > selectedIndex ? ports[selectedIndex] : ""
        if (name === "" || name === PaymentLogic.NO_PORT)
            return
        if (billAcceptor.openPort(name)) {
            appSettings.setValue("bill_acceptor_port", name)
            _notify("Đã kết nối máy đọc tiền: " + name)
        } else {
            _notifyError("Không thể kết nối cổng " + name)
        }
    }

    Component.onCompleted: refreshPorts()

    title: "Cấu Hình Máy Đọc Tiền"

    Row {
        spacing: 12
        Rectangle {
            id: dot
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            radius: 8
            color: card.connected ? Theme.successMark : Theme.disabledFill
            SequentialAnimation on opacity {
                running: card.connected
                loops: Animation.Infinite
                onRunningChanged: if (!running) dot.opacity = 1
                NumberAnimation { to: 0.25; duration: 700 }
                NumberAnimation { to: 1.0; duration: 700 }
            }
        }
        Text {
            objectName: "validatorStatus"
            anchors.verticalCenter: parent.verticalCenter
            text: card.connected ? "Máy đọc tiền đang kết nối — " + billAcceptor.portName
                  : (card._hasBillAcceptor && billAcceptor.scanning
                     ? "Đang tự động dò cổng COM..." : "Máy đọc tiền chưa kết nối")
            color: card.connected ? Theme.successSoft : Theme.textLabel
            font.pixelSize: 18
        }
    }
    Row {
        spacing: 12
        ComboBox {
            id: portBox
            objectName: "portBox"
            width: 360
            height: 48
            model: card.ports
            currentIndex: card.selectedIndex
            onActivated: (index) => card.selectedIndex = index
        }
        Button {
            objectName: "refreshPortsButton"
            width: 56
            height: 48
            text: "🔄"
            ToolTip.visible: hovered
            ToolTip.text: "Làm mới danh sách cổng"
            onClicked: card.refreshPorts()
        }
        Button {
            objectName: "connectButton"
            height: 48
            text: card.connected ? "Ngắt kết nối" : "Kết nối"
            highlighted: !card.connected
            onClicked: card.connectOrDisconnect()
        }
    }
    Text {
        text: "Mệnh giá hỗ trợ: 10.000 ₫ · 20.000 ₫ · 50.000 ₫ · 100.000 ₫ · 200.000 ₫ · 500.000 ₫"
        color: Theme.textSecondary
        font.pixelSize: 16
    }
}
