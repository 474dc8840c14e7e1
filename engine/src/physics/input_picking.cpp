#include "physics/input_picking.hpp"

#include <godot_cpp/classes/camera3d.hpp>
#include <godot_cpp/classes/collision_object2d.hpp>
#include <godot_cpp/classes/collision_object3d.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/input_event_mouse_button.hpp>
#include <godot_cpp/classes/input_event_screen_drag.hpp>
#include <godot_cpp/classes/input_event_screen_touch.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/shape2d.hpp>
#include <godot_cpp/classes/window.hpp>

#include "headless_internal.hpp"
#include "node_access.hpp"
#include "physics/bullet_convert.hpp"
#include "physics/physics_world.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace godot::internal {

namespace {

std::vector<Ref<InputEvent>>& picks() {
    static auto* queue = new std::vector<Ref<InputEvent>>();
    return *queue;
}

std::optional<Vector2> point_of(const InputEvent* p_event) {
    if (const auto* touch = Object::cast_to<InputEventScreenTouch>(p_event)) {
        return touch->get_position();
    }
    if (const auto* drag = Object::cast_to<InputEventScreenDrag>(p_event)) {
        return drag->get_position();
    }
    if (const auto* button = Object::cast_to<InputEventMouseButton>(p_event)) {
        return button->get_position();
    }
    return std::nullopt;
}

void collect_pickable(Node* p_node, std::vector<ObjectID>& r_out) {
    auto* object = Object::cast_to<CollisionObject2D>(p_node);
    if (object != nullptr && object->is_pickable() && object->get_collision_layer() != 0) {
        r_out.push_back(ObjectID(object->get_instance_id()));
    }
    for (Node* child : NodeAccess::children(p_node)) {
        collect_pickable(child, r_out);
    }
}

// The index of the first shape of p_object holding p_point, or -1. Shapes are
// numbered in child order; a disabled shape keeps its number and picks nothing.
int32_t shape_at(const CollisionObject2D* p_object, const Vector2& p_point) {
    int32_t index = 0;
    for (Node* child : NodeAccess::children(p_object)) {
        const auto* owner = Object::cast_to<CollisionShape2D>(child);
        if (owner == nullptr) {
            continue;
        }
        Ref<Shape2D> shape = owner->get_shape();
        if (shape.is_null()) {
            continue;
        }
        if (!owner->is_disabled() && shape->contains_point_internal(owner->to_local(p_point))) {
            return index;
        }
        ++index;
    }
    return -1;
}

// The nearest ray-pickable object (on some layer) the ray meets.
struct NearestPickable : btCollisionWorld::ClosestRayResultCallback {
    NearestPickable(const btVector3& p_from, const btVector3& p_to) : ClosestRayResultCallback(p_from, p_to) {}

    bool needsCollision(btBroadphaseProxy* p_proxy) const override {
        const auto* bullet = static_cast<const btCollisionObject*>(p_proxy->m_clientObject);
        const auto* physics = static_cast<const PhysicsObject*>(bullet->getUserPointer());
        if (physics == nullptr || physics->layer == 0) {
            return false;
        }
        const auto* node = Object::cast_to<CollisionObject3D>(object_db_get(physics->node));
        return node != nullptr && node->is_ray_pickable();
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& p_result, bool p_normal_in_world) override {
        shape_index = p_result.m_localShapeInfo != nullptr ? p_result.m_localShapeInfo->m_triangleIndex : 0;
        return ClosestRayResultCallback::addSingleResult(p_result, p_normal_in_world);
    }

    int shape_index = 0;
};

// 3D picking through the root's current camera: the nearest pickable object under the point.
void pick_3d(SceneTree* p_tree, Window* p_root, const Ref<InputEvent>& p_event, const Vector2& p_point) {
    Camera3D* camera = p_root->get_camera_3d();
    PhysicsWorld* world = PhysicsWorld::find(p_tree);
    if (camera == nullptr || world == nullptr || !camera->is_inside_tree()) {
        return;
    }
    const Vector3 origin = camera->project_ray_origin(p_point);
    const Vector3 end = origin + camera->project_ray_normal(p_point) * static_cast<real_t>(camera->get_far());
    NearestPickable nearest(to_bullet(origin), to_bullet(end));
    world->bullet().rayTest(to_bullet(origin), to_bullet(end), nearest);
    if (!nearest.hasHit()) {
        return;
    }
    const auto* physics = static_cast<const PhysicsObject*>(nearest.m_collisionObject->getUserPointer());
    auto* object = Object::cast_to<CollisionObject3D>(object_db_get(physics->node));
    if (object == nullptr) {
        return;
    }
    const ObjectID id(object->get_instance_id());
    const Vector3 position = from_bullet(nearest.m_hitPointWorld);
    const Vector3 normal = from_bullet(nearest.m_hitNormalWorld);
    const auto shape = static_cast<int32_t>(std::max(0, nearest.shape_index));
    object->_input_event(camera, p_event, position, normal, shape);
    if (object_db_get(id) != nullptr) {
        object->emit_signal("input_event", camera, p_event, position, normal, shape);
    }
}

} // namespace

void queue_input_pick(const Ref<InputEvent>& p_event) {
    if (p_event.is_valid() && point_of(p_event.ptr())) {
        picks().push_back(p_event);
    }
}

void process_input_picking(SceneTree* p_tree) {
    if (p_tree == nullptr || picks().empty()) {
        return;
    }
    std::vector<Ref<InputEvent>> events;
    events.swap(picks());
    Window* root = p_tree->get_root();
    for (const Ref<InputEvent>& event : events) {
        const Vector2 point = *point_of(event.ptr());
        std::vector<ObjectID> candidates;
        collect_pickable(root, candidates);
        ViewportAccess::reset_input_handled(root);
        // The last drawn (last in tree order) is on top and goes first.
        for (auto it = candidates.rbegin(); it != candidates.rend() && !root->is_input_handled(); ++it) {
            auto* object = Object::cast_to<CollisionObject2D>(object_db_get(*it));
            if (object == nullptr || !object->is_inside_tree()) {
                continue; // freed or removed by an earlier handler
            }
            const int32_t shape = shape_at(object, point);
            if (shape < 0) {
                continue;
            }
            const ObjectID id(object->get_instance_id());
            object->_input_event(root, event, shape);
            if (object_db_get(id) != nullptr) {
                object->emit_signal("input_event", root, event, shape);
            }
        }
        if (!root->is_input_handled()) {
            pick_3d(p_tree, root, event, point);
        }
    }
}

void clear_input_picks() { picks().clear(); }

} // namespace godot::internal
