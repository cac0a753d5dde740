import QtQuick
import "PicturePath.js" as PicturePath

// A page background picture from an app setting, covering the page (cropped),
// over a plain colour that shows while no picture is set or it cannot load.
// The setting is read when the page is created.
Item {
    id: background

    property string settingKey: ""
    property string imagePath: (settingKey !== "" && typeof eventManager !== "undefined"
                                && eventManager) ? eventManager.getAppSetting(settingKey, "")
                                                 : ""
    property color fallbackColor: "#1a1d23"
    readonly property bool hasPicture: picture.status === Image.Ready
    readonly property alias source: picture.source

    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        color: background.fallbackColor
    }
    Image {
        id: picture
        anchors.fill: parent
        source: PicturePath.imageSource(background.imagePath)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: false
        visible: status === Image.Ready
        onStatusChanged: {
            if (status === Image.Error)
                console.warn("PageBackground: cannot show", background.settingKey, source)
        }
    }
}
