#include <headless/runtime.hpp>
#include <headless/screenshot.hpp>

#include <godot_cpp/classes/base_button.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/range.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/color.hpp>
#include <godot_cpp/variant/variant.hpp>

#include "io/resource_paths.hpp"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace headless {

namespace {

// Values the real engine's default theme uses, roughly.
constexpr double FONT_SIZE = 16.0;
const godot::Color CLEAR_COLOUR(0.3, 0.3, 0.3, 1.0);
const godot::Color TEXT_COLOUR(0.875, 0.875, 0.875, 1.0);
const godot::Color DISABLED_TEXT_COLOUR(0.875, 0.875, 0.875, 0.5);
const godot::Color BUTTON_COLOUR(0.1, 0.1, 0.1, 0.6);
const godot::Color BUTTON_BORDER(0.35, 0.35, 0.4, 1.0);
const godot::Color FIELD_COLOUR(0.1, 0.1, 0.1, 0.6);
const godot::Color BAR_BACKGROUND(0.1, 0.1, 0.1, 0.6);
const godot::Color BAR_FILL(0.26, 0.55, 0.85, 1.0);
const godot::Color MISSING_IMAGE(0.8, 0.2, 0.8, 0.5);

std::string utf8(const godot::String& p_text) { return p_text.utf8().get_data(); }

void set_colour(cairo_t* p_cr, const godot::Color& p_colour, const godot::Color& p_modulate) {
    cairo_set_source_rgba(p_cr, p_colour.r * p_modulate.r, p_colour.g * p_modulate.g, p_colour.b * p_modulate.b,
                          p_colour.a * p_modulate.a);
}

godot::Color multiply(const godot::Color& p_a, const godot::Color& p_b) {
    return godot::Color(p_a.r * p_b.r, p_a.g * p_b.g, p_a.b * p_b.b, p_a.a * p_b.a);
}

// A property the control's class may or may not have (absent ones read as nil).
godot::Variant property(const godot::Object* p_object, const char* p_name) {
    return p_object->get(godot::StringName(p_name));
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

    void border(double p_w, double p_h, const godot::Color& p_colour, const godot::Color& p_modulate) {
        cairo_rectangle(cr, 0.5, 0.5, std::max(0.0, p_w - 1), std::max(0.0, p_h - 1));
        set_colour(cr, p_colour, p_modulate);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
    }

    // Text placed in the rectangle by the alignments (0 begin, 1 centre, 2 end); a
    // rectangle without size takes the text's own size.
    void text(const std::string& p_text, double p_w, double p_h, int p_halign, int p_valign,
              const godot::Color& p_colour, const godot::Color& p_modulate) {
        if (p_text.empty()) {
            return;
        }
        cairo_select_font_face(cr, SCREENSHOT_FONT, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, FONT_SIZE);
        cairo_font_extents_t font;
        cairo_font_extents(cr, &font);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, p_text.c_str(), &extents);
        const double line_height = font.ascent + font.descent;
        double x = 0;
        double y = font.ascent;
        if (p_w > 0) {
            x = p_halign == 1 ? (p_w - extents.x_advance) / 2 : p_halign == 2 ? p_w - extents.x_advance : 0;
        }
        if (p_h > 0) {
            y = p_valign == 1   ? (p_h - line_height) / 2 + font.ascent
                : p_valign == 2 ? p_h - font.descent
                                : font.ascent;
        }
        set_colour(cr, p_colour, p_modulate);
        cairo_move_to(cr, x, y);
        cairo_show_text(cr, p_text.c_str());
    }

    void texture(const godot::Object* p_texture, double p_w, double p_h, const godot::Color& p_modulate) {
        const auto* resource = godot::Object::cast_to<godot::Resource>(p_texture);
        cairo_surface_t* surface = resource != nullptr ? image(resource->get_path()) : nullptr;
        if (surface == nullptr) {
            box(p_w, p_h, MISSING_IMAGE, p_modulate);
            return;
        }
        const double iw = cairo_image_surface_get_width(surface);
        const double ih = cairo_image_surface_get_height(surface);
        const double w = p_w > 0 ? p_w : iw;
        const double h = p_h > 0 ? p_h : ih;
        cairo_save(cr);
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_clip(cr);
        cairo_scale(cr, w / iw, h / ih);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint_with_alpha(cr, p_modulate.a);
        cairo_restore(cr);
    }

