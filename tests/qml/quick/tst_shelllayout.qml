import QtQuick
import QtTest
import "../../../qml/js/ShellLayout.js" as ShellLayout

TestCase {
    name: "ShellLayout"

    function test_designSize_data() {
        return [
            { tag: "16:9", key: "16:9", w: 1920, h: 1080 },
            { tag: "16:10", key: "16:10", w: 1920, h: 1200 },
            { tag: "4:3", key: "4:3", w: 1920, h: 1440 },
            { tag: "3:2", key: "3:2", w: 1920, h: 1280 },
            { tag: "21:9", key: "21:9", w: 1920, h: 823 },
            { tag: "auto takes the window's ratio", key: "auto", w: 1920, h: 1080 },
            { tag: "auto in a 5:4 window", key: "auto", winW: 1280, winH: 1024,
              w: 1920, h: 1536 },
            { tag: "auto in a 21:9 window", key: "auto", winW: 2560, winH: 1080,
              w: 1920, h: 810 },
            { tag: "custom 5:4", key: "5:4", w: 1920, h: 1536 },
            { tag: "custom 9:16 portrait", key: "9:16", w: 1920, h: 3413 },
            { tag: "custom decimal", key: "2.35:1", w: 1920, h: 817 },
            { tag: "zero width", key: "0:5", w: 1920, h: 1080 },
            { tag: "zero height", key: "16:0", w: 1920, h: 1080 },
            { tag: "negative", key: "-4:3", w: 1920, h: 1080 },
            { tag: "garbage", key: "abc", w: 1920, h: 1080 },
            { tag: "three parts", key: "1:2:3", w: 1920, h: 1080 },
            { tag: "empty", key: "", w: 1920, h: 1080 }
        ]
    }

    function test_designSize(data) {
        var size = ShellLayout.ratioDesignSize(data.key, data.winW || 1600, data.winH || 900)
        compare(size.width, data.w)
        compare(size.height, data.h)
    }

    function test_letterbox_data() {
        return [
            { tag: "16:9 in 1600x900: no bars", winW: 1600, winH: 900, dW: 1920, dH: 1080,
              scale: 1600 / 1920, x: 0, y: 0 },
            { tag: "16:9 in 1600x1000: bars above and below", winW: 1600, winH: 1000,
              dW: 1920, dH: 1080, scale: 1600 / 1920, x: 0, y: 50 },
            { tag: "16:9 on 2560x1080: bars left and right", winW: 2560, winH: 1080,
              dW: 1920, dH: 1080, scale: 1, x: 320, y: 0 },
            { tag: "4:3 in 1200x900", winW: 1200, winH: 900, dW: 1920, dH: 1440,
              scale: 0.625, x: 0, y: 0 },
            { tag: "21:9 in 1920x1080", winW: 1920, winH: 1080, dW: 1920, dH: 823,
              scale: 1, x: 0, y: 129 },
            { tag: "zero-sized design is not a division by zero", winW: 800, winH: 600,
              dW: 0, dH: 0, scale: 600, x: 400, y: 300 }
        ]
    }

    function test_letterbox(data) {
        var scale = ShellLayout.contentScale(data.winW, data.winH, data.dW, data.dH)
        fuzzyCompare(scale, data.scale, 1e-9)
        var offset = ShellLayout.contentOffset(data.winW, data.winH, data.dW, data.dH, scale)
        compare(offset.x, data.x)
        compare(offset.y, data.y)
        // The surface never leaves the window.
        verify(data.dW * scale <= data.winW + 1e-6)
        verify(data.dH * scale <= data.winH + 1e-6)
    }

    function test_detectRatio_data() {
        return [
            { tag: "2560x1080", w: 2560, h: 1080, key: "21:9" },
            { tag: "1920x1200", w: 1920, h: 1200, key: "16:10" },
            { tag: "1280x1024", w: 1280, h: 1024, key: "4:3" },
            { tag: "1920x1080", w: 1920, h: 1080, key: "16:9" },
            { tag: "1366x768", w: 1366, h: 768, key: "16:9" },
            { tag: "3000x2000", w: 3000, h: 2000, key: "3:2" },
            { tag: "800x600 (offscreen)", w: 800, h: 600, key: "4:3" },
            { tag: "portrait 1080x1920", w: 1080, h: 1920, key: "4:3" },
            { tag: "zero height", w: 1920, h: 0, key: "21:9" },
            // Exactly halfway between two presets: the earlier one.
            { tag: "tie 16:9 / 16:10 (1520x900)", w: 1520, h: 900, key: "16:9" },
            { tag: "tie 16:10 / 3:2 (1550x1000)", w: 1550, h: 1000, key: "16:10" }
        ]
    }

    function test_detectRatio(data) {
        compare(ShellLayout.detectRatio(data.w, data.h), data.key)
    }

    // The window is 900 high unless that would not fit the screen's free area.
    function test_windowSizeForRatio_data() {
        return [
            { tag: "4:3, no screen given", key: "4:3", dW: 1920, dH: 1440, w: 1200, h: 900 },
            { tag: "21:9, no screen given", key: "21:9", dW: 1920, dH: 823, w: 2100, h: 900 },
            { tag: "16:9 on 1920x1080", key: "16:9", dW: 1920, dH: 1080, aW: 1920, aH: 1080,
              w: 1600, h: 900 },
            { tag: "16:9 on 1280x1024: narrower", key: "16:9", dW: 1920, dH: 1080,
              aW: 1280, aH: 1024, w: 1216, h: 684 },
            { tag: "21:9 on 1920x1080: narrower", key: "21:9", dW: 1920, dH: 823,
              aW: 1920, aH: 1080, w: 1824, h: 781 },
            { tag: "4:3 on 1366x768: lower", key: "4:3", dW: 1920, dH: 1440,
              aW: 1366, aH: 768, w: 972, h: 729 }
        ]
    }

    function test_windowSizeForRatio(data) {
        var s = ShellLayout.windowSizeForRatio(data.key, data.dW, data.dH, data.aW, data.aH)
        compare(s.width, data.w)
        compare(s.height, data.h)
        if (data.aW) {
            verify(s.width <= data.aW && s.height <= data.aH, "inside the screen")
            verify(Math.abs(s.width / s.height - data.dW / data.dH) < 0.01, "ratio kept")
        }
        compare(ShellLayout.windowSizeForRatio("auto", 1600, 900, 1280, 1024), null)
    }

    function test_successNotice_data() {
        return [
            { tag: "frame upload", text: "Layout uploaded and processed successfully!", ok: true },
            { tag: "landing background", text: "Landing background uploaded successfully!",
              ok: true },
            { tag: "failure", text: "Failed to copy background file", ok: false },
            { tag: "analysis failure",
              text: "Failed to analyse layout slots. Ensure transparency exists.", ok: false },
            { tag: "Vietnamese failure", text: "Chưa mở phiên đục lỗ nào.", ok: false },
            { tag: "empty", text: "", ok: false }
        ]
    }

    function test_successNotice(data) {
        compare(ShellLayout.isSuccessNotice(data.text), data.ok)
    }

    function test_customRatio_data() {
        return [
            { tag: "5:4", w: "5", h: "4", ok: true },
            { tag: "width 0", w: "0", h: "4", ok: false },
            { tag: "empty height", w: "5", h: "", ok: false },
            { tag: "too large", w: "10000", h: "4", ok: false },
            { tag: "largest", w: "9999", h: "9999", ok: true }
        ]
    }

    function test_customRatio(data) {
        compare(ShellLayout.customRatioValid(data.w, data.h), data.ok)
    }

    function test_keyboardGeometry() {
        fuzzyCompare(ShellLayout.keyboardWidth(1920, 0.42), 806.4, 1e-9)
        // Never more than 92 % of the window, whatever the factor.
        fuzzyCompare(ShellLayout.keyboardWidth(1920, 1.5), 1920 * 0.92, 1e-9)
        // A panel 806 wide in a 1080-high window: min(64.48, 59.4).
        fuzzyCompare(ShellLayout.keyboardCloseSize(806, 1080), 59.4, 1e-9)
        fuzzyCompare(ShellLayout.keyboardCloseSize(806, undefined), 64.48, 1e-9)
    }

    function test_storedTexts_data() {
        return [
            { tag: "hex6", text: "#1a1d23", color: "#1a1d23" },
            { tag: "hex8", text: "#801a1d23", color: "#801a1d23" },
            { tag: "hex3", text: "#fff", color: "#fff" },
            { tag: "spaces", text: " #102030 ", color: "#102030" },
            { tag: "garbage", text: "blue-ish", color: "#0D0D14" },
            { tag: "script", text: "#12345g", color: "#0D0D14" },
            { tag: "empty", text: "", color: "#0D0D14" }
        ]
    }

    function test_storedTexts(data) {
        compare(ShellLayout.colorText(data.text, "#0D0D14"), data.color)
    }

    function test_intSetting() {
        compare(ShellLayout.intSetting("960", 1), 960)
        compare(ShellLayout.intSetting(" 30 ", 1), 30)
        compare(ShellLayout.intSetting("abc", 960), 960)
        compare(ShellLayout.intSetting("12px", 960), 960)
        compare(ShellLayout.intSetting("", 30), 30)
    }

    // How far a field moves to lie between the view's top and the keyboard.
    function test_revealShift_data() {
        return [
            { tag: "already inside", top: 100, bottom: 150, shift: 0 },
            { tag: "touching the bottom edge", top: 550, bottom: 600, shift: 0 },
            { tag: "under the keyboard", top: 620, bottom: 670, shift: 70 },
            { tag: "partly under the keyboard", top: 580, bottom: 630, shift: 30 },
            { tag: "above the view", top: -40, bottom: 10, shift: -40 },
            { tag: "taller than the view: its top at the view's top", top: 300, bottom: 1000,
              shift: 300 }
        ]
    }

    function test_revealShift(data) {
        compare(ShellLayout.revealShift(data.top, data.bottom, 0, 600), data.shift)
    }
}
