#include <headless/canvas_order.hpp>
#include <headless/runtime.hpp>
#include <headless/screenshot.hpp>

#include <godot_cpp/classes/base_button.hpp>
#include <godot_cpp/classes/color_rect.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/range.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/classes/style_box.hpp>
#include <godot_cpp/classes/style_box_flat.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/texture_rect.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "io/resource_paths.hpp"
#include "world_picture.hpp"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace headless {

namespace {

// What the pictures use where the theme has nothing to say.
const godot::Color CLEAR_COLOUR(0.3, 0.3, 0.3, 1.0);
const godot::Color BOX_COLOUR(0.1, 0.1, 0.1, 0.6);
const godot::Color BOX_BORDER(0.35, 0.35, 0.4, 1.0);
const godot::Color BAR_FILL(0.26, 0.55, 0.85, 1.0);
const godot::Color MISSING_IMAGE(0.8, 0.2, 0.8, 0.5);

std::string utf8(const godot::String& p_text) { return p_text.utf8().get_data(); }

godot::Color multiply(const godot::Color& p_a, const godot::Color& p_b) {
    return godot::Color(p_a.r * p_b.r, p_a.g * p_b.g, p_a.b * p_b.b, p_a.a * p_b.a);
}

void set_colour(cairo_t* p_cr, const godot::Color& p_colour, const godot::Color& p_modulate) {
    const godot::Color c = multiply(p_colour, p_modulate);
    cairo_set_source_rgba(p_cr, c.r, c.g, c.b, c.a);
}

// A property the control's class may or may not have (absent ones read as nil).
godot::Variant property(const godot::Object* p_object, const char* p_name) {
    return p_object->get(godot::StringName(p_name));
}

// The modulation of the item and its canvas-item ancestors, and its own.
godot::Color modulation_of(const godot::CanvasItem* p_item) {
    godot::Color modulate = p_item->get_self_modulate();
    for (const godot::Node* n = p_item; n != nullptr; n = n->get_parent()) {
        if (const auto* item = godot::Object::cast_to<godot::CanvasItem>(n)) {
            modulate = multiply(modulate, item->get_modulate());
        }
    }
    return modulate;
}

struct Painter {
    cairo_t* cr;
    // Images already read, by file; null for one that could not be read (drawn as a box).
    std::map<std::filesystem::path, cairo_surface_t*> images;

    ~Painter() {
        for (auto& [path, surface] : images) {
            if (surface != nullptr) {
                cairo_surface_destroy(surface);
            }
        }
    }

    cairo_surface_t* image(const godot::String& p_res_path) {
        const std::filesystem::path file = godot::internal::globalize_path(p_res_path);
        auto it = images.find(file);
        if (it != images.end()) {
            return it->second;
        }
        cairo_surface_t* surface = file.empty() ? nullptr : cairo_image_surface_create_from_png(file.c_str());
        if (surface != nullptr && cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
        images.emplace(file, surface);
        return surface;
    }

    void box(double p_w, double p_h, const godot::Color& p_fill, const godot::Color& p_modulate) {
        cairo_rectangle(cr, 0, 0, p_w, p_h);
        set_colour(cr, p_fill, p_modulate);
        cairo_fill(cr);
    }

    void border(double p_w, double p_h, double p_width, const godot::Color& p_colour, const godot::Color& p_modulate) {
        if (p_width <= 0) {
            return;
        }
        cairo_rectangle(cr, p_width / 2, p_width / 2, std::max(0.0, p_w - p_width), std::max(0.0, p_h - p_width));
        set_colour(cr, p_colour, p_modulate);
        cairo_set_line_width(cr, p_width);
        cairo_stroke(cr);
    }

    // A style box of the control's theme: a flat box as its colours, an empty one
    // as nothing, none (no theme entry) as the picture's own framed box.
    void style(const godot::Control* p_control, const char* p_name, double p_w, double p_h,
               const godot::Color& p_modulate) {
        const godot::StringName name(p_name);
        if (!p_control->has_theme_stylebox(name)) {
            box(p_w, p_h, BOX_COLOUR, p_modulate);
            border(p_w, p_h, 1, BOX_BORDER, p_modulate);
            return;
        }
        godot::Ref<godot::StyleBox> stylebox = p_control->get_theme_stylebox(name);
        if (auto* flat = godot::Object::cast_to<godot::StyleBoxFlat>(stylebox.ptr())) {
            box(p_w, p_h, flat->get_bg_color(), p_modulate);
            border(p_w, p_h, flat->get_border_width(godot::SIDE_TOP), flat->get_border_color(), p_modulate);
        }
    }

    // Text placed in the rectangle by the alignments (0 begin, 1 centre, 2 end).
    void text(const godot::Control* p_control, const std::string& p_text, double p_w, double p_h, int p_halign,
              int p_valign, const godot::Color& p_colour, const godot::Color& p_modulate) {
        if (p_text.empty()) {
            return;
        }
        const int32_t size = p_control->get_theme_font_size(godot::StringName("font_size"));
        cairo_select_font_face(cr, SCREENSHOT_FONT, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, size > 0 ? size : 16);
        cairo_font_extents_t font;
        cairo_font_extents(cr, &font);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, p_text.c_str(), &extents);
        const double line_height = font.ascent + font.descent;
        const double x = p_halign == 1 ? (p_w - extents.x_advance) / 2 : p_halign == 2 ? p_w - extents.x_advance : 0;
        const double y = p_valign == 1   ? (p_h - line_height) / 2 + font.ascent
                         : p_valign == 2 ? p_h - font.descent
                                         : font.ascent;
        set_colour(cr, p_colour, p_modulate);
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, p_text.c_str());
    }

