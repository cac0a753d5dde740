.pragma library

// View helpers of the exposure card: white-balance shift grid and picture styles.

var pictureStyles = [
    { label: "Standard", code: 0x81 }, { label: "Portrait", code: 0x82 },
    { label: "Landscape", code: 0x83 }, { label: "Neutral", code: 0x84 },
    { label: "Faithful", code: 0x85 }, { label: "Monochrome", code: 0x86 },
    { label: "Auto", code: 0x87 }, { label: "Fine Detail", code: 0x88 },
    { label: "User 1", code: 0x21 }, { label: "User 2", code: 0x22 },
    { label: "User 3", code: 0x23 }
]

// Index of a picture-style code in the list; the first entry ("Standard") when unknown.
function pictureStyleIndex(code) {
    for (var i = 0; i < pictureStyles.length; ++i) {
        if (pictureStyles[i].code === code)
            return i
    }
    return 0
}

function clampShift(value) {
    return Math.max(-9, Math.min(9, value))
}

// Shift from a click at (x, y) inside the grid's clickable area of size w x h. Math.round
// takes a half towards positive infinity.
function shiftAt(x, y, w, h) {
    var ba = Math.round((x - w / 2) * 18 / (w - 14))
    var mg = -Math.round((y - h / 2) * 18 / (h - 14))
    return { ba: clampShift(ba), mg: clampShift(mg) }
}

// Top-left of the shift dot in a field of the given size.
function dotPosition(fieldW, fieldH, dot, ba, mg) {
    return { x: (fieldW - dot) / 2 + ba * (fieldW - 20) / 18,
             y: (fieldH - dot) / 2 - mg * (fieldH - 20) / 18 }
}

// The badge's two lines: amber/blue over green/magenta.
function shiftBadge(ba, mg) {
    var first = ba > 0 ? "A" + ba : ba < 0 ? "B" + (-ba) : "0"
    var second = mg > 0 ? "G" + mg : mg < 0 ? "M" + (-mg) : "0"
    return [first, second]
}
