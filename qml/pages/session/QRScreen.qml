import QtQuick
import "../../components"

// Stand-in until this guest page is built.
PagePlaceholder {
    title: "Mã QR"
}
