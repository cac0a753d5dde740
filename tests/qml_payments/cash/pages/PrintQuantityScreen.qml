import QtQuick
import "../../../../qml/pages/session" as Real

// The real quantity page, with the name the tests look for.
Real.PrintQuantityScreen {
    property string pageName: "PrintQuantityScreen"
}
