/*
 * Lays out the visible child controls in one row or one column. engine_minimum_size sums their
 * minimum lengths plus the separations along the axis and takes the largest minimum across it, in
 * whole pixels. The setters store the property and queue a deferred sort through the base
 * Container. set_vertical also refreshes the minimum size, because the two axes swap.
 * sort_children first gives every child its minimum, then splits the leftover length among
 * SIZE_EXPAND children by stretch ratio, or shifts the whole run by the alignment when nothing
 * stretches. It then places each child across the full breadth with fit_child_in_rect.
 */
#include <godot_cpp/classes/box_container.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <algorithm>
#include <vector>

namespace godot {

// Alignment only moves children within the same length, so the minimum size stays the same and a
// sort is enough.
void BoxContainer::set_alignment(AlignmentMode p_alignment) {
    alignment = p_alignment;
    queue_sort();
}

void BoxContainer::set_vertical(bool p_vertical) {
    vertical = p_vertical;
    update_minimum_size();
    queue_sort();
}

// Whole pixels, as the engine measures its boxes: the children's minimum sizes along the axis plus the
// separations, the largest across it.
Vector2 BoxContainer::engine_minimum_size() const {
    const int separation = get_theme_constant("separation");
    int along = 0;
    int across = 0;
    bool first = true;
    for (Control* child : sortable_children()) {
        const Vector2 size = child->get_combined_minimum_size();
        // The casts truncate, so a minimum of 10.7 counts as 10 pixels.
        const int child_along = static_cast<int>(vertical ? size.y : size.x);
        const int child_across = static_cast<int>(vertical ? size.x : size.y);
        // The separation goes only between children: minimums 10, 20 and 10 with separation 4 give
        // 10 + 24 + 14 = 48.
        along += child_along + (first ? 0 : separation);
        across = std::max(across, child_across);
        first = false;
    }
    return vertical ? Vector2(static_cast<float>(across), static_cast<float>(along))
                    : Vector2(static_cast<float>(along), static_cast<float>(across));
}

void BoxContainer::sort_children() {
    struct Entry {
        Control* control;
        int min_size;
        int final_size;
        bool stretches;
    };
    // Hidden and non-Control children take no space; with none left, nothing is placed.
    const std::vector<Control*> children = sortable_children();
    if (children.empty()) {
        return;
    }
    const int separation = get_theme_constant("separation");
    const int length = static_cast<int>(vertical ? get_size().y : get_size().x);
    const int breadth = static_cast<int>(vertical ? get_size().x : get_size().y);

    std::vector<Entry> entries;
    int stretch_min = 0;
    // The pool starts as the expanding children's minimums, and the free space is added below, so
    // each share is cut from minimum plus free space.
    int stretch_avail = 0;
    float stretch_ratio_total = 0;
    for (Control* child : children) {
        const Vector2 size = child->get_combined_minimum_size();
        Entry e{child, static_cast<int>(vertical ? size.y : size.x), 0, false};
        e.stretches = ((vertical ? child->get_v_size_flags() : child->get_h_size_flags()) & SIZE_EXPAND) != 0;
        e.final_size = e.min_size;
        stretch_min += e.min_size;
        if (e.stretches) {
            stretch_avail += e.min_size;
            stretch_ratio_total += child->get_stretch_ratio();
        }
        entries.push_back(e);
    }
    const int count = static_cast<int>(entries.size());
    // stretch_max is the length left after the separations. stretch_diff, the free space, is
    // clamped at zero, so a container that is too small gives no negative pool and everyone keeps
    // at least their minimum share.
    const int stretch_max = length - (count - 1) * separation;
    const int stretch_diff = std::max(stretch_max - stretch_min, 0);
    stretch_avail += stretch_diff;

    // Expanding children share the space by ratio; one that would fall below its minimum keeps its minimum and
    // leaves the sharing, and the rest share again.
    const bool has_stretched = stretch_ratio_total > 0;
    // For example, with length 100, separation 4 and minimums 10, 20 and 10 where the first and
    // last expand at ratio 1: stretch_max is 92, stretch_diff is 52 and the pool is 20 + 52 = 72,
    // so each expanding child gets 36 and the middle one keeps 20.
    while (stretch_ratio_total > 0) {
        // refit stays true only if a whole pass dropped nobody, which means every share just
        // written is final.
        bool refit = true;
        for (Entry& e : entries) {
            if (!e.stretches) {
                continue;
            }
            const int share = static_cast<int>(static_cast<float>(stretch_avail) * e.control->get_stretch_ratio() /
                                               stretch_ratio_total);
            // With two expanding children of minimum 10 and 80 sharing 100, the second's share of
            // 50 is under 80. It keeps 80, the pool drops to 20, and the break restarts the pass,
            // which gives the first child all 20.
            if (share < e.min_size) {
                e.stretches = false;
                stretch_ratio_total -= e.control->get_stretch_ratio();
                stretch_avail -= e.min_size;
                e.final_size = e.min_size;
                refit = false;
                break;
            }
            e.final_size = share;
        }
        if (refit) {
            break;
        }
    }

    int offset = 0;
    // Alignment applies only when nothing stretched. A SIZE_EXPAND child with stretch ratio 0 does
    // not count as stretching. With 40 free pixels, CENTER starts at 20 and END at 40.
    if (!has_stretched) {
        if (alignment == ALIGNMENT_CENTER) {
            offset = stretch_diff / 2;
        } else if (alignment == ALIGNMENT_END) {
            offset = stretch_diff;
        }
    }
    for (int i = 0; i < count; ++i) {
        const Entry& e = entries[static_cast<size_t>(i)];
        if (i > 0) {
            offset += separation;
        }
        const int from = offset;
        // The last expanding child takes whatever the rounding left.
        const int to = e.stretches && i == count - 1 ? length : offset + e.final_size;
        const auto f = [](int v) { return static_cast<float>(v); };
        // Each child gets the full breadth; fit_child_in_rect then applies that child's own fill
        // and shrink flags.
        const Rect2 rect =
            vertical ? Rect2(0, f(from), f(breadth), f(to - from)) : Rect2(f(from), 0, f(to - from), f(breadth));
        fit_child_in_rect(e.control, rect);
        // The next child starts where this one ended. In the example above the rects run 0–36,
        // 40–60 and 64–100.
        offset = to;
    }
}

// Both properties go through the setters, so changes made from scripts also queue a sort.
void BoxContainer::_bind_methods() {
    ClassDB::bind_method(D_METHOD("set_alignment", "alignment"), &BoxContainer::set_alignment);
    ClassDB::bind_method(D_METHOD("get_alignment"), &BoxContainer::get_alignment);
    ClassDB::bind_method(D_METHOD("set_vertical", "vertical"), &BoxContainer::set_vertical);
    ClassDB::bind_method(D_METHOD("is_vertical"), &BoxContainer::is_vertical);
    ClassDB::add_property("BoxContainer", PropertyInfo(Variant::INT, "alignment"), "set_alignment", "get_alignment");
    ClassDB::add_property("BoxContainer", PropertyInfo(Variant::BOOL, "vertical"), "set_vertical", "is_vertical");
}

} // namespace godot
