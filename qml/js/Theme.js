.pragma library

// Colours of the dark theme that text sits on, and the text colours used on
// them, with the WCAG 2 contrast arithmetic the table test checks them with.
// Text must reach 4.5:1 against its background (WCAG AA for normal text).

var pageBackground = "#0D0D14"
var sidebarBackground = "#12141a"
var cardBackground = "#1e222b"
var statusCardBackground = "#232733"

var controlBackground = "#2b2f38"
var popupBackground = "#2a2d35"
var panelBackground = "#111318"
var fieldBackground = "#1b1e27"
var toastBackground = "#222630"

var textPrimary = "#ffffff"
var textSecondary = "#9aa3b5"
var textOk = "#66bb6a"
// Hints, placeholders and footnotes: dimmer than secondary text, still readable
// on the lightest dark control.
var textMuted = "#9198a5"
// Blue and red as text on dark surfaces; the fill shades are too dark for text.
var textAccent = "#519bef"
var textError = "#f26f6c"

// Fills that carry white text: the accent blue and the success green a shade
// darker than their decorative forms so small white labels stay readable.
var accentFill = "#1573dc"
var successFill = "#2e7d32"
// A reconnect button while the camera connects.
var busyFill = "#3a5f8f"
var textBusy = "#d0dcec"
// Warning orange and highlight yellow are too light for white: dark text on them.
var warningFill = "#f39c12"
var highlightFill = "#f9ca24"
var textOnLightFill = "#15171c"

var minimumTextContrast = 4.5

// Text colour / background pairs of the dark theme.
var textPairs = [
    { name: "heading on card", text: textPrimary, background: cardBackground },
    { name: "heading on page", text: textPrimary, background: pageBackground },
    { name: "secondary on card", text: textSecondary, background: cardBackground },
    { name: "secondary on sidebar", text: textSecondary, background: sidebarBackground },
    { name: "sidebar icon", text: textPrimary, background: sidebarBackground },
    { name: "camera OK on status card", text: textOk, background: statusCardBackground },
    { name: "camera lost on status card", text: textError, background: statusCardBackground },
    { name: "muted on page", text: textMuted, background: pageBackground },
    { name: "muted on card", text: textMuted, background: cardBackground },
    { name: "muted on status card", text: textMuted, background: statusCardBackground },
    { name: "muted on control", text: textMuted, background: controlBackground },
    { name: "muted on popup", text: textMuted, background: popupBackground },
    { name: "muted on panel", text: textMuted, background: panelBackground },
    { name: "muted on field", text: textMuted, background: fieldBackground },
    { name: "link on card", text: textAccent, background: cardBackground },
    { name: "link on control", text: textAccent, background: controlBackground },
    { name: "error on toast", text: textError, background: toastBackground },
    { name: "white on accent fill", text: textPrimary, background: accentFill },
    { name: "white on success fill", text: textPrimary, background: successFill },
    { name: "busy label on busy fill", text: textBusy, background: busyFill },
    { name: "dark on warning fill", text: textOnLightFill, background: warningFill },
    { name: "dark on highlight fill", text: textOnLightFill, background: highlightFill }
]

// "#rgb", "#rrggbb" or "#aarrggbb" as {r, g, b, a} in 0..1.
function parseColor(text) {
    var hex = String(text).replace("#", "")
    if (hex.length === 3)
        hex = hex[0] + hex[0] + hex[1] + hex[1] + hex[2] + hex[2]
    var a = 1
    if (hex.length === 8) {
        a = parseInt(hex.substr(0, 2), 16) / 255
        hex = hex.substr(2)
    }
    return { r: parseInt(hex.substr(0, 2), 16) / 255, g: parseInt(hex.substr(2, 2), 16) / 255,
             b: parseInt(hex.substr(4, 2), 16) / 255, a: a }
}

function _channel(c) {
    return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4)
}

// WCAG 2 relative luminance of an opaque colour.
function luminance(c) {
    return 0.2126 * _channel(c.r) + 0.7152 * _channel(c.g) + 0.0722 * _channel(c.b)
}

// Contrast ratio (1..21) of a text colour, blended by its alpha over the
// opaque background, against that background.
function contrastRatio(textColor, backgroundColor) {
    var fg = parseColor(textColor)
    var bg = parseColor(backgroundColor)
    var shown = { r: fg.r * fg.a + bg.r * (1 - fg.a), g: fg.g * fg.a + bg.g * (1 - fg.a),
                  b: fg.b * fg.a + bg.b * (1 - fg.a) }
    var l1 = luminance(shown)
    var l2 = luminance(bg)
    return (Math.max(l1, l2) + 0.05) / (Math.min(l1, l2) + 0.05)
}
