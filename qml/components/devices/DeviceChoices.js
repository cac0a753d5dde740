.pragma library

// View helpers shared by the device settings pages.

// Index of the entry whose `value` equals `value`; when none does, the index of
// `fallbackValue`; -1 when neither is present.
function indexOfValue(choices, value, fallbackValue) {
    var fallback = -1
    for (var i = 0; i < choices.length; ++i) {
        if (choices[i].value === value)
            return i
        if (choices[i].value === fallbackValue)
            fallback = i
    }
    return fallback
}

// Whole number of a stored text, or `fallback` when it is not one.
function toInt(text, fallback) {
    var n = parseInt(String(text), 10)
    return isNaN(n) ? fallback : n
}
