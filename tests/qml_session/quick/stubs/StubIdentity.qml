import QtQuick

QtObject {
    property string hwid: ""
}
