/*
 * Converts between a loosely typed JSON object and a SettingsModel, so that odd values in a
 * hand-edited file end as defaults or clamped numbers rather than errors. read_settings looks up
 * each known key through small helpers that check its type, and keeps a copy of the whole object
 * in the model. write_settings starts from that copy and sets the known keys over it, which is how
 * keys foreign to this code survive a round trip. read_counters is a separate step so that the
 * clean-related values can be refreshed alone. The two time functions at the end define the text
 * form of last_auto_clean for both directions.
 */
#include "core/settings_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tidora {
namespace {

// A number as a whole number, cut toward zero and held inside the 64-bit
// range; nothing for anything that is not a number.
std::optional<std::int64_t> whole_number(const Settings& value) {
    // Unsigned comes first because is_number_integer is also true for unsigned values, and reading
    // a huge one as signed would wrap. Capped here, 18446744073709551615 becomes
    // 9223372036854775807.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(number, std::numeric_limits<std::int64_t>::max()));
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        double number = std::trunc(value.get<double>());
        if (std::isnan(number))
            return std::nullopt;
        // A little below 2^63 (about 9.223e18), so the cast after the clamp is always defined,
        // infinities included. NaN has to be gone before this, as clamping does not remove it. In
        // range, -2.7 has become -2.
        constexpr double limit = 9.2e18;
        return static_cast<std::int64_t>(std::clamp(number, -limit, limit));
    }
    return std::nullopt;
}

// The member `key` of `document` when it has the type `is_type` asks for.
template <typename Check>
const Settings* member(const Settings& document, const char* key, Check is_type) {
    // On a value that is not an object, find gives end(), so the lookup then counts as absent. The
    // returned pointer points into `document` and is valid only while that object lives unchanged.
    auto it = document.find(key);
    if (it == document.end() || !is_type(*it))
        return nullptr;
    return &*it;
}

std::optional<std::int64_t> whole_number_member(const Settings& document, const char* key) {
    auto it = document.find(key);
    if (it == document.end())
        return std::nullopt;
    return whole_number(*it);
}

std::int64_t threshold_mb(const Settings& document, const char* key, std::int64_t fallback) {
    std::optional<std::int64_t> mb = whole_number_member(document, key);
    if (!mb)
        return fallback;
    // Limiting both signs keeps the later multiplication by BYTES_PER_MB from overflowing. The
    // fallback is returned as passed, without this limit.
    return std::clamp(*mb, -MAX_THRESHOLD_MB, MAX_THRESHOLD_MB);
}

int keep_recent_hours(const Settings& document) {
    std::optional<std::int64_t> hours = whole_number_member(document, "keep_recent_hours");
    // An out-of-range value is replaced by the default, not clamped as thresholds are. The check
    // runs before the narrowing to int below.
    if (!hours || !is_keep_recent_hours(*hours))
        return DEFAULT_KEEP_RECENT_HOURS;
    return static_cast<int>(*hours);
}

std::optional<WindowGeometry> read_geometry(const Settings& document) {
    const Settings* saved = member(document, "window_geometry",
                                   [](const Settings& value) { return value.is_object(); });
    if (!saved)
        return std::nullopt;
    WindowGeometry geometry;
    for (auto [name, field] :
         {std::pair{"w", &WindowGeometry::w}, std::pair{"h", &WindowGeometry::h},
          std::pair{"x", &WindowGeometry::x}, std::pair{"y", &WindowGeometry::y}}) {
        auto it = saved->find(name);
        // A missing member just stays unset: {"w": 500} gives a geometry with only a width, and {}
        // gives one with no members, which still differs from nullopt.
        if (it == saved->end())
            continue;
        // A member of another type makes the whole record unusable.
        if (!it->is_number())
            return std::nullopt;
        geometry.*field = it->get<double>();
    }
    return geometry;
}

} // namespace

