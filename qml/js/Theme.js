.pragma library

// The colours of the pages, named by what they are used for. First the
// colours of the dark theme that text sits on and the text colours used on
// them, with the WCAG 2 contrast arithmetic the table test checks them with:
// text must reach 4.5:1 against its background (WCAG AA for normal text).
// Then every other colour of the pages, kept exactly as it was drawn.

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

// the ok green as a mark; the dark canvas of the editors
var okMark = "#66bb6a"
var canvasBackground = "#15171c"

// white: text, light surfaces (knobs, QR and paper backgrounds), outlines
var lightBorder = "#ffffff"
var lightFill = "#ffffff"

// black: photo backdrops, outlines round text
var textOutline = "#000000"
var textOnPaper = "#000000"
var photoBackdrop = "#000000"

// accent blue and its companions
var accent = "#1e7eea"
var accentHover = "#3d93f5"
var accentStrong = "#1565c0"
var deviceAccent = "#2f7cf6"
var selectionAccent = "#1e90ff"
var optionAccent = "#1e88e5"
var tileSelectedBorder = "#6fa6ff"
var voucherFocusBorder = "#4a90e2"
var choiceSelectedBorder = "#5aa2f5"
var choiceSelectedFill = "#1764b8"
var exposureAutoText = "#42a5f5"
var logoGradientStart = "#3d8bfd"
var logoGradientEnd = "#7b3fe4"

// surfaces
var settingsCardBackground = "#232733"
var sessionBackground = "#1a1d23"
var dialogBackground = "#1f232b"
var hoverFill = "#2a2f3a"
var guestPanelBackground = "#262a34"
var selectedRowFill = "#262a35"
var featureCardBackground = "#252a36"
var featureCardHover = "#2c3140"
var studioCardBackground = "#1f232d"
var studioCardHover = "#262b36"
var resultCardBackground = "#20242d"
var payTabBackground = "#1f2430"
var tabCardBackground = "#1f232c"
var eventFieldBackground = "#1d212c"
var eventFormBackground = "#151821"
var choiceHover = "#323846"
var choicePressed = "#1a1e27"
var sliderTrack = "#1b1e25"
var frameTileBackground = "#262a33"
var tileFill = "#3a4152"
var tileHover = "#2c3240"
var guestToolbarBackground = "#1d2028"
var filterStripBackground = "#1a1d24"
var galleryBackground = "#14161b"
var galleryRaised = "#2f3442"
var stickerTabBackground = "#3a3320"
var selectedTileFill = "#1e3a5f"
var selectedDeviceTile = "#1d3557"
var captureSideBackground = "#20242c"
var exposureWellBackground = "#101216"
var captureSettingsField = "#1b1e26"
var topBarBackground = "#11131a"
var liveViewBackground = "#1b1d24"
var bannerBackground = "#161a24"
var placementDialogBackground = "#20232b"
var pillPressed = "#3a3e48"
var voucherIdle = "#3a3f4a"
var cashNoteFill = "#5d4037"
var transferFill = "#263238"
var voucherSelectedFill = "#33475b"
var disabledFill = "#757575"
var noticeOkBackground = "#16261c"
var sliderKnobIdle = "#6c7487"
var hwidFieldBackground = "#15181e"
var filterTabField = "#20242e"
var voucherTableBackground = "#14161d"
var beautyWarningBackground = "#3b2f12"
var disconnectBackground = "#1f1416"
var dangerTint = "#5a2329"
var syncTint = "#1f8f55"
var studioModeTint = "#1e6fd9"
var selfModeTint = "#b8741a"
var secondaryAccent = "#8e24aa"
var secondaryAccentStrong = "#6a1b9a"
var secondaryAccentActive = "#7b1fa2"
var pillOnFill = "#455a64"
var arrangeWarningFill = "#e65100"
var galleryPhotoBadge = "#6c5ce7"
var swatchLightBackground = "#e8e8e8"
var keyboardCloseFill = "#505560"

// gradient stops of full-screen backdrops
var modeBackdropTop = "#161a2b"
var modeBackdropBottom = "#07080d"
var paymentBackdropTop = "#1b2233"
var paymentBackdropBottom = "#0d0f16"
var selfBackdropTop = "#16213e"
var optionBackdropTop = "#1a1f3a"
var guestBackdropBottom = "#07080f"
var idleBackdropTop = "#1b1f2a"
var idleBackdropBottom = "#07080c"

// borders
var cardBorder = "#3a4050"
var divider = "#3a4050"
var settingsCardBorder = "#2f3542"
var deviceCardBorder = "#343a48"
var tabCardBorder = "#343a46"
var controlBorder = "#3f4657"
var payCardBorder = "#2e3440"
var popupBorder = "#3a3d45"
var frameTileBorder = "#3a3f4b"
var qrFrameBorder = "#4a4f5b"
var eventCardBorderHover = "#3a4254"
var eventCardBorder = "#272b36"
var pinFieldBorder = "#5b6475"
var placementFieldBorder = "#555b66"
var filterCardBorder = "#353b4a"
var pinKeyBorder = "#c0c4cc"
var noticeOkBorder = "#2e6b43"
var arrangePreviewBorder = "#dde3ee"
var arrangeSnapBorder = "#00ff66"
var captureReadyBorder = "#00e676"
var currentShotMark = "#00e5ff"
var switchOff = "#4a5060"
var resultSwitchOff = "#555a66"
var payToggleOff = "#4a4f5c"

