#include "physics_test_support.hpp"

#include <godot_cpp/classes/box_shape3d.hpp>
#include <godot_cpp/classes/capsule_shape3d.hpp>
#include <godot_cpp/classes/collision_shape3d.hpp>
#include <godot_cpp/classes/sphere_shape3d.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/callable.hpp>

using namespace godot;

namespace {

std::string name_of(Node* p_node) { return String(p_node->get_name()).utf8().get_data(); }

template <typename T>
T* with_shape(T* p_object, const char* p_name, const Ref<Shape3D>& p_shape, const Vector3& p_position) {
    p_object->set_name(p_name);
    auto* shape = memnew(CollisionShape3D);
    shape->set_name("Shape");
    shape->set_shape(p_shape);
    p_object->add_child(shape);
    p_object->set_position(p_position);
    return p_object;
}

Ref<Shape3D> box(const Vector3& p_size) {
    Ref<BoxShape3D> b;
    b.instantiate();
    b->set_size(p_size);
    return b;
}

} // namespace

void BodySignalRecorder::on_entered(Node* p_body) {
    events.push_back("entered:" + name_of(p_body));
    if (free_on_enter) {
        memdelete(p_body);
    }
}

void BodySignalRecorder::on_exited(Node* p_body) { events.push_back("exited:" + name_of(p_body)); }

void BodySignalRecorder::_bind_methods() {
    ClassDB::bind_method(D_METHOD("on_entered", "body"), &BodySignalRecorder::on_entered);
    ClassDB::bind_method(D_METHOD("on_exited", "body"), &BodySignalRecorder::on_exited);
}

void PhysicsTest::SetUp() {
    static bool registered = false;
    if (!registered) {
        ClassDB::register_class<SlidingCharacter>();
        ClassDB::register_class<BodySignalRecorder>();
        registered = true;
    }
    headless::clear_engine_messages();
    scene = memnew(Node3D);
    scene->set_name("Scene");
    recorder = memnew(BodySignalRecorder);
    recorder->set_name("Recorder");
    scene->add_child(recorder);
    headless::root()->add_child(scene);
}

void PhysicsTest::TearDown() {
    memdelete(scene);
    headless::clear_engine_messages();
}

StaticBody3D* PhysicsTest::add_static_box(const char* p_name, const Vector3& p_size, const Vector3& p_position) {
    StaticBody3D* body = with_shape(memnew(StaticBody3D), p_name, box(p_size), p_position);
    scene->add_child(body);
    return body;
}

SlidingCharacter* PhysicsTest::add_character(const char* p_name, const Vector3& p_position) {
    Ref<CapsuleShape3D> capsule;
    capsule.instantiate();
    capsule->set_radius(0.5f);
    capsule->set_height(2.0f);
    SlidingCharacter* body = with_shape(memnew(SlidingCharacter), p_name, capsule, p_position);
    scene->add_child(body);
    return body;
}

RigidBody3D* PhysicsTest::add_rigid_sphere(const char* p_name, float p_radius, const Vector3& p_position) {
    Ref<SphereShape3D> sphere;
    sphere.instantiate();
    sphere->set_radius(p_radius);
    RigidBody3D* body = with_shape(memnew(RigidBody3D), p_name, sphere, p_position);
    scene->add_child(body);
    return body;
}

RigidBody3D* PhysicsTest::add_rigid_box(const char* p_name, const Vector3& p_size, const Vector3& p_position) {
    RigidBody3D* body = with_shape(memnew(RigidBody3D), p_name, box(p_size), p_position);
    scene->add_child(body);
    return body;
}

Area3D* PhysicsTest::add_area_box(const char* p_name, const Vector3& p_size, const Vector3& p_position) {
    Area3D* area = with_shape(memnew(Area3D), p_name, box(p_size), p_position);
    scene->add_child(area);
    return area;
}

void PhysicsTest::record(Object* p_source) {
    p_source->connect("body_entered", Callable(recorder, "on_entered"));
    p_source->connect("body_exited", Callable(recorder, "on_exited"));
}

void PhysicsTest::run_physics_frames(int p_count) {
    for (int i = 0; i < p_count; ++i) {
        headless::step(1.0 / 60.0);
    }
}

bool PhysicsTest::run_until(const std::function<bool()>& p_condition, int p_max_frames) {
    for (int i = 0; i < p_max_frames; ++i) {
        if (p_condition()) {
            return true;
        }
        headless::step(1.0 / 60.0);
    }
    return p_condition();
}
