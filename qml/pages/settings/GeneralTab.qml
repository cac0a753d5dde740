import QtQuick
import QtQuick.Controls
import "../../components"
import "../../components/settings"

// Settings tab "Cài Đặt Chung": the sections of several subsystems in one
// scrolling column. The scroll area's bottom rises above the on-screen
// keyboard; the window's keyboard scroller keeps the field being edited in
// sight.
Item {
    id: tab

    property var eventData: null
    property var settingsPage: null
    property ShellState shell: null

    readonly property bool paymentEnabled: typeof eventManager !== "undefined" && eventManager
                                           && appSettings.value("payment_enabled") === "true"
    readonly property real keyboardLift: {
        if (!Qt.inputMethod.visible)
            return 0
        var scale = (tab.shell && tab.shell.contentScale > 0) ? tab.shell.contentScale : 1
        return Qt.inputMethod.keyboardRectangle.height / scale
    }

    function _shareContext() {
        for (var i = 0; i < sections.children.length; ++i) {
            var section = sections.children[i]
            if ("settingsPage" in section)
                section.settingsPage = Qt.binding(function() { return tab.settingsPage })
            if ("eventData" in section)
                section.eventData = Qt.binding(function() { return tab.eventData })
        }
    }

    Component.onCompleted: _shareContext()

    Flickable {
        id: flick
        objectName: "generalScroll"
        anchors.fill: parent
        anchors.bottomMargin: tab.keyboardLift
        contentWidth: width
        contentHeight: sections.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Behavior on anchors.bottomMargin { NumberAnimation { duration: 200 } }

        Column {
            id: sections
            objectName: "generalSections"
            x: 40
            width: tab.width - 80
            spacing: 32

            EventInfoSection { objectName: "eventInfoSection"; width: sections.width }
            HwidSection { width: sections.width; height: implicitHeight }
            LiveViewPerformanceSection { width: sections.width; height: implicitHeight }
            FilterSection { width: sections.width; height: implicitHeight }
            TextSignatureSection { width: sections.width; height: implicitHeight }
            ManualShootingSection { width: sections.width; height: implicitHeight }
            MirrorSection { width: sections.width; height: implicitHeight }
            SelfBoothSection {
                objectName: "selfBoothSection"
                width: sections.width
                visible: tab.paymentEnabled
            }
            FrameMergeSection {
                objectName: "frameMergeSection"
                width: sections.width
                visible: tab.paymentEnabled
            }
            DefaultPrintQtySection { width: sections.width; height: implicitHeight }
            AutoPrintSection { width: sections.width; height: implicitHeight }
            QrCodeSection { width: sections.width; height: implicitHeight }
            SecuritySection { width: sections.width; height: implicitHeight }
            PaymentSection { width: sections.width; height: implicitHeight }
            VoucherSection { width: sections.width; height: implicitHeight }
            CustomTextsSection { objectName: "customTextsSection"; width: sections.width }
            VideoSection { width: sections.width; height: implicitHeight }
            TimelapseSection { width: sections.width; height: implicitHeight }
            ScreenRatioSection {
                objectName: "screenRatioSection"
                width: sections.width
                shell: tab.shell
            }
            FoldersSection { objectName: "foldersSection"; width: sections.width }
            StartMessageSection { objectName: "startMessageSection"; width: sections.width }
            ThemeColorsSection {
                objectName: "themeColorsSection"
                width: sections.width
                shell: tab.shell
            }
        }
    }
}