    // The image scaled into the rectangle; with p_keep_aspect, centred at its own proportions.
    void texture(const godot::Object* p_texture, double p_w, double p_h, bool p_keep_aspect,
                 const godot::Color& p_modulate) {
        const auto* resource = godot::Object::cast_to<godot::Resource>(p_texture);
        cairo_surface_t* surface = resource != nullptr ? image(resource->get_path()) : nullptr;
        if (surface == nullptr) {
            box(p_w, p_h, MISSING_IMAGE, p_modulate);
            return;
        }
        const double iw = cairo_image_surface_get_width(surface);
        const double ih = cairo_image_surface_get_height(surface);
        double sx = p_w / iw;
        double sy = p_h / ih;
        double x = 0;
        double y = 0;
        if (p_keep_aspect) {
            sx = sy = std::min(sx, sy);
            x = (p_w - iw * sx) / 2;
            y = (p_h - ih * sy) / 2;
        }
        cairo_save(cr);
        cairo_rectangle(cr, 0, 0, p_w, p_h);
        cairo_clip(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, sx, sy);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint_with_alpha(cr, p_modulate.a);
        cairo_restore(cr);
    }

    void control(const godot::Control* p_control, const godot::Color& p_modulate) {
        const godot::Vector2 size = p_control->get_size();
        const double w = size.x;
        const double h = size.y;
        const godot::StringName font_colour("font_color");

        if (const auto* label = godot::Object::cast_to<godot::Label>(p_control)) {
            const int halign = static_cast<int>(static_cast<int64_t>(property(p_control, "horizontal_alignment")));
            const int valign = static_cast<int>(static_cast<int64_t>(property(p_control, "vertical_alignment")));
            text(p_control, utf8(label->get_text()), w, h, halign, valign, p_control->get_theme_color(font_colour),
                 p_modulate);
            return;
        }
        if (const auto* button = godot::Object::cast_to<godot::BaseButton>(p_control)) {
            const godot::Variant normal = property(p_control, "texture_normal");
            if (normal.get_type() == godot::Variant::OBJECT && static_cast<godot::Object*>(normal) != nullptr) {
                texture(static_cast<godot::Object*>(normal), w, h, false, p_modulate);
                return;
            }
            style(p_control, button->is_disabled() ? "disabled" : "normal", w, h, p_modulate);
            const godot::Variant icon = property(p_control, "icon");
            if (icon.get_type() == godot::Variant::OBJECT && static_cast<godot::Object*>(icon) != nullptr) {
                texture(static_cast<godot::Object*>(icon), h, h, true, p_modulate);
            }
            const godot::Variant label = property(p_control, "text");
            if (label.get_type() == godot::Variant::STRING) {
                const godot::Color colour =
                    p_control->get_theme_color(button->is_disabled() ? "font_disabled_color" : "font_color");
                text(p_control, utf8(static_cast<godot::String>(label)), w, h, 1, 1, colour, p_modulate);
            }
            return;
        }
        if (const auto* range = godot::Object::cast_to<godot::Range>(p_control)) {
            style(p_control, "background", w, h, p_modulate);
            const double span = range->get_max() - range->get_min();
            const double fraction = span > 0 ? std::clamp((range->get_value() - range->get_min()) / span, 0.0, 1.0) : 0;
            cairo_rectangle(cr, 0, 0, w * fraction, h);
            set_colour(cr, BAR_FILL, p_modulate);
            cairo_fill(cr);
            return;
        }
        if (p_control->is_class("LineEdit")) {
            style(p_control, "normal", w, h, p_modulate);
            std::string shown = utf8(static_cast<godot::String>(property(p_control, "text")));
            godot::Color colour = p_control->get_theme_color(font_colour);
            if (shown.empty()) {
                shown = utf8(static_cast<godot::String>(property(p_control, "placeholder_text")));
                colour = p_control->get_theme_color("font_placeholder_color");
            }
            cairo_save(cr);
            cairo_translate(cr, 6, 0);
            text(p_control, shown, std::max(0.0, w - 12), h, 0, 1, colour, p_modulate);
            cairo_restore(cr);
            return;
        }
        if (const auto* rect = godot::Object::cast_to<godot::ColorRect>(p_control)) {
            box(w, h, rect->get_color(), p_modulate);
            return;
        }
        if (const auto* rect = godot::Object::cast_to<godot::TextureRect>(p_control)) {
            godot::Ref<godot::Texture2D> image = rect->get_texture();
            if (image.is_valid()) {
                const auto mode = rect->get_stretch_mode();
                const bool keep_aspect = mode == godot::TextureRect::STRETCH_KEEP_ASPECT ||
                                         mode == godot::TextureRect::STRETCH_KEEP_ASPECT_CENTERED;
                texture(image.ptr(), w, h, keep_aspect, p_modulate);
            }
            return;
        }
        if (p_control->is_class("Panel") || p_control->is_class("PanelContainer")) {
            style(p_control, "panel", w, h, p_modulate);
        }
    }

