#include "contact_sheet.hpp"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double GAP = 6.0;
constexpr double CAPTION_HEIGHT = 18.0;
constexpr double CAPTION_SIZE = 13.0;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* p_surface) const { cairo_surface_destroy(p_surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* p_cr) const { cairo_destroy(p_cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// "012s" -> "12 s"; other names as they are.
std::string caption_of(const std::filesystem::path& p_picture) {
    std::string stem = p_picture.stem().string();
    if (stem.size() > 1 && stem.back() == 's' && stem.find_first_not_of("0123456789") == stem.size() - 1) {
        stem.pop_back();
        const size_t first = std::min(stem.find_first_not_of('0'), stem.size() - 1);
        return stem.substr(first) + " s";
    }
    return stem;
}

bool draw_contact_sheet(const std::vector<std::filesystem::path>& p_pictures, int p_columns, double p_scale,
                        const std::filesystem::path& p_file, std::string& r_error) {
    std::vector<std::pair<Surface, std::string>> pictures;
    for (const auto& file : p_pictures) {
        Surface picture(cairo_image_surface_create_from_png(file.c_str()));
        if (cairo_surface_status(picture.get()) == CAIRO_STATUS_SUCCESS) {
            pictures.emplace_back(std::move(picture), caption_of(file));
        }
    }
    if (pictures.empty() || p_columns < 1 || p_scale <= 0) {
        r_error = "no picture to put on the sheet";
        return false;
    }
    const double cell_w = std::ceil(cairo_image_surface_get_width(pictures.front().first.get()) * p_scale);
    const double cell_h = std::ceil(cairo_image_surface_get_height(pictures.front().first.get()) * p_scale);
    const int columns = std::min<int>(p_columns, static_cast<int>(pictures.size()));
    const int rows =
        static_cast<int>((pictures.size() + static_cast<size_t>(columns) - 1) / static_cast<size_t>(columns));
    const int width = static_cast<int>(GAP + columns * (cell_w + GAP));
    const int height = static_cast<int>(GAP + rows * (cell_h + CAPTION_HEIGHT + GAP));
    Surface sheet(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(sheet.get()));
    cairo_set_source_rgb(cr.get(), 0.12, 0.12, 0.12);
    cairo_paint(cr.get());
    cairo_select_font_face(cr.get(), "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr.get(), CAPTION_SIZE);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const double x = GAP + static_cast<double>(i % static_cast<size_t>(columns)) * (cell_w + GAP);
        const double y = GAP + static_cast<double>(i / static_cast<size_t>(columns)) * (cell_h + CAPTION_HEIGHT + GAP);
        cairo_save(cr.get());
        cairo_translate(cr.get(), x, y + CAPTION_HEIGHT);
        cairo_scale(cr.get(), p_scale, p_scale);
        cairo_set_source_surface(cr.get(), pictures[i].first.get(), 0, 0);
        cairo_paint(cr.get());
        cairo_restore(cr.get());
        cairo_set_source_rgb(cr.get(), 0.9, 0.9, 0.9);
        cairo_move_to(cr.get(), x + 2, y + CAPTION_HEIGHT - 5);
        cairo_show_text(cr.get(), pictures[i].second.c_str());
    }
    cairo_surface_flush(sheet.get());
    const cairo_status_t written = cairo_surface_write_to_png(sheet.get(), p_file.c_str());
    if (written != CAIRO_STATUS_SUCCESS) {
        r_error = "cannot write " + p_file.string() + ": " + cairo_status_to_string(written);
        return false;
    }
    return true;
}

} // namespace

bool write_contact_sheet(const std::vector<std::filesystem::path>& p_pictures, int p_columns, double p_scale,
                         const std::filesystem::path& p_file, std::string& r_error) {
    const bool written = draw_contact_sheet(p_pictures, p_columns, p_scale, p_file, r_error);
    // Cairo and fontconfig keep font caches for the process (the captions'
    // font): dropped once the sheet's surfaces are gone, as the host does after
    // a picture, so that the program ends with nothing left allocated.
    cairo_debug_reset_static_data();
    FcFini();
    return written;
}