Settings geometry_to_json(const WindowGeometry& geometry) {
    // Whole values are written as integers, so the file reads {"w": 500, ...}
    // rather than 500.0.
    auto number = [](double value) -> Settings {
        double whole = 0;
        // 9e15 lies just under 2^53, where doubles still hold every whole number, so the
        // conversion is exact. 500.0 becomes 500 and 500.5 stays as it is; an infinity has no
        // fraction either, but fails the size test.
        if (std::modf(value, &whole) == 0.0 && std::abs(whole) < 9e15)
            return static_cast<long long>(whole);
        return value;
    };
    Settings json = Settings::object();
    for (auto [name, value] : {std::pair{"w", geometry.w}, std::pair{"h", geometry.h},
                               std::pair{"x", geometry.x}, std::pair{"y", geometry.y}}) {
        if (value)
            json[name] = number(*value);
    }
    return json;
}

bool SettingsModel::is_selected(std::string_view key) const {
    for (const auto& [category, selected] : selection) {
        if (category == key)
            return selected;
    }
    return false;
}

void SettingsModel::set_selected(std::string_view key, bool selected) {
    for (auto& [category, flag] : selection) {
        if (category == key)
            flag = selected;
    }
}

void SettingsModel::record_clean(std::uint64_t freed, std::string when) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    // The space left below the maximum is worked out first, so the addition cannot overflow. With
    // the counter 10 below the maximum and 50 bytes freed, only 10 are added. Taking at least 0
    // keeps the subtraction itself in range for a negative counter.
    auto room = static_cast<std::uint64_t>(max - std::max<std::int64_t>(0, lifetime_freed));
    lifetime_freed += static_cast<std::int64_t>(std::min(freed, room));
    last_cleaned = std::move(when);
}

SettingsModel read_settings(const Settings& document,
                            const std::vector<std::pair<std::string, bool>>& default_selection,
                            std::string_view system_language) {
    SettingsModel model;
    // The model's own document stays an empty object here, and every field not set in this branch
    // keeps its initial value from the struct.
    if (!document.is_object()) {
        model.language = catalogue_language(system_language);
        model.selection = default_selection;
        return model;
    }
    model.document = document;
    auto is_text = [](const Settings& value) { return value.is_string(); };

    const Settings* language = member(document, "language", is_text);
    model.language =
        catalogue_language(language ? language->get_ref<const std::string&>() : system_language);

    const Settings* theme = member(document, "theme", is_text);
    model.theme = theme && theme->get_ref<const std::string&>() == "light" ? "light" : "dark";

    // The field's initial value is passed as the fallback, so the defaults are stated only in
    // SettingsModel.
    model.threshold_yellow_mb =
        threshold_mb(document, "threshold_yellow_mb", model.threshold_yellow_mb);
    model.threshold_red_mb = threshold_mb(document, "threshold_red_mb", model.threshold_red_mb);
    model.keep_recent_hours = keep_recent_hours(document);
    if (const Settings* period = member(document, "auto_clean", is_text);
        period && std::find(std::begin(AUTO_CLEAN_PERIODS), std::end(AUTO_CLEAN_PERIODS),
                            period->get_ref<const std::string&>()) != std::end(AUTO_CLEAN_PERIODS))
        model.auto_clean = period->get<std::string>();
    // The range is tested after the cut toward zero: 2.9 gives 2, and -0.5 counts as 0. A refused
    // value leaves the initial 0 in place.
    if (const std::optional<std::int64_t> gigabytes =
            whole_number_member(document, "auto_clean_low_space_gb");
        gigabytes && *gigabytes >= 0 && *gigabytes <= MAX_AUTO_CLEAN_LOW_SPACE_GB)
        model.auto_clean_low_space_gb = *gigabytes;

    if (const Settings* exclusions = member(
            document, "exclusions", [](const Settings& value) { return value.is_array(); })) {
        for (const Settings& entry : *exclusions) {
            if (entry.is_string())
                model.exclusions.push_back(entry.get<std::string>());
        }
    }

    const Settings* saved = member(document, "selected_categories",
                                   [](const Settings& value) { return value.is_object(); });
    // Walking the defaults, not the saved object, fixes the order and the set of keys in the
    // selection. The pair is copied, so changing `selected` leaves `default_selection` alone.
    for (auto [key, selected] : default_selection) {
        if (saved) {
            auto it = saved->find(key);
            if (it != saved->end() && it->is_boolean())
                selected = it->get<bool>();
        }
        model.selection.emplace_back(key, selected);
    }

    read_counters(document, model);
    model.window_geometry = read_geometry(document);
    return model;
}

