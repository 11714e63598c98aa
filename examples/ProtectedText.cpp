// Protected text, the way the family keeps a job's secret fields and names
// its queues in telemetry: a text encrypted with a pass phrase into the
// salted container that the openssl tool reads, the same container decrypted
// by `openssl enc` when the command is installed, and a persistent hash that
// names a queue the same way in any letter case and on any machine. The first
// line printed says what the example shows, the last one sums it up.
#include "protection/CorvaneEncryption.h"
#include "protection/PersistentHash.h"
#include "text/CPString.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include "TemporaryMachine.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A sample pass phrase; it reaches openssl through its environment, never
// through a command line that other users could read.
const char* const kPassPhrase = "correct horse battery staple";

std::string hexOf(const ByteBuffer& bytes, std::size_t from, std::size_t count) {
    std::string hex;
    char digits[3];
    for (std::size_t i = from; i < from + count && i < bytes.size(); ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes.data()[i]);
        hex += digits;
    }
    return hex;
}

// `openssl enc -d` over the container file: its standard output, or false
// when the command could not be run or refused the container.
bool decryptWithOpenssl(const std::filesystem::path& container, std::string& plaintext,
                        bool& installed) {
    int output[2];
    if (pipe(output) != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO); // openssl warns that this key derivation is old
        close(output[0]);
        setenv("CORVANE_EXAMPLE_PASS", kPassPhrase, 1);
        execlp("openssl", "openssl", "enc", "-d", "-aes-256-cbc", "-md", "sha256", "-pass",
               "env:CORVANE_EXAMPLE_PASS", "-in", container.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    char chunk[256];
    ssize_t got = 0;
    while (child > 0 && (got = read(output[0], chunk, sizeof chunk)) > 0) {
        plaintext.append(chunk, static_cast<std::size_t>(got));
    }
    close(output[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return false;
    }
    installed = WEXITSTATUS(status) != 127;
    return WEXITSTATUS(status) == 0;
}

} // namespace

int main() {
    std::printf("A text encrypted with a pass phrase into the salted container of the openssl "
                "tool, decrypted by openssl, and a persistent hash of a queue name.\n");
    const TemporaryMachine machine;
    CXString text(u"Secure print PIN for job 114: 4821");
    const ByteBuffer container = CorvaneEncryption().EncryptString(CXString(kPassPhrase), text);
    if (container.size() < 32) {
        std::printf("The text could not be encrypted.\n");
        return 1;
    }
    std::printf("Container: %zu bytes, \"%.8s\", salt %s, ciphertext %s...\n", container.size(),
                reinterpret_cast<const char*>(container.data()), hexOf(container, 8, 8).c_str(),
                hexOf(container, 16, 8).c_str());

    ByteBuffer sealed = container;
    const ByteBuffer opened = CorvaneEncryption().DecryptString(CXString(kPassPhrase), sealed);
    std::printf("Decrypted by the library: \"%.*s\"\n", static_cast<int>(opened.size()),
                reinterpret_cast<const char*>(opened.data()));

    const std::filesystem::path file = machine.folder() / "secret.bin";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(container.data()),
               static_cast<std::streamsize>(container.size()));
    std::string plaintext;
    bool installed = false;
    const bool decrypted = decryptWithOpenssl(file, plaintext, installed);
    if (decrypted) {
        std::printf("Decrypted by `openssl enc -d -aes-256-cbc -md sha256`: \"%s\"\n",
                    plaintext.c_str());
    } else {
        std::printf("%s\n", installed ? "openssl refused the container."
                                      : "The openssl command is not installed here, so the "
                                        "container was not given to it.");
    }

    for (const char16_t* queue : {u"Front Desk Printer", u"FRONT DESK printer"}) {
        const std::u16string hash =
            PersistentHash::ComputeCSharpCompatiblePersistentHashStringForString(queue);
        std::printf("Persistent hash of \"%s\": %s\n", CPString(queue).utf8Bytes(),
                    CPString(hash).utf8Bytes());
    }
    std::printf("Done: %zu bytes sealed and opened again%s; one name, one hash in any case.\n",
                container.size(), decrypted ? " by the library and by openssl" : " by the library");
    return installed && !decrypted ? 1 : 0;
}
