// Registers the containers and the passive controls, bases first; Control's registrar calls this after Control.
#include <godot_cpp/classes/box_container.hpp>
#include <godot_cpp/classes/center_container.hpp>
#include <godot_cpp/classes/color_rect.hpp>
#include <godot_cpp/classes/container.hpp>
#include <godot_cpp/classes/grid_container.hpp>
#include <godot_cpp/classes/h_box_container.hpp>
#include <godot_cpp/classes/h_scroll_bar.hpp>
#include <godot_cpp/classes/margin_container.hpp>
#include <godot_cpp/classes/panel.hpp>
#include <godot_cpp/classes/panel_container.hpp>
#include <godot_cpp/classes/scroll_bar.hpp>
#include <godot_cpp/classes/scroll_container.hpp>
#include <godot_cpp/classes/texture_rect.hpp>
#include <godot_cpp/classes/v_box_container.hpp>
#include <godot_cpp/classes/v_scroll_bar.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "control_layout.hpp"

namespace godot::internal {

// ClassDB needs a class's base registered before the class itself, so a new container or control
// must go after its base in this list.
void register_layout_classes() {
    ClassDB::register_class<Container>();
    ClassDB::register_class<BoxContainer>();
    ClassDB::register_class<VBoxContainer>();
    ClassDB::register_class<HBoxContainer>();
    ClassDB::register_class<MarginContainer>();
    ClassDB::register_class<CenterContainer>();
    ClassDB::register_class<GridContainer>();
    ClassDB::register_class<PanelContainer>();
    // Registered as abstract, so ScrollBar cannot be created on its own; the VScrollBar and
    // HScrollBar registered right after it are the bars that can be created.
    ClassDB::register_abstract_class<ScrollBar>();
    ClassDB::register_class<VScrollBar>();
    ClassDB::register_class<HScrollBar>();
    ClassDB::register_class<ScrollContainer>();
    ClassDB::register_class<ColorRect>();
    ClassDB::register_class<Panel>();
    ClassDB::register_class<TextureRect>();
}

} // namespace godot::internal
