pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import "../../components"
import "../../components/session"
import "../../js/SessionFlow.js" as SessionFlow
import "../../theme"

// The guest picks the session's frame in a carousel that keeps the chosen
// layout large in the middle. Only the controller acts on the choice.
Item {
    id: page
    objectName: "layoutSelection"

    property int eventId: -1
    property string frameType: "10x15"
    property string collectionId: ""
    property bool showBackButton: false

    property string selectedLayoutPath: ""
    property int selectedSlotCount: 3
    property bool _layoutsLoading: false

    // Read once at creation.
    property string _background: ""
    property string _titleBackground: ""
    property int _previewCount: 0

    signal layoutSelected(string layoutPath, int slotCount, string printLabel, int printPrice)
    signal closeClicked()
    signal backClicked()

    readonly property alias layoutModel: layouts
    readonly property alias carousel: carousel
    readonly property bool _hasEventManager: typeof eventManager !== "undefined"
                                             && eventManager !== null
    readonly property bool _active: StackView.view ? StackView.status === StackView.Active
                                                   : visible
    // The window's dashboard picture, the background when the event sets none.
    property ShellState shell: null
    readonly property string _dashboardPicture: shell ? shell.dashboardBgImage : ""
    readonly property string backgroundSource: _background !== ""
                                              ? SessionFlow.imageSource(_background)
                                              : SessionFlow.imageSource(_dashboardPicture)
    readonly property real spacingPx: width * SessionFlow.carouselSpacingFraction(_previewCount)
    readonly property real slotWidth: SessionFlow.carouselSlotWidth(_previewCount,
                                                                   carousel.width,
                                                                   carousel.height,
                                                                   spacingPx)

    ListModel { id: layouts }

    Component.onCompleted: {
        _background = appSettings.value("layout_selection_bg_image")
        _titleBackground = appSettings.value("layout_title_bg_image")
        _previewCount = SessionFlow.previewCount(appSettings.value("layout_preview_count"))
        loadLayouts()
    }

    function loadLayouts() {
        if (eventId <= 0)
            return
        if (!_hasEventManager) {
            console.warn("[LayoutSelection] no event manager; no layouts")
            return
        }
        _layoutsLoading = true
        layouts.clear()
        selectedLayoutPath = ""
        selectedSlotCount = 3
        eventManager.requestLayouts(eventId)
    }

    function selectLayout(index) {
        if (index < 0 || index >= layouts.count)
            return
        carousel.currentIndex = index
        _takeCurrent()
    }

    function _takeCurrent() {
        var index = carousel.currentIndex
        if (index < 0 || index >= layouts.count)
            return
        var row = layouts.get(index)
        selectedLayoutPath = row.path
        selectedSlotCount = row.slotCount
    }

    function confirm() {
        if (selectedLayoutPath !== "")
            layoutSelected(selectedLayoutPath, selectedSlotCount, "", 0)
    }

    Connections {
        target: page._hasEventManager ? eventManager : null
        ignoreUnknownSignals: true
        function onLayoutsReady(replyEventId, entries) {
            if (replyEventId !== page.eventId)
                return
            page._layoutsLoading = false
            var rows = SessionFlow.layoutRows(entries, page.frameType, page.collectionId)
            for (var i = 0; i < rows.length; ++i)
                layouts.append(rows[i])
            // A later reply adds layouts without moving the guest's choice.
            if (layouts.count > 0 && page.selectedLayoutPath === "")
                page.selectLayout(0)
        }
    }

    // ---- background ----

    // Flat dark fill with a vignette, or the picture over it.
    SessionBackdrop {
        picture: page.backgroundSource
        baseColor: Theme.pageBackground
        vignette: true
        circleCount: 12
        animate: page._active
    }

    // ---- title ----

    Rectangle {
        id: titlePill
        objectName: "titlePill"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 40
        width: Math.max(page.width / 3, titleText.implicitWidth + 80)
        height: 110
        radius: height / 2
        color: Theme.layoutBarBackground
        border.color: Theme.veil25
        border.width: 2
        clip: true
        Image {
            anchors.fill: parent
            source: SessionFlow.imageSource(page._titleBackground)
            fillMode: Image.Stretch
            asynchronous: true
            visible: status === Image.Ready
        }
        Text {
            id: titleText
            objectName: "titleText"
            anchors.centerIn: parent
            text: "Chọn Khung Hình"
            color: Theme.textPrimary
            font.pixelSize: 54
            font.bold: true
        }
    }

    // ---- carousel ----

    ListView {
        id: carousel
        objectName: "carousel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titlePill.bottom
        anchors.topMargin: 30
        anchors.bottom: counter.top
        anchors.bottomMargin: 20
        orientation: ListView.Horizontal
        model: layouts
        spacing: page.spacingPx
        clip: false
        visible: !page._layoutsLoading && layouts.count > 0
        highlightRangeMode: ListView.StrictlyEnforceRange
        preferredHighlightBegin: width / 2 - (currentItem ? currentItem.width / 2 : 0)
        preferredHighlightEnd: width / 2 + (currentItem ? currentItem.width / 2 : 0)
        highlightMoveDuration: 280
        flickDeceleration: 2500
        maximumFlickVelocity: 5000
        boundsBehavior: Flickable.StopAtBounds
        onCurrentIndexChanged: page._takeCurrent()

        delegate: Item {
            id: cell
            required property int index
            required property string path
            required property int layoutWidth
            required property int layoutHeight
            readonly property bool current: ListView.isCurrentItem
            readonly property real aspect: (layoutWidth > 0 && layoutHeight > 0)
                                           ? layoutWidth / layoutHeight : 0.72
            readonly property real boxHeight: carousel.height * (current ? 0.92 : 0.55)
            readonly property real scaleLimit: current
                                               ? SessionFlow.currentItemScale(page._previewCount)
                                               : 1
            objectName: "layoutCell_" + index
            width: Math.min(boxHeight * aspect, page.slotWidth * scaleLimit)
            height: carousel.height
            Behavior on width { NumberAnimation { duration: 260; easing.type: Easing.OutCubic } }

            Rectangle {
                id: frame
                anchors.centerIn: parent
                width: parent.width
                // Follows the animated width, so the frame keeps the layout's
                // shape while it grows or shrinks.
                height: width / cell.aspect
                color: Theme.veil13
                radius: 8
                opacity: cell.current ? 1.0 : 0.45
                border.width: cell.current ? 4 : 0
                border.color: Theme.lightBorder
                Image {
                    anchors.fill: parent
                    anchors.margins: cell.current ? 4 : 0
                    source: cell.path
                    sourceSize.width: 480
                    sourceSize.height: 480
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    cache: true
                }
            }

            Rectangle {
                objectName: "checkMark"
                visible: cell.current
                width: 64
                height: 64
                radius: 32
                color: Theme.accent
                border.color: Theme.lightBorder
                border.width: 3
                x: frame.x + frame.width - width / 2 - 6
                y: frame.y - height / 2 + 6
                Text {
                    anchors.centerIn: parent
                    text: "✓"
                    color: Theme.textPrimary
                    font.pixelSize: 36
                    font.bold: true
                }
            }

            // A press that moves no more than 10 px is a tap; more is a flick.
            MouseArea {
                anchors.fill: frame
                property real pressX: 0
                property real pressY: 0
                onPressed: (mouse) => { pressX = mouse.x; pressY = mouse.y }
                onReleased: (mouse) => {
                    if (Math.abs(mouse.x - pressX) <= 10 && Math.abs(mouse.y - pressY) <= 10)
                        page.selectLayout(cell.index)
                }
            }
        }
    }

    component ArrowButton: Rectangle {
        id: arrow
        property string glyph: ""
        property bool enabledStep: true
        signal stepped()
        width: 96
        height: 96
        radius: 48
        color: Theme.scrim60
        border.color: Theme.veil38
        border.width: 2
        opacity: enabledStep ? 1.0 : 0.20
        Text {
            anchors.centerIn: parent
            text: arrow.glyph
            color: Theme.textPrimary
            font.pixelSize: 48
            font.bold: true
        }
        MouseArea {
            anchors.fill: parent
            enabled: arrow.enabledStep
            onClicked: arrow.stepped()
        }
    }

    ArrowButton {
        objectName: "previousButton"
        visible: carousel.visible
        anchors.left: parent.left
        anchors.leftMargin: 30
        anchors.verticalCenter: carousel.verticalCenter
        glyph: "‹"
        enabledStep: carousel.currentIndex > 0
        onStepped: page.selectLayout(carousel.currentIndex - 1)
    }

    ArrowButton {
        objectName: "nextButton"
        visible: carousel.visible
        anchors.right: parent.right
        anchors.rightMargin: 30
        anchors.verticalCenter: carousel.verticalCenter
        glyph: "›"
        enabledStep: carousel.currentIndex < layouts.count - 1
        onStepped: page.selectLayout(carousel.currentIndex + 1)
    }

    // ---- position ----

    Column {
        id: counter
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 60
        spacing: 14
        height: 110
        Text {
            objectName: "positionText"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: carousel.visible && layouts.count > 1
            text: (carousel.currentIndex + 1) + " / " + layouts.count
            color: Theme.textPrimary
            font.pixelSize: 36
            font.bold: true
        }
        Row {
            objectName: "dots"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            visible: carousel.visible && layouts.count >= 2 && layouts.count <= 20
            Repeater {
                model: (layouts.count >= 2 && layouts.count <= 20) ? layouts.count : 0
                Rectangle {
                    required property int index
                    readonly property bool current: index === carousel.currentIndex
                    width: current ? 40 : 14
                    height: 14
                    radius: 7
                    color: current ? Theme.lightFill : Theme.veil40
                    Behavior on width { NumberAnimation { duration: 200 } }
                }
            }
        }
    }

    // ---- loading and empty states ----

    Column {
        objectName: "loadingState"
        anchors.centerIn: parent
        spacing: 30
        visible: page._layoutsLoading
        CircularLoadingIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            status: page._layoutsLoading ? 1 : 0
            size: 110
            strokeWidth: 8
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Đang tải khung hình..."
            color: Theme.textPrimary
            font.pixelSize: 38
        }
    }

    Column {
        objectName: "emptyState"
        anchors.centerIn: parent
        spacing: 22
        visible: !page._layoutsLoading && layouts.count === 0
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "🖼️"
            font.family: "Noto Color Emoji"
            font.pixelSize: 110
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Chưa có khung hình nào"
            color: Theme.textPrimary
            font.pixelSize: 52
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: "Vui lòng upload layout trong Cài Đặt Event\nrồi nhấn Tải lại để tiếp tục."
            color: Theme.textGuestSecondary
            font.pixelSize: 34
            lineHeight: 1.2
        }
        Rectangle {
            objectName: "reloadButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 280
            height: 96
            radius: 48
            color: reloadArea.pressed ? Theme.accentHover : Theme.accent
            Text {
                anchors.centerIn: parent
                text: "Tải lại"
                color: Theme.textPrimary
                font.pixelSize: 38
                font.bold: true
            }
            MouseArea {
                id: reloadArea
                anchors.fill: parent
                onClicked: page.loadLayouts()
            }
        }
    }

    // ---- navigation ----

    NavigationButton {
        objectName: "closeButton"
        type: "close"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 40
        onClicked: page.closeClicked()
    }

    NavigationButton {
        objectName: "backButton"
        type: "back"
        visible: page.showBackButton
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 40
        onClicked: page.backClicked()
    }

    NavigationButton {
        objectName: "continueButton"
        type: "continue"
        visible: !page._layoutsLoading && layouts.count > 0
        opacity: page.selectedLayoutPath !== "" ? 1.0 : 0.35
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 40
        onClicked: page.confirm()
    }
}