    // Every visible control in drawing order, at its global position and rotation
    // (about its pivot).
    void tree(godot::Window* p_root) {
        std::vector<godot::Control*> controls = controls_top_most_first(p_root);
        for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
            const godot::Control* item = *it;
            const godot::Vector2 at = item->get_global_position();
            const godot::Vector2 pivot = item->get_pivot_offset();
            cairo_save(cr);
            cairo_translate(cr, at.x + pivot.x, at.y + pivot.y);
            cairo_rotate(cr, item->get_rotation());
            cairo_translate(cr, -pivot.x, -pivot.y);
            control(item, modulation_of(item));
            cairo_restore(cr);
        }
    }
};

struct SurfaceDeleter {
    void operator()(cairo_surface_t* p_surface) const { cairo_surface_destroy(p_surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* p_cr) const { cairo_destroy(p_cr); }
};

} // namespace

namespace {

// The picture: the map of the world under the controls when p_legend is given
// and the tree holds a world, else the plain background.
bool write_picture(const std::filesystem::path& p_file, const WorldLegend* p_legend, std::string& r_error) {
    godot::Window* window = root();
    if (window == nullptr) {
        r_error = "the engine is not running";
        return false;
    }
    const godot::Vector2 size = window->get_visible_rect().size;
    const int width = std::max(1, static_cast<int>(std::lround(size.x)));
    const int height = std::max(1, static_cast<int>(std::lround(size.y)));
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        r_error = cairo_status_to_string(cairo_status(cr.get()));
        return false;
    }
    set_colour(cr.get(), CLEAR_COLOUR, godot::Color(1, 1, 1, 1));
    cairo_paint(cr.get());
    if (p_legend != nullptr) {
        if (const auto view = screenshot_internal::view_of(window, width, height)) {
            screenshot_internal::draw_world(cr.get(), window, *view, *p_legend);
        }
    }
    {
        Painter painter{cr.get(), {}};
        painter.tree(window);
    }
    cairo_surface_flush(surface.get());
    const cairo_status_t written = cairo_surface_write_to_png(surface.get(), p_file.c_str());
    cr.reset();
    surface.reset();
    // Cairo and fontconfig keep font caches for the process; a picture is taken
    // rarely, so they are dropped after each one rather than left for the exit.
    cairo_debug_reset_static_data();
    FcFini();
    if (written != CAIRO_STATUS_SUCCESS) {
        r_error = "cannot write " + p_file.string() + ": " + cairo_status_to_string(written);
        return false;
    }
    return true;
}

} // namespace

std::optional<WorldView> world_view() {
    godot::Window* window = root();
    if (window == nullptr) {
        return std::nullopt;
    }
    const godot::Vector2 size = window->get_visible_rect().size;
    return screenshot_internal::view_of(window, std::max(1L, std::lround(size.x)), std::max(1L, std::lround(size.y)));
}

bool write_ui_screenshot(const std::filesystem::path& p_file, std::string& r_error) {
    return write_picture(p_file, nullptr, r_error);
}

bool write_screenshot(const std::filesystem::path& p_file, const WorldLegend& p_legend, std::string& r_error) {
    return write_picture(p_file, &p_legend, r_error);
}

} // namespace headless
