import QtQuick
import "../../../../qml/pages/session" as Real

// The real payment page, with the name the tests look for, a short pause
// before the cash result and a quick poll of the notification service.
Real.PaymentHubScreen {
    property string pageName: "PaymentHubScreen"
    _cashResultDelay: 100
    _pollInterval: 40
}
