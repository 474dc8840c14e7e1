#pragma once

// The ICE set-up between one joining player and the members of a room: each
// pair (joiner, member) needs both sides' session descriptions, which the
// server then swaps, and both sides' connection statuses. Plain state, no
// I/O; RoomService acts on what each step returns.

#include "sync_message_generated.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace sync_server {

class IceSetup {
public:
    using Clock = std::chrono::steady_clock;

    enum class Step {
        WAITING,               // recorded; more to come
        DESCRIPTIONS_COMPLETE, // every description is in: time to swap them
        CONNECTED,             // every side reported its link connected
        FAILED,                // a side failed; `cause` names the member of the pair
        REFUSED,               // the request does not fit the set-up; nothing changed
    };

    struct Result {
        Step step = Step::WAITING;
        // For REFUSED, and for FAILED on an unusable description: the check that failed.
        flatsync::Validator validator = flatsync::Validator_UNKNOWN;
        int64_t cause = 0;
    };

    IceSetup(int64_t request_id, int64_t joiner, std::vector<int64_t> members, Clock::time_point deadline);

    int64_t request_id() const { return id; }
    int64_t joiner() const { return joining; }
    const std::vector<int64_t>& members() const { return member_ids; }
    Clock::time_point deadline() const { return expiry; }
    // Descriptions were swapped; statuses are awaited.
    bool connecting() const { return swapped; }

    // A description from `from` for its link to `peer`. An empty, absent or
    // longer than `max_size` description, or one sent with success false,
    // fails the set-up.
    Result description(int64_t from, int64_t peer, int64_t request_id, bool success, std::string sdp, size_t max_size);
    // A connection status from `from` about its link to `peer`.
    Result status(int64_t from, int64_t peer, int64_t request_id, bool connected);

    // The description `from` gave for its link to `to` (empty when none).
    const std::string& description_for(int64_t from, int64_t to) const;
    // The member of the first pair that is not yet complete, for a time-out.
    int64_t first_unfinished_member() const;

private:
    struct Side {
        std::string sdp;
        bool described = false;
        bool connected = false;
    };
    struct Pair {
        int64_t member = 0;
        Side joiner_side;
        Side member_side;
    };

    // The side `from` plays in its pair with `peer`; nullptr when there is no such pair.
    Side* side_of(int64_t from, int64_t peer, int64_t& member);
    const Pair* pair_with(int64_t member) const;

    int64_t id;
    int64_t joining;
    std::vector<int64_t> member_ids;
    std::vector<Pair> pairs;
    Clock::time_point expiry;
    bool swapped = false;
};

} // namespace sync_server
