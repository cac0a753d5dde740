pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "PaymentLogic.js" as PaymentLogic
import "../../theme"

// Modal date-and-time picker: a month calendar (Monday first) and two
// wrapping wheels for the hour and the minute.
Popup {
    id: picker

    property string title: "Chọn ngày & giờ"
    property bool dateOnly: false
    property int selYear: 2026
    property int selMonth: 0
    property int selDay: 1
    property int selHour: 0
    property int selMinute: 0

    readonly property string _date: selYear + "-" + _two(selMonth + 1) + "-" + _two(selDay)
    readonly property string isoText: dateOnly ? _date
                                               : _date + "T" + _two(selHour) + ":"
                                                 + _two(selMinute) + ":00"
    readonly property string displayText: dateOnly ? _date
                                                   : _date + " " + _two(selHour) + ":"
                                                     + _two(selMinute)

    signal accepted()

    function _two(n) {
        return n < 10 ? "0" + n : String(n)
    }

    function _daysIn(year, month) {
        return new Date(year, month + 1, 0).getDate()
    }

    function _setFrom(d) {
        selYear = d.getFullYear()
        selMonth = d.getMonth()
        selDay = d.getDate()
        selHour = d.getHours()
        selMinute = d.getMinutes()
    }

    function openWith(text) {
        var t = String(text || "").trim()
        var d = PaymentLogic.parseLocalDateTime(t)
        if (!d && /^\d{4}-\d{2}-\d{2}$/.test(t))
            d = PaymentLogic.parseLocalDateTime(t + " 00:00")
        _setFrom(d ? d : new Date())
        open()
    }

    function moveMonth(step) {
        var month = selMonth + step
        var year = selYear
        if (month < 0) {
            month = 11
            year -= 1
        } else if (month > 11) {
            month = 0
            year += 1
        }
        var day = Math.min(selDay, _daysIn(year, month))
        selYear = year
        selMonth = month
        selDay = day
    }

    function finish() {
        close()
        accepted()
    }

    // Column (0 = Monday) of the month's first day.
    readonly property int _firstColumn: (new Date(selYear, selMonth, 1).getDay() + 6) % 7
    readonly property int _monthDays: _daysIn(selYear, selMonth)

    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: 560
    padding: 22
    x: Math.round(((parent ? parent.width : width) - width) / 2)
    y: Math.max(16, Math.round(((parent ? parent.height : height) - height) / 2))

    background: Rectangle {
        radius: 18
        color: Theme.dialogBackground
        border.color: Theme.cardBorder
    }

    // One day of the month grid, outside the content item: Controls defer building a
    // content item only while no id is declared inside it.
    Component {
        id: dayCell
        Rectangle {
            id: cell
            required property int index
            readonly property int day: index - picker._firstColumn + 1
            readonly property bool inMonth: day >= 1 && day <= picker._monthDays
            objectName: inMonth ? "day_" + day : ""
            width: 64
            height: 42
            radius: 8
            color: inMonth && day === picker.selDay ? Theme.accentFill
                                                   : (inMonth ? Theme.controlBackground : "transparent")
            Text {
                anchors.centerIn: parent
                visible: cell.inMonth
                text: cell.day
                color: Theme.textPrimary
                font.pixelSize: 17
            }
            MouseArea {
                anchors.fill: parent
                enabled: cell.inMonth
                onClicked: picker.selDay = cell.day
            }
        }
    }

    contentItem: Column {
        spacing: 14

        Text {
            text: picker.title
            color: Theme.textPrimary
            font.pixelSize: 22
            font.bold: true
        }
        Text {
            objectName: "pickerDisplay"
            text: picker.displayText
            color: Theme.textInfo
            font.pixelSize: 20
            font.family: "monospace"
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20
            Button {
                objectName: "prevMonth"
                width: 56
                height: 44
                text: "‹"
                font.pixelSize: 24
                onClicked: picker.moveMonth(-1)
            }
            Text {
                width: 240
                horizontalAlignment: Text.AlignHCenter
                anchors.verticalCenter: parent.verticalCenter
                text: "Tháng " + (picker.selMonth + 1) + " " + picker.selYear
                color: Theme.textPrimary
                font.pixelSize: 20
                font.bold: true
            }
            Button {
                objectName: "nextMonth"
                width: 56
                height: 44
                text: "›"
                font.pixelSize: 24
                onClicked: picker.moveMonth(1)
            }
        }
        Grid {
            anchors.horizontalCenter: parent.horizontalCenter
            columns: 7
            spacing: 4
            Repeater {
                model: ["T2", "T3", "T4", "T5", "T6", "T7", "CN"]
                delegate: Text {
                    required property string modelData
                    required property int index
                    width: 64
                    height: 30
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    color: index >= 5 ? Theme.textAlert : Theme.textSecondary
                    font.pixelSize: 16
                    font.bold: true
                }
            }
            Repeater {
                model: 42
                delegate: dayCell
            }
        }
        Row {
            visible: !picker.dateOnly
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 40
            TimeWheel {
                objectName: "hourWheel"
                label: "Giờ"
                count: 24
                value: picker.selHour
                onValueChosen: (v) => picker.selHour = v
            }
            TimeWheel {
                objectName: "minuteWheel"
                label: "Phút"
                count: 60
                value: picker.selMinute
                onValueChosen: (v) => picker.selMinute = v
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            Button {
                objectName: "pickerCancel"
                width: 200
                height: 52
                text: "Hủy"
                font.pixelSize: 18
                onClicked: picker.close()
            }
            Button {
                objectName: "pickerDone"
                width: 200
                height: 52
                text: "Xong"
                font.pixelSize: 18
                highlighted: true
                onClicked: picker.finish()
            }
        }
    }
}
