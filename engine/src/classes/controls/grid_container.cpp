/*
 * Lays out the visible children in a grid filled row by row, with the number of columns set by the
 * columns property. Each column is as wide as its widest child and each row as tall as its
 * tallest, and engine_minimum_size adds these up with the separations. sort_children marks a
 * column or row expanded when any child in it has SIZE_EXPAND. It shares the remaining space
 * evenly among those, drops any whose minimum exceeds its share, and then places every child in
 * its cell with fit_child_in_rect.
 */
#include <godot_cpp/classes/grid_container.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace godot {

void GridContainer::set_columns(int32_t p_columns) {
    // Values below 1 are rejected and the old count kept. The count divides every child index
    // below, so it has to stay positive.
    ERR_FAIL_COND(p_columns < 1);
    columns = p_columns;
    update_minimum_size();
    queue_sort();
}

Vector2 GridContainer::engine_minimum_size() const {
    std::map<int, int> column_width;
    std::map<int, int> row_height;
    int index = 0;
    for (Control* child : sortable_children()) {
        // For example, child index 5 with 2 columns lands in row 2, column 1.
        const int row = index / columns;
        const int column = index % columns;
        ++index;
        const Vector2 size = child->get_combined_minimum_size();
        column_width[column] = std::max(column_width[column], static_cast<int>(size.x));
        row_height[row] = std::max(row_height[row], static_cast<int>(size.y));
    }
    int width = 0;
    int height = 0;
    for (const auto& [column, w] : column_width) {
        width += w;
    }
    for (const auto& [row, h] : row_height) {
        height += h;
    }
    // Separations count only between columns in use: 2 children in 3 columns give a single
    // horizontal gap.
    const int used_columns = std::min(index, static_cast<int>(columns));
    const int rows = static_cast<int>(row_height.size());
    width += get_theme_constant("h_separation") * std::max(used_columns - 1, 0);
    height += get_theme_constant("v_separation") * std::max(rows - 1, 0);
    return Vector2(static_cast<float>(width), static_cast<float>(height));
}

void GridContainer::sort_children() {
    const std::vector<Control*> children = sortable_children();
    const int h_separation = get_theme_constant("h_separation");
    const int v_separation = get_theme_constant("v_separation");
    std::map<int, int> column_width;
    std::map<int, int> row_height;
    std::set<int> expanded_columns;
    std::set<int> expanded_rows;
    const int count = static_cast<int>(children.size());
    for (int i = 0; i < count; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        Control* child = children[static_cast<size_t>(i)];
        const Vector2 size = child->get_combined_minimum_size();
        column_width[column] = std::max(column_width[column], static_cast<int>(size.x));
        row_height[row] = std::max(row_height[row], static_cast<int>(size.y));
        if ((child->get_h_size_flags() & SIZE_EXPAND) != 0) {
            expanded_columns.insert(column);
        }
        if ((child->get_v_size_flags() & SIZE_EXPAND) != 0) {
            expanded_rows.insert(row);
        }
    }
    const int used_columns = std::min(count, static_cast<int>(columns));
    // Rounds up, so 7 children in 3 columns make 3 rows.
    const int rows = (count + columns - 1) / columns;
    // Columns without a child count as expanded.
    for (int i = count; i < columns; ++i) {
        // These columns hold no child, so their minimum reads as 0, yet they still take a share of
        // the free width.
        expanded_columns.insert(i);
    }

    // The space left for the expanded columns and rows.
    int free_width = static_cast<int>(get_size().x);
    // Start from the full size, then subtract every non-expanded column and row and the
    // separations; what remains is shared among the expanded ones.
    int free_height = static_cast<int>(get_size().y);
    for (const auto& [column, w] : column_width) {
        if (expanded_columns.count(column) == 0) {
            free_width -= w;
        }
    }
    for (const auto& [row, h] : row_height) {
        if (expanded_rows.count(row) == 0) {
            free_height -= h;
        }
    }
    free_width -= h_separation * std::max(used_columns - 1, 0);
    free_height -= v_separation * std::max(rows - 1, 0);

    // An expanded column (row) whose minimum exceeds its even share stops expanding, the widest first.
    const auto settle = [](std::set<int>& p_expanded, std::map<int, int>& p_minimum, int& r_free) {
        // Shares use integer division. With 100 free and expanded minimums of 10 and 70, the share
        // of 50 is under 70, so that column leaves and free drops to 30; the other column's share
        // of 30 then fits. On a tie the lower index leaves, since only a strictly larger minimum
        // replaces the first.
        while (!p_expanded.empty()) {
            bool fits = true;
            int widest = *p_expanded.begin();
            for (int i : p_expanded) {
                if (p_minimum[i] > p_minimum[widest]) {
                    widest = i;
                }
                if (r_free / static_cast<int>(p_expanded.size()) < p_minimum[i]) {
                    fits = false;
                }
            }
            if (fits) {
                return;
            }
            p_expanded.erase(widest);
            // A removed column or row falls back to its minimum, so that minimum is taken out of
            // the space still being shared.
            r_free -= p_minimum[widest];
        }
    };
    settle(expanded_columns, column_width, free_width);
    settle(expanded_rows, row_height, free_height);

    int column_share = 0;
    int column_extra_pixels = 0;
    if (!expanded_columns.empty()) {
        // For example, 101 free pixels among 3 expanded columns give 33 each with a remainder of
        // 2.
        column_share = free_width / static_cast<int>(expanded_columns.size());
        column_extra_pixels = free_width - static_cast<int>(expanded_columns.size()) * column_share;
    }
    int row_share = 0;
    int row_extra_pixels = 0;
    if (!expanded_rows.empty()) {
        row_share = free_height / static_cast<int>(expanded_rows.size());
        row_extra_pixels = free_height - static_cast<int>(expanded_rows.size()) * row_share;
    }

    int x = 0;
    int y = 0;
    for (int i = 0; i < count; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        // At the start of each row, x returns to 0 and y moves past the row above. It uses the
        // height that row's cells actually got, extra pixel included, plus the vertical
        // separation.
        if (column == 0) {
            x = 0;
            if (row > 0) {
                const bool expanded = expanded_rows.count(row - 1) != 0;
                y += (expanded ? row_share : row_height[row - 1]) + v_separation;
                if (expanded && row - 1 < row_extra_pixels) {
                    y += 1;
                }
            }
        }
        const bool column_expanded = expanded_columns.count(column) != 0;
        const bool row_expanded = expanded_rows.count(row) != 0;
        // The pixels the even shares leave go one each to the first expanded columns and rows.
        int width = column_expanded ? column_share : column_width[column];
        int height = row_expanded ? row_share : row_height[row];
        // Extra pixels go by index, not by rank among expanded columns: with a remainder of 2,
        // only expanded columns numbered 0 or 1 get 34.
        if (column_expanded && column < column_extra_pixels) {
            width += 1;
        }
        if (row_expanded && row < row_extra_pixels) {
            height += 1;
        }
        fit_child_in_rect(
            children[static_cast<size_t>(i)],
            Rect2(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height)));
        // x advances by the width actually given, so later cells account for any extra pixel.
        x += width + h_separation;
    }
}

void GridContainer::_bind_methods() {
    // The columns property writes through set_columns, so scripts hit the same rejection of values
    // below 1.
    ClassDB::bind_method(D_METHOD("set_columns", "columns"), &GridContainer::set_columns);
    ClassDB::bind_method(D_METHOD("get_columns"), &GridContainer::get_columns);
    ClassDB::add_property("GridContainer", PropertyInfo(Variant::INT, "columns"), "set_columns", "get_columns");
}

} // namespace godot
