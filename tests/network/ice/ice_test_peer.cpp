/*
 * Test helpers that record what a JuiceManager's callbacks report and let a test block until a
 * wanted report arrives. Each Peer routes its manager's three callbacks into its own EventLog. The
 * callbacks run on the manager's threads, so each add appends under the mutex and then wakes every
 * waiter, which re-checks its predicate. connect_pair drives two peers through the needed order:
 * create both streams, wait for both gatherings, swap the descriptions, then wait for CONNECTED on
 * both sides.
 */
#include "ice_test_peer.hpp"

#include <gtest/gtest.h>

namespace ice_test {

void EventLog::add(GatheringEvent event) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        gathering_events.push_back(event);
    }
    // Notifying after the lock is released lets a woken waiter take the mutex at once.
    changed.notify_all();
}

void EventLog::add(StateEvent event) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        state_events.push_back(event);
    }
    changed.notify_all();
}

void EventLog::add(MessageEvent event) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        message_events.push_back(std::move(event));
    }
    changed.notify_all();
}

// Returns a copy taken under the lock, so callers can iterate over it while callbacks keep
// appending.
std::vector<GatheringEvent> EventLog::gathering() const {
    std::lock_guard<std::mutex> lock(mutex);
    return gathering_events;
}

std::vector<StateEvent> EventLog::states() const {
    std::lock_guard<std::mutex> lock(mutex);
    return state_events;
}

std::vector<MessageEvent> EventLog::messages() const {
    std::lock_guard<std::mutex> lock(mutex);
    return message_events;
}

size_t EventLog::count() const {
    std::lock_guard<std::mutex> lock(mutex);
    return gathering_events.size() + state_events.size() + message_events.size();
}

bool EventLog::wait(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate runs with the lock held, before the first wait and after every wakeup, so the
    // predicates below may read the vectors directly. On timeout this returns the predicate's last
    // result.
    return changed.wait_for(lock, timeout, done);
}

// Any gathering report for the player counts, whether it succeeded or failed.
bool EventLog::wait_gathered(int64_t player_id, std::chrono::milliseconds timeout) const {
    return wait(
        [&] {
            for (const auto& event : gathering_events) {
                if (event.player_id == player_id) {
                    return true;
                }
            }
            return false;
        },
        timeout);
}

bool EventLog::wait_state(int64_t player_id, ICEConnectionState state, std::chrono::milliseconds timeout) const {
    return wait(
        [&] {
            for (const auto& event : state_events) {
                if (event.player_id == player_id && event.state == state) {
                    return true;
                }
            }
            return false;
        },
        timeout);
}

bool EventLog::wait_messages(size_t count, std::chrono::milliseconds timeout) const {
    // Counts messages from every player and stream together.
    return wait([&] { return message_events.size() >= count; }, timeout);
}

JuiceAgentSettings loopback_settings(bool relay_only) {
    JuiceAgentSettings settings;
    settings.local_addresses = {"127.0.0.1"};
    settings.relay_only = relay_only;
    return settings;
}

Peer::Peer(JuiceAgentSettings settings)
    : gathering_complete([this](int64_t player, int64_t stream, bool success) {
          events.add(GatheringEvent{player, stream, success});
      }),
      state_changed([this](int64_t player, int64_t stream, ICEConnectionState state) {
          events.add(StateEvent{player, stream, state});
      }),
      message([this](int64_t player, int64_t stream, const std::string_view& bytes) {
          events.add(MessageEvent{player, stream, std::string(bytes)});
      }),
      manager(gathering_complete, state_changed, message, std::move(settings)) {
    manager.static_init();
}

ICEOptions host_options(int64_t stream_id, int64_t player_id) {
    return ICEOptions{stream_id, player_id, "", 0, {}, false};
}

bool connect_pair(Peer& a, int64_t a_player_id, Peer& b, int64_t b_player_id, const ICEOptions& a_options,
                  const ICEOptions& b_options) {
    // Each side's options must name the other side's player id. A mismatch is recorded as a
    // failure, but the steps still run.
    EXPECT_EQ(a_options.player_id, b_player_id);
    EXPECT_EQ(b_options.player_id, a_player_id);
    if (!a.manager.create_stream(a_options) || !b.manager.create_stream(b_options)) {
        ADD_FAILURE() << "create_stream failed";
        return false;
    }
    // Gathering has to finish first: until then get_ice_sdp_string has no description to return.
    if (!a.events.wait_gathered(b_player_id) || !b.events.wait_gathered(a_player_id)) {
        ADD_FAILURE() << "gathering did not finish";
        return false;
    }
    const auto a_description = a.manager.get_ice_sdp_string(b_player_id);
    const auto b_description = b.manager.get_ice_sdp_string(a_player_id);
    if (!a_description || !b_description) {
        ADD_FAILURE() << "no local description";
        return false;
    }
    if (!a.manager.connect_ice_player(b_player_id, b_description->c_str()) ||
        !b.manager.connect_ice_player(a_player_id, a_description->c_str())) {
        ADD_FAILURE() << "remote description refused";
        return false;
    }
    if (!a.events.wait_state(b_player_id, ICEConnectionState::CONNECTED) ||
        !b.events.wait_state(a_player_id, ICEConnectionState::CONNECTED)) {
        ADD_FAILURE() << "the link did not connect";
        return false;
    }
    return true;
}

std::string pattern_bytes(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // Each seed gives a different byte sequence, so a datagram delivered to the wrong side or
        // out of order shows up in the test. For example, i = 1 and seed = 100 give (31 + 700) &
        // 0xFF = 219.
        bytes[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed) * 7) & 0xFF);
    }
    return bytes;
}

} // namespace ice_test
