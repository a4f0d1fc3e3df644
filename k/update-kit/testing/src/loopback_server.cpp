#include "orrin/update/testing/loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "orrin/base/assert.hpp"
#include "orrin/base/format.hpp"

namespace orrin::update::testing {
namespace {

using Clock = std::chrono::steady_clock;

// OpenSSL works out "hash" from the subject's public key and "keyid" from the issuer's key
// identifier, so both must be set before this call. X509_add_ext stores a copy, so ext is freed
// here.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
    check(ext != nullptr && X509_add_ext(cert, ext, -1) == 1, "testing: certificate extension refused");
    X509_EXTENSION_free(ext);
}

// A null issuer gives a self-signed certificate, which is why the subject is filled in before the
// issuer name is copied. Signing comes last because the signature covers the fields and
// extensions. The caller owns the result.
X509* make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial, bool ca) {
    X509* cert = X509_new();
    check(cert != nullptr, "testing: X509_new failed");
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86'400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509* signer = issuer != nullptr ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    add_extension(cert, signer, NID_subject_key_identifier, "hash");
    if (ca) {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert, signer, NID_authority_key_identifier, "keyid");
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert, signer, NID_key_usage, "critical,digitalSignature");
        add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
        add_extension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1");
    }
    check(X509_sign(cert, issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0, "testing: signing failed");
    return cert;
}

bool send_all(SSL* ssl, std::string_view bytes) {
    while (!bytes.empty()) {
        // The 1 MiB cap keeps the length within SSL_write's int: 3,500,000 bytes take at least
        // four calls. An empty view succeeds without a write.
        const int n = SSL_write(ssl, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20)));
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// EVP_EC_gen("P-256") without the macro, which casts its literal's const away
// in this file's code (clang's -Wcast-qual): the call it stands for.
EVP_PKEY* p256_key() {
    char curve[] = "P-256";
    return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve);
}

}  // namespace

struct TestPki::Keys {
    EVP_PKEY* ca_key = nullptr;
    X509* ca = nullptr;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~Keys() {
        X509_free(cert);
        EVP_PKEY_free(key);
        X509_free(ca);
        EVP_PKEY_free(ca_key);
    }
};

TestPki::TestPki() : keys_(std::make_unique<Keys>()) {
    keys_->ca_key = p256_key();
    keys_->key = p256_key();
    check(keys_->ca_key != nullptr && keys_->key != nullptr, "testing: key generation failed");
    // The CA must exist first: the server certificate takes its issuer name and key identifier
    // from it and is signed with ca_key. The serials differ because one issuer signs both.
    keys_->ca = make_cert(keys_->ca_key, "update-kit test CA", nullptr, nullptr, 1, true);
    keys_->cert = make_cert(keys_->key, "127.0.0.1", keys_->ca, keys_->ca_key, 2, false);
    FILE* f = std::fopen(ca_file().c_str(), "w");
    check(f != nullptr && PEM_write_X509(f, keys_->ca) == 1, "testing: writing the CA failed");
    std::fclose(f);
}

// Defined here, where Keys is a complete type, as destroying keys_ requires.
TestPki::~TestPki() = default;

// extra_headers sits directly before the blank line, so a header in it must bring its own CRLF.
// The length is taken from body before body is moved into the piece.
ScriptedResponse respond(int status, std::string_view reason, std::string body, std::string_view extra_headers) {
    ScriptedResponse r;
    r.head = fmt::format("HTTP/1.1 {} {}\r\nContent-Length: {}\r\nConnection: close\r\n{}\r\n", status, reason,
                         body.size(), extra_headers);
    r.body.push_back({std::move(body), {}, 1});
    return r;
}

struct LoopbackServer::Context {
    SSL_CTX* ssl = nullptr;
    ~Context() { SSL_CTX_free(ssl); }
};

LoopbackServer::LoopbackServer(const TestPki& pki, std::vector<ScriptedResponse> script, std::chrono::seconds lifetime)
    : ctx_(std::make_unique<Context>()), script_(std::move(script)), lifetime_(lifetime) {
    // A client that hangs up mid-body must not end the test process.
    signal(SIGPIPE, SIG_IGN);
    ctx_->ssl = SSL_CTX_new(TLS_server_method());
    // The context takes its own references to the certificate and key, so pki need not outlive
    // this constructor.
    check(ctx_->ssl != nullptr && SSL_CTX_use_certificate(ctx_->ssl, pki.keys().cert) == 1 &&
              SSL_CTX_use_PrivateKey(ctx_->ssl, pki.keys().key) == 1,
          "testing: server TLS context failed");
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    check(listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              listen(listener_, 16) == 0,
          "testing: listening on 127.0.0.1 failed");
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, since run() uses the context, script and listener at once.
    thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // Joined before the listener is closed, because run() may still be polling it. A response in
    // progress is finished first, as stop_ is read between connections.
    thread_.join();
    close(listener_);
}

std::string LoopbackServer::host() const { return fmt::format("127.0.0.1:{}", port_); }

std::vector<std::string> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::run() {
    const auto deadline = Clock::now() + lifetime_;
    std::size_t served = 0;
    while (served < script_.size() && Clock::now() < deadline) {
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
        }
        pollfd p{listener_, POLLIN, 0};
        // The 20 ms limit lets the loop notice stop_ and the deadline when no client connects.
        if (poll(&p, 1, 20) <= 0) continue;
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The entry is used up on accept, so after a failed handshake the next connection gets the
        // next response.
        const ScriptedResponse& response = script_[served++];
        // Five seconds of silence ends a handshake or read, so a mute client cannot hold the
        // thread for good.
        timeval tv{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL* ssl = SSL_new(ctx_->ssl);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65'536) {
                const int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, static_cast<std::size_t>(n));
            }
            const std::size_t end = request.find("\r\n\r\n");
            if (end != std::string::npos) {
                {
                    std::lock_guard lock(mutex_);
                    // Recorded before replying, so a client that has its response finds the
                    // request in requests(). The closing blank line is left out.
                    requests_.push_back(request.substr(0, end));
                }
                bool ok = send_all(ssl, response.head);
                for (const Piece& piece : response.body) {
                    if (!ok) break;
                    // The delay comes once before a piece, not before its repeats. Repeating sends
                    // a large body from a small string: 1,000 bytes 3,000 times make 3,000,000.
                    if (piece.delay.count() > 0) std::this_thread::sleep_for(piece.delay);
                    for (std::size_t i = 0; ok && i < piece.repeat; ++i) ok = send_all(ssl, piece.bytes);
                }
                // This sends close_notify; without it the client sees the stream end with no TLS
                // closing message.
                if (ok && response.clean_close) SSL_shutdown(ssl);
            }
        }
        SSL_free(ssl);
        ERR_clear_error();
        // SSL_set_fd leaves the descriptor with its caller, so SSL_free does not close it.
        close(fd);
    }
}

}  // namespace orrin::update::testing
