// ItemList: quiet programmatic selection, and a user's clicks on its rows.
#include "control_input_test.hpp"

#include <godot_cpp/classes/input_event_mouse_button.hpp>
#include <godot_cpp/classes/item_list.hpp>

#include <headless/gui.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace godot;
using Log = std::vector<std::string>;

class ItemListTest : public ControlInputTest {
public:
    // Each call places a new 200x200 list at (50, 50) with rows "Ada", "Bo" and "Cy". The four
    // selection and click signals are already connected, so setup changes made later are still
    // recorded.
    ItemList* list_of_three() {
        auto* list = place<ItemList>("ItemList", Vector2(50, 50), Vector2(200, 200));
        list->add_item("Ada");
        list->add_item("Bo");
        list->add_item("Cy");
        recorder->listen(list, {"item_selected", "multi_selected", "item_clicked", "empty_clicked"});
        return list;
    }
    // A frame is stepped after the click so that the list's signals are logged before anyone reads
    // them.
    void click_item(const ItemList* p_list, int32_t p_index) {
        headless::click(headless::item_list_item_position(p_list, p_index));
        frame();
    }
};

// In the default single-selection mode, select(2) replaces the selection of row 1. None of the
// calls made by code here, including clear, add anything to the log.
TEST_F(ItemListTest, CodeSelectsQuietly) {
    ItemList* list = list_of_three();
    EXPECT_EQ(list->get_item_count(), 3);
    EXPECT_EQ(String(list->get_item_text(1)), String("Bo"));
    list->set_item_custom_fg_color(2, Color(1, 0, 0, 1));
    EXPECT_EQ(list->get_item_custom_fg_color(2), Color(1, 0, 0, 1));
    list->select(1);
    EXPECT_TRUE(list->is_selected(1));
    list->select(2);
    EXPECT_FALSE(list->is_selected(1));
    EXPECT_EQ(list->get_selected_items().size(), 1);
    EXPECT_EQ(list->get_selected_items()[0], 2);
    list->ensure_current_is_visible();
    list->clear();
    EXPECT_EQ(list->get_item_count(), 0);
    EXPECT_TRUE(recorder->log.empty());
}

// setup runs after the list exists and before the clicks. selected lists the indices that
// get_selected_items must return, in order.
struct ClickCase {
    const char* what;
    std::function<void(ItemList*)> setup;
    std::function<void(ItemListTest&, ItemList*)> clicks;
    Log expected;
    std::vector<int32_t> selected;
};

TEST_F(ItemListTest, ClicksSelectAsTheEngine) {
    auto none = [](ItemList*) {};
    // on(i) builds a click action for row i, capturing the index by value so that each case keeps
    // its own row.
    auto on = [](int32_t p_index) { return [=](ItemListTest& t, ItemList* l) { t.click_item(l, p_index); }; };
    // Clicking an already selected row logs item_clicked again but not item_selected. Unselectable
    // and disabled rows log only item_clicked and stay unselected. The trailing 1 in each entry is
    // the left mouse button.
    const ClickCase cases[] = {
        {"a row", none, on(1), {"item_selected:1", "item_clicked:1:1"}, {1}},
        {"the selected row again",
         none,
         [](ItemListTest& t, ItemList* l) {
             t.click_item(l, 0);
             t.click_item(l, 0);
         },
         {"item_selected:0", "item_clicked:0:1", "item_clicked:0:1"},
         {0}},
        {"an unselectable row", [](ItemList* l) { l->set_item_selectable(2, false); }, on(2), {"item_clicked:2:1"}, {}},
        {"a disabled row", [](ItemList* l) { l->set_item_disabled(2, true); }, on(2), {"item_clicked:2:1"}, {}},
        {"below the rows",
         none,
         [](ItemListTest&, ItemList*) {
             // The list spans 50 to 250 on both axes, so (100, 240) lies inside it but below the
             // three rows. This gives empty_clicked with button 1.
             headless::click(Vector2(100, 240));
             headless::step(1.0 / 60.0);
         },
         {"empty_clicked:1"},
         {}},
        {"two rows in multi mode",
         [](ItemList* l) { l->set_select_mode(ItemList::SELECT_MULTI); },
         [](ItemListTest& t, ItemList* l) {
             t.click_item(l, 0);
             // The press is built by hand because it must carry the ctrl modifier. With ctrl held,
             // row 2 is added to the selection instead of replacing row 0.
             Ref<InputEventMouseButton> press;
             press.instantiate();
             press->set_button_index(MOUSE_BUTTON_LEFT);
             press->set_position(headless::item_list_item_position(l, 2));
             press->set_ctrl_pressed(true);
             press->set_pressed(true);
             headless::inject_event(press);
             // The release goes to the same point as the press, so the pair forms one click on row
             // 2.
             headless::release_mouse_button(headless::item_list_item_position(l, 2));
             headless::step(1.0 / 60.0);
         },
         {"multi_selected:0:true", "item_clicked:0:1", "multi_selected:2:true", "item_clicked:2:1"},
         {0, 2}},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->log.clear();
        ItemList* list = list_of_three();
        c.setup(list);
        c.clicks(*this, list);
        EXPECT_EQ(recorder->log, c.expected);
        std::vector<int32_t> selected;
        // The packed array is copied into a std::vector so that EXPECT_EQ can compare it with the
        // expected indices.
        const PackedInt32Array items = list->get_selected_items();
        for (int64_t i = 0; i < items.size(); ++i) {
            selected.push_back(items[i]);
        }
        EXPECT_EQ(selected, c.selected);
        // The list is freed here and placed is emptied, so TearDown finds nothing left to delete.
        memdelete(list);
        placed.clear();
    }
}

} // namespace
