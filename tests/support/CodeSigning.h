// Test support: code-signing certificates made with the openssl command and
// PE files signed with osslsigncode, in a folder of the test's own, so the
// signature tests judge files that real tools signed. Keys are P-256 (quick
// to make); certificates are valid from now for ten years.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace corvane::testing {

class CodeSigning {
public:
    // A certificate and its key, as PEM files.
    struct Identity {
        std::filesystem::path certificate;
        std::filesystem::path key;
        std::string pem() const { return contentsOf(certificate); }
    };

    explicit CodeSigning(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::create_directories(folder_);
    }

    static bool toolsPresent() {
        return std::system("command -v openssl >/dev/null 2>&1 && "
                           "command -v osslsigncode >/dev/null 2>&1") == 0;
    }

    // A self-signed certificate authority.
    Identity root(const std::string& name) {
        const Identity made = paths(name);
        run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
            " -keyout " +
            quoted(made.key) + " -out " + quoted(made.certificate) +
            " -days 3650 -subj '/CN=" + name +
            "'"
            " -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign,cRLSign");
        return made;
    }

    // A certificate issued by issuer: an intermediate authority, or a signer
    // with the extended key usage given ("" for none).
    Identity intermediate(const std::string& name, const Identity& issuer) {
        return issue(name, issuer,
                     "basicConstraints=critical,CA:TRUE\n"
                     "keyUsage=critical,keyCertSign,cRLSign\n");
    }
    Identity signer(const std::string& name, const Identity& issuer,
                    const std::string& usage = "codeSigning") {
        std::string extensions = "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n";
        if (!usage.empty()) {
            extensions += "extendedKeyUsage=" + usage + "\n";
        }
        return issue(name, issuer, extensions);
    }

    // Signs a copy of unsigned as output; chain lists the certificates the
    // signature carries besides the signer's.
    void sign(const Identity& who, const std::filesystem::path& unsigned_,
              const std::filesystem::path& output, const std::string& digest = "sha256",
              const std::vector<Identity>& chain = {}) {
        std::filesystem::path certificates = who.certificate;
        if (!chain.empty()) {
            certificates = folder_ / (output.filename().string() + ".chain.pem");
            std::string all = who.pem();
            for (const Identity& extra : chain) {
                all += extra.pem();
            }
            std::ofstream(certificates, std::ios::binary) << all;
        }
        run("osslsigncode sign -certs " + quoted(certificates) + " -key " + quoted(who.key) +
            " -h " + digest + " -in " + quoted(unsigned_) + " -out " + quoted(output));
    }

    // osslsigncode's own verdict on a file, with root as its only trusted root.
    static bool peerVerifies(const std::filesystem::path& file, const Identity& root) {
        return std::system(("osslsigncode verify -CAfile " + quoted(root.certificate) + " -in " +
                            quoted(file) + " >/dev/null 2>&1")
                               .c_str()) == 0;
    }

    static std::string contentsOf(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    static std::string quoted(const std::filesystem::path& path) {
        return "'" + path.string() + "'";
    }

    static void run(const std::string& command) {
        const int status = std::system((command + " >/dev/null 2>&1").c_str());
        ASSERT_EQ(status, 0) << command;
    }

    Identity paths(const std::string& name) const {
        return {folder_ / (name + ".pem"), folder_ / (name + ".key")};
    }

    Identity issue(const std::string& name, const Identity& issuer, const std::string& extensions) {
        const Identity made = paths(name);
        const std::filesystem::path request = folder_ / (name + ".csr");
        const std::filesystem::path extensionFile = folder_ / (name + ".ext");
        std::ofstream(extensionFile) << extensions;
        run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " +
            quoted(made.key) + " -out " + quoted(request) + " -subj '/CN=" + name + "'");
        run("openssl x509 -req -in " + quoted(request) + " -CA " + quoted(issuer.certificate) +
            " -CAkey " + quoted(issuer.key) + " -set_serial 0x" + serial() + " -days 3650" +
            " -extfile " + quoted(extensionFile) + " -out " + quoted(made.certificate));
        return made;
    }

    std::string serial() { return std::to_string(1000 + ++issued_); }

    std::filesystem::path folder_;
    int issued_ = 0;
};

} // namespace corvane::testing
