#pragma once

#include "network/incoming_message.hpp"
#include "network/message_queue.hpp"
#include "network/network_message_gateway.hpp"

#include <flatbuffers/flatbuffers.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

class NetworkMessageObserver;
class NetworkSyncableNode;
class Semaphore;
namespace game_events {
class GameEvent;
class VoiceMessageEvent;
} // namespace game_events

// The game traffic of the coordinator, without the engine: the syncable nodes
// of the sync tick, the outgoing and incoming queues (which keep their memory,
// so that steady traffic allocates nothing in them), the broadcast thread
// ("coord-send") that writes each event into a game message and hands it to
// the transport, and the incoming thread ("coord-recv") that verifies each
// received datagram and calls the one observer of its message type (the
// first observer that named the type).
//
// It is the gateway of every syncable node registered with it.
//
// Threads: the owner's thread (the engine's main thread: registrations, the
// tick, start, stop, reset); the broadcast thread; the incoming thread
// (observers, and send_nat_message or unregister_observer from an observer);
// any thread for queue_incoming and send_voice_message (ICE agents with the
// ICE transport's locks held, the audio capture thread). The lock order is in
// the source.
class GameMessageRouter : public NetworkMessageGateway {
public:
    // Sends one finished game message to every peer. Broadcast thread.
    using Broadcast = std::function<void(const uint8_t* data, uint32_t size)>;
    // Whether the session is online. Owner's thread and incoming thread.
    using OnlineCheck = std::function<bool()>;

    GameMessageRouter(Broadcast broadcast, OnlineCheck is_online);
    // Stops the threads and discards whatever is still queued.
    ~GameMessageRouter() override;

    GameMessageRouter(const GameMessageRouter&) = delete;
    GameMessageRouter& operator=(const GameMessageRouter&) = delete;

    // Makes the router the node's gateway and puts the node in the tick (once).
    // A null pointer is ignored.
    GameMessageRouter& register_sync(NetworkSyncableNode* node);
    // Takes the node out of the tick; its gateway stays set.
    GameMessageRouter& unregister_sync(NetworkSyncableNode* node);
    // The observer gets every type it names that has no observer yet.
    GameMessageRouter& register_observer(NetworkMessageObserver* observer);
    // Removes the routes of every type the observer names, whichever observer
    // they lead to, and returns only once the incoming thread no longer calls
    // this observer: a call that is running is waited for, unless this is the
    // incoming thread itself (an observer leaving from inside its call). The
    // caller must hold no lock that the observer's call takes.
    GameMessageRouter& unregister_observer(NetworkMessageObserver* observer);

    // The sync tick: every registered node that takes part is asked for its
    // state, thinned by its frequency against one count shared by the process.
    void tick();

    // Queues the event for every peer, or destroys it when it is empty, a
    // NoEvent, or the session is not online.
    void send_nat_message(std::unique_ptr<game_events::GameEvent>&& event) override;
    // Queues a voice frame whether or not the session is online. Any thread.
    void send_voice_message(std::unique_ptr<game_events::VoiceMessageEvent>&& event);
    // Routes a verified message to the observer of its type. Incoming thread.
    void receive_nat_message(IncomingMessage&& message) override;
    // Copies a received datagram into the incoming queue. Any thread; takes
    // only leaf locks, the datagram pool's and the queue's (ICE agents call it
    // with the ICE transport's locks held).
    void queue_incoming(int64_t player_id, int64_t stream_id, const std::string_view& datagram);

    // Starts each thread only if it was never started.
    GameMessageRouter& start();
    // Wakes both threads, lets each finish its turn and joins them. They are
    // never started again. Whatever is still queued stays queued.
    void stop();
    // Forgets the syncable nodes and the routes, then clear_messages. Only
    // while the threads are stopped.
    GameMessageRouter& reset();
    // Discards whatever both queues hold, counting and logging. Only while the
    // threads are stopped (their waits consume the queues' posts).
    void clear_messages();

    // Game messages handed to the transport since the router was made: one per
    // finished message, the datagram that the transport sends to every peer.
    // Any thread.
    int64_t get_sent_game_message_count() const { return sent_game_messages.load(std::memory_order_relaxed); }
    // Datagrams taken from the transport since the router was made, valid or
    // not. Any thread.
    int64_t get_received_game_message_count() const { return received_game_messages.load(std::memory_order_relaxed); }

private:
    void broadcast_outgoing_messages_thread();
    void process_incoming_messages_thread();
    void queue_outgoing(std::unique_ptr<game_events::GameEvent>&& event);

    const Broadcast broadcast;
    const OnlineCheck is_online;
    // Broadcast thread only.
    flatbuffers::FlatBufferBuilder builder{1024};
    // Owner's thread only.
    std::unordered_set<NetworkSyncableNode*> syncable_nodes;
    MessageQueue<std::unique_ptr<game_events::GameEvent>> outgoing_messages;
    std::unique_ptr<Semaphore> outgoing_semaphore;
    std::unique_ptr<std::thread> broadcast_thread;
    MessageQueue<IncomingMessage> incoming_messages;
    std::unique_ptr<Semaphore> incoming_semaphore;
    std::unique_ptr<std::thread> incoming_thread;
    std::atomic<bool> running{true};
    // Counts for the outside, written without a lock on the hot paths: the
    // sent one by the broadcast thread only, the received one by every ICE
    // agent thread that delivers (queue_incoming). Relaxed: each is a lone
    // tally that orders nothing else.
    std::atomic<int64_t> sent_game_messages{0};
    std::atomic<int64_t> received_game_messages{0};

    // Guards `observers` and `observer_in_call`; see the lock order in the source.
    std::mutex observers_mutex;
    std::unordered_map<flatice::GAME_MESSAGE_TYPE, NetworkMessageObserver*> observers;
    // The observer the incoming thread is calling right now, or null.
    NetworkMessageObserver* observer_in_call = nullptr;
    std::condition_variable observer_call_finished;

    friend struct GameMessageRouterTestAccess;
};
