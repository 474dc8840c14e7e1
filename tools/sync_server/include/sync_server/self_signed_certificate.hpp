#pragma once

#include <string>

namespace sync_server {

// A certificate for "localhost" and 127.0.0.1, signed by its own P-256 key,
// valid from now for 30 days, made in memory with OpenSSL, for local play
// when no certificate is given. A client trusts it by taking `certificate`
// as a root (SSL_CERT_FILE).
struct SelfSignedCertificate {
    std::string certificate; // PEM
    std::string private_key; // PEM; never written to a log

    // Throws std::runtime_error when OpenSSL fails.
    static SelfSignedCertificate make();
};

} // namespace sync_server
