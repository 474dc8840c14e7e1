// The local sync server. Serves TLS WebSocket connections, one sync message
// per binary frame. By default it is the room server (see README.md):
//
//   sync_server [--address A] [--port N] [--cert FILE --key FILE]
//               [--cert-out FILE] [--room-size N] [--version TEXT]
//               [--max-pending-logins N] [--verbose | --quiet]
//
// Without --cert and --key it makes a self-signed certificate for
// "localhost" and 127.0.0.1 in memory; --cert-out writes that certificate (not
// its key) to FILE, for clients to trust. --version: the version text of the
// welcome message. --max-pending-logins: the connections that have not logged
// in at once (0: no bound; see ServerOptions::max_pending_logins). --verbose
// logs every request at debug level.
//
// With --send or --fault it is the scripted test server instead, which sends
// fixed frames and prints what each client does:
//
//   sync_server --cert FILE --key FILE [--port N] [--send FILE]...
//               [--fault none|close|drop|refuse|silence|oversized]
//
// --send FILE: a file whose bytes are sent as one frame to every client
// once its connection opens (repeat for several frames, in order).
// --fault: what follows the frames (see sync_server::Fault).
//
// Raises its soft limit of open descriptors to the hard limit at start.
// Prints "listening on <address>:<port>" once ready; runs until SIGINT or SIGTERM.

#include "sync_server/descriptor_limit.hpp"
#include "sync_server/room_handler.hpp"
#include "sync_server/scripted_handler.hpp"
#include "sync_server/self_signed_certificate.hpp"
#include "sync_server/server.hpp"

#include <spdlog/spdlog.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace {

class PrintingHandler : public sync_server::ScriptedHandler {
public:
    using ScriptedHandler::ScriptedHandler;

    bool on_upgrade(const sync_server::Handshake& handshake) override {
        std::cout << "handshake server_name=" << handshake.server_name << " tls=" << handshake.tls_version
                  << " host=" << handshake.host << " target=" << handshake.target
                  << " user_agent=" << handshake.user_agent << std::endl;
        return ScriptedHandler::on_upgrade(handshake);
    }

    void on_message(const std::shared_ptr<sync_server::Connection>& connection, std::string_view message) override {
        std::ostringstream hex;
        for (const unsigned char byte : message) {
            static const char* const DIGITS = "0123456789abcdef";
            hex << DIGITS[byte >> 4] << DIGITS[byte & 15];
        }
        std::cout << "received connection=" << connection->id() << " bytes=" << message.size() << " " << hex.str()
                  << std::endl;
        ScriptedHandler::on_message(connection, message);
    }

    void on_close(const std::shared_ptr<sync_server::Connection>& connection) override {
        std::cout << "closed connection=" << connection->id() << std::endl;
        ScriptedHandler::on_close(connection);
    }
};

int usage() {
    std::cerr << "usage: sync_server [--address A] [--port N] [--cert FILE --key FILE] [--cert-out FILE]\n"
                 "                   [--room-size N] [--version TEXT] [--max-pending-logins N] [--verbose | --quiet]\n"
                 "       sync_server --cert FILE --key FILE [--port N] [--send FILE]... "
                 "[--fault none|close|drop|refuse|silence|oversized]\n";
    return 2;
}

bool parse_number(const std::string& text, unsigned long max, unsigned long& value) {
    try {
        size_t used = 0;
        value = std::stoul(text, &used);
        return used == text.size() && value <= max;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::map<std::string, sync_server::Fault> faults = {
        {"none", sync_server::Fault::NONE},       {"close", sync_server::Fault::CLOSE_FRAME},
        {"drop", sync_server::Fault::DROP_TCP},   {"refuse", sync_server::Fault::REFUSE_UPGRADE},
        {"silence", sync_server::Fault::SILENCE}, {"oversized", sync_server::Fault::OVERSIZED_FRAME},
    };
    sync_server::ServerOptions options;
    sync_server::Script script;
    sync_server::RoomServiceOptions rooms;
    bool scripted = false;
    std::string certificate_out;
    spdlog::level::level_enum level = spdlog::level::info;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--verbose" || argument == "--quiet") {
            level = argument == "--verbose" ? spdlog::level::debug : spdlog::level::warn;
            continue;
        }
        if (i + 1 >= argc) {
            return usage();
        }
        const std::string value = argv[++i];
        unsigned long number = 0;
        if (argument == "--address") {
            options.address = value;
        } else if (argument == "--cert-out") {
            certificate_out = value;
        } else if (argument == "--room-size") {
            if (!parse_number(value, 64, number) || number < 1) {
                return usage();
            }
            rooms.room_size = number;
        } else if (argument == "--max-pending-logins") {
            if (!parse_number(value, 1'000'000, number)) {
                return usage();
            }
            options.max_pending_logins = number;
        } else if (argument == "--version") {
            rooms.version = value;
        } else if (argument == "--cert") {
            options.certificate_chain_file = value;
        } else if (argument == "--key") {
            options.private_key_file = value;
        } else if (argument == "--port") {
            if (!parse_number(value, 65535, number)) {
                return usage();
            }
            options.port = static_cast<uint16_t>(number);
        } else if (argument == "--send") {
            scripted = true;
            std::ifstream file(value, std::ios::binary);
            if (!file) {
                std::cerr << "cannot read " << value << "\n";
                return 1;
            }
            script.frames.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        } else if (argument == "--fault" && faults.count(value) != 0) {
            scripted = true;
            script.fault = faults.at(value);
        } else {
            return usage();
        }
    }
    if (options.certificate_chain_file.empty() != options.private_key_file.empty() ||
        (scripted && options.certificate_chain_file.empty())) {
        return usage();
    }
    spdlog::set_level(level);
    sync_server::raise_descriptor_limit();

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // before the server's thread exists

    try {
        if (options.certificate_chain_file.empty()) {
            const auto made = sync_server::SelfSignedCertificate::make();
            options.certificate_chain_pem = made.certificate;
            options.private_key_pem = made.private_key;
            if (!certificate_out.empty()) {
                std::ofstream file(certificate_out, std::ios::binary | std::ios::trunc);
                file << made.certificate;
                if (!file.flush()) {
                    std::cerr << "cannot write " << certificate_out << "\n";
                    return 1;
                }
            }
        }
        std::shared_ptr<sync_server::Handler> handler;
        if (scripted) {
            handler = std::make_shared<PrintingHandler>(script);
        } else {
            // Idle and unauthenticated connections and ICE deadlines are checked once a second.
            options.tick_interval = std::chrono::seconds(1);
            options.max_message_size = 64 * 1024;
            handler = std::make_shared<sync_server::RoomHandler>(rooms);
        }
        sync_server::Server server(options, handler);
        std::cout << "listening on " << options.address << ":" << server.port() << std::endl;
        int signal = 0;
        sigwait(&signals, &signal);
        server.stop();
    } catch (const std::exception& e) {
        std::cerr << "sync_server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
