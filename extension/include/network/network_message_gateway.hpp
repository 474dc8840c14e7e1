#pragma once

#include <memory>

class IncomingMessage;
namespace game_events {
class GameEvent;
}

// Where game events go out to the peers and verified datagrams come in.
class NetworkMessageGateway {
public:
    virtual ~NetworkMessageGateway() = default;

    // Routes a verified message to the observer of its type, which takes it over.
    virtual void receive_nat_message(IncomingMessage&& message) = 0;
    // Takes the event for sending to every peer, or discards it; either way
    // `event` is empty afterwards.
    virtual void send_nat_message(std::unique_ptr<game_events::GameEvent>&& event) = 0;
};