void read_counters(const Settings& document, SettingsModel& model) {
    // Absent values overwrite the model's with 0, empty or none instead of leaving them, because
    // the model may already hold older counters when this is called. unsaved_freed and
    // unsaved_cleaned are not touched.
    model.lifetime_freed =
        std::max<std::int64_t>(0, whole_number_member(document, "lifetime_freed").value_or(0));
    auto is_text = [](const Settings& value) { return value.is_string(); };
    const Settings* last_cleaned = member(document, "last_cleaned", is_text);
    model.last_cleaned = last_cleaned ? last_cleaned->get<std::string>() : std::string();
    const Settings* last_auto_clean = member(document, "last_auto_clean", is_text);
    model.last_auto_clean =
        last_auto_clean ? parse_utc_time_text(last_auto_clean->get_ref<const std::string&>())
                        : std::nullopt;
}

Settings write_settings(const SettingsModel& model) {
    Settings document = model.document.is_object() ? model.document : Settings::object();
    // Built anew from the selection and put in whole, so keys found only in the saved
    // selected_categories do not carry over.
    Settings selected = Settings::object();
    for (const auto& [key, flag] : model.selection)
        selected[key] = flag;
    document["selected_categories"] = std::move(selected);
    document["lifetime_freed"] = model.lifetime_freed;
    document["last_cleaned"] = model.last_cleaned;
    document["language"] = model.language;
    document["theme"] = model.theme;
    document["exclusions"] = model.exclusions;
    document["threshold_yellow_mb"] = model.threshold_yellow_mb;
    document["threshold_red_mb"] = model.threshold_red_mb;
    document["keep_recent_hours"] = model.keep_recent_hours;
    document["auto_clean"] = model.auto_clean;
    document["auto_clean_low_space_gb"] = model.auto_clean_low_space_gb;
    // The empty text is not 20 characters long, so parse_utc_time_text reads it back as no time.
    document["last_auto_clean"] =
        model.last_auto_clean ? utc_time_text(*model.last_auto_clean) : std::string();
    // Without a geometry in the model, whatever window_geometry the copied document holds stays as
    // it was.
    if (model.window_geometry)
        document["window_geometry"] = geometry_to_json(*model.window_geometry);
    return document;
}

namespace {

constexpr int FIRST_UTC_YEAR = 1970;
constexpr int LAST_UTC_YEAR = 9999;

// The digits of `text` from `start` on, `count` of them, as a number;
// nullopt where any of them is not a digit.
std::optional<int> digits_at(std::string_view text, std::size_t start, std::size_t count) {
    // There is no bounds check: the caller must make sure that start + count lies within the text.
    // "07" gives 0, then 7; signs and spaces are refused.
    int value = 0;
    for (std::size_t i = start; i < start + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

} // namespace

std::string utc_time_text(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Rounding down, not toward zero, matters before 1970: half a second before the epoch becomes
    // 1969-12-31 23:59:59 and is refused below, instead of passing as 1970-01-01.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    // Four-digit years also keep the result at exactly 20 characters, the length the parser
    // demands.
    if (int(date.year()) < FIRST_UTC_YEAR || int(date.year()) > LAST_UTC_YEAR)
        return {};
    const hh_mm_ss clock{seconds - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()));
    return text;
}

std::optional<std::chrono::system_clock::time_point> parse_utc_time_text(std::string_view text) {
    using namespace std::chrono;
    // "YYYY-MM-DDTHH:MM:SSZ"
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    // The length test above makes these fixed positions valid to read. No upper year test is
    // needed, since four digits cannot exceed LAST_UTC_YEAR.
    const std::optional<int> year = digits_at(text, 0, 4), month = digits_at(text, 5, 2),
                             day = digits_at(text, 8, 2), hour = digits_at(text, 11, 2),
                             minute = digits_at(text, 14, 2), second = digits_at(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || *year < FIRST_UTC_YEAR ||
        *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const year_month_day date{std::chrono::year{*year},
                              std::chrono::month{static_cast<unsigned>(*month)},
                              std::chrono::day{static_cast<unsigned>(*day)}};
    // Month and day are checked together by the calendar, so 2026-02-30 is refused while
    // 2028-02-29, in a leap year, passes.
    if (!date.ok())
        return std::nullopt;
    return sys_days{date} + hours{*hour} + minutes{*minute} + seconds{*second};
}

} // namespace tidora
