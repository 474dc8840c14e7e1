#include "brondavel_test/engine_fixture.hpp"

#include "autoload/global_signal_carrier.hpp"
#include "util/function_name_resolver.hpp"
#include "util/gd_util.hpp"

#include "brondavel_test/log_capture.hpp"

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/vector3.hpp>

#include <headless/runtime.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using godot::Callable;
using godot::Vector3;

namespace {

// Handlers of the hub's signals with the parameter lists the game uses.
class HubListener : public godot::Node {
    GDCLASS(HubListener, godot::Node)

public:
    void on_enemy_died(int64_t enemy_id) { enemy_ids.push_back(enemy_id); }
    void on_enemy_died_at(int64_t enemy_id, Vector3 position) {
        located_ids.push_back(enemy_id);
        positions.push_back(position);
    }
    void on_player_disconnected(int64_t player_id) { disconnected.push_back(player_id); }

    static const char* enemy_died() {
        return FunctionNameResolver::resolve<HubListener, &HubListener::on_enemy_died>();
    }
    static const char* enemy_died_at() {
        return FunctionNameResolver::resolve<HubListener, &HubListener::on_enemy_died_at>();
    }
    static const char* player_disconnected() {
        return FunctionNameResolver::resolve<HubListener, &HubListener::on_player_disconnected>();
    }

    std::vector<int64_t> enemy_ids;
    std::vector<int64_t> located_ids;
    std::vector<Vector3> positions;
    std::vector<int64_t> disconnected;

protected:
    static void _bind_methods() {
        godot::ClassDB::bind_method(godot::D_METHOD(enemy_died(), "enemy_id"), &HubListener::on_enemy_died);
        godot::ClassDB::bind_method(godot::D_METHOD(enemy_died_at(), "enemy_id", "position"),
                                    &HubListener::on_enemy_died_at);
        godot::ClassDB::bind_method(godot::D_METHOD(player_disconnected(), "player_id"),
                                    &HubListener::on_player_disconnected);
    }
};

class GDUtilTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        brondavel_test::start_engine();
        static const bool registered = [] {
            godot::ClassDB::register_class<HubListener>();
            return true;
        }();
        (void)registered;
    }

    void SetUp() override {
        carrier = memnew(GlobalSignalCarrier);
        listener = memnew(HubListener);
    }

    void TearDown() override {
        godot::memdelete(listener);
        godot::memdelete(carrier);
        headless::set_editor_hint(false);
    }

    GlobalSignalCarrier* carrier = nullptr;
    HubListener* listener = nullptr;
};

TEST_F(GDUtilTest, EditorModeFollowsTheEditorHint) {
    headless::set_editor_hint(true);
    EXPECT_TRUE(GDUtil::is_editor_mode());
    headless::set_editor_hint(false);
    EXPECT_FALSE(GDUtil::is_editor_mode());
}

// The hub's handlers declare every argument the signal is emitted with: the
// engine's debug builds refuse a handler of the id alone.
TEST_F(GDUtilTest, EnemyDiedReachesTheHandlerOfIdAndPositionOnly) {
    brondavel_test::LogCapture log;
    headless::clear_engine_messages();
    ASSERT_TRUE(GDUtil::connect(carrier, "signal_enemy_died", Callable(listener, HubListener::enemy_died()), 0));
    ASSERT_TRUE(GDUtil::connect(carrier, "signal_enemy_died", Callable(listener, HubListener::enemy_died_at()), 0));

    const int64_t enemy_id = 9000000000LL;
    EXPECT_TRUE(GDUtil::emit_signal(carrier, "signal_enemy_died", enemy_id, Vector3(1, 2, 3)));

    EXPECT_TRUE(listener->enemy_ids.empty());
    EXPECT_EQ(listener->located_ids, std::vector<int64_t>{enemy_id});
    ASSERT_EQ(listener->positions.size(), 1u);
    EXPECT_EQ(listener->positions[0], Vector3(1, 2, 3));
    EXPECT_TRUE(log.records().empty());
    const auto messages = headless::engine_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("Method expected 1 arguments, but called with 2."), std::string::npos)
        << messages[0].text;
    headless::clear_engine_messages();
}

