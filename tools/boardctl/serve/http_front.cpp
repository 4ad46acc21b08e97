/*
 * Serves the item commands, the sampler's readings and a web page over HTTP. The constructor sets
 * limits and routes, Bind claims the port, and Start runs the listening loop on a thread until
 * Stop. A request passes the Host check and, outside the page assets, Authorized. Item handlers
 * then hand their command to the ItemWorker through RunCommand, which turns a result or a failure
 * into a Reply for Send to write. A stream instead holds an EventReader and sends events as they
 * are published.
 */
#include "tools/boardctl/serve/http_front.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <httplib.h>

#include "tools/boardctl/output.h"
#include "tools/boardctl/serve/api_requests.h"
#include "tools/boardctl/serve/metrics_format.h"
#include "tools/boardctl/serve/page_assets.h"
#include "tools/common/command_line.h"
#include "tools/common/exit_codes.h"
#include "tools/item_format/item_format.h"
#include "tools/item_format/item_text.h"

namespace boardctl::serve {
namespace {

using Json = nlohmann::ordered_json;
using itemhost::ItemClient;

// The 413 message in Route quotes this limit as 16 KiB, so the two have to change together.
constexpr size_t kBodyLimit = 16 * 1024;
constexpr size_t kStreamLimit = 8;              // streams at once; each holds a thread
constexpr size_t kThreads = kStreamLimit + 8;   // and the other requests have their own
constexpr int kSendBuffer = 64 * 1024;          // what a reader that does not read can hold up
// Authorized sleeps this long while it holds refusals_, which limits the whole server to four
// refusals a second.
constexpr auto kRefusalPause = std::chrono::milliseconds(250);
constexpr const char *kJsonType = "application/json";

// An error object with its HTTP status.
Json Error(int code, const std::string &message)
{
    return tools::ErrorJson(code, message);
}

// The status for a command's exit code. An unknown item named in the path
// is 404; the same code for a value or words the item does not take, 422.
int StatusOf(int code, bool itemFound)
{
    switch (code) {
    case kExitOk:
        return 200;
    case kExitUsage:
        return 400;
    case kExitBadItem:
        // itemFound is also true when the path names no item, so an unknown item named in a body
        // or a query gives 422, not 404.
        return itemFound ? 422 : 404;
    case kExitItemFailed:
        return 502; // the item answered a failure
    case kExitBoard:
        return 409; // no journal, a state folder that cannot be used
    case kExitNotTaken:
    case kExitNotRestored:
        return 409; // ran; the answer says what did not take
    case kExitMachine:
        return 403; // the real machine without --allow-writes
    default:
        return 500;
    }
}

std::string ClientText(const httplib::Request &request)
{
    return request.remote_addr + ":" + std::to_string(request.remote_port);
}

// An empty value counts as true. The comparison is exact: "?all=0" and "?all=false" are false, but
// "?all=False" is true.
bool Truthy(const httplib::Request &request, const char *name)
{
    return request.has_param(name) && request.get_param_value(name) != "0" &&
           request.get_param_value(name) != "false";
}

} // namespace

// Send puts code in a header beside the status, because several exit codes share one status: three
// of them give 409.
struct HttpFront::Reply {
    int status = 200;
    int code = kExitOk; // the command's exit code
    std::string body;
};

namespace {

// Runs a command on the worker with its answer collected as JSON; a
// failure becomes the CLI's error object. key: the item named in the
// path, looked up first so that an unknown one is told apart.
template <typename Reply>
Reply RunCommand(ItemWorker &worker, const std::string *key,
                 const std::function<int(const ItemClient &, const Output &)> &command)
{
    // The command and the key are captured by reference, which relies on Run not returning while
    // the command is still running.
    std::optional<Reply> reply = worker.Run<Reply>([&](const ItemClient &client) {
        Reply answer;
        bool found = key == nullptr;
        std::string captured;
        const Output out(true, &captured);
        try {
            if (key != nullptr) {
                FindItem(client, *key);
                found = true;
            }
            answer.code = command(client, out);
            // The captured text is used only when the command returns. What it wrote before a
            // throw is dropped, so an error object never follows half an answer.
            answer.body = captured;
        } catch (const Failure &failure) {
            answer.code = failure.Code();
            // With replace, a message that holds invalid UTF-8 is still sent; the default handling
            // would make dump throw inside this catch block.
            answer.body = tools::ErrorJson(failure.Code(), failure.what(), failure.Result())
                              .dump(2, ' ', false, Json::error_handler_t::replace) +
                          "\n";
        } catch (const std::exception &error) {
            // Other standard exceptions are answered with status 500 here, so that they do not
            // escape into the worker.
            answer.code = kExitInternal;
            answer.body = Error(kExitInternal, error.what()).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
        }
        answer.status = StatusOf(answer.code, found);
        return answer;
    });
    // An empty result from Run is taken to mean that the worker accepts no more commands.
    if (!reply) {
        Reply stopping;
        stopping.status = 503;
        stopping.code = kExitInternal;
        stopping.body = Error(kExitInternal, "the server is stopping").dump(2) + "\n";
        return stopping;
    }
    return *reply;
}

} // namespace

// Only configures the server: nothing listens until Bind and then Start are called.
HttpFront::HttpFront(const FrontSettings &settings, ItemWorker &worker, Sampler &sampler, EventStreams &streams,
                     const TokenDigests &tokens)
    : settings_(settings), worker_(worker), sampler_(sampler), streams_(streams), tokens_(tokens),
      server_(std::make_unique<httplib::Server>())
{
    // httplib takes ownership of the pool and deletes it when listening ends.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    server_->set_payload_max_length(kBodyLimit);
    server_->set_read_timeout(5, 0);
    // A client that reads nothing lets the send buffer fill up; the write then fails after two
    // seconds, which gives a stream's thread back to the pool.
    server_->set_write_timeout(2, 0);
    server_->set_keep_alive_timeout(5);
    // This callback replaces httplib's default socket options, so address reuse has to be set here
    // too. It lets a restarted server bind while connections of the previous one are still
    // closing.
    server_->set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
        // An answer's head and body go out at once, not after the reader's
        // delayed acknowledgement (the accepted sockets inherit both).
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    server_->set_default_headers({{"Cache-Control", "no-store"},
                                  {"X-Content-Type-Options", "nosniff"},
                                  {"Referrer-Policy", "no-referrer"},
                                  {"X-Frame-Options", "DENY"}});
    Route();
}

HttpFront::~HttpFront()
{
    // Destroying a joinable thread would terminate the process. If Stop has run before, thread_ is
    // no longer joinable and is not joined twice.
    Stop();
}

int HttpFront::Bind()
{
    // Port 0 asks the system for a free port. The answer replaces the 0 in settings_, because the
    // Host check compares against settings_.port and would otherwise refuse requests that carry
    // the real port.
    const bool bound = settings_.port == 0 ? (settings_.port = server_->bind_to_any_port(settings_.address)) > 0
                                           : server_->bind_to_port(settings_.address, settings_.port);
    if (!bound) {
        const int error = errno;
        throw Failure(kExitUsage, "cannot listen on " + settings_.address + " port " +
                                      std::to_string(settings_.port) + ": " +
                                      (error != 0 ? std::strerror(error) : "not an address of this machine"));
    }
    return settings_.port;
}

void HttpFront::Start()
{
    // Needs a successful Bind first: listen_after_bind serves the socket bound there, and returns
    // once Stop has stopped the server.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

void HttpFront::Stop()
{
    // The streams are closed before the server stops, so that a provider waiting in Next wakes at
    // once and finishes. The join below can then end without waiting for quiet streams.
    streams_.CloseAll();
    if (server_)
        server_->stop();
    if (thread_.joinable())
        thread_.join();
}

void HttpFront::Send(httplib::Response &response, const Reply &reply) const
{
    response.status = reply.status;
    response.set_header("X-Boardctl-Exit", std::to_string(reply.code));
    response.set_content(reply.body, kJsonType);
}

// Either returns true and leaves the response alone, or fills in the whole refusal and returns
// false, after which the handler must return at once. Without a valid token the status is 401; a
// read-only token where writing is needed gives 403.
bool HttpFront::Authorized(const httplib::Request &request, httplib::Response &response, Access needed)
{
    // token is a view into this string, so the header has to stay in a named local for as long as
    // token is used.
    const std::string header = request.get_header_value("Authorization");
    const std::optional<std::string_view> token = BearerToken(header);
    const std::optional<Access> granted = token ? CheckToken(tokens_, *token) : std::nullopt;
    if (granted && (needed == Access::kReadOnly || *granted == Access::kReadWrite))
        return true;
    std::string reason;
    int status = 401;
    // A header of another scheme, or a malformed one, falls into the second case: BearerToken
    // gives nothing for it, so granted is empty.
    if (header.empty())
        reason = "no token (Authorization: Bearer TOKEN)";
    else if (!granted)
        reason = "the token is not one of this server's";
    else {
        reason = "the read-only token does not change the board: this needs the read-write token";
        status = 403;
    }
    {
        // One refusal at a time, each after a pause: guessing is slow.
        const std::lock_guard<std::mutex> lock(refusals_);
        std::this_thread::sleep_for(kRefusalPause);
    }
    // The path is the client's own text, so it is escaped before it is printed. The token is left
    // out of the message.
    std::fprintf(stderr, "boardctl serve: refused %s %s from %s: %s\n", request.method.c_str(),
                 itemhost::EscapeText(request.path).c_str(), ClientText(request).c_str(), reason.c_str());
    // HTTP requires a 401 to name the scheme it expects. A 403 needs no challenge, since the token
    // was recognised.
    if (status == 401)
        response.set_header("WWW-Authenticate", "Bearer");
    Send(response, {status, kExitUsage, Error(kExitUsage, reason).dump(2) + "\n"});
    return false;
}

void HttpFront::Route()
{
    using httplib::Request;
    using httplib::Response;
    // The handlers registered below outlive this call and run later on the pool's threads, so they
    // capture this and none of Route's locals by reference.
    httplib::Server &server = *server_;

    // DNS rebinding: a page of another site that resolves its name to this
    // machine sends its own name as Host.
    server.set_pre_routing_handler([this](const Request &request, Response &response) {
        // Unhandled lets the normal routing go on. Handled, below, ends the request with the 403
        // before a token is looked at or a route is chosen.
        if (HostIsOurs(request.get_header_value("Host"), settings_.address, settings_.port))
            return httplib::Server::HandlerResponse::Unhandled;
        std::fprintf(stderr, "boardctl serve: refused %s %s from %s: Host '%s' is not this server\n",
                     request.method.c_str(), itemhost::EscapeText(request.path).c_str(),
                     ClientText(request).c_str(), itemhost::EscapeText(request.get_header_value("Host")).c_str());
        Send(response, {403, kExitUsage,
                        Error(kExitUsage, "the Host header does not name this server (" + settings_.address +
                                              " or localhost, port " + std::to_string(settings_.port) + ")")
                                .dump(2) +
                            "\n"});
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_error_handler([this](const Request &, Response &response) {
        // httplib also calls this for error statuses that the handlers set themselves. A body
        // already present is their own message and must be kept; only errors raised by httplib
        // itself arrive empty.
        if (!response.body.empty())
            return;
        const std::string message = response.status == 413   ? "the request body is larger than 16 KiB"
                                    : response.status == 404 ? "no such endpoint"
                                    : response.status == 414 ? "the request line is too long"
                                                             : "the request was not understood";
        Send(response, {response.status, kExitUsage, Error(kExitUsage, message).dump(2) + "\n"});
    });
    server.set_exception_handler([this](const Request &, Response &response, std::exception_ptr error) {
        // Kept as the message when what was thrown is not a std::exception. Failures inside a
        // command do not get this far, as RunCommand answers them.
        std::string what = "unexpected failure";
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &caught) {
            what = caught.what();
        } catch (...) {
        }
        Send(response, {500, kExitInternal, Error(kExitInternal, what).dump(2) + "\n"});
    });

    for (const PageAsset &asset : PageAssets()) {
        // The handler keeps a reference to the asset, so PageAssets must return a container that
        // lives as long as the server.
        server.Get(asset.path, [&asset](const Request &, Response &response) {
            // The policy allows scripts and styles only as files from this server. One written
            // inline in the page would be blocked by the browser, so it has to be an asset of its
            // own.
            response.set_header("Content-Security-Policy",
                                "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                                "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
            response.set_content(std::string(asset.content), std::string(asset.type) + "; charset=utf-8");
        });
    }

    server.Get("/api/session", [this](const Request &request, Response &response) {
        if (!Authorized(request, response, Access::kReadOnly))
            return;
        // The token can be dereferenced untested because Authorized has just found a valid one in
        // the same header. The temporary header string lives until the end of this statement,
        // which is as long as the view into it is needed.
        const bool readWrite = CheckToken(tokens_, *BearerToken(request.get_header_value("Authorization"))) ==
                               Access::kReadWrite;
        Json readings = Json::array();
        for (const std::string &id : sampler_.Ids())
            readings.push_back(id);
        // The interval is in seconds, the unit that the stream's "interval" parameter takes: 500
        // ms is reported as 0.5.
        const Json json = {{"access", readWrite ? "read-write" : "read-only"},
                           {"interval", static_cast<double>(sampler_.Interval().count()) / 1000.0},
                           {"readings", readings},
                           {"journal", !settings_.changes.journal.empty()},
                           {"streams", streams_.Readers()},
                           {"dropped", streams_.DroppedTotal()}};
        Send(response, {200, kExitOk, json.dump(2) + "\n"});
    });

    server.Get("/api/items", [this](const Request &request, Response &response) {
        if (!Authorized(request, response, Access::kReadOnly))
            return;
        const ListRequest list{Truthy(request, "all"), Truthy(request, "names")};
        Send(response, RunCommand<Reply>(worker_, nullptr, [&](const ItemClient &client, const Output &out) {
                 return ListItems(client, list, out);
             }));
    });

    // The pattern takes the whole rest of the path, slashes included, as the item's key.
    server.Get(R"(/api/items/(.+))", [this](const Request &request, Response &response) {
        if (!Authorized(request, response, Access::kReadOnly))
            return;
        const std::string key = request.matches[1];
        std::vector<std::string> parts;
        // The parameter may be repeated: "?part=a&part=b" gives two parts, and without it the list
        // stays empty.
        for (auto [it, end] = request.params.equal_range("part"); it != end; ++it)
            parts.push_back(it->second);
        Send(response, RunCommand<Reply>(worker_, &key, [&](const ItemClient &client, const Output &out) {
                 return GetItem(client, key, parts, out);
             }));
    });

    server.Post(R"(/api/items/(.+))", [this](const Request &request, Response &response) {
        if (!Authorized(request, response, Access::kReadWrite))
            return;
        const std::string key = request.matches[1];
        // The body is checked before the worker is involved, so a malformed one gives 400 even
        // when the item in the path is unknown.
        const Parsed<SetBody> body = ParseSetBody(request.body);
        if (!body.body) {
            Send(response, {400, kExitUsage, Error(kExitUsage, body.error).dump(2) + "\n"});
            return;
        }
        SetRequest set{key, body.body->values, body.body->raw, 0, settings_.changes.forEachVariable,
                       settings_.changes.journal, settings_.changes.keepsNothing};
        // The bits combine: a body with both "store" and "apply" true asks for both operations.
        if (body.body->store)
            set.operation |= OPERATION_STORE;
        if (body.body->apply)
            set.operation |= OPERATION_APPLY;
        Send(response, RunCommand<Reply>(worker_, &key, [&](const ItemClient &client, const Output &out) {
                 // Checked inside the command, after RunCommand has looked the item up: an unknown
                 // item gives 404 even where writes are not allowed.
                 tools::RequireWritesAllowed(settings_.changes.machine, "set", "a set changes what the board holds");
                 return SetItem(client, set, out);
             }));
    });

    server.Get("/api/changes", [this](const Request &request, Response &response) {
        if (!Authorized(request, response, Access::kReadOnly))
            return;
        Send(response, RunCommand<Reply>(worker_, nullptr, [&](const ItemClient &client, const Output &out) {
                 // Called inside the command so that a Failure it throws becomes a JSON reply with
                 // the matching status.
                 RequireJournal(settings_.changes.keepsNothing);
                 return ListChanges(client, settings_.changes.journal, out);
             }));
    });

    server.Post("/api/restore", [this](const Request &request, Response &response) {
        if (!Authorized(request, response, Access::kReadWrite))
            return;
        const Parsed<RestoreBody> body = ParseRestoreBody(request.body);
        if (!body.body) {
            Send(response, {400, kExitUsage, Error(kExitUsage, body.error).dump(2) + "\n"});
            return;
        }
        const RestoreRequest restore{settings_.changes.journal, body.body->items, body.body->forget};
        Send(response, RunCommand<Reply>(worker_, nullptr, [&](const ItemClient &client, const Output &out) {
                 // Both checks come before RestoreItems, so a restore refused by either of them
                 // has set nothing back.
                 tools::RequireWritesAllowed(settings_.changes.machine, "restore", "a restore sets items back");
                 RequireJournal(settings_.changes.keepsNothing);
                 return RestoreItems(client, restore, out);
             }));
    });

    server.Get("/metrics", [this](const Request &request, Response &response) {
        if (!Authorized(request, response, Access::kReadOnly))
            return;
        const SharedEvent sample = sampler_.Latest(std::chrono::seconds(5));
        // Answered as a failure, since an empty list of metrics would look like a successful
        // reading.
        if (sample == nullptr) {
            Send(response, {503, kExitInternal, Error(kExitInternal, "no sample has been read yet").dump(2) + "\n"});
            return;
        }
        response.set_content(MetricsText(sampler_.Sensors(), *sample), "text/plain; version=0.0.4; charset=utf-8");
    });

    server.Get("/api/stream", [this](const Request &request, Response &response) {
        if (!Authorized(request, response, Access::kReadOnly))
            return;
        Stream(request, response);
    });
}

void HttpFront::Stream(const httplib::Request &request, httplib::Response &response)
{
    // Counts samples, not time: 1 sends each sample the reader takes from its queue.
    unsigned every = 1;
    if (request.has_param("interval")) {
        const Parsed<unsigned> parsed = ParseStreamEvery(request.get_param_value("interval"), sampler_.Interval());
        if (!parsed.body) {
            Send(response, {400, kExitUsage, Error(kExitUsage, parsed.error).dump(2) + "\n"});
            return;
        }
        every = *parsed.body;
    }
    // The chosen items, by any name the commands take; each must be one of
    // the readings sampled.
    std::vector<std::string> keys;
    for (auto [it, end] = request.params.equal_range("item"); it != end; ++it)
        keys.push_back(it->second);
    // The names are looked up on the worker because FindItem needs the client, and the ids come
    // back as one JSON line in the reply's body. No key is passed, as the names are in the query
    // and not in the path. Without names the line is [], which the provider below takes as no
    // filter.
    const Reply chosen = RunCommand<Reply>(worker_, nullptr, [&](const ItemClient &client, const Output &out) {
        Json ids = Json::array();
        for (const std::string &key : keys) {
            // Different names for one item all become the same id text. It has to match the
            // sampler's Ids() here and the "id" of the sampled items later, both compared as plain
            // strings.
            const std::string id = itemhost::FormatId(FindItem(client, key).view.raw.id);
            if (std::find(sampler_.Ids().begin(), sampler_.Ids().end(), id) == sampler_.Ids().end())
                throw Failure(kExitBadItem, ItemLabel(FindItem(client, key)) +
                                                " is not a reading the server samples (a monitor item)");
            ids.push_back(id);
        }
        out.WriteJsonLine(ids);
        return kExitOk;
    });
    if (chosen.code != kExitOk) {
        Reply reply = chosen;
        reply.status = chosen.code == kExitBadItem ? 422 : reply.status;
        Send(response, reply);
        return;
    }
    // Reached only with kExitOk, so the body is the line of ids written above and not an error
    // object.
    std::vector<std::string> ids = Json::parse(chosen.body).get<std::vector<std::string>>();
    if (streams_.Readers() >= kStreamLimit) {
        Send(response, {503, kExitUsage,
                        Error(kExitUsage, "already " + std::to_string(kStreamLimit) + " streams: no more at once")
                                .dump(2) +
                            "\n"});
        return;
    }
    std::shared_ptr<EventReader> reader = streams_.Open();
    if (reader == nullptr) {
        Send(response, {503, kExitInternal, Error(kExitInternal, "the server is stopping").dump(2) + "\n"});
        return;
    }
    // Asks a reverse proxy that honours this header to pass events on at once and not collect
    // them.
    response.set_header("X-Accel-Buffering", "no");
    // httplib calls the provider repeatedly after Stream has returned, so the reader and the ids
    // are copied into it, and count keeps its value between calls. The second lambda runs when the
    // response is finished, whether the stream ended or the client left; Leave then frees the
    // place counted against kStreamLimit.
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, reader, ids, every, count = 0u](size_t, httplib::DataSink &sink) mutable {
            // The wait is limited so that a quiet stream still reaches the keep-alive below about
            // once a second.
            const std::optional<SharedEvent> event = reader->Next(std::chrono::milliseconds(1000));
            if (!event) {
                if (reader->Ended()) {
                    sink.done();
                    return true;
                }
                // A comment now and then finds a reader that has left.
                static constexpr char kKeepAlive[] = ": waiting\n\n";
                // The 1 taken off leaves out the string's terminating zero. A false result from
                // write ends the stream.
                return sink.write(kKeepAlive, sizeof kKeepAlive - 1);
            }
            // Starting from 0 sends the first event at once: with every at 3, events 0, 3 and 6 go
            // out. Returning true without writing asks httplib to call again.
            if (count++ % every != 0)
                return true;
            // The sample is shared with the other readers and const, so the chosen items are
            // copied into a new list.
            const Json &sample = **event;
            Json items = Json::array();
            for (const Json &item : sample.at("items")) {
                if (ids.empty() || std::find(ids.begin(), ids.end(), item.at("id").get<std::string>()) != ids.end())
                    items.push_back(item);
            }
            const Json data = {{"sample", sample.at("sample")}, {"time", sample.at("time")}, {"items", items}};
            // A blank line ends an event in this format and a line break would split the data
            // field, so the JSON is dumped compactly; breaks inside texts are escaped by dump.
            const std::string text = "id: " + std::to_string(sample.at("sample").get<uint64_t>()) +
                                     "\nevent: sample\ndata: " +
                                     data.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
            return sink.write(text.data(), text.size());
        },
        [this, reader](bool) { streams_.Leave(reader); });
}

} // namespace boardctl::serve
