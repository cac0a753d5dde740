import QtQuick
import "../../../../qml/pages/session" as Real

// The real payment page, with the name the tests look for and a short
// pause before the cash result.
Real.PaymentHubScreen {
    property string pageName: "PaymentHubScreen"
    _cashResultDelay: 100
}
