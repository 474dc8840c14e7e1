// Containers: where boxes, margins, centring, grids and scroll containers put their children, when they sort,
// and how minimum sizes reach the containers above.
#include "control_signal_recorder.hpp"
#include "engine_test_environment.hpp"
#include "layout_test_support.hpp"

#include <godot_cpp/classes/button.hpp>
#include <godot_cpp/classes/center_container.hpp>
#include <godot_cpp/classes/color_rect.hpp>
#include <godot_cpp/classes/grid_container.hpp>
#include <godot_cpp/classes/h_box_container.hpp>
#include <godot_cpp/classes/h_scroll_bar.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/margin_container.hpp>
#include <godot_cpp/classes/panel_container.hpp>
#include <godot_cpp/classes/scroll_container.hpp>
#include <godot_cpp/classes/style_box_flat.hpp>
#include <godot_cpp/classes/v_box_container.hpp>
#include <godot_cpp/classes/v_scroll_bar.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace godot;
using Log = std::vector<std::string>;

using ContainerTest = ControlSignalTest;

// A child of the given minimum size, flags and stretch ratio.
struct Block {
    Vector2 minimum;
    int64_t h_flags = Control::SIZE_FILL;
    int64_t v_flags = Control::SIZE_FILL;
    float ratio = 1.0f;
};

Control* make_block(const Block& p_block) {
    auto* rect = memnew(ColorRect);
    rect->set_custom_minimum_size(p_block.minimum);
    rect->set_h_size_flags(BitField<Control::SizeFlags>(p_block.h_flags));
    rect->set_v_size_flags(BitField<Control::SizeFlags>(p_block.v_flags));
    rect->set_stretch_ratio(p_block.ratio);
    return rect;
}

// Puts p_container in the tree at p_size with the children, then lets the deferred sort run.
std::vector<std::string> lay_out(Container* p_container, const Vector2& p_size,
                                 const std::vector<Control*>& p_children) {
    for (Control* child : p_children) {
        p_container->add_child(child);
    }
    headless::root()->add_child(p_container);
    p_container->set_size(p_size);
    headless::flush_deferred_calls();
    std::vector<std::string> rects;
    for (Control* child : p_children) {
        rects.push_back(rect_text(child->get_rect()));
    }
    return rects;
}

