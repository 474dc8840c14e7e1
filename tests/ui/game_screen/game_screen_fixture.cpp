#include "game_screen_fixture.hpp"

#include "assets/characters/roman_soldier.hpp"
#include "autoload/game_session_data.hpp"
#include "autoload/game_sync_coordinator.hpp"
#include "autoload/network_traversal_manager.hpp"
#include "autoload/sync_manager.hpp"
#include "screens/game_screen.hpp"
#include "screens/loading_screen.hpp"
#include "sync_message_generated.h"
#include "voice_chat/voice_chat.hpp"

#include "brondavel_test/game_scenes.hpp"

#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>

#include <headless/loading.hpp>
#include <headless/project.hpp>
#include <headless/runtime.hpp>

#include <flatbuffers/flatbuffers.h>

#include <cstring>

namespace ui_test {

namespace {

brondavel_test::RecordingIceManager* recording_transport = nullptr;

godot::PackedByteArray to_bytes(const flatbuffers::FlatBufferBuilder& builder) {
    godot::PackedByteArray bytes;
    bytes.resize(static_cast<int64_t>(builder.GetSize()));
    std::memcpy(bytes.ptrw(), builder.GetBufferPointer(), builder.GetSize());
    return bytes;
}

} // namespace

void GameScreenTest::SetUp() {
    ScreensTest::SetUp();
    headless::use_fixed_clock(60.0);
    if (recording_transport == nullptr) {
        // The project's input actions, as the engine takes them in at start-up.
        std::string error;
        const auto project = headless::read_project(brondavel_test::game_dir(), error);
        ASSERT_TRUE(project) << error;
        headless::apply_input_actions(*project);
        recording_transport =
            &NetworkTraversalManagerTestAccess::replace_ice_manager<brondavel_test::RecordingIceManager>(*traversal());
    }
    session_data()->clear();
}

void GameScreenTest::TearDown() {
    // ScreensTest's own tear-down points res:// at the project again, which these
    // tests never move, while the screens' threaded loads may still read it.
    headless::hold_threaded_loads(false);
    brondavel_test::EngineTest::TearDown();
    // Frees what the tear-down queued.
    headless::run_frames(1);
    session_data()->clear();
    if (voice_chat() != nullptr) {
        voice_chat()->set_process_capture_data(false);
    }
}

GameScreen* GameScreenTest::start_match(int64_t local, const std::vector<MatchPlayer>& players) {
    GameSessionData* session = session_data();
    session->clear().set_local_player_id(local);
    for (const MatchPlayer& player : players) {
        session->add_player(GamePlayer(player.id, player.name, 1, player.owner, 0, player.spawn_index));
        if (player.id == local) {
            session->set_is_lobby_owner(player.owner);
        }
    }
    // The lobby's screen, as the switch finds it.
    auto* lobby = memnew(godot::Control);
    headless::root()->add_child(lobby);
    headless::tree()->set_current_scene(lobby);
    LoadingScreen::preload({GAME});
    LoadingScreen::switch_scene(GAME, headless::tree());
    if (!run_until_current(GAME)) {
        return nullptr;
    }
    return godot::Object::cast_to<GameScreen>(headless::tree()->get_current_scene());
}

std::vector<RomanSoldier*> GameScreenTest::characters() {
    std::vector<RomanSoldier*> found;
    for (int32_t i = 0; i < headless::root()->get_child_count(); ++i) {
        if (auto* character = godot::Object::cast_to<RomanSoldier>(headless::root()->get_child(i))) {
            if (!character->is_queued_for_deletion()) {
                found.push_back(character);
            }
        }
    }
    return found;
}

RomanSoldier* GameScreenTest::character_of(int64_t player_id) {
    for (RomanSoldier* character : characters()) {
        if (character->get_player_id() == player_id) {
            return character;
        }
    }
    return nullptr;
}

SyncManager* GameScreenTest::sync_manager() {
    return headless::root()->get_node<SyncManager>(godot::NodePath("SyncManager"));
}

VoiceChat* GameScreenTest::voice_chat() {
    return headless::root()->get_node<VoiceChat>(godot::NodePath("GlobalVoiceChat"));
}

NetworkTraversalManager* GameScreenTest::traversal() {
    return headless::root()->get_node<NetworkTraversalManager>(godot::NodePath("GlobalNetworkTraversalManager"));
}

GameSyncCoordinator* GameScreenTest::coordinator() {
    return headless::root()->get_node<GameSyncCoordinator>(godot::NodePath("GlobalGameSyncCoordinator"));
}

brondavel_test::RecordingIceManager& GameScreenTest::transport() { return *recording_transport; }

godot::PackedByteArray GameScreenTest::game_over_message(int32_t score) {
    flatbuffers::FlatBufferBuilder builder;
    const flatsync::GameOverResponse response(score);
    builder.Finish(flatsync::CreateSyncMessage(builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_OVER,
                                               builder.CreateStruct(response).Union()));
    return to_bytes(builder);
}

godot::PackedByteArray GameScreenTest::player_state_message(int8_t state, std::optional<int64_t> player_id) {
    flatbuffers::FlatBufferBuilder builder;
    flatbuffers::Offset<flatsync::LobbyPlayer> player;
    if (player_id) {
        player = flatsync::CreateLobbyPlayer(builder, *player_id, builder.CreateString("leaver"), 1, false, 0, true);
    }
    const auto response = flatsync::CreateGameRoomPlayerStateChangedResponse(
        builder, player, static_cast<flatsync::GameRoomPlayerState>(state));
    builder.Finish(flatsync::CreateSyncMessage(
        builder, flatsync::SYNC_MESSAGE_TYPE_RESPONSE_GAME_ROOM_PLAYER_STATE_CHANGED, response.Union()));
    return to_bytes(builder);
}

godot::PackedByteArray GameScreenTest::bodiless_message(uint8_t type) {
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(flatsync::CreateSyncMessage(builder, static_cast<flatsync::SYNC_MESSAGE_TYPE>(type)));
    return to_bytes(builder);
}

} // namespace ui_test
