#include "appsettingkeys.h"

#include "apppaths.h"

#include <QSettings>

#include <iterator>

namespace AppSettingKeys {
namespace {

using K = Kind;

// The shipped value of the default-admin-PIN setting. Operators change it in
// the settings store; code reads it through deploymentAdminPin().
const char kShippedAdminPin[] = "4162";
const char kAdminPinSettingKey[] = "staff/default_admin_pin";

// One row per key. Image and video settings hold a local path; "" means none.
const Entry kEntries[] = {
    // Window shell: theme, start-up and operator sign-in.
    {"app_bg_color", "#0D0D14"},
    {"app_text_color", "#333333"},
    {"dashboard_bg_image", ""},
    // "auto" (or no value) makes the shell detect the screen's ratio at start.
    {"screen_aspect_ratio", "auto"},
    {"fullscreen_on_startup", "false", K::Flag},
    {"payment_enabled", "false", K::Flag},
    {"live_view_max_width", "960", K::Integer},
    {"live_view_target_fps", "30", K::Integer},
    {"mirror_mode", "false", K::Flag},
    {"security_enabled", "false", K::Flag},
    // The deployment's admin PIN stands in while none is stored.
    {"admin_pin", "", K::Text, 0, 0, false, true},
    {"staff_lock_pin", "", K::Text, 0, 0, false, true},
    {"staff_locked_tabs", "[]"},
    {"credentials_reveal_code", "7459"},

    // Texts of the waiting and mode screens.
    {"landing_touch_text", "CHẠM ĐỂ BẮT ĐẦU"},
    {"mode_touch_text", "Chạm để chụp ảnh"},

    // Backgrounds, thumbnails and icons of the guest pages.
    {"landing_background", ""},
    {"idle_screen_image", ""},
    {"idle_screen_video", ""},
    {"idle_btn_gallery_icon", ""},
    {"idle_btn_caminfo_icon", ""},
    {"idle_btn_brightup_icon", ""},
    {"idle_btn_brightdown_icon", ""},
    {"idle_btn_home_icon", ""},
    {"idle_btn_settings_icon", ""},
    {"idle_btn_mirror_icon", ""},
    {"layout_preview_count", "0", K::Integer},
    {"layout_selection_bg_image", ""},
    {"layout_title_bg_image", ""},
    {"photo_composition_bg_image", ""},
    {"result_bg_image", ""},
    {"cutmode_bg_image", ""},
    {"cutmode_thumbnail_cut", ""},
    {"cutmode_thumbnail_nocut", ""},
    {"sessionmode_thumbnail_selfbooth", ""},
    {"sessionmode_thumbnail_photobooth", ""},
    {"frametype_bg_image", ""},
    {"frametype_thumbnail_5x15", ""},
    {"frametype_thumbnail_10x15", ""},
    {"collection_bg_image", ""},
    {"print_quantity_bg_image", ""},
    {"voucher_bg_image", ""},
    {"payment_method_bg_image", ""},
    {"payment_bg_image", ""},
    {"capture_popup_image", ""},

    // Frame categories: the list, and per category its thumbnail and whether
    // its layouts are templates.
    {"frame_category_enabled", "false", K::Flag},
    {"frame_categories", ""},
    {"cate_thumb_", "", K::Text, 0, 0, true},
    {"cate_template_", "false", K::Flag, 0, 0, true},
    {"merge_frametype_enabled", "false", K::Flag},

    // Capture and session timings (seconds).
    {"capture_session_countdown", "120", K::Integer},
    {"capture_session_warning_seconds", "60", K::Integer},
    {"layout_selection_countdown", "60", K::Integer},
    {"result_screen_countdown", "30", K::Integer},
    {"idle_timeout_seconds", "180", K::Integer},
    {"manual_capture_enabled", "false", K::Flag},
    {"timelapse_enabled", "false", K::Flag},
    {"video_enabled", "true", K::Flag},
    {"video_resolution", "1920", K::Integer},
    {"camera_iso", ""},
    {"camera_aperture", ""},
    {"camera_shutter", ""},
    {"camera_wb", ""},

    // Result page and looks.
    {"filter_enabled", "false", K::Flag},
    {"text_overlay_enabled", "false", K::Flag},
    {"qr_code_enabled", "false", K::Flag},
    {"datetime_overlay_enabled", "false", K::Flag},
    {"flip_photo_enabled", "false", K::Flag},
    {"print_immediately_enabled", "false", K::Flag},

    // Self booth.
    {"selfbooth_enabled", "false", K::Flag},
    {"selfbooth_gallery_base_url", ""},
    {"selfbooth_countdown_seconds", "10", K::Integer, 3, 15},
    {"selfbooth_time1", "5", K::Integer},
    {"selfbooth_time2", "10", K::Integer},
    {"selfbooth_time3", "15", K::Integer},
    {"selfbooth_bg_option", ""},
    {"selfbooth_bg_capture", ""},
    {"selfbooth_bg_qr", ""},

    // Payments, prices and vouchers. An absent price table is "": each page
    // that reads one falls back to its own table when the text does not parse.
    {"cash_payment_enabled", "false", K::Flag},
    {"bank_transfer_enabled", "true", K::Flag},
    {"bill_acceptor_port", ""},
    {"payment_bank_id", ""},
    {"payment_account_no", ""},
    {"payment_account_name", ""},
    {"payment_sepay_key", ""},
    {"payment_va_enabled", "false", K::Flag},
    {"payment_va_account_no", ""},
    {"price_cut", "0", K::Integer},
    {"price_nocut", "0", K::Integer},
    {"print_options_cut", ""},
    {"print_options_nocut", ""},
    {"print_option4_cut_enabled", "false", K::Flag},
    {"print_option4_nocut_enabled", "false", K::Flag},
    {"default_print_qty_enabled", "false", K::Flag},
    {"default_print_qty", "1", K::Integer},
    {"voucher_enabled", "false", K::Flag},
    {"voucher_expiry_date", ""},
    {"voucher_shifts", ""},

    // Cloud settings pull: per asset key, the address of the file last fetched.
    {"cloud_synced_", "", K::Text, 0, 0, true},
};

} // namespace

const Entry *begin()
{
    return std::begin(kEntries);
}

const Entry *end()
{
    return std::end(kEntries);
}

int count()
{
    return int(std::size(kEntries));
}

const Entry *find(const QString &key)
{
    const Entry *family = nullptr;
    for (const Entry &entry : kEntries) {
        const QLatin1String name(entry.key);
        if (!entry.prefix) {
            if (key == name)
                return &entry;
        } else if (key.size() > name.size() && key.startsWith(name)
                   && (!family || name.size() > int(qstrlen(family->key)))) {
            family = &entry;
        }
    }
    return family;
}

QVariant typedDefault(const Entry &entry)
{
    const QString text = QString::fromUtf8(entry.defaultValue);
    switch (entry.kind) {
    case Kind::Flag:
        return text == QLatin1String("true");
    case Kind::Integer:
        return text.toInt();
    case Kind::Text:
        break;
    }
    return text;
}

QString defaultText(const QString &key)
{
    const Entry *entry = find(key);
    if (!entry)
        return QString();
    if (entry->deployment)
        return deploymentAdminPin();
    return QString::fromUtf8(entry->defaultValue);
}

QString deploymentAdminPin()
{
    const QSettings settings(AppPaths::settingsOrganization(), AppPaths::settingsApplication());
    const QString value = settings.value(deploymentAdminPinSettingKey()).toString();
    // An empty entry would make an empty PIN the fallback everywhere.
    return value.isEmpty() ? QString::fromLatin1(kShippedAdminPin) : value;
}

QString deploymentAdminPinSettingKey()
{
    return QString::fromLatin1(kAdminPinSettingKey);
}

} // namespace AppSettingKeys
