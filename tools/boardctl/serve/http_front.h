// The HTTP side of boardctl serve: the page, the JSON API, the stream of
// samples and the metrics, each behind a token, for requests that name
// this server in their Host header.
#ifndef TOOLS_BOARDCTL_SERVE_HTTP_FRONT_H
#define TOOLS_BOARDCTL_SERVE_HTTP_FRONT_H

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/boardctl/commands.h"
#include "tools/boardctl/serve/event_stream.h"
#include "tools/boardctl/serve/item_worker.h"
#include "tools/boardctl/serve/sampler.h"
#include "tools/boardctl/serve/token_store.h"
#include "tools/common/machine_options.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace boardctl::serve {

// What a set and the journal need, as boardctl's own commands get it.
struct ChangeSettings {
    decltype(&SimBoard_ForEachVariable) forEachVariable = nullptr;
    std::filesystem::path journal; // empty: no journal (the simulated board without --state)
    bool keepsNothing = false;
    // On the real machine sets and restores need --allow-writes.
    tools::MachineOptions machine;
};

struct FrontSettings {
    std::string address = "127.0.0.1";
    int port = 0; // 0: a free port
    ChangeSettings changes;
};

class HttpFront {
public:
    HttpFront(const FrontSettings &settings, ItemWorker &worker, Sampler &sampler, EventStreams &streams,
              const TokenDigests &tokens);
    ~HttpFront();
    HttpFront(const HttpFront &) = delete;
    HttpFront &operator=(const HttpFront &) = delete;

    // Binds the address; Failure(kExitUsage) naming it and the reason when
    // it cannot be bound. Returns the port.
    int Bind();
    // Serves on a thread of its own until Stop.
    void Start();
    void Stop();

private:
    struct Reply;
    void Route();
    bool Authorized(const httplib::Request &request, httplib::Response &response, Access needed);
    void Send(httplib::Response &response, const Reply &reply) const;
    void Stream(const httplib::Request &request, httplib::Response &response);

    FrontSettings settings_;
    ItemWorker &worker_;
    Sampler &sampler_;
    EventStreams &streams_;
    TokenDigests tokens_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::mutex refusals_; // failed authentications answer one at a time, each after a pause
};

} // namespace boardctl::serve

#endif
