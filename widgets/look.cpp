/*
 * Builds Tk font values, sets a window's icon and runs colour fades as chains of one-shot timers.
 * A fade moves its paint function into shared storage, then fade_step paints and schedules its own
 * successor until the paint declines or the steps run out. Fading an item's fill is one such
 * paint, blending two fixed colours.
 */
#include "widgets/look.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "core/app_constants.h"
#include "core/state_folder.h"
#include "core/theme.h"
#include "platform/paths.h"

namespace tidora {
namespace {

using Paint = std::function<bool(double fraction)>;

void fade_step(const tk::Widget& owner, int steps, int delay, int step,
               const std::shared_ptr<const Paint>& paint) {
    // Painting comes before the count check: with 3 steps the fractions are 1/3, 2/3 and 1, and no
    // timer follows the last.
    if (!(*paint)(static_cast<double>(step) / steps) || step >= steps)
        return;
    owner.after(delay, [owner, steps, delay, step, paint] {
        fade_step(owner, steps, delay, step + 1, paint);
    });
}

} // namespace

tk::Word font(int size, bool bold) {
    if (bold)
        return tk::list({FONT_FAMILY, size, "bold"});
    return tk::list({FONT_FAMILY, size});
}

void set_window_icon(tk::Interp& interp, const std::string& window) {
    const std::filesystem::path icon = resource_path(ICON_FILENAME);
    std::error_code ignored;
    // With the error code, a failed query counts as no file instead of throwing.
    if (std::filesystem::exists(icon, ignored))
        interp.try_call({"wm", "iconbitmap", window, platform::path_to_utf8(icon)});
}

void fade(const tk::Widget& owner, int steps, int delay, Paint paint) {
    fade_step(owner, steps, delay, 1, std::make_shared<const Paint>(std::move(paint)));
}

void fade_item_fill(const tk::Widget& canvas, const std::string& item, const std::string& target,
                    int steps, int delay) {
    // Read once, so that each step blends from the same start.
    std::string from = canvas.interp().try_call({canvas.path(), "itemcget", item, "-fill"});
    if (from.empty())
        from = target;
    if (from == target || !from.starts_with('#') || steps < 1) {
        canvas.interp().try_call({canvas.path(), "itemconfigure", item, "-fill", target});
        return;
    }
    fade(canvas, steps, delay, [canvas, item, from, target](double fraction) {
        canvas.call("itemconfigure", {item, "-fill", blend_color(from, target, fraction)});
        return true;
    });
}

} // namespace tidora
