/*
 * Runs the serve command from its settings to an orderly stop. The request is checked and the
 * tokens are loaded first; then the item worker, the streams, a sampler over both and an HTTP
 * front over all three are built. The port is bound and printed before the sampler and the front
 * start, after which the main thread waits for a signal. The stop goes from the front inwards:
 * front, sampler, worker.
 */
#include "tools/boardctl/serve/serve_command.h"

#include <cstdio>

#include "tools/boardctl/serve/event_stream.h"
#include "tools/boardctl/serve/item_worker.h"
#include "tools/boardctl/serve/sampler.h"
#include "tools/boardctl/serve/token_store.h"
#include "tools/common/exit_codes.h"
#include "tools/common/interrupts.h"
#include "tools/item_format/item_text.h"

namespace boardctl::serve {
namespace {

// Events a stream reader may be behind before it is dropped.
constexpr size_t kReaderQueue = 16;

bool Loopback(const std::string &address)
{
    return address == "127.0.0.1" || address == "::1" || address == "localhost";
}

} // namespace

int ServeItems(const itemhost::ItemhubApi &itemhub, const ServeRequest &request)
{
    // The range is tested in negated form so that NaN, for which both comparisons are false, is
    // refused as well.
    if (!(request.interval >= 0.01 && request.interval <= 86400))
        throw Failure(kExitUsage, "the interval of serve must be 0.01 to 86400 seconds");
    if (request.port < 0 || request.port > 65535)
        throw Failure(kExitUsage, "the port must be 0 (any free port) to 65535");
    const LoadedTokens tokens = LoadOrMakeTokens(request.tokenFolder, request.newTokens);

    ItemWorker worker(itemhub, request.clearAccessLog);
    EventStreams streams(kReaderQueue);
    SamplerSettings sampling;
    // Adding 0.5 before the cast rounds to the nearest millisecond: 0.0126 s gives 13.1 and so 13
    // ms. The lower bound of 0.01 s keeps the result at 10 ms or more.
    sampling.interval = std::chrono::milliseconds(static_cast<long>(request.interval * 1000.0 + 0.5));
    sampling.all = request.all;
    sampling.advanceClock = request.advanceClock;
    Sampler sampler(worker, streams, sampling);
    HttpFront front({request.address, request.port, request.changes}, worker, sampler, streams, tokens.digests);

    // Signals are noted from here on, so that a stop is always clean.
    const terminal::InterruptScope interrupts;
    const int port = front.Bind();
    if (!Loopback(request.address))
        std::fprintf(stderr,
                     "boardctl serve: warning: listening on %s: other machines can reach this server; every "
                     "request needs a token, but nothing is encrypted on the way\n",
                     request.address.c_str());
    // A colon marks an IPv6 address, which a URL takes in brackets: ::1 is printed as [::1] before
    // the port.
    const bool v6 = request.address.find(':') != std::string::npos;
    std::printf("boardctl serve: listening on http://%s%s%s:%d/ (Ctrl-C stops)\n", v6 ? "[" : "",
                request.address.c_str(), v6 ? "]" : "", port);
    std::printf("boardctl serve: tokens in %s\n", itemhost::EscapeStrayBytes(tokens.file.string()).c_str());
    if (tokens.made) {
        std::printf("boardctl serve: new tokens, shown this once (only their digests are kept):\n"
                    "  read-only:  %s\n  read-write: %s\n",
                    tokens.made->readOnly.c_str(), tokens.made->readWrite.c_str());
    } else {
        std::printf("boardctl serve: the tokens made before hold (--new-tokens replaces them)\n");
    }
    // Into a pipe stdout is buffered in blocks, so without this flush a program waiting for the
    // address and the tokens would not see them yet.
    std::fflush(stdout);
    sampler.Start();
    front.Start();
    while (!terminal::Interrupted())
        terminal::PauseUnlessInterrupted(1.0);
    front.Stop(); // streams end first, then the connections
    sampler.Stop();
    worker.Stop();
    std::printf("boardctl serve: stopped (streams closed, item worker ended)\n");
    std::fflush(stdout);
    return kExitOk;
}

} // namespace boardctl::serve
