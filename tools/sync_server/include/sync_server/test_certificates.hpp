#pragma once

#include <filesystem>

namespace sync_server {

// Certificates made with the openssl program for tests. Every private key is
// in its own PEM file next to its certificate.
struct TestCertificates {
    std::filesystem::path ca;        // the test CA, for SSL_CERT_FILE
    std::filesystem::path localhost; // "localhost", issued by the test CA
    std::filesystem::path localhost_key;
    std::filesystem::path other_host; // "otherhost", issued by the test CA
    std::filesystem::path other_host_key;
    std::filesystem::path loopback_address; // the address 127.0.0.1 (no name), issued by the test CA
    std::filesystem::path loopback_address_key;
    std::filesystem::path untrusted; // "localhost", issued by a CA nobody trusts
    std::filesystem::path untrusted_key;
};

// Writes the certificates into `directory`; throws std::runtime_error when
// openssl fails.
TestCertificates make_test_certificates(const std::filesystem::path& directory);

} // namespace sync_server
