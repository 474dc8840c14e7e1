#include "util/function_name_resolver.hpp"

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <string>

using namespace godot;

// Stand-ins named like the screens of the resolver's documented examples.
class HomeScreen : public Node {
    GDCLASS(HomeScreen, Node)

public:
    void on_play_clicked() const { ++plays; }
    mutable int plays = 0;

protected:
    static void _bind_methods() {
        ClassDB::bind_method(D_METHOD(FunctionNameResolver::resolve<HomeScreen, &HomeScreen::on_play_clicked>()),
                             &HomeScreen::on_play_clicked);
    }
};

class GameScreen : public Node {
    GDCLASS(GameScreen, Node)

public:
    void on_game_over_timer_tick() {}

protected:
    static void _bind_methods() {}
};

class LobbyScreen : public Node {
    GDCLASS(LobbyScreen, Node)

public:
    void gd_ice_candidate_state_changed(int64_t, int64_t, int32_t) {}

protected:
    static void _bind_methods() {}
};

namespace {

TEST(FunctionNameResolverTest, TextsOfTheDocumentedExamples) {
    struct Case {
        std::string resolved;
        const char* expected;
    };
    const Case cases[] = {
        {FunctionNameResolver::resolve<GameScreen, &GameScreen::on_game_over_timer_tick>(),
         "static constexpr const char* FunctionNameResolver::resolve() [with T = GameScreen; void (T::* Method)() = "
         "&GameScreen::on_game_over_timer_tick]"},
        {FunctionNameResolver::resolve<HomeScreen, &HomeScreen::on_play_clicked>(),
         "static constexpr const char* FunctionNameResolver::resolve() [with T = HomeScreen; void (T::* Method)() "
         "const = &HomeScreen::on_play_clicked]"},
        {FunctionNameResolver::resolve<LobbyScreen, &LobbyScreen::gd_ice_candidate_state_changed>(),
         "static constexpr const char* FunctionNameResolver::resolve() [with T = LobbyScreen; void (T::* "
         "Method)(int64_t, int64_t, int32_t) = &LobbyScreen::gd_ice_candidate_state_changed]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.resolved, c.expected);
    }
}

// The name is known at compile time.
static_assert(FunctionNameResolver::resolve<GameScreen, &GameScreen::on_game_over_timer_tick>()[0] == 's');

TEST(FunctionNameResolverTest, ACallableBuiltFromTheTextReachesTheBoundMethod) {
    headless::set_print_engine_messages(false);
    headless::initialize();
    ClassDB::register_class<HomeScreen>();
    auto* screen = memnew(HomeScreen);
    Callable callable(screen, FunctionNameResolver::resolve<HomeScreen, &HomeScreen::on_play_clicked>());
    EXPECT_TRUE(callable.is_valid());
    callable.call();
    EXPECT_EQ(screen->plays, 1);
    // The plain member name is not a registered name.
    EXPECT_FALSE(Callable(screen, "on_play_clicked").is_valid());
    memdelete(screen);
    headless::shutdown();
}

} // namespace