// status: success, warning, error
var success = "#4caf50"
var successMark = "#43a047"
var successDeep = "#1b5e20"
var successSoft = "#a5d6a7"
var textSuccessSoft = "#c8e6c9"
var successToastBackground = "#e61b5e20"
var paidBanner = "#e6102a1a"
var reconnectToastBackground = "#15321f"
var textEventActive = "#4cd08a"
var stickerSuccess = "#2ed573"
var noticeOk = "#1e8e4f"
var textNoticeOk = "#7ee2a0"
var error = "#e53935"
var errorStrong = "#c62828"
var errorDeep = "#b71c1c"
var deleteFill = "#d32f2f"
var destructiveFill = "#c0392b"
var destructiveBorder = "#e74c3c"
var errorSoft = "#ef5350"
var videoModeAlarm = "#ff1744"
var sharingErrorBackground = "#7f1d1d"
var errorBannerBackground = "#e6b71c1c"
var textDanger = "#ff5252"
var danger = "#ff5252"
var textAlert = "#ff6b6b"
var alert = "#ff6b6b"
var alertPulse = "#ff9999"
var textEventError = "#ff7b6e"
var errorSoftText = "#ff8a80"
var textWarning = "#ffb74d"
var textWarningSoft = "#ffcc80"
var textCashNote = "#ffe0b2"
var warningAccent = "#ffb300"
var attentionBorder = "#ff9800"
var networkWarning = "#fb8c00"
var networkToastBackground = "#f0222630"
var pendingState = "#f5a623"
var noticeWarning = "#d68910"
var textHighlight = "#ffd54f"
var highlightMark = "#ffd54f"
var slotHighlight = "#ffff00"
var slotHighlightFill = "#44ffff00"
var infoAccent = "#4fc3f7"
var infoAccentFill = "#554fc3f7"
var textInfo = "#80d8ff"

// secondary and tinted texts
var textLabel = "#c5cad5"
var textSettingLabel = "#c8cdd8"
var textDialogLabel = "#c8d0e0"
var textFieldLabel = "#c0c6d4"
var eventLabel = "#c9d0dc"
var textCameraLabel = "#c0c6d2"
var textBannerBody = "#d7dbe3"
var textEmphasis = "#e0e4ec"
var textGuestSecondary = "#b8bfcc"
var faint = "#8a93a5"
var textEventMeta = "#8a93a6"
var textPinHint = "#b0b6c3"
var textGallery = "#d0d6e2"
var textSectionArrow = "#c0c0c0"
var textSelectedTile = "#d6e6ff"
var textLink = "#6fb1ff"
var textGuestMuted = "#b0b8c8"
var textGuestCaption = "#b8c0d0"
var disabledMark = "#5a6070"
var textPickerLabel = "#a0a0a0"
var textSignatureHint = "#e0e0e0"
var textToastBody = "#c8ccd6"
var textBannerHint = "#aab1bf"
var textVoucherHint = "#7f8796"
var textModeCaption = "#aab3c5"
var textFrameHint = "#8890a0"
var textBackgroundHint = "#7d8597"
var textArrangeLink = "#4fa4f2"
var textArrangeOk = "#e04caf50"
var textArrangeMuted = "#5b6270"
var textOnPaperMuted = "#555555"
var textOnPaperDark = "#333333"
var textOnPaperCard = "#333844"
var textSelfLink = "#8fb8ff"
var textOptionTitle = "#e8ecf5"
var textOnShotMark = "#002b33"
var textQuantityHint = "#dddddd"
var exposureManualText = "#e040fb"

// translucent overlays: scrims darken, veils lighten; the number is the opacity
var scrim60 = "#99000000"
var scrim70 = "#b3000000"
var scrim80 = "#cc000000"
var scrim40 = "#66000000"
var scrim50 = "#80000000"
var scrim65 = "#a6000000"
var scrim90 = "#e6000000"
var scrim95 = "#f2000000"
var scrim94 = "#f0000000"
var scrim85 = "#d9000000"
var scrim67 = "#aa000000"
var scrim69 = "#b0000000"
var scrim75 = "#c0000000"
var scrim25 = "#40000000"
var clear = "#00000000"
var veil25 = "#40ffffff"
var veil50 = "#80ffffff"
var veil31 = "#50ffffff"
var veil20 = "#33ffffff"
var veil38 = "#60ffffff"
var veil40 = "#66ffffff"
var veil27 = "#44ffffff"
var veil15 = "#26ffffff"
var veil13 = "#22ffffff"
var veil10 = "#1affffff"
var veil6 = "#0fffffff"
var veil33 = "#55ffffff"
var veil19 = "#30ffffff"
var captureBarBackground = "#cc0d0f14"
var capturePillBackground = "#b3161a22"
var libraryToolbarBackground = "#e6202531"
var sessionToastBackground = "#e6181b22"
var resultBarBackground = "#cc1f232b"
var idleAccentGlass = "#cc1e7eea"
var idleButtonGlass = "#99303644"
var filterBarBackground = "#cc1d2028"
var arrangeBarBackground = "#cc111318"
var arrangePanelGlass = "#b3111318"
var layoutBarBackground = "#cc1b1f2a"
var selfBarBackground = "#d90b0d12"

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
