import QtQuick

QtObject {
    property int overpaidAmount: 0
}