// A column of a title and two buttons, as the menus stack them (label 48 x 23, buttons 47 x 31).
TEST_F(ContainerTest, AVBoxStacksLabelsAndButtonsWithItsSeparation) {
    struct Case {
        const char* name;
        int separation; // < 0: the default theme's 4
        std::vector<std::string> rects;
        Vector2 minimum;
    };
    const Case cases[] = {
        {"default separation",
         -1,
         {rect_text(0, 0, 200, 23), rect_text(0, 27, 200, 31), rect_text(0, 62, 200, 31)},
         Vector2(48, 93)},
        {"separation override",
         10,
         {rect_text(0, 0, 200, 23), rect_text(0, 33, 200, 31), rect_text(0, 74, 200, 31)},
         Vector2(48, 105)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* box = memnew(VBoxContainer);
        if (c.separation >= 0) {
            box->add_theme_constant_override("separation", c.separation);
        }
        auto* title = memnew(Label);
        title->set_text("Title");
        auto* play = memnew(Button);
        play->set_text("Play");
        auto* quit = memnew(Button);
        quit->set_text("Quit");
        EXPECT_EQ(lay_out(box, Vector2(200, 300), {title, play, quit}), c.rects);
        EXPECT_EQ(box->get_combined_minimum_size(), c.minimum);
        memdelete(box);
    }
}

struct BoxCase {
    const char* name;
    bool vertical;
    BoxContainer::AlignmentMode alignment;
    std::vector<Block> blocks;
    std::vector<std::string> rects;
};

// An HBox 300 x 40 (separation 4) unless the case says vertical (a VBox 200 x 300).
TEST_F(ContainerTest, BoxesShareTheFreeSpaceByStretchRatioAndAlign) {
    const int64_t expand = Control::SIZE_EXPAND_FILL;
    const int64_t fill = Control::SIZE_FILL;
    const BoxCase cases[] = {
        {"expand by ratio 1:2",
         false,
         BoxContainer::ALIGNMENT_BEGIN,
         {{Vector2(20, 10), expand, fill, 1}, {Vector2(20, 10), expand, fill, 2}, {Vector2(50, 10)}},
         {rect_text(0, 0, 80, 40), rect_text(84, 0, 161, 40), rect_text(249, 0, 50, 40)}},
        {"a share below the minimum keeps the minimum",
         false,
         BoxContainer::ALIGNMENT_BEGIN,
         {{Vector2(200, 10), expand, fill, 1}, {Vector2(10, 10), expand, fill, 1}},
         {rect_text(0, 0, 200, 40), rect_text(204, 0, 96, 40)}},
        {"begin",
         false,
         BoxContainer::ALIGNMENT_BEGIN,
         {{Vector2(50, 10)}, {Vector2(50, 10)}},
         {rect_text(0, 0, 50, 40), rect_text(54, 0, 50, 40)}},
        {"centre",
         false,
         BoxContainer::ALIGNMENT_CENTER,
         {{Vector2(50, 10)}, {Vector2(50, 10)}},
         {rect_text(98, 0, 50, 40), rect_text(152, 0, 50, 40)}},
        {"end",
         false,
         BoxContainer::ALIGNMENT_END,
         {{Vector2(50, 10)}, {Vector2(50, 10)}},
         {rect_text(196, 0, 50, 40), rect_text(250, 0, 50, 40)}},
        {"an expanding child ignores the alignment",
         false,
         BoxContainer::ALIGNMENT_END,
         {{Vector2(50, 10), expand}, {Vector2(50, 10)}},
         {rect_text(0, 0, 246, 40), rect_text(250, 0, 50, 40)}},
        {"shrink flags across a column",
         true,
         BoxContainer::ALIGNMENT_BEGIN,
         {{Vector2(40, 10), Control::SIZE_SHRINK_CENTER},
          {Vector2(40, 10), Control::SIZE_SHRINK_END},
          {Vector2(40, 10), Control::SIZE_SHRINK_BEGIN}},
         {rect_text(80, 0, 40, 10), rect_text(160, 14, 40, 10), rect_text(0, 28, 40, 10)}},
        {"expand down a column",
         true,
         BoxContainer::ALIGNMENT_BEGIN,
         {{Vector2(10, 30)}, {Vector2(10, 30), fill, expand}},
         {rect_text(0, 0, 200, 30), rect_text(0, 34, 200, 266)}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        BoxContainer* box = c.vertical ? static_cast<BoxContainer*>(memnew(VBoxContainer))
                                       : static_cast<BoxContainer*>(memnew(HBoxContainer));
        box->set_alignment(c.alignment);
        std::vector<Control*> children;
        for (const Block& b : c.blocks) {
            children.push_back(make_block(b));
        }
        EXPECT_EQ(lay_out(box, c.vertical ? Vector2(200, 300) : Vector2(300, 40), children), c.rects);
        memdelete(box);
    }
}

TEST_F(ContainerTest, HiddenChildrenTakeNoPlace) {
    auto* box = memnew(VBoxContainer);
    Control* first = make_block({Vector2(10, 30)});
    Control* hidden = make_block({Vector2(10, 30)});
    Control* last = make_block({Vector2(10, 30)});
    hidden->hide();
    std::vector<std::string> rects = lay_out(box, Vector2(100, 200), {first, hidden, last});
    EXPECT_EQ(rects[2], rect_text(0, 34, 100, 30));
    EXPECT_EQ(box->get_combined_minimum_size(), Vector2(10, 64));
    hidden->show();
    headless::flush_deferred_calls();
    EXPECT_EQ(rect_text(last->get_rect()), rect_text(0, 68, 100, 30));
    memdelete(box);
}

TEST_F(ContainerTest, MovingAChildSortsAgain) {
    auto* box = memnew(VBoxContainer);
    Control* tall = make_block({Vector2(10, 50)});
    Control* short_one = make_block({Vector2(10, 20)});
    lay_out(box, Vector2(100, 200), {tall, short_one});
    recorder->listen(box, {"sort_children"});
    box->move_child(short_one, 0);
    headless::flush_deferred_calls();
    EXPECT_EQ(rect_text(short_one->get_rect()), rect_text(0, 0, 100, 20));
    EXPECT_EQ(rect_text(tall->get_rect()), rect_text(0, 24, 100, 50));
    EXPECT_EQ(recorder->log, Log{"sort_children"});
    memdelete(box);
}

TEST_F(ContainerTest, MarginCentreAndPanelContainersPlaceTheirChild) {
    struct Case {
        const char* name;
        Container* container;
        Vector2 child_minimum;
        std::string rect;
        Vector2 minimum;
    };
    auto* margins = memnew(MarginContainer);
    margins->add_theme_constant_override("margin_left", 10);
    margins->add_theme_constant_override("margin_top", 20);
    margins->add_theme_constant_override("margin_right", 30);
    margins->add_theme_constant_override("margin_bottom", 40);
    auto* panel = memnew(PanelContainer);
    Ref<StyleBoxFlat> style;
    style.instantiate();
    style->set_border_width_all(2);
    style->set_content_margin(SIDE_LEFT, 6);
    panel->add_theme_stylebox_override("panel", style);
    const Case cases[] = {
        {"margins", margins, Vector2(50, 30), rect_text(10, 20, 160, 40), Vector2(90, 90)},
        {"centre", memnew(CenterContainer), Vector2(50, 30), rect_text(75, 35, 50, 30), Vector2(50, 30)},
        {"centre, odd room", memnew(CenterContainer), Vector2(51, 31), rect_text(74, 34, 51, 31), Vector2(51, 31)},
        {"panel margins and borders", panel, Vector2(50, 30), rect_text(6, 2, 192, 96), Vector2(58, 34)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Control* child = make_block({c.child_minimum});
        EXPECT_EQ(lay_out(c.container, Vector2(200, 100), {child}), std::vector<std::string>{c.rect});
        EXPECT_EQ(c.container->get_combined_minimum_size(), c.minimum);
        memdelete(c.container);
    }
}

// Two columns of five children: columns as wide as their widest child, rows as high as their highest.
TEST_F(ContainerTest, AGridPlacesChildrenInRowsOfItsColumns) {
    struct Case {
        const char* name;
        Vector2 size;
        int64_t second_h_flags;
        std::vector<std::string> rects;
    };
    const Case cases[] = {
        {"at its minimum size",
         Vector2(94, 53),
         Control::SIZE_FILL,
         {rect_text(0, 0, 50, 20), rect_text(54, 0, 40, 20), rect_text(0, 24, 50, 10), rect_text(54, 24, 40, 10),
          rect_text(0, 38, 50, 15)}},
        {"an expanding column takes the free width",
         Vector2(200, 53),
         Control::SIZE_EXPAND_FILL,
         {rect_text(0, 0, 50, 20), rect_text(54, 0, 146, 20), rect_text(0, 24, 50, 10), rect_text(54, 24, 146, 10),
          rect_text(0, 38, 50, 15)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* grid = memnew(GridContainer);
        grid->set_columns(2);
        std::vector<Control*> children = {
            make_block({Vector2(30, 10)}), make_block({Vector2(40, 20), c.second_h_flags}),
            make_block({Vector2(50, 10)}), make_block({Vector2(20, 10)}), make_block({Vector2(10, 15)})};
        EXPECT_EQ(lay_out(grid, c.size, children), c.rects);
        EXPECT_EQ(grid->get_combined_minimum_size(), Vector2(94, 53));
        memdelete(grid);
    }
}

// A 200 x 100 scroll container over content 150 x 400: the vertical bar ranges over the content with the view
// as its page, and the scroll stops where the content's end meets the view's.
TEST_F(ContainerTest, AScrollContainerScrollsItsContentWithinItsRange) {
    struct Case {
        const char* name;
        int64_t content_h_flags;
        int32_t scroll_to;
        int32_t scrolled;
        std::string content_rect;
    };
    const Case cases[] = {
        {"at the top", Control::SIZE_FILL, 0, 0, rect_text(0, 0, 150, 400)},
        {"part way", Control::SIZE_FILL, 120, 120, rect_text(0, -120, 150, 400)},
        {"past the end", Control::SIZE_FILL, 1000, 300, rect_text(0, -300, 150, 400)},
        {"before the start", Control::SIZE_FILL, -50, 0, rect_text(0, 0, 150, 400)},
        {"expanding content fills the width beside the bar", Control::SIZE_EXPAND_FILL, 0, 0,
         rect_text(0, 0, 192, 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* scroll = memnew(ScrollContainer);
        Control* content = make_block({Vector2(150, 400), c.content_h_flags});
        lay_out(scroll, Vector2(200, 100), {content});
        scroll->set_v_scroll(c.scroll_to);
        headless::flush_deferred_calls();
        VScrollBar* bar = scroll->get_v_scroll_bar();
        EXPECT_EQ(scroll->get_v_scroll(), c.scrolled);
        EXPECT_EQ(static_cast<int64_t>(scroll->get("scroll_vertical")), c.scrolled);
        EXPECT_DOUBLE_EQ(bar->get_max(), 400);
        EXPECT_DOUBLE_EQ(bar->get_page(), 100);
        EXPECT_TRUE(bar->is_visible());
        EXPECT_FALSE(scroll->get_h_scroll_bar()->is_visible());
        EXPECT_EQ(rect_text(bar->get_rect()), rect_text(192, 0, 8, 100));
        EXPECT_EQ(rect_text(content->get_rect()), c.content_rect);
        // The bars are internal children: the content is the only child.
        EXPECT_EQ(scroll->get_child_count(), 1);
        EXPECT_EQ(scroll->get_child(0), content);
        EXPECT_EQ(scroll->get_child_count(true), 3);
        memdelete(scroll);
    }
}

// As a chat view does: on "changed" of the bar, scroll to its maximum to follow the newest line.
TEST_F(ContainerTest, GrowingContentChangesTheScrollBarRange) {
    auto* scroll = memnew(ScrollContainer);
    Control* content = make_block({Vector2(150, 80)});
    lay_out(scroll, Vector2(200, 100), {content});
    VScrollBar* bar = scroll->get_v_scroll_bar();
    EXPECT_FALSE(bar->is_visible());
    recorder->listen(bar, {"changed"});
    content->set_custom_minimum_size(Vector2(150, 600));
    EXPECT_TRUE(recorder->log.empty()); // the layout waits for the deferred flush
    headless::flush_deferred_calls();
    EXPECT_FALSE(recorder->log.empty());
    EXPECT_DOUBLE_EQ(bar->get_max(), 600);
    scroll->set_v_scroll(static_cast<int32_t>(bar->get_max()));
    headless::flush_deferred_calls();
    EXPECT_EQ(scroll->get_v_scroll(), 500);
    EXPECT_EQ(rect_text(content->get_rect()), rect_text(0, -500, 150, 600));
    memdelete(scroll);
}

// A label's new text reaches the containers above it at the next deferred flush, once.
TEST_F(ContainerTest, MinimumSizesPropagateUpAtTheDeferredFlush) {
    auto* margins = memnew(MarginContainer);
    margins->add_theme_constant_override("margin_left", 5);
    auto* box = memnew(VBoxContainer);
    auto* label = memnew(Label);
    label->set_text("Hi");
    box->add_child(label);
    margins->add_child(box);
    headless::root()->add_child(margins);
    headless::flush_deferred_calls();
    EXPECT_EQ(margins->get_size(), Vector2(25, 23));
    recorder->listen(label, {"minimum_size_changed"});
    recorder->listen(box, {"minimum_size_changed", "sort_children"});

    label->set_text("Hello there");
    label->set_text("Hello there!");
    EXPECT_EQ(margins->get_size(), Vector2(25, 23));
    headless::flush_deferred_calls();
    EXPECT_EQ(label->get_combined_minimum_size(), Vector2(116, 23));
    EXPECT_EQ(box->get_combined_minimum_size(), Vector2(116, 23));
    EXPECT_EQ(margins->get_combined_minimum_size(), Vector2(121, 23));
    EXPECT_EQ(margins->get_size(), Vector2(121, 23));
    EXPECT_EQ(rect_text(box->get_rect()), rect_text(5, 0, 116, 23));
    EXPECT_EQ(recorder->log, (Log{"minimum_size_changed", "minimum_size_changed", "sort_children"}));
    memdelete(margins);
}

TEST_F(ContainerTest, FitChildInRectFollowsTheSizeFlags) {
    struct Case {
        const char* name;
        int64_t flags;
        std::string rect;
    };
    const Case cases[] = {
        {"fill", Control::SIZE_FILL, rect_text(10, 10, 100, 60)},
        {"begin", Control::SIZE_SHRINK_BEGIN, rect_text(10, 10, 20, 30)},
        {"centre", Control::SIZE_SHRINK_CENTER, rect_text(50, 25, 20, 30)},
        {"end", Control::SIZE_SHRINK_END, rect_text(90, 40, 20, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* container = memnew(Container);
        headless::root()->add_child(container);
        Control* child = make_block({Vector2(20, 30), c.flags, c.flags});
        container->add_child(child);
        container->fit_child_in_rect(child, Rect2(10, 10, 100, 60));
        EXPECT_EQ(rect_text(child->get_rect()), c.rect);
        memdelete(container);
    }
}

} // namespace
