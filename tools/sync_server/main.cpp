// The local sync server. Serves TLS WebSocket connections on 127.0.0.1, one
// sync message per binary frame, and prints what each client does:
//
//   sync_server --cert FILE --key FILE [--port N] [--send FILE]...
//               [--fault none|close|drop|refuse|silence|oversized]
//
// --send FILE: a file whose bytes are sent as one frame to every client
// once its connection opens (repeat for several frames, in order).
// --fault: what follows the frames (see sync_server::Fault).
// Prints "listening on 127.0.0.1:<port>" once ready; runs until SIGINT or SIGTERM.

#include "sync_server/scripted_handler.hpp"
#include "sync_server/server.hpp"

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
    std::cerr << "usage: sync_server --cert FILE --key FILE [--port N] [--send FILE]... "
                 "[--fault none|close|drop|refuse|silence|oversized]\n";
    return 2;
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
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 >= argc) {
            return usage();
        }
        const std::string value = argv[++i];
        if (argument == "--cert") {
            options.certificate_chain_file = value;
        } else if (argument == "--key") {
            options.private_key_file = value;
        } else if (argument == "--port") {
            try {
                options.port = static_cast<uint16_t>(std::stoul(value));
            } catch (const std::exception&) {
                return usage();
            }
        } else if (argument == "--send") {
            std::ifstream file(value, std::ios::binary);
            if (!file) {
                std::cerr << "cannot read " << value << "\n";
                return 1;
            }
            script.frames.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        } else if (argument == "--fault" && faults.count(value) != 0) {
            script.fault = faults.at(value);
        } else {
            return usage();
        }
    }
    if (options.certificate_chain_file.empty() || options.private_key_file.empty()) {
        return usage();
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // before the server's thread exists

    try {
        sync_server::Server server(options, std::make_shared<PrintingHandler>(script));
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