TEST_F(GDUtilTest, ThirtyTwoBitArgumentsReachSixtyFourBitHandlers) {
    ASSERT_TRUE(GDUtil::connect(carrier, "signal_player_disconnected",
                                Callable(listener, HubListener::player_disconnected()), 0));
    EXPECT_TRUE(GDUtil::emit_signal(carrier, "signal_player_disconnected", int32_t(-12)));
    EXPECT_EQ(listener->disconnected, std::vector<int64_t>{-12});
}

TEST_F(GDUtilTest, EmittingADeclaredSignalWithoutArgumentsLogsNothing) {
    brondavel_test::LogCapture log;
    EXPECT_TRUE(GDUtil::emit_signal(carrier, "signal_gold_collected"));
    EXPECT_TRUE(log.records().empty());
}

TEST_F(GDUtilTest, AFailedEmissionLogsTheClassTheSignalAndTheReason) {
    brondavel_test::LogCapture log;
    EXPECT_FALSE(GDUtil::emit_signal(carrier, "signal_nobody_declared", int64_t(1)));
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, spdlog::level::err);
    EXPECT_EQ(records[0].function, "emit_signal");
    EXPECT_EQ(records[0].message,
              "Object GlobalSignalCarrier failed to emit signal signal_nobody_declared. Reason: ERR_UNAVAILABLE");
}

struct FailedConnectCase {
    const char* name;
    const char* signal;
    enum Target { LISTENER, NONE, FREED } target;
    bool connect_first; // the same connection made once before
};

void PrintTo(const FailedConnectCase& p_case, std::ostream* p_out) { *p_out << p_case.name; }

class GDUtilConnectTest : public GDUtilTest, public ::testing::WithParamInterface<FailedConnectCase> {};

TEST_P(GDUtilConnectTest, AFailedConnectionLogsOneRecordWithAllFiveFields) {
    const FailedConnectCase& c = GetParam();
    Callable callable;
    std::string target_class = "null";
    std::string method;
    if (c.target == FailedConnectCase::LISTENER) {
        callable = Callable(listener, HubListener::enemy_died());
        target_class = "HubListener";
        method = HubListener::enemy_died();
    } else if (c.target == FailedConnectCase::FREED) {
        HubListener* gone = memnew(HubListener);
        callable = Callable(gone, HubListener::enemy_died());
        godot::memdelete(gone);
        method = HubListener::enemy_died();
    }
    if (c.connect_first) {
        ASSERT_TRUE(GDUtil::connect(carrier, c.signal, callable, 0));
    }

    brondavel_test::LogCapture log;
    EXPECT_FALSE(GDUtil::connect(carrier, c.signal, callable, 0));
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, spdlog::level::err);
    EXPECT_EQ(records[0].function, "connect");
    EXPECT_EQ(records[0].message, std::string("Failed to connect signal ") + c.signal +
                                      " to object GlobalSignalCarrier (" + target_class + "::" + method +
                                      "). Reason: ERR_INVALID_PARAMETER");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GDUtilConnectTest,
    ::testing::Values(FailedConnectCase{"UndeclaredSignal", "signal_nobody_declared", FailedConnectCase::LISTENER,
                                        false},
                      FailedConnectCase{"SameConnectionTwice", "signal_enemy_died", FailedConnectCase::LISTENER, true},
                      FailedConnectCase{"CallableWithoutTarget", "signal_enemy_died", FailedConnectCase::NONE, false},
                      FailedConnectCase{"FreedTarget", "signal_enemy_died", FailedConnectCase::FREED, false}),
    [](const ::testing::TestParamInfo<FailedConnectCase>& p_info) { return std::string(p_info.param.name); });

} // namespace
