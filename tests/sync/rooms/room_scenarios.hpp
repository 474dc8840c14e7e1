#pragma once

// Scenarios of the room protocol as tables: what each client does and every
// message each client gets in answer. The room logic runs them directly and
// over TLS.

#include "room_messages.hpp"

#include "sync_server/outbox.hpp"

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace room_messages {

using sync_server::ClientId;

// One step of a scenario: something a client (or the clock) does, and every
// message the service sends in answer, in order.
struct Step {
    enum class Op { CONNECT, SEND, DROP, WAIT } op;
    ClientId client = 0;
    std::function<std::string(const KeyNames&)> request;
    std::chrono::milliseconds wait{0};
    std::vector<std::string> expected;
};

using Lines = std::vector<std::string>;
using Steps = std::vector<Step>;

struct Scenario {
    std::string name;
    Steps steps;
    size_t room_size = 4;
    // Has WAIT steps: needs a clock the test drives.
    bool timed() const;
};

std::ostream& operator<<(std::ostream& out, const Scenario& scenario);

const std::vector<Scenario>& scenarios();

} // namespace room_messages
