// A resolving CIPAddress answered from the process-wide cache, against the
// system resolver's fastest path for the same numeric text (getaddrinfo with
// AI_NUMERICHOST, which never asks a name server). Both end with the socket
// address in hand.
#include "printing/CIPAddress.h"

// After the library's header: the system's socket macros must not reach the
// Windows names declared there.
#include <netdb.h>
#include <sys/socket.h>

#include <benchmark/benchmark.h>

namespace {

constexpr char16_t kWideText[] = u"192.168.1.10";
constexpr char kText[] = "192.168.1.10";

void CachedCIPAddress(benchmark::State& state) {
    const CXString text(kWideText);
    CIPAddress warm(text, false); // the first resolution fills the cache
    for (auto _ : state) {
        CIPAddress address(text, false);
        benchmark::DoNotOptimize(address.GetSockAddr());
    }
}
BENCHMARK(CachedCIPAddress);

void NumericGetaddrinfo(benchmark::State& state) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    for (auto _ : state) {
        addrinfo* list = nullptr;
        if (::getaddrinfo(kText, nullptr, &hints, &list) != 0) {
            state.SkipWithError("getaddrinfo failed");
            break;
        }
        benchmark::DoNotOptimize(list->ai_addr);
        ::freeaddrinfo(list);
    }
}
BENCHMARK(NumericGetaddrinfo);

} // namespace

BENCHMARK_MAIN();
