pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../components/payments/PaymentLogic.js" as PaymentLogic
import "../../theme"

// Guest page: how many prints to buy, from the operator's price table of the
// event's print form (cut or uncut). Every price is the whole price of its
// choice. Settings are read once, when the page is created.
Item {
    id: page
    objectName: "printQuantityScreen"

    property string layoutPath: ""
    property int slotCount: 3
    property bool eventAutoCut: false

    property var printOptions: []
    property int selectedPhotos: 0
    property int selectedPrice: 0
    // The operator's warning when the stored table has text that is no
    // price: the guest cannot go on rather than print for nothing.
    property string priceWarning: ""

    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    property bool _closeShown: false
    property string _background: ""

    signal continueClicked(int copies, int totalPrice, bool isCut)
    signal closeClicked()
    signal backClicked()

    function _assetUrl(value) {
        if (!value)
            return ""
        if (/^(https?:|file:|qrc:)/.test(value))
            return value
        return "file:///" + String(value).replace(/\\/g, "/").replace(/^\/+/, "")
    }

    function _layoutUrl(value) {
        if (!value)
            return ""
        if (/^(https?:|file:|qrc:|image:)/.test(value))
            return value
        return "file://" + (String(value).charAt(0) === "/" ? "" : "/")
                + String(value).replace(/\\/g, "/")
    }

    function choose(index) {
        if (index < 0 || index >= printOptions.length)
            return
        selectedPhotos = printOptions[index].qty
        selectedPrice = printOptions[index].price
    }

    function submit() {
        if (priceWarning !== "")
            return
        continueClicked(selectedPhotos, selectedPrice, eventAutoCut)
    }

    Component.onCompleted: {
        if (!_hasEventManager)
            console.warn("PrintQuantityScreen: no eventManager, default price table")
        var key = eventAutoCut ? "print_options_cut" : "print_options_nocut"
        var option4 = eventAutoCut ? "print_option4_cut_enabled" : "print_option4_nocut_enabled"
        var table = paymentCalculator.priceTable(appSettings.value(key),
                                                 appSettings.value(option4) === "true", false)
        printOptions = table.options
        priceWarning = table.warning
        if (priceWarning !== "")
            console.warn("[PrintQuantityScreen] stored price table unreadable:", key)
        choose(0)
        _closeShown = appSettings.value("payment_enabled") !== "true"
        _background = _assetUrl(appSettings.value("print_quantity_bg_image"))
    }

    // The window's theme colour (the default one when none is given).
    property ShellState shell: null
    readonly property color _themeBg: shell ? shell.appBgColor : Theme.pageBackground

    Rectangle {
        anchors.fill: parent
        visible: page._background === ""
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.lighter(page._themeBg, 1.35) }
            GradientStop { position: 1.0; color: page._themeBg }
        }
    }
    Image {
        anchors.fill: parent
        visible: page._background !== ""
        source: page._background
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }

    NavigationButton {
        objectName: "backButton"
        x: 40
        y: 40
        type: "back"
        onClicked: page.backClicked()
    }

    NavigationButton {
        objectName: "closeButton"
        visible: page._closeShown
        anchors.right: parent.right
        anchors.rightMargin: 40
        y: 40
        type: "close"
        onClicked: page.closeClicked()
    }

    // Centred, but never up under the back button: on a short (21:9) screen the preview
    // gives up height instead.
    readonly property int _contentTop: 180

    Row {
        id: contentRow
        anchors.centerIn: parent
        // Sized by the choices, so that the preview's place below never moves the row.
        height: choicesColumn.height
        spacing: 120

        Column {
            objectName: "previewColumn"
            spacing: 20
            y: Math.max((contentRow.height - height) / 2, page._contentTop - contentRow.y)
            Text {
                text: "Khung hình đã chọn"
                color: Theme.textPrimary
                font.pixelSize: 32
                font.bold: true
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Rectangle {
                objectName: "layoutPreview"
                width: 560
                height: Math.min(700, page.height - page._contentTop - 100)
                radius: 18
                color: Theme.veil13
                Image {
                    objectName: "layoutImage"
                    anchors.fill: parent
                    anchors.margins: 20
                    source: page._layoutUrl(page.layoutPath)
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    sourceSize.height: 700
                }
            }
        }

        Column {
            id: choicesColumn
            spacing: 48
            anchors.verticalCenter: parent.verticalCenter
            width: 900

            Text {
                text: "Chọn số lượng"
                color: Theme.textPrimary
                font.pixelSize: 64
                font.bold: true
                anchors.horizontalCenter: parent.horizontalCenter
            }

            Row {
                spacing: 44
                anchors.horizontalCenter: parent.horizontalCenter
                Repeater {
                    model: page.printOptions
                    delegate: Column {
                        id: optionColumn
                        required property var modelData
                        required property int index
                        readonly property bool selected: modelData.qty === page.selectedPhotos
                        spacing: 16
                        Rectangle {
                            objectName: "option_" + optionColumn.index
                            width: 180
                            height: 180
                            radius: 90
                            color: optionColumn.selected ? Theme.accent : Theme.veil20
                            border.color: optionColumn.selected ? Theme.lightBorder : Theme.veil40
                            border.width: optionColumn.selected ? 5 : 2
                            Column {
                                anchors.centerIn: parent
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: optionColumn.modelData.qty
                                    color: Theme.textPrimary
                                    font.pixelSize: 64
                                    font.bold: true
                                }
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: "ảnh in"
                                    color: Theme.textPrimary
                                    font.pixelSize: 24
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: page.choose(optionColumn.index)
                            }
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: PaymentLogic.money(optionColumn.modelData.price)
                            color: Theme.textPrimary
                            font.pixelSize: 26
                            font.bold: optionColumn.selected
                        }
                    }
                }
            }

            Row {
                spacing: 16
                anchors.horizontalCenter: parent.horizontalCenter
                Text {
                    text: "Tổng thanh toán:"
                    color: Theme.textQuantityHint
                    font.pixelSize: 36
                }
                Text {
                    objectName: "totalText"
                    text: PaymentLogic.money(page.selectedPrice)
                    color: Theme.textHighlight
                    font.pixelSize: 40
                    font.bold: true
                }
            }

            Text {
                objectName: "priceWarning"
                visible: page.priceWarning !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.priceWarning
                color: Theme.textError
                font.pixelSize: 30
                font.bold: true
            }

            NavigationButton {
                objectName: "continueButton"
                anchors.horizontalCenter: parent.horizontalCenter
                type: "continue"
                enabled: page.priceWarning === ""
                opacity: enabled ? 1 : 0.4
                onClicked: page.submit()
            }
        }
    }
}
