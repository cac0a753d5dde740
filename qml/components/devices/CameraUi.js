.pragma library

// View tables and arithmetic of the camera settings.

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

var pictureStyles = [
    { label: "Standard", code: 0x81 }, { label: "Portrait", code: 0x82 },
    { label: "Landscape", code: 0x83 }, { label: "Neutral", code: 0x84 },
    { label: "Faithful", code: 0x85 }, { label: "Monochrome", code: 0x86 },
    { label: "Auto", code: 0x87 }, { label: "Fine Detail", code: 0x88 },
    { label: "User 1", code: 0x21 }, { label: "User 2", code: 0x22 },
    { label: "User 3", code: 0x23 }
]

// Entry of the picture style code; "Standard" (0) when the code is unknown.
function pictureStyleIndex(code) {
    for (var i = 0; i < pictureStyles.length; ++i)
        if (pictureStyles[i].code === code)
            return i
    return 0
}

function clampShift(v) {
    return Math.max(-9, Math.min(9, v))
}

// Shift for a click at (x, y) inside the grid's clickable area (w × h):
// right is amber (+ba), up is green (+mg). Math.round takes halves upwards.
function shiftAt(x, y, w, h) {
    return {
        ba: clampShift(Math.round((x - w / 2) * 18 / (w - 14))),
        mg: clampShift(-Math.round((y - h / 2) * 18 / (h - 14)))
    }
}

// Badge lines of a shift: "A3" / "B2" / "0" and "G1" / "M2" / "0".
function shiftBadge(ba, mg) {
    var first = ba > 0 ? "A" + ba : (ba < 0 ? "B" + (-ba) : "0")
    var second = mg > 0 ? "G" + mg : (mg < 0 ? "M" + (-mg) : "0")
    return first + "\n" + second
}

// Slider value text: "+" for 0 and above.
function signedText(v) {
    return (v >= 0 ? "+" : "") + v
}