    void control(const godot::Control* p_control, const godot::Color& p_modulate) {
        const godot::Vector2 size = p_control->get_size();
        const double w = size.x;
        const double h = size.y;
        const int halign = static_cast<int>(static_cast<int64_t>(property(p_control, "horizontal_alignment")));
        const int valign = static_cast<int>(static_cast<int64_t>(property(p_control, "vertical_alignment")));

        if (const auto* label = godot::Object::cast_to<godot::Label>(p_control)) {
            text(utf8(label->get_text()), w, h, halign, valign, TEXT_COLOUR, p_modulate);
            return;
        }
        if (const auto* button = godot::Object::cast_to<godot::BaseButton>(p_control)) {
            box(w, h, BUTTON_COLOUR, p_modulate);
            border(w, h, BUTTON_BORDER, p_modulate);
            const godot::Variant icon = property(p_control, "icon");
            if (icon.get_type() == godot::Variant::OBJECT) {
                texture(static_cast<godot::Object*>(icon), h, h, p_modulate);
            }
            const godot::Variant label = property(p_control, "text");
            if (label.get_type() == godot::Variant::STRING) {
                text(utf8(static_cast<godot::String>(label)), w, h, 1, 1,
                     button->is_disabled() ? DISABLED_TEXT_COLOUR : TEXT_COLOUR, p_modulate);
            }
            return;
        }
        if (const auto* range = godot::Object::cast_to<godot::Range>(p_control)) {
            box(w, h, BAR_BACKGROUND, p_modulate);
            const double span = range->get_max() - range->get_min();
            const double fraction = span > 0 ? std::clamp((range->get_value() - range->get_min()) / span, 0.0, 1.0) : 0;
            cairo_rectangle(cr, 0, 0, w * fraction, h);
            set_colour(cr, BAR_FILL, p_modulate);
            cairo_fill(cr);
            return;
        }
        if (p_control->is_class("LineEdit")) {
            box(w, h, FIELD_COLOUR, p_modulate);
            border(w, h, BUTTON_BORDER, p_modulate);
            std::string shown = utf8(static_cast<godot::String>(property(p_control, "text")));
            godot::Color colour = TEXT_COLOUR;
            if (shown.empty()) {
                shown = utf8(static_cast<godot::String>(property(p_control, "placeholder_text")));
                colour = DISABLED_TEXT_COLOUR;
            }
            cairo_save(cr);
            cairo_translate(cr, 6, 0);
            text(shown, std::max(0.0, w - 12), h, 0, 1, colour, p_modulate);
            cairo_restore(cr);
            return;
        }
        const godot::Variant colour = property(p_control, "color");
        if (colour.get_type() == godot::Variant::COLOR) {
            box(w, h, static_cast<godot::Color>(colour), p_modulate);
            return;
        }
        const godot::Variant image = property(p_control, "texture");
        if (image.get_type() == godot::Variant::OBJECT && static_cast<godot::Object*>(image) != nullptr) {
            texture(static_cast<godot::Object*>(image), w, h, p_modulate);
        }
    }

    // Draws the node's visible controls and then its children, in tree order.
    void node(const godot::Node* p_node, const godot::Color& p_modulate) {
        godot::Color modulate = p_modulate;
        if (const auto* item = godot::Object::cast_to<godot::CanvasItem>(p_node)) {
            if (!item->is_visible()) {
                return;
            }
            modulate = multiply(modulate, item->get_modulate());
            if (const auto* control = godot::Object::cast_to<godot::Control>(p_node)) {
                const godot::Vector2 at = control->get_global_position();
                const godot::Variant pivot = property(control, "pivot_offset");
                const godot::Vector2 p =
                    pivot.get_type() == godot::Variant::VECTOR2 ? static_cast<godot::Vector2>(pivot) : godot::Vector2();
                cairo_save(cr);
                cairo_translate(cr, at.x + p.x, at.y + p.y);
                cairo_rotate(cr, control->get_rotation());
                cairo_translate(cr, -p.x, -p.y);
                this->control(control, multiply(modulate, item->get_self_modulate()));
                cairo_restore(cr);
            }
        }
        for (int32_t i = 0; i < p_node->get_child_count(); ++i) {
            node(p_node->get_child(i), modulate);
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

bool write_ui_screenshot(const std::filesystem::path& p_file, std::string& r_error) {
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
    {
        Painter painter{cr.get(), {}};
        painter.node(window, godot::Color(1, 1, 1, 1));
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

} // namespace headless
