/*
 * Tracks one player's ICE join to a room as one link per member, each with a joiner side and a
 * member side. In the first phase each side sends its description; when the last side is
 * described, the setup becomes swapped and refuses any further descriptions. In the second phase
 * each side reports its connection, and the setup is connected when every side has. A refusal
 * changes nothing. A failure names the member of the failing link so the caller can end the join.
 */
#include "sync_server/ice_setup.hpp"

namespace sync_server {

IceSetup::IceSetup(int64_t request_id, int64_t joiner, std::vector<int64_t> members, Clock::time_point deadline)
    : id(request_id), joining(joiner), member_ids(std::move(members)), expiry(deadline) {
    pairs.reserve(member_ids.size());
    for (const int64_t member : member_ids) {
        pairs.push_back(Pair{member, {}, {}});
    }
}

// Matches a report to a side: joiner towards a member is that link's joiner side, and member
// towards the joiner is its member side. Any other pair of ids gives null, including a member
// naming another member. `member` is set only on a match.
IceSetup::Side* IceSetup::side_of(int64_t from, int64_t peer, int64_t& member) {
    for (Pair& pair : pairs) {
        if (from == joining && peer == pair.member) {
            member = pair.member;
            return &pair.joiner_side;
        }
        if (from == pair.member && peer == joining) {
            member = pair.member;
            return &pair.member_side;
        }
    }
    return nullptr;
}

const IceSetup::Pair* IceSetup::pair_with(int64_t member) const {
    for (const Pair& pair : pairs) {
        if (pair.member == member) {
            return &pair;
        }
    }
    return nullptr;
}

IceSetup::Result IceSetup::description(int64_t from, int64_t peer, int64_t request_id, bool success, std::string sdp,
                                       size_t max_size) {
    if (request_id != id) {
        return {Step::REFUSED, flatsync::Validator_ICE_UID_MATCHES, 0};
    }
    int64_t member = 0;
    Side* side = side_of(from, peer, member);
    if (side == nullptr) {
        return {Step::REFUSED, flatsync::Validator_GAME_ROOM_PLAYER_WANTS_TO_JOIN, 0};
    }
    if (swapped) {
        return {Step::REFUSED, flatsync::Validator_PLAYER_IN_STATE, 0};
    }
    if (!success) {
        return {Step::FAILED, flatsync::Validator_UNKNOWN, member};
    }
    // An empty text fails the link just as an oversized one does, with the link's member as the
    // cause.
    if (sdp.empty() || sdp.size() > max_size) {
        return {Step::FAILED, flatsync::Validator_ICE_SDP_RECEIVED_IS_VALID, member};
    }
    // A later description for the same link replaces the earlier one.
    side->sdp = std::move(sdp);
    side->described = true;
    // Stops at the first link with an undescribed side, so completion is reported only by the very
    // last description.
    for (const Pair& pair : pairs) {
        if (!pair.joiner_side.described || !pair.member_side.described) {
            return {Step::WAITING, flatsync::Validator_UNKNOWN, 0};
        }
    }
    swapped = true;
    return {Step::DESCRIPTIONS_COMPLETE, flatsync::Validator_UNKNOWN, 0};
}

IceSetup::Result IceSetup::status(int64_t from, int64_t peer, int64_t request_id, bool connected) {
    if (request_id != id) {
        return {Step::REFUSED, flatsync::Validator_ICE_UID_MATCHES, 0};
    }
    int64_t member = 0;
    Side* side = side_of(from, peer, member);
    if (side == nullptr) {
        return {Step::REFUSED, flatsync::Validator_GAME_ROOM_PLAYER_WANTS_TO_JOIN, 0};
    }
    // A side reports its connection once. A second report, or any report before the swap, is
    // refused.
    if (!swapped || side->connected) {
        return {Step::REFUSED, flatsync::Validator_PLAYER_IN_STATE, 0};
    }
    if (!connected) {
        return {Step::FAILED, flatsync::Validator_UNKNOWN, member};
    }
    side->connected = true;
    for (const Pair& pair : pairs) {
        if (!pair.joiner_side.connected || !pair.member_side.connected) {
            return {Step::WAITING, flatsync::Validator_UNKNOWN, 0};
        }
    }
    return {Step::CONNECTED, flatsync::Validator_UNKNOWN, 0};
}

const std::string& IceSetup::description_for(int64_t from, int64_t to) const {
    static const std::string none;
    if (from == joining) {
        const Pair* pair = pair_with(to);
        return pair != nullptr ? pair->joiner_side.sdp : none;
    }
    const Pair* pair = pair_with(from);
    return pair != nullptr && to == joining ? pair->member_side.sdp : none;
}

// Names the first link not finished in the current phase: descriptions before the swap,
// connections after it.
int64_t IceSetup::first_unfinished_member() const {
    for (const Pair& pair : pairs) {
        const bool done = swapped ? pair.joiner_side.connected && pair.member_side.connected
                                  : pair.joiner_side.described && pair.member_side.described;
        if (!done) {
            return pair.member;
        }
    }
    // Reached only when every link is finished. With no members, the joiner itself is named.
    return member_ids.empty() ? joining : member_ids.front();
}

} // namespace sync_server
