#pragma once
// Scenes of bodies for the physics tests: builders, a character that moves in
// its physics frame, and a recorder of body signals.
#include "engine_test_environment.hpp"

#include <godot_cpp/classes/area3d.hpp>
#include <godot_cpp/classes/character_body3d.hpp>
#include <godot_cpp/classes/node3d.hpp>
#include <godot_cpp/classes/rigid_body3d.hpp>
#include <godot_cpp/classes/static_body3d.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A character that calls move_and_slide in every physics frame.
class SlidingCharacter : public godot::CharacterBody3D {
    GDCLASS(SlidingCharacter, godot::CharacterBody3D)

public:
    void _physics_process(double) override {
        if (moving) {
            collided_last = move_and_slide();
        }
    }
    bool moving = true;
    bool collided_last = false;

protected:
    static void _bind_methods() {}
};

// Records "entered:<body>" and "exited:<body>"; can free the bodies it is told about.
class BodySignalRecorder : public godot::Node {
    GDCLASS(BodySignalRecorder, godot::Node)

public:
    void on_entered(godot::Node* p_body);
    void on_exited(godot::Node* p_body);
    std::vector<std::string> events;
    bool free_on_enter = false;

protected:
    static void _bind_methods();
};

class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    godot::StaticBody3D* add_static_box(const char* p_name, const godot::Vector3& p_size,
                                        const godot::Vector3& p_position);
    SlidingCharacter* add_character(const char* p_name, const godot::Vector3& p_position);
    godot::RigidBody3D* add_rigid_sphere(const char* p_name, float p_radius, const godot::Vector3& p_position);
    godot::RigidBody3D* add_rigid_box(const char* p_name, const godot::Vector3& p_size,
                                      const godot::Vector3& p_position);
    godot::Area3D* add_area_box(const char* p_name, const godot::Vector3& p_size, const godot::Vector3& p_position);
    // Connects body_entered and body_exited of p_source to the recorder.
    void record(godot::Object* p_source);
    // Physics frames of 1/60 s.
    void run_physics_frames(int p_count);
    bool run_until(const std::function<bool()>& p_condition, int p_max_frames);

    godot::Node3D* scene = nullptr;
    BodySignalRecorder* recorder = nullptr;
};
