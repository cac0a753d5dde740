pragma Singleton
import QtQml

// The theme of the pages: one object for every document. Documents reach it
// with a directory import of this folder (import "../theme"), whose qmldir
// names it a singleton; that works alike from the source tree (the page tests
// load documents from files), from the resources (qrc:/theme/) and for
// qmllint. Colours are strings, exactly as written here, so comparisons and
// concatenations see the same text they always did.
QtObject {
    // The colours of the pages, named by what they are used for. First the
    // colours of the dark theme that text sits on and the text colours used on
    // them, with the WCAG 2 contrast arithmetic the table test checks them with:
    // text must reach 4.5:1 against its background (WCAG AA for normal text).
    // Then every other colour of the pages, kept exactly as it was drawn.

    readonly property string pageBackground: "#0D0D14"
    readonly property string sidebarBackground: "#12141a"
    readonly property string cardBackground: "#1e222b"
    readonly property string statusCardBackground: "#232733"

    readonly property string controlBackground: "#2b2f38"
    readonly property string popupBackground: "#2a2d35"
    readonly property string panelBackground: "#111318"
    readonly property string fieldBackground: "#1b1e27"
    readonly property string toastBackground: "#222630"

    readonly property string textPrimary: "#ffffff"
    readonly property string textSecondary: "#9aa3b5"
    readonly property string textOk: "#66bb6a"
    // Hints, placeholders and footnotes: dimmer than secondary text, still readable
    // on the lightest dark control.
    readonly property string textMuted: "#9198a5"
    // Placeholders of the white text fields (the window's palette gives it to
    // every field that draws no background of its own).
    readonly property string placeholderOnLight: "#676c75"
    // Blue and red as text on dark surfaces; the fill shades are too dark for text.
    readonly property string textAccent: "#519bef"
    readonly property string textError: "#f26f6c"

    // Fills that carry white text: the accent blue and the success green a shade
    // darker than their decorative forms so small white labels stay readable.
    readonly property string accentFill: "#1573dc"
    readonly property string successFill: "#2e7d32"
    // A reconnect button while the camera connects.
    readonly property string busyFill: "#3a5f8f"
    readonly property string textBusy: "#d0dcec"
    // Warning orange and highlight yellow are too light for white: dark text on them.
    readonly property string warningFill: "#f39c12"
    readonly property string highlightFill: "#f9ca24"
    readonly property string textOnLightFill: "#15171c"

    // the ok green as a mark; the dark canvas of the editors
    readonly property string okMark: "#66bb6a"
    readonly property string canvasBackground: "#15171c"

    // white: text, light surfaces (knobs, QR and paper backgrounds), outlines
    readonly property string lightBorder: "#ffffff"
    readonly property string lightFill: "#ffffff"

    // black: photo backdrops, outlines round text
    readonly property string textOutline: "#000000"
    readonly property string textOnPaper: "#000000"
    readonly property string photoBackdrop: "#000000"

    // accent blue and its companions
    readonly property string accent: "#1e7eea"
    readonly property string accentHover: "#3d93f5"
    readonly property string accentStrong: "#1565c0"
    readonly property string deviceAccent: "#2f7cf6"
    readonly property string selectionAccent: "#1e90ff"
    readonly property string optionAccent: "#1e88e5"
    readonly property string tileSelectedBorder: "#6fa6ff"
    readonly property string voucherFocusBorder: "#4a90e2"
    readonly property string choiceSelectedBorder: "#5aa2f5"
    readonly property string choiceSelectedFill: "#1764b8"
    readonly property string exposureAutoText: "#42a5f5"
    readonly property string logoGradientStart: "#3d8bfd"
    readonly property string logoGradientEnd: "#7b3fe4"

    // surfaces
    readonly property string settingsCardBackground: "#232733"
    readonly property string sessionBackground: "#1a1d23"
    readonly property string dialogBackground: "#1f232b"
    readonly property string hoverFill: "#2a2f3a"
    readonly property string guestPanelBackground: "#262a34"
    readonly property string selectedRowFill: "#262a35"
    readonly property string featureCardBackground: "#252a36"
    readonly property string featureCardHover: "#2c3140"
    readonly property string studioCardBackground: "#1f232d"
    readonly property string studioCardHover: "#262b36"
    readonly property string resultCardBackground: "#20242d"
    readonly property string payTabBackground: "#1f2430"
    readonly property string tabCardBackground: "#1f232c"
    readonly property string eventFieldBackground: "#1d212c"
    readonly property string eventFormBackground: "#151821"
    readonly property string choiceHover: "#323846"
    readonly property string choicePressed: "#1a1e27"
    readonly property string sliderTrack: "#1b1e25"
    readonly property string frameTileBackground: "#262a33"
    readonly property string tileFill: "#3a4152"
    readonly property string tileHover: "#2c3240"
    readonly property string guestToolbarBackground: "#1d2028"
    readonly property string filterStripBackground: "#1a1d24"
    readonly property string galleryBackground: "#14161b"
    readonly property string galleryRaised: "#2f3442"
    readonly property string stickerTabBackground: "#3a3320"
    readonly property string selectedTileFill: "#1e3a5f"
    readonly property string selectedDeviceTile: "#1d3557"
    readonly property string captureSideBackground: "#20242c"
    readonly property string exposureWellBackground: "#101216"
    readonly property string captureSettingsField: "#1b1e26"
    readonly property string topBarBackground: "#11131a"
    readonly property string liveViewBackground: "#1b1d24"
    readonly property string bannerBackground: "#161a24"
    readonly property string placementDialogBackground: "#20232b"
    readonly property string pillPressed: "#3a3e48"
    readonly property string voucherIdle: "#3a3f4a"
    readonly property string cashNoteFill: "#5d4037"
    readonly property string transferFill: "#263238"
    readonly property string voucherSelectedFill: "#33475b"
    readonly property string disabledFill: "#757575"
    readonly property string noticeOkBackground: "#16261c"
    readonly property string sliderKnobIdle: "#6c7487"
    readonly property string hwidFieldBackground: "#15181e"
    readonly property string filterTabField: "#20242e"
    readonly property string voucherTableBackground: "#14161d"
    readonly property string beautyWarningBackground: "#3b2f12"
    readonly property string disconnectBackground: "#1f1416"
    readonly property string dangerTint: "#5a2329"
    readonly property string syncTint: "#1f8f55"
    readonly property string studioModeTint: "#1e6fd9"
    readonly property string selfModeTint: "#b8741a"
    readonly property string secondaryAccent: "#8e24aa"
    readonly property string secondaryAccentStrong: "#6a1b9a"
    readonly property string secondaryAccentActive: "#7b1fa2"
    readonly property string pillOnFill: "#455a64"
    readonly property string arrangeWarningFill: "#e65100"
    readonly property string galleryPhotoBadge: "#6c5ce7"
    readonly property string swatchLightBackground: "#e8e8e8"
    readonly property string keyboardCloseFill: "#505560"

    // gradient stops of full-screen backdrops
    readonly property string modeBackdropTop: "#161a2b"
    readonly property string modeBackdropBottom: "#07080d"
    readonly property string paymentBackdropTop: "#1b2233"
    readonly property string paymentBackdropBottom: "#0d0f16"
    readonly property string selfBackdropTop: "#16213e"
    readonly property string optionBackdropTop: "#1a1f3a"
    readonly property string guestBackdropBottom: "#07080f"
    readonly property string idleBackdropTop: "#1b1f2a"
    readonly property string idleBackdropBottom: "#07080c"

    // borders
    readonly property string cardBorder: "#3a4050"
    readonly property string divider: "#3a4050"
    readonly property string settingsCardBorder: "#2f3542"
    readonly property string deviceCardBorder: "#343a48"
    readonly property string tabCardBorder: "#343a46"
    readonly property string controlBorder: "#3f4657"
    readonly property string payCardBorder: "#2e3440"
    readonly property string popupBorder: "#3a3d45"
    readonly property string frameTileBorder: "#3a3f4b"
    readonly property string qrFrameBorder: "#4a4f5b"
    readonly property string eventCardBorderHover: "#3a4254"
    readonly property string eventCardBorder: "#272b36"
    readonly property string pinFieldBorder: "#5b6475"
    readonly property string placementFieldBorder: "#555b66"
    readonly property string filterCardBorder: "#353b4a"
    readonly property string pinKeyBorder: "#c0c4cc"
    readonly property string noticeOkBorder: "#2e6b43"
    readonly property string arrangePreviewBorder: "#dde3ee"
    readonly property string arrangeSnapBorder: "#00ff66"
    readonly property string captureReadyBorder: "#00e676"
    readonly property string currentShotMark: "#00e5ff"
    readonly property string switchOff: "#4a5060"
    readonly property string resultSwitchOff: "#555a66"
    readonly property string payToggleOff: "#4a4f5c"

    // status: success, warning, error
    readonly property string success: "#4caf50"
    readonly property string successMark: "#43a047"
    readonly property string successDeep: "#1b5e20"
    readonly property string successSoft: "#a5d6a7"
    readonly property string textSuccessSoft: "#c8e6c9"
    readonly property string successToastBackground: "#e61b5e20"
    readonly property string paidBanner: "#e6102a1a"
    readonly property string reconnectToastBackground: "#15321f"
    readonly property string textEventActive: "#4cd08a"
    readonly property string stickerSuccess: "#2ed573"
    readonly property string noticeOk: "#1e8e4f"
    readonly property string textNoticeOk: "#7ee2a0"
    readonly property string error: "#e53935"
    readonly property string errorStrong: "#c62828"
    readonly property string errorDeep: "#b71c1c"
    readonly property string deleteFill: "#d32f2f"
    readonly property string destructiveFill: "#c0392b"
    readonly property string destructiveBorder: "#e74c3c"
    readonly property string errorSoft: "#ef5350"
    readonly property string videoModeAlarm: "#ff1744"
    readonly property string sharingErrorBackground: "#7f1d1d"
    readonly property string errorBannerBackground: "#e6b71c1c"
    readonly property string textDanger: "#ff5252"
    readonly property string danger: "#ff5252"
    readonly property string textAlert: "#ff6b6b"
    readonly property string alert: "#ff6b6b"
    readonly property string alertPulse: "#ff9999"
    readonly property string textEventError: "#ff7b6e"
    readonly property string errorSoftText: "#ff8a80"
    readonly property string textWarning: "#ffb74d"
    readonly property string textWarningSoft: "#ffcc80"
    readonly property string textCashNote: "#ffe0b2"
    readonly property string warningAccent: "#ffb300"
    readonly property string attentionBorder: "#ff9800"
    readonly property string networkWarning: "#fb8c00"
    readonly property string networkToastBackground: "#f0222630"
    readonly property string pendingState: "#f5a623"
    readonly property string noticeWarning: "#d68910"
    readonly property string textHighlight: "#ffd54f"
    readonly property string highlightMark: "#ffd54f"
    readonly property string slotHighlight: "#ffff00"
    readonly property string slotHighlightFill: "#44ffff00"
    readonly property string infoAccent: "#4fc3f7"
    readonly property string infoAccentFill: "#554fc3f7"
    readonly property string textInfo: "#80d8ff"

    // secondary and tinted texts
    readonly property string textLabel: "#c5cad5"
    readonly property string textSettingLabel: "#c8cdd8"
    readonly property string textDialogLabel: "#c8d0e0"
    readonly property string textFieldLabel: "#c0c6d4"
    readonly property string eventLabel: "#c9d0dc"
    readonly property string textCameraLabel: "#c0c6d2"
    readonly property string textBannerBody: "#d7dbe3"
    readonly property string textEmphasis: "#e0e4ec"
    readonly property string textGuestSecondary: "#b8bfcc"
    readonly property string faint: "#8a93a5"
    readonly property string textEventMeta: "#8a93a6"
    readonly property string textPinHint: "#b0b6c3"
    readonly property string textGallery: "#d0d6e2"
    readonly property string textSectionArrow: "#c0c0c0"
    readonly property string textSelectedTile: "#d6e6ff"
    readonly property string textLink: "#6fb1ff"
    readonly property string textGuestMuted: "#b0b8c8"
    readonly property string textGuestCaption: "#b8c0d0"
    readonly property string disabledMark: "#5a6070"
    readonly property string textPickerLabel: "#a0a0a0"
    readonly property string textSignatureHint: "#e0e0e0"
    readonly property string textToastBody: "#c8ccd6"
    readonly property string textBannerHint: "#aab1bf"
    readonly property string textVoucherHint: "#9198a5"
    readonly property string textModeCaption: "#aab3c5"
    readonly property string textFrameHint: "#8890a0"
    readonly property string textBackgroundHint: "#7d8597"
    readonly property string textArrangeLink: "#4fa4f2"
    readonly property string textArrangeOk: "#e04caf50"
    readonly property string textArrangeMuted: "#5b6270"
    readonly property string textOnPaperMuted: "#555555"
    readonly property string textOnPaperDark: "#333333"
    readonly property string textOnPaperCard: "#333844"
    readonly property string textSelfLink: "#8fb8ff"
    readonly property string textOptionTitle: "#e8ecf5"
    readonly property string textOnShotMark: "#002b33"
    readonly property string textQuantityHint: "#dddddd"
    readonly property string exposureManualText: "#e040fb"

    // translucent overlays: scrims darken, veils lighten; the number is the opacity
    readonly property string scrim60: "#99000000"
    readonly property string scrim70: "#b3000000"
    readonly property string scrim80: "#cc000000"
    readonly property string scrim40: "#66000000"
    readonly property string scrim50: "#80000000"
    readonly property string scrim65: "#a6000000"
    readonly property string scrim90: "#e6000000"
    readonly property string scrim95: "#f2000000"
    readonly property string scrim94: "#f0000000"
    readonly property string scrim85: "#d9000000"
    readonly property string scrim67: "#aa000000"
    readonly property string scrim69: "#b0000000"
    readonly property string scrim75: "#c0000000"
    readonly property string scrim25: "#40000000"
    readonly property string clear: "#00000000"
    readonly property string veil25: "#40ffffff"
    readonly property string veil50: "#80ffffff"
    readonly property string veil31: "#50ffffff"
    readonly property string veil20: "#33ffffff"
    readonly property string veil38: "#60ffffff"
    readonly property string veil40: "#66ffffff"
    readonly property string veil27: "#44ffffff"
    readonly property string veil15: "#26ffffff"
    readonly property string veil13: "#22ffffff"
    readonly property string veil10: "#1affffff"
    readonly property string veil6: "#0fffffff"
    readonly property string veil33: "#55ffffff"
    readonly property string veil19: "#30ffffff"
    readonly property string captureBarBackground: "#cc0d0f14"
    readonly property string capturePillBackground: "#b3161a22"
    readonly property string libraryToolbarBackground: "#e6202531"
    readonly property string sessionToastBackground: "#e6181b22"
    readonly property string resultBarBackground: "#cc1f232b"
    readonly property string idleAccentGlass: "#cc1e7eea"
    readonly property string idleButtonGlass: "#99303644"
    readonly property string filterBarBackground: "#cc1d2028"
    readonly property string arrangeBarBackground: "#cc111318"
    readonly property string arrangePanelGlass: "#b3111318"
    readonly property string layoutBarBackground: "#cc1b1f2a"
    readonly property string selfBarBackground: "#d90b0d12"

    // Corner radii shared by one kind of surface.
    // popup dialogs on popupBackground
    readonly property int popupRadius: 12
    // cards of the studio settings
    readonly property int studioCardRadius: 12
    // tiles and panels of the guest pages on guestPanelBackground
    readonly property int guestTileRadius: 10

    readonly property real minimumTextContrast: 4.5

    // Text colour / background pairs of the dark theme.
    readonly property var textPairs: [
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
        { name: "dark on highlight fill", text: textOnLightFill, background: highlightFill },
        { name: "placeholder on white field", text: placeholderOnLight, background: lightFill },
        { name: "search placeholder on dark field", text: textMuted, background: fieldBackground },
        { name: "voucher code placeholder on pay tab", text: textVoucherHint,
          background: payTabBackground }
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
}
