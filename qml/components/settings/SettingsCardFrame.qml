import QtQuick
import "../../theme"

// A dark rounded card that holds a column of controls with even padding.
Rectangle {
    id: frame

    default property alias content: inner.data
    property real padding: 20

    height: inner.implicitHeight + 2 * padding
    radius: Theme.studioCardRadius
    color: Theme.studioCardBackground
    border.color: Theme.settingsCardBorder

    Column {
        id: inner
        x: frame.padding
        y: frame.padding
        width: frame.width - 2 * frame.padding
        spacing: 12
    }
}
