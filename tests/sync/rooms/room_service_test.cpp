#include "room_scenarios.hpp"

#include "sync_server/room_service.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

using namespace room_messages;
using namespace std::chrono_literals;
using sync_server::ClientId;
using sync_server::RoomService;

namespace {

// What the service said, one line per message: "c2 SNAPSHOT K1 ...", "c1 CLOSE".
class RecordingOutbox : public sync_server::Outbox {
public:
    explicit RecordingOutbox(KeyNames& keys) : keys(keys) {}
    void send(ClientId client, std::string message) override {
        lines.push_back("c" + std::to_string(client) + " " + describe(message, keys));
    }
    void close(ClientId client) override { lines.push_back("c" + std::to_string(client) + " CLOSE"); }
    std::vector<std::string> take() { return std::exchange(lines, {}); }

private:
    KeyNames& keys;
    std::vector<std::string> lines;
};

class RoomServiceTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(RoomServiceTest, AnswersAsTheClientExpects) {
    const Scenario& scenario = GetParam();
    KeyNames keys;
    RecordingOutbox outbox(keys);
    sync_server::RoomServiceOptions options;
    options.room_size = scenario.room_size;
    options.key_seed = 1;
    RoomService service(options, outbox);
    RoomService::Clock::time_point now{};
    size_t index = 0;
    for (const Step& step : scenario.steps) {
        switch (step.op) {
        case Step::Op::CONNECT:
            service.connected(step.client, now);
            break;
        case Step::Op::SEND:
            service.received(step.client, step.request(keys), now);
            break;
        case Step::Op::DROP:
            service.disconnected(step.client, now);
            break;
        case Step::Op::WAIT:
            now += step.wait;
            service.tick(now);
            break;
        }
        EXPECT_EQ(outbox.take(), step.expected) << "step " << index;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(Exchanges, RoomServiceTest, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

TEST(RoomServiceStatsTest, CountsRequestsRefusalsAndDroppedFrames) {
    KeyNames keys;
    RecordingOutbox outbox(keys);
    RoomService service({}, outbox);
    const RoomService::Clock::time_point now{};
    service.connected(1, now);
    service.received(1, "garbage", now);
    service.received(1, chat("early"), now);
    service.received(1, authenticate("ann"), now);
    service.received(1, join_new_room(), now);
    EXPECT_EQ(service.room_count(), 1u);
    service.disconnected(1, now);
    const auto stats = service.stats();
    EXPECT_EQ(stats.malformed, 1u);
    EXPECT_EQ(stats.requests, 3u);
    EXPECT_EQ(stats.refused, 1u);
    EXPECT_EQ(service.room_count(), 0u);
    EXPECT_EQ(service.player_count(), 0u);
}

} // namespace
