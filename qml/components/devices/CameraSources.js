.pragma library

// Camera sources of the camera tab: labels, status-line names and notices.

var sourceTable = {
    "Canon": { label: "Canon Camera (EDSDK)", statusName: "Canon EDSDK",
               notice: "Canon camera controlled via EDSDK. Connect via USB, then press Connect." },
    "Sony": { label: "Sony Camera (CRSDK)", statusName: "Sony CRSDK",
              notice: "Sony camera controlled via Camera Remote SDK. Connect via USB, then press Connect." },
    "Nikon": { label: "Nikon Camera (MAID)", statusName: "Nikon MAID",
               notice: "Nikon camera controlled via MAID SDK. Set camera USB to PC Remote Shooting, then connect." },
    "Webcam": { label: "Webcam / Cam laptop", statusName: "Webcam / Cam laptop",
                notice: "Webcam / cam laptop làm nguồn CHỤP (qua Qt Multimedia). Chọn thiết bị bên dưới, bấm 'Dò lại' nếu chưa thấy, rồi Connect." }
}

// Label of a source key; a key without a label is shown unchanged.
function sourceLabel(key) {
    return sourceTable.hasOwnProperty(key) ? sourceTable[key].label : key
}

// Status-line name and notice: any other type reads as the "Canon" row.
function sourceRow(type) {
    return sourceTable.hasOwnProperty(type) ? sourceTable[type] : sourceTable["Canon"]
}

// Slider value text: "+" for 0 and above.
function signedText(v) {
    return (v >= 0 ? "+" : "") + v
}
