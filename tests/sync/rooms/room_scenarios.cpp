#include "room_scenarios.hpp"

#include <algorithm>
#include <initializer_list>

using namespace std::chrono_literals;

namespace room_messages {

namespace {

Step connect(ClientId client, Lines expected) { return {Step::Op::CONNECT, client, {}, {}, std::move(expected)}; }
Step send(ClientId client, std::string bytes, Lines expected) {
    return {Step::Op::SEND, client, [bytes](const KeyNames&) { return bytes; }, {}, std::move(expected)};
}
Step send_join(ClientId client, std::string key_name, Lines expected) {
    return {Step::Op::SEND,
            client,
            [key_name](const KeyNames& keys) { return join_room(keys.key(key_name)); },
            {},
            std::move(expected)};
}
Step drop(ClientId client, Lines expected) { return {Step::Op::DROP, client, {}, {}, std::move(expected)}; }
Step wait(std::chrono::milliseconds time, Lines expected) { return {Step::Op::WAIT, 0, {}, time, std::move(expected)}; }

Steps concat(std::initializer_list<Steps> parts) {
    Steps all;
    for (const Steps& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Client c connects and authenticates as player c with the given name.
Steps player(ClientId c, const std::string& name) {
    const std::string id = std::to_string(c);
    return {connect(c, {"c" + id + " WELCOME 20240213"}), send(c, authenticate(name), {"c" + id + " AUTH " + id})};
}

// ann (1) alone in K1.
Steps ann_in_room() {
    return concat({player(1, "ann"), {send(1, join_new_room(), {"c1 SNAPSHOT K1 diff=1 owner joined [1 ann owner]"})}});
}

// bob (2) joins ann's room K1 through ICE set-up 1.
Steps bob_joins() {
    return concat(
        {player(2, "bob"),
         {send_join(2, "K1",
                    {"c2 SNAPSHOT K1 diff=1 joined [1 ann owner, 2 bob]", "c2 CREATE_ICE ice=1 [1]",
                     "c1 ABOUT_TO_JOIN ice=1 2 bob"}),
          send(2, description(1, 1, "sdp-b"), {}),
          send(1, description(2, 1, "sdp-a"), {"c1 CONNECT_ICE ice=1 [2:sdp-b]", "c2 CONNECT_ICE ice=1 [1:sdp-a]"}),
          send(2, connection_status(1, true, 1), {}),
          send(1, connection_status(2, true, 1), {"c1 STATE PlayerJoined 2 bob", "c2 STATE PlayerJoined 2 bob"})}});
}

Steps two_in_room() { return concat({ann_in_room(), bob_joins()}); }

Steps both_ready() {
    return {
        send(1, player_change(1, 1, true), {"c1 STATE Ready 1 ann owner ready", "c2 STATE Ready 1 ann owner ready"}),
        send(2, player_change(2, 1, true), {"c1 STATE Ready 2 bob ready", "c2 STATE Ready 2 bob ready"})};
}

Steps in_match() {
    return concat({two_in_room(),
                   both_ready(),
                   {send(1, start_game(),
                         {"c1 MOVE diff=1 [1 ann owner spawn=0, 2 bob spawn=1]",
                          "c2 MOVE diff=1 [1 ann owner spawn=0, 2 bob spawn=1]"})}});
}

// bob (2) sends the chat lines "b<first>" and on, `count` of them; each
// reaches both players.
Steps bob_chats(int first, int count) {
    Steps steps;
    for (int n = first; n < first + count; ++n) {
        const std::string text = "b" + std::to_string(n);
        steps.push_back(send(2, chat(text), {"c1 CHAT 2: " + text, "c2 CHAT 2: " + text}));
    }
    return steps;
}

} // namespace

bool Scenario::timed() const {
    return std::any_of(steps.begin(), steps.end(), [](const Step& step) { return step.op == Step::Op::WAIT; });
}

std::ostream& operator<<(std::ostream& out, const Scenario& scenario) { return out << scenario.name; }

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = {
        {"WelcomeThenAuthenticationGivesUniqueIds",
         concat({player(1, "ann"),
                 player(2, "bob"),
                 // A connection back from a match authenticates again and keeps its id.
                 {send(1, authenticate("ann"), {"c1 AUTH 1"})}})},
        {"RequestsBeforeAuthenticationAreRefused",
         {connect(1, {"c1 WELCOME 20240213"}),
          send(1, join_new_room(), {"c1 ERROR REQUEST_JOIN_ROOM PLAYER_AUTHENTICATED"}),
          send(1, chat("hi"), {"c1 ERROR REQUEST_CHAT_MESSAGE PLAYER_AUTHENTICATED"}),
          send(1, start_game(), {"c1 ERROR REQUEST_START_GAME PLAYER_AUTHENTICATED"}),
          send(1, play_again(), {"c1 ERROR REQUEST_PLAY_AGAIN PLAYER_AUTHENTICATED"})}},
        {"NewRoomMakesTheOwnerAloneInAFreshRoom",
         concat({ann_in_room(), {send(1, join_new_room(), {"c1 SNAPSHOT K2 diff=1 owner joined [1 ann owner]"})}})},
        {"JoinRefusals", concat({ann_in_room(),
                                 player(2, "bob"),
                                 {send_join(2, "NOPE", {"c2 ERROR REQUEST_JOIN_ROOM GAME_ROOM_EXISTS"}),
                                  send_join(1, "K1", {"c1 ERROR REQUEST_JOIN_ROOM JOINING_UNIQUE_GAME_ROOM"})}})},
        {"JoinOfAFullRoomIsRefused",
         concat({two_in_room(),
                 player(3, "cat"),
                 {send_join(3, "K1", {"c3 ERROR REQUEST_JOIN_ROOM GAME_ROOM_IS_NOT_FULL"})}}),
         2},
        {"JoinSetsUpIceWithEveryMember", two_in_room()},
        {"ThirdPlayerLinksWithBothMembers",
         concat(
             {two_in_room(),
              player(3, "cat"),
              {send_join(3, "K1",
                         {"c3 SNAPSHOT K1 diff=1 joined [1 ann owner, 2 bob, 3 cat]", "c3 CREATE_ICE ice=2 [1, 2]",
                          "c1 ABOUT_TO_JOIN ice=2 3 cat", "c2 ABOUT_TO_JOIN ice=2 3 cat"}),
               send(3, description(1, 2, "c-for-a"), {}), send(3, description(2, 2, "c-for-b"), {}),
               send(1, description(3, 2, "a-for-c"), {}),
               send(2, description(3, 2, "b-for-c"),
                    {"c1 CONNECT_ICE ice=2 [3:c-for-a]", "c2 CONNECT_ICE ice=2 [3:c-for-b]",
                     "c3 CONNECT_ICE ice=2 [1:a-for-c, 2:b-for-c]"}),
               send(3, connection_status(1, true, 2), {}), send(3, connection_status(2, true, 2), {}),
               send(1, connection_status(3, true, 2), {}),
               send(2, connection_status(3, true, 2),
                    {"c1 STATE PlayerJoined 3 cat", "c2 STATE PlayerJoined 3 cat", "c3 STATE PlayerJoined 3 cat"})}})},
        {"JoinsWaitForTheRunningSetUp",
         concat({ann_in_room(),
                 player(2, "bob"),
                 player(3, "cat"),
                 {send_join(2, "K1",
                            {"c2 SNAPSHOT K1 diff=1 joined [1 ann owner, 2 bob]", "c2 CREATE_ICE ice=1 [1]",
                             "c1 ABOUT_TO_JOIN ice=1 2 bob"}),
                  send_join(3, "K1", {}), send(2, description(1, 1, "b"), {}),
                  send(1, description(2, 1, "a"), {"c1 CONNECT_ICE ice=1 [2:b]", "c2 CONNECT_ICE ice=1 [1:a]"}),
                  send(2, connection_status(1, true, 1), {}),
                  send(1, connection_status(2, true, 1),
                       {"c1 STATE PlayerJoined 2 bob", "c2 STATE PlayerJoined 2 bob",
                        "c3 SNAPSHOT K1 diff=1 joined [1 ann owner, 2 bob, 3 cat]", "c3 CREATE_ICE ice=2 [1, 2]",
                        "c1 ABOUT_TO_JOIN ice=2 3 cat", "c2 ABOUT_TO_JOIN ice=2 3 cat"})}})},
        {"FailedLinkGivesTheJoinerAFreshRoom",
         concat({ann_in_room(),
                 player(2, "bob"),
                 {send_join(2, "K1",
                            {"c2 SNAPSHOT K1 diff=1 joined [1 ann owner, 2 bob]", "c2 CREATE_ICE ice=1 [1]",
                             "c1 ABOUT_TO_JOIN ice=1 2 bob"}),
                  send(2, description(1, 1, "b"), {}),
                  send(1, description(2, 1, "a"), {"c1 CONNECT_ICE ice=1 [2:b]", "c2 CONNECT_ICE ice=1 [1:a]"}),
                  send(2, connection_status(1, false, 1),
                       {"c1 ICE_FAIL K1 player=2 cause=1", "c2 ICE_FAIL K1 player=2 cause=1",
                        "c2 SNAPSHOT K2 diff=1 owner joined [2 bob owner]"}),
                  send(1, chat("still here"), {"c1 CHAT 1: still here"})}})},
        {"FailedGatheringFailsTheJoin",
         concat({ann_in_room(),
                 player(2, "bob"),
                 {send_join(2, "K1",
                            {"c2 SNAPSHOT K1 diff=1 joined [1 ann owner, 2 bob]", "c2 CREATE_ICE ice=1 [1]",
                             "c1 ABOUT_TO_JOIN ice=1 2 bob"}),
                  send(1, description(2, 1, "", false),
                       {"c1 ICE_FAIL K1 player=2 cause=1", "c2 ICE_FAIL K1 player=2 cause=1",
                        "c2 SNAPSHOT K2 diff=1 owner joined [2 bob owner]"})}})},
        {"EmptyDescriptionIsRefusedAndFailsTheJoin",
         concat({ann_in_room(),
                 player(2, "bob"),
                 {send_join(2, "K1",
                            {"c2 SNAPSHOT K1 diff=1 joined [1 ann owner, 2 bob]", "c2 CREATE_ICE ice=1 [1]",
                             "c1 ABOUT_TO_JOIN ice=1 2 bob"}),
                  send(2, description(1, 1, ""),
                       {"c2 ERROR REQUEST_ICE_SDP_STRING ICE_SDP_RECEIVED_IS_VALID", "c1 ICE_FAIL K1 player=2 cause=1",
                        "c2 ICE_FAIL K1 player=2 cause=1", "c2 SNAPSHOT K2 diff=1 owner joined [2 bob owner]"})}})},
        {"IceRequestsThatDoNotFitAreRefused",
         concat(
             {ann_in_room(),
              player(2, "bob"),
              {send(2, description(1, 1, "x"), {"c2 ERROR REQUEST_ICE_SDP_STRING ICE_UID_MATCHES"}),
               send_join(2, "K1",
                         {"c2 SNAPSHOT K1 diff=1 joined [1 ann owner, 2 bob]", "c2 CREATE_ICE ice=1 [1]",
                          "c1 ABOUT_TO_JOIN ice=1 2 bob"}),
               send(2, description(1, 7, "x"), {"c2 ERROR REQUEST_ICE_SDP_STRING ICE_UID_MATCHES"}),
               send(2, description(9, 1, "x"), {"c2 ERROR REQUEST_ICE_SDP_STRING GAME_ROOM_PLAYER_WANTS_TO_JOIN"}),
               send(2, connection_status(1, true, 1), {"c2 ERROR REQUEST_ICE_CONNECTION_STATUS PLAYER_IN_STATE"}),
               send(1, connection_status(2, true, 3), {"c1 ERROR REQUEST_ICE_CONNECTION_STATUS ICE_UID_MATCHES"})}})},
        {"SetUpPastItsDeadlineFails",
         concat({ann_in_room(),
                 player(2, "bob"),
                 {send_join(2, "K1",
                            {"c2 SNAPSHOT K1 diff=1 joined [1 ann owner, 2 bob]", "c2 CREATE_ICE ice=1 [1]",
                             "c1 ABOUT_TO_JOIN ice=1 2 bob"}),
                  wait(59s, {}),
                  wait(1s, {"c1 ICE_FAIL K1 player=2 cause=1", "c2 ICE_FAIL K1 player=2 cause=1",
                            "c2 SNAPSHOT K2 diff=1 owner joined [2 bob owner]"})}})},
        {"MemberLeavingDuringASetUpFailsIt",
         concat({ann_in_room(),
                 player(2, "bob"),
                 player(3, "cat"),
                 {send_join(2, "K1",
                            {"c2 SNAPSHOT K1 diff=1 joined [1 ann owner, 2 bob]", "c2 CREATE_ICE ice=1 [1]",
                             "c1 ABOUT_TO_JOIN ice=1 2 bob"}),
                  drop(1, {"c2 ICE_FAIL K1 player=2 cause=1", "c2 SNAPSHOT K2 diff=1 owner joined [2 bob owner]"}),
                  send_join(3, "K1", {"c3 ERROR REQUEST_JOIN_ROOM GAME_ROOM_EXISTS"})}})},
        {"JoinerDroppingDuringASetUpFailsIt",
         concat({ann_in_room(),
                 player(2, "bob"),
                 {send_join(2, "K1",
                            {"c2 SNAPSHOT K1 diff=1 joined [1 ann owner, 2 bob]", "c2 CREATE_ICE ice=1 [1]",
                             "c1 ABOUT_TO_JOIN ice=1 2 bob"}),
                  drop(2, {"c1 ICE_FAIL K1 player=2 cause=2"})}})},
        {"ReadyIsOwnAndRelayed",
         concat({two_in_room(),
                 both_ready(),
                 {send(2, player_change(2, 1, false), {"c1 STATE Ready 2 bob", "c2 STATE Ready 2 bob"}),
                  send(2, player_change(1, 1, false),
                       {"c2 STATE ReadyFailed 1 ann owner ready",
                        "c2 ERROR REQUEST_GAME_ROOM_PLAYER_CHANGE PLAYER_IS_SAME"})}})},
        {"CharacterIsOwnAndRelayed",
         concat({two_in_room(),
                 {send(2, player_change(2, 3, false, 2),
                       {"c1 STATE CharacterChanged 2 bob char=2", "c2 STATE CharacterChanged 2 bob char=2"}),
                  send(1, player_change(2, 3, false, 1),
                       {"c1 STATE CharacterChangedFailed 2 bob char=2",
                        "c1 ERROR REQUEST_GAME_ROOM_PLAYER_CHANGE PLAYER_IS_SAME"})}})},
        {"OwnerHandsOverOwnership",
         concat({two_in_room(),
                 {send(2, player_change(1, 2),
                       {"c2 STATE OwnerFailed 1 ann owner",
                        "c2 ERROR REQUEST_GAME_ROOM_PLAYER_CHANGE PLAYER_IS_A_LOBBY_OWNER"}),
                  send(1, player_change(1, 2),
                       {"c1 STATE OwnerFailed 1 ann owner",
                        "c1 ERROR REQUEST_GAME_ROOM_PLAYER_CHANGE PLAYER_IS_NOT_SAME"}),
                  send(1, player_change(2, 2), {"c1 STATE Owner 2 bob owner", "c2 STATE Owner 2 bob owner"}),
                  send(1, difficulty(2), {"c1 ERROR REQUEST_DIFFICULTY_CHANGED PLAYER_IS_A_LOBBY_OWNER"})}})},
        {"OwnerKicksAPlayerIntoAFreshRoom",
         concat(
             {two_in_room(),
              {send(2, player_change(1, 0),
                    {"c2 STATE KickFailed 1 ann owner",
                     "c2 ERROR REQUEST_GAME_ROOM_PLAYER_CHANGE PLAYER_IS_A_LOBBY_OWNER"}),
               send(1, player_change(1, 0),
                    {"c1 STATE KickFailed 1 ann owner", "c1 ERROR REQUEST_GAME_ROOM_PLAYER_CHANGE PLAYER_IS_NOT_SAME"}),
               send(1, player_change(9, 0),
                    {"c1 STATE KickFailed 9 someone", "c1 ERROR REQUEST_GAME_ROOM_PLAYER_CHANGE PLAYER_IN_STATE"}),
               send(1, player_change(2, 0),
                    {"c1 STATE Kick 2 bob", "c2 STATE Kick 2 bob", "c2 SNAPSHOT K2 diff=1 owner joined [2 bob owner]"}),
               send(1, chat("alone"), {"c1 CHAT 1: alone"})}})},
        {"ChatIsRelayedToEveryoneWithTheSender",
         concat({two_in_room(),
                 {send(2, chat("hello"), {"c1 CHAT 2: hello", "c2 CHAT 2: hello"}),
                  send(2, chat(""), {"c2 ERROR REQUEST_CHAT_MESSAGE VALID_CHAT_MESSAGE"}),
                  send(2, chat("\xff\xfe"), {"c2 ERROR REQUEST_CHAT_MESSAGE VALID_CHAT_MESSAGE"}),
                  send(2, chat(std::string(513, 'x')), {"c2 ERROR REQUEST_CHAT_MESSAGE VALID_CHAT_MESSAGE"})}})},
        // 10 lines at once, then one every half second; a line past that is
        // refused, and the others' lines are theirs to count.
        {"ChatIsLimitedPerPlayer",
         concat({two_in_room(),
                 bob_chats(0, 10),
                 {send(2, chat("too fast"), {"c2 ERROR REQUEST_CHAT_MESSAGE VALID_CHAT_MESSAGE"}),
                  send(1, chat("mine"), {"c1 CHAT 1: mine", "c2 CHAT 1: mine"}), wait(500ms, {})},
                 bob_chats(10, 1),
                 {send(2, chat("too fast"), {"c2 ERROR REQUEST_CHAT_MESSAGE VALID_CHAT_MESSAGE"}), wait(5s, {})},
                 bob_chats(11, 10),
                 {send(2, chat("too fast"), {"c2 ERROR REQUEST_CHAT_MESSAGE VALID_CHAT_MESSAGE"})}})},
        {"ChatOutsideARoomIsRefused",
         concat({player(1, "ann"), {send(1, chat("hi"), {"c1 ERROR REQUEST_CHAT_MESSAGE PLAYER_IN_STATE"})}})},
        {"DifficultyIsTheOwnersAndRelayed",
         concat({two_in_room(),
                 {send(1, difficulty(2), {"c1 DIFFICULTY 2", "c2 DIFFICULTY 2"}),
                  send(2, difficulty(0), {"c2 ERROR REQUEST_DIFFICULTY_CHANGED PLAYER_IS_A_LOBBY_OWNER"})}})},
        {"StartNeedsTheOwnerAndEveryoneReady",
         concat({two_in_room(),
                 {send(1, start_game(), {"c1 ERROR REQUEST_START_GAME GAME_ROOM_EVERYONE_READY"}),
                  send(2, start_game(), {"c2 ERROR REQUEST_START_GAME PLAYER_IS_A_LOBBY_OWNER"})},
                 both_ready(),
                 {send(1, difficulty(0), {"c1 DIFFICULTY 0", "c2 DIFFICULTY 0"}),
                  send(1, start_game(),
                       {"c1 MOVE diff=0 [1 ann owner spawn=0, 2 bob spawn=1]",
                        "c2 MOVE diff=0 [1 ann owner spawn=0, 2 bob spawn=1]"})}})},
        {"StartWaitsForAPendingJoin",
         concat({two_in_room(),
                 both_ready(),
                 player(3, "cat"),
                 {send_join(3, "K1",
                            {"c3 SNAPSHOT K1 diff=1 joined [1 ann owner ready, 2 bob ready, 3 cat]",
                             "c3 CREATE_ICE ice=2 [1, 2]", "c1 ABOUT_TO_JOIN ice=2 3 cat",
                             "c2 ABOUT_TO_JOIN ice=2 3 cat"}),
                  send(1, start_game(), {"c1 ERROR REQUEST_START_GAME GAME_ROOM_IN_STATE"})}})},
        {"MatchRefusesLobbyRequestsAndJoins",
         concat({in_match(),
                 player(3, "cat"),
                 {send(2, chat("hi"), {"c2 ERROR REQUEST_CHAT_MESSAGE PLAYER_IN_STATE"}),
                  send_join(3, "K1", {"c3 ERROR REQUEST_JOIN_ROOM GAME_ROOM_IN_STATE"}),
                  send(2, game_over(5), {"c2 ERROR REQUEST_GAME_OVER PLAYER_IS_A_LOBBY_OWNER"})}})},
        {"GameOverIsRelayedToTheOthers",
         concat({in_match(),
                 {send(1, game_over(120), {"c2 GAME_OVER 120"}),
                  send(1, game_over(120), {"c1 ERROR REQUEST_GAME_OVER GAME_ROOM_IN_STATE"})}})},
        {"PlayerLeavingAMatchIsAnnounced", concat({in_match(), {drop(2, {"c1 STATE PlayerLeave 2 bob"})}})},
        {"PlayAgainBringsThePlayersBackWithANewSetUp",
         concat({in_match(),
                 {send(1, game_over(7), {"c2 GAME_OVER 7"}), send(1, authenticate("ann"), {"c1 AUTH 1"}),
                  send(1, play_again(), {"c1 SNAPSHOT K1 diff=1 owner joined [1 ann owner]"}),
                  send(2, authenticate("bob"), {"c2 AUTH 2"}),
                  send(2, play_again(),
                       {"c2 SNAPSHOT K1 diff=1 joined [1 ann owner, 2 bob]", "c2 CREATE_ICE ice=2 [1]",
                        "c1 ABOUT_TO_JOIN ice=2 2 bob"}),
                  send(2, description(1, 2, "b"), {}),
                  send(1, description(2, 2, "a"), {"c1 CONNECT_ICE ice=2 [2:b]", "c2 CONNECT_ICE ice=2 [1:a]"}),
                  send(2, connection_status(1, true, 2), {}),
                  send(1, connection_status(2, true, 2),
                       {"c1 STATE PlayerJoined 2 bob", "c2 STATE PlayerJoined 2 bob"})}})},
        {"PlayAgainWithoutARoomGivesAFreshRoom",
         concat({player(1, "ann"), {send(1, play_again(), {"c1 SNAPSHOT K1 diff=1 owner joined [1 ann owner]"})}})},
        {"LeavingAnnouncesAndGivesAFreshRoom",
         concat({two_in_room(),
                 {send(2, leave_room(),
                       {"c1 STATE PlayerLeave 2 bob", "c2 SNAPSHOT K2 diff=1 owner joined [2 bob owner]"})}})},
        {"OwnerLeavingHandsOwnershipOver",
         concat({two_in_room(),
                 {send(1, leave_room(),
                       {"c2 STATE PlayerLeave 1 ann owner", "c2 STATE Owner 2 bob owner",
                        "c1 SNAPSHOT K2 diff=1 owner joined [1 ann owner]"}),
                  send(2, difficulty(0), {"c2 DIFFICULTY 0"})}})},
        {"DroppedOwnerHandsOwnershipOver",
         concat({two_in_room(), {drop(1, {"c2 STATE PlayerLeave 1 ann owner", "c2 STATE Owner 2 bob owner"})}})},
        {"LeaveWithoutARoomIsRefused",
         concat({player(1, "ann"), {send(1, leave_room(), {"c1 ERROR REQUEST_LEAVE_ROOM PLAYER_IN_STATE"})}})},
        {"UnauthenticatedAndIdleConnectionsAreClosed",
         concat({player(1, "ann"),
                 {connect(2, {"c2 WELCOME 20240213"}), wait(9s, {}), wait(1s, {"c2 CLOSE"}), wait(29min, {}),
                  wait(49s, {}), wait(1s, {"c1 CLOSE"})}})},
        {"FramesThatAreNoRequestsGetNoAnswer",
         concat({player(1, "ann"),
                 {send(1, "not a sync message", {}), send(1, std::string(3, '\0'), {}), send(1, "", {}),
                  send(1, join_new_room().substr(0, 20), {})}})},
    };
    return all;
}

} // namespace room_messages
