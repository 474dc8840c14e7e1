#include "sync_server/test_certificates.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace sync_server {

namespace {

void run(const std::string& command) {
    const std::string quiet = command + " >/dev/null 2>&1";
    if (std::system(quiet.c_str()) != 0) {
        throw std::runtime_error("openssl failed: " + command);
    }
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

int serial = 0;

const std::string NEW_KEY = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";

// A self-signed CA certificate and its key.
void make_ca(const std::filesystem::path& certificate, const std::filesystem::path& key, const std::string& name) {
    run("openssl req -x509 " + NEW_KEY + " -keyout " + quoted(key) + " -out " + quoted(certificate) +
        " -days 2 -subj '/CN=" + name + "'" +
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
}

// A server certificate for `host`, issued by the CA: for the name, or for
// the IP address when `address` is set.
void make_server(const std::filesystem::path& directory, const std::string& host, const std::filesystem::path& ca,
                 const std::filesystem::path& ca_key, const std::filesystem::path& certificate,
                 const std::filesystem::path& key, bool address = false) {
    const auto request = directory / (host + ".csr");
    const auto extensions = directory / (host + ".ext");
    std::ofstream(extensions) << "basicConstraints=CA:FALSE\n"
                              << "keyUsage=critical,digitalSignature\n"
                              << "extendedKeyUsage=serverAuth\n"
                              << "subjectAltName=" << (address ? "IP:" : "DNS:") << host << "\n";
    run("openssl req " + NEW_KEY + " -keyout " + quoted(key) + " -out " + quoted(request) + " -subj '/CN=" + host +
        "'");
    run("openssl x509 -req -in " + quoted(request) + " -CA " + quoted(ca) + " -CAkey " + quoted(ca_key) +
        " -set_serial " + std::to_string(++serial) + " -days 2 -extfile " + quoted(extensions) + " -out " +
        quoted(certificate));
}

} // namespace

TestCertificates make_test_certificates(const std::filesystem::path& directory) {
    TestCertificates certificates;
    certificates.ca = directory / "ca.pem";
    const auto ca_key = directory / "ca.key";
    make_ca(certificates.ca, ca_key, "Brondavel Test CA");

    certificates.localhost = directory / "localhost.pem";
    certificates.localhost_key = directory / "localhost.key";
    make_server(directory, "localhost", certificates.ca, ca_key, certificates.localhost, certificates.localhost_key);

    certificates.other_host = directory / "otherhost.pem";
    certificates.other_host_key = directory / "otherhost.key";
    make_server(directory, "otherhost", certificates.ca, ca_key, certificates.other_host, certificates.other_host_key);

    certificates.loopback_address = directory / "127.0.0.1.pem";
    certificates.loopback_address_key = directory / "127.0.0.1.key";
    make_server(directory, "127.0.0.1", certificates.ca, ca_key, certificates.loopback_address,
                certificates.loopback_address_key, true);

    const auto untrusted_ca = directory / "untrusted-ca.pem";
    const auto untrusted_ca_key = directory / "untrusted-ca.key";
    make_ca(untrusted_ca, untrusted_ca_key, "Untrusted Test CA");
    const auto untrusted_directory = directory / "untrusted";
    std::filesystem::create_directories(untrusted_directory);
    certificates.untrusted = directory / "untrusted.pem";
    certificates.untrusted_key = directory / "untrusted.key";
    make_server(untrusted_directory, "localhost", untrusted_ca, untrusted_ca_key, certificates.untrusted,
                certificates.untrusted_key);
    return certificates;
}

} // namespace sync_server
