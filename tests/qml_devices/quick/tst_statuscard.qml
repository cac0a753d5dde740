import QtQuick
import QtTest
import "../../../qml/components"

// The camera status card: its light pulses while the camera is connected and
// shows steadily once the connection is lost.
Item {
    id: root
    width: 800
    height: 400

    Component {
        id: cardComponent
        StatusCard {}
    }

    TestCase {
        name: "StatusCard"
        when: windowShown

        function findChild(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = findChild(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function cleanup() {
            cameraController.isConnected = false
        }

        function test_lightSteadyAfterDisconnect() {
            cameraController.isConnected = true
            var card = createTemporaryObject(cardComponent, root)
            verify(card)
            var light = findChild(card, "statusLight")
            verify(light)
            // Caught mid-pulse, so a light left as it was would stay dim.
            tryVerify(function() { return light.opacity < 0.8 }, 120000)
            cameraController.isConnected = false
            compare(light.opacity, 1)
            compare(root.opacity, 1)
        }
    }
}
