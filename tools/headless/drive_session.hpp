#pragma once

#include "drive_input.hpp"
#include "frame_times.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace godot {
class Node;
class Control;
} // namespace godot

// The host's drive mode: between frames it takes command lines from standard
// input and carries them out on the main thread through the engine's public
// API and the stand-in's input injection, answering each with one line on
// standard output: "drive ok[ VALUE]" or "drive error REASON". Waiting
// commands keep the frames running until their condition holds or their
// ceiling (wall-clock seconds, 20 unless given) passes. The end of the input
// quits with 0; so does "quit" (or with the code it names).
//
// Commands (node paths are scene-tree paths such as /root/HomeScreen/PlayButton):
//   frames N                           run N frames
//   wait-scene RES_PATH [S]            the current scene's scene_file_path is RES_PATH
//   wait-node PATH [S]                 the node exists (and a CanvasItem is visible in the tree)
//   wait-text PATH TEXT                the node's "text" is TEXT (the rest of the line; none: empty)
//   wait-prop PATH PROPERTY VALUE [S]  get(PROPERTY) as text is VALUE; when more than one word
//                                      follows PROPERTY and the last is a number, it is S
//   wait-away PATH X Y Z DISTANCE [S]  the Node3D at PATH stands more than DISTANCE from (X, Y, Z);
//                                      "drive ok <its global position>"
//   get PATH PROPERTY                  "drive ok <value as text>"
//   call PATH METHOD [ARG ...]         a bound method; arguments are bools (true/false), whole
//                                      numbers, decimals or else words; "drive ok <result>"
//   click PATH / tap PATH              a left click / a touch at the centre of a Control
//   type TEXT                          the rest of the line, typed into the focused control
//   key NAME                           press and release: Enter, Escape, Space, Tab, Backspace,
//                                      Delete, Home, End, Up, Down, Left, Right, A..Z, 0..9
//   action-press NAME / action-release NAME
//   drag X1 Y1 X2 Y2 FRAMES            finger 0 pressed at X1 Y1, dragged to X2 Y2 over FRAMES
//                                      frames, then lifted
//   select PATH INDEX                  item INDEX of an OptionButton or ItemList, by clicks
//   screenshot FILE                    a PNG of the screen now: the UI tree over a map of the 3D world
//   frame-times [reset]                the frame times since the last reset (see FrameTimes), in ms:
//                                      "drive ok frames N median M p99 P longest L"; with reset,
//                                      they start again from here
//   quit [CODE]                        leave the loop and exit with CODE (0)
// Values printed on the reply line have their line breaks written as "\n".
class DriveSession {
public:
    // p_step runs one frame of the host. p_idle_frame is the wall time an idle
    // frame waits for a command (a fixed clock runs as fast as it can otherwise;
    // zero when the clock paces the frames itself).
    // p_frame_times is the host's record of its frames (it outlives the session).
    DriveSession(std::function<void()> p_step, int p_input_fd, std::chrono::milliseconds p_idle_frame,
                 FrameTimes& p_frame_times);

    // Runs frames and commands until the input ends, "quit" or the game quits;
    // the exit code.
    int run();

private:
    struct Reply {
        bool ok = true;
        std::string text;
    };

    Reply execute(const std::string& p_line);
    Reply wait_until(const std::function<bool()>& p_condition, double p_seconds,
                     const std::function<std::string()>& p_describe);
    Reply frames(const std::vector<std::string>& p_words);
    Reply wait_scene(const std::vector<std::string>& p_words);
    Reply wait_node(const std::vector<std::string>& p_words);
    Reply wait_text(const std::string& p_line, const std::vector<std::string>& p_words);
    Reply wait_prop(const std::vector<std::string>& p_words);
    // Waits until p_property of the node at p_path reads p_wanted (as "get" shows it).
    Reply wait_value(const std::string& p_path, const std::string& p_property, const std::string& p_wanted,
                     double p_seconds);
    Reply wait_away(const std::vector<std::string>& p_words);
    Reply get(const std::vector<std::string>& p_words);
    Reply call(const std::vector<std::string>& p_words);
    Reply click(const std::vector<std::string>& p_words, bool p_touch);
    Reply key(const std::vector<std::string>& p_words);
    Reply action(const std::vector<std::string>& p_words, bool p_pressed);
    Reply drag(const std::vector<std::string>& p_words);
    Reply select(const std::vector<std::string>& p_words);
    Reply screenshot(const std::string& p_line);
    Reply frame_times_of(const std::vector<std::string>& p_words);
    Reply quit(const std::vector<std::string>& p_words);

    static godot::Node* find_node(const std::string& p_path);
    static void answer(const Reply& p_reply);

    std::function<void()> step;
    DriveInput input;
    std::chrono::milliseconds idle_frame;
    FrameTimes& frame_times;
    std::optional<int> quit_code;
};
