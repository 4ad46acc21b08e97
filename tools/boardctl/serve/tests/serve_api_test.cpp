// boardctl serve over loopback: one server for the program, on a free
// port, with a state folder of its own; requests through cpp-httplib's
// client as any other program would send them.
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tools/boardctl/serve/tests/serve_process.h"

namespace serve_api_test {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using serve_test::ServeProcess;

// The tests share one server and one state folder, so a value set, a journal entry or a dropped
// reader stays for the tests after it. Tests therefore compare with a value read beforehand, or
// search a list for their own entry, rather than count on a fresh server.
class ServeApiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder must exist before the server starts: the child's error file is created in it,
        // next to the state folder.
        folder_ = new fs::path(serve_test::ScratchFolder("api"));
        server_ = new ServeProcess(*folder_ / "state", {}, {"--interval", "0.05"});
    }
    static void TearDownTestSuite()
    {
        // The server goes first, so that it no longer writes to the folder while that is being
        // removed.
        delete server_;
        fs::remove_all(*folder_);
        delete folder_;
    }

    // Each call makes a new client with a connection of its own, so a request that was refused or
    // cut short leaves nothing behind for the next one.
    static httplib::Client Client()
    {
        httplib::Client client("127.0.0.1", server_->Port());
        client.set_read_timeout(30, 0);
        return client;
    }
    static httplib::Headers Bearer(const std::string &token) { return {{"Authorization", "Bearer " + token}}; }
    static Json Body(const httplib::Result &result)
    {
        // With exceptions off, a body that is not JSON gives a discarded value instead of a throw.
        // The result must hold a response, so callers that are unsure assert it first.
        return Json::parse(result->body, nullptr, false);
    }
    // A GET that reads the answer's head and leaves (the stream never ends
    // by itself).
    static int StatusOfGet(const std::string &path, const httplib::Headers &headers)
    {
        // The status is kept from the response handler because leaving a stream early turns the
        // result into an error that has no status. No answer at all gives -1.
        httplib::Client client = Client();
        int status = 0;
        const auto result = client.Get(
            path.c_str(), headers,
            [&](const httplib::Response &response) {
                // Returning false cancels the transfer. That happens here for a stream that was
                // accepted; a refusal (401, say) or an ordinary answer goes on to its body.
                status = response.status;
                return response.status != 200 || path.find("/api/stream") == std::string::npos;
            },
            [&](const char *, size_t) { return path.find("/api/stream") == std::string::npos; });
        // A status noted by the handler wins over the result, so an accepted stream that was
        // cancelled still reports 200.
        return status != 0 ? status : result ? result->status : -1;
    }
    static int Status(const char *method, const std::string &path, const std::string &body,
                      const httplib::Headers &headers)
    {
        // A GET ignores the body argument; any other method name is sent as a POST.
        if (std::string(method) == "GET")
            return StatusOfGet(path, headers);
        const auto result = Client().Post(path.c_str(), headers, body, "application/json");
        return result ? result->status : -1;
    }
    // The session as the read-only token sees it.
    static Json Session()
    {
        return Body(Client().Get("/api/session", Bearer(server_->ReadOnly())));
    }

    static fs::path *folder_;
    static ServeProcess *server_;
};

// Both are set in SetUpTestSuite and freed in TearDownTestSuite; no test may replace them.
fs::path *ServeApiTest::folder_ = nullptr;
ServeProcess *ServeApiTest::server_ = nullptr;

// Every endpoint refuses a request without a token and with a wrong one;
// the read-only token reads, and only the read-write token changes.
TEST_F(ServeApiTest, EveryEndpointNeedsItsToken)
{
    struct Endpoint {
        const char *method;
        const char *path;
        const char *body;
        bool changes;  // needs the read-write token
        int answered;  // the status with the right token
    };
    // The paths are percent-encoded as they go over the wire. The two POST rows really run with
    // the read-write token: one sets an item on the shared board, the other restores an empty list
    // and so names no item.
    const Endpoint endpoints[] = {
        {"GET", "/api/session", "", false, 200},
        {"GET", "/api/items", "", false, 200},
        {"GET", "/api/items/CPU%20C%20states", "", false, 200},
        {"GET", "/api/changes", "", false, 200},
        {"GET", "/api/stream?item=CPU", "", false, 200},
        {"GET", "/metrics", "", false, 200},
        {"POST", "/api/items/Intel(R)%20SpeedStep(tm)", R"({"value": "1"})", true, 200},
        {"POST", "/api/restore", R"({"items": []})", true, 200},
    };
    // The same string is searched for in the server's log at the end of the test, so it has to be
    // one that would not turn up there by chance.
    const std::string wrong = "rw_" + std::string(64, '0');
    for (const Endpoint &endpoint : endpoints) {
        SCOPED_TRACE(std::string(endpoint.method) + " " + endpoint.path);
        // Five requests go to each endpoint: no token, a wrong one and another scheme must give
        // 401; the read-only token gives 403 where a change is asked for; the read-write token
        // gets the row's own status.
        EXPECT_EQ(Status(endpoint.method, endpoint.path, endpoint.body, {}), 401);
        EXPECT_EQ(Status(endpoint.method, endpoint.path, endpoint.body, Bearer(wrong)), 401);
        EXPECT_EQ(Status(endpoint.method, endpoint.path, endpoint.body, {{"Authorization", "Basic eDp5"}}), 401);
        // 403 rather than 401 tells a client that its token is known but not enough: for
        // /api/restore the read-only token gives 403, for /metrics 200.
        EXPECT_EQ(Status(endpoint.method, endpoint.path, endpoint.body, Bearer(server_->ReadOnly())),
                  endpoint.changes ? 403 : endpoint.answered);
        EXPECT_EQ(Status(endpoint.method, endpoint.path, endpoint.body, Bearer(server_->ReadWrite())),
                  endpoint.answered);
    }
    // Each refusal is logged with what was wrong, never with the token.
    const std::string errors = server_->Errors();
    EXPECT_NE(errors.find("refused GET /metrics from 127.0.0.1"), std::string::npos) << errors;
    EXPECT_NE(errors.find("the read-only token does not change the board"), std::string::npos);
    EXPECT_EQ(errors.find(wrong), std::string::npos);
    // The page asks for the token itself: it carries no reading.
    EXPECT_EQ(Status("GET", "/", "", {}), 200);
}

TEST_F(ServeApiTest, AForeignHostIsRefusedAndOurNamesAreTaken)
{
    // The server listens on a free port, so the expected Host values can only be put together at
    // run time.
    const std::string port = std::to_string(server_->Port());
    struct Case {
        std::string host;
        int status;
    };
    const Case cases[] = {
        {"127.0.0.1:" + port, 200}, {"localhost:" + port, 200}, {"localhost", 200},
        {"attacker.example:" + port, 403}, {"127.0.0.1:1", 403}, {"127.0.0.1.example", 403}, {"", 403},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        httplib::Headers headers = Bearer(server_->ReadOnly());
        // httplib adds a Host header of its own only if the request has none, so this one is what
        // the server sees.
        headers.emplace("Host", c.host);
        const auto result = Client().Get("/api/items", headers);
        // A fatal check, since the lines below read through the result and a failed request has no
        // response behind it.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        if (c.status == 403) {
            EXPECT_EQ(Body(result)["error"]["code"], 2) << result->body;
        }
    }
}

TEST_F(ServeApiTest, OversizedBodiesAndHeadersAreRefused)
{
    // The body is well-formed JSON of 20013 bytes (11 before the digits, 20000 digits, 2 after),
    // and the token is the right one, so the size is what is left to refuse.
    const std::string big = R"({"value": ")" + std::string(20000, '1') + R"("})";
    const auto body = Client().Post("/api/items/CPU%20C%20states", Bearer(server_->ReadWrite()), big,
                                    "application/json");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->status, 413);
    httplib::Headers headers = Bearer(server_->ReadOnly());
    headers.emplace("X-Filler", std::string(10000, 'x'));
    const auto header = Client().Get("/api/items", headers);
    // Two outcomes count as a refusal: the server closes the connection without an answer, or it
    // answers with an error status.
    EXPECT_TRUE(!header || header->status >= 400);
    // The item was not touched, and the server still answers.
    const auto item = Client().Get("/api/items/CPU%20C%20states", Bearer(server_->ReadOnly()));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->status, 200);
}

// A set answers as boardctl --json set does, with its read-back; its
// original reaches the journal, so changes lists it and restore undoes it.
TEST_F(ServeApiTest, ASetIsReadBackJournaledAndRestored)
{
    const auto before = Client().Get("/api/items/CPU%20C%20states", Bearer(server_->ReadOnly()));
    ASSERT_TRUE(before);
    // The raw value is kept as JSON and not as a number, so that it can be compared as it stands
    // with the journal's original and with the value after the restore.
    const Json original = Body(before)["get"]["value"]["raw"];

    // The request asks for store and not for apply, which is why the answer's list of operations
    // below must hold store alone.
    const auto set = Client().Post("/api/items/CPU%20C%20states", Bearer(server_->ReadWrite()),
                                   R"({"value": "0", "store": true})", "application/json");
    ASSERT_TRUE(set);
    ASSERT_EQ(set->status, 200) << set->body;
    // The header carries the exit code that the command line would have ended with, next to the
    // HTTP status.
    EXPECT_EQ(set->get_header_value("X-Boardctl-Exit"), "0");
    const Json answer = Body(set);
    EXPECT_EQ(answer["id"], "0x0B070061");
    EXPECT_EQ(answer["set"]["operation"], Json::array({"store"}));
    EXPECT_EQ(answer["set"]["readback"]["outcome"], "stored") << answer.dump(2);
    EXPECT_EQ(answer["set"]["readback"]["get"]["value"]["raw"], 0);

    // The item was set by its name and is read here by its id, so this also shows that both forms
    // lead to the same item.
    const Json item = Body(Client().Get("/api/items/0x0B070061", Bearer(server_->ReadOnly())));
    EXPECT_EQ(item["get"]["value"]["raw"], 0);
    std::ifstream journal(*folder_ / "state" / "boardctl-journal.json");
    // A journal that is missing or broken parses to a discarded value; its dump does not hold the
    // name, so the check below fails with that dump as its message instead of throwing.
    const Json entries = Json::parse(journal, nullptr, false);
    EXPECT_NE(entries.dump().find("CPU C states"), std::string::npos) << entries.dump();

    const Json changes = Body(Client().Get("/api/changes", Bearer(server_->ReadOnly())));
    bool listed = false;
    // Other tests may have left changes of their own on the shared server, so the list is searched
    // for an entry that matches in both id and original value.
    for (const Json &change : changes["changes"])
        listed = listed || (change["id"] == "0x0B070061" && change["original"]["raw"] == original);
    EXPECT_TRUE(listed) << changes.dump(2);

    // Naming the item limits the restore to it, so it is the first entry of the answer whatever
    // else the journal holds.
    const auto restore = Client().Post("/api/restore", Bearer(server_->ReadWrite()),
                                       R"({"items": ["CPU C states"]})", "application/json");
    ASSERT_TRUE(restore);
    EXPECT_EQ(restore->status, 200) << restore->body;
    EXPECT_EQ(Body(restore)["restored"][0]["id"], "0x0B070061");
    EXPECT_EQ(Body(Client().Get("/api/items/0x0B070061", Bearer(server_->ReadOnly())))["get"]["value"]["raw"],
              original);
}

// Refusals carry boardctl's error object, its exit code and a status
// that fits.
TEST_F(ServeApiTest, RefusedSetsAnswerTheErrorObject)
{
    // The HTTP status and boardctl's own code are checked apart, because one code can go with
    // several statuses: code 4 comes with 404 for an unknown item and with 422 for a value the
    // item does not take.
    struct Case {
        const char *path;
        const char *body;
        int status;
        int code;
        const char *message; // a part of it
    };
    // The rows with status 400 and code 2 are faults of the request itself: a value given as a
    // number instead of a string, an unknown member, a body that is not JSON, and a flag that is
    // not a boolean.
    const Case cases[] = {
        {"/api/items/No%20Such%20Item", R"({"value": "1"})", 404, 4, "No Such Item"},
        {"/api/items/BCLK%20Frequency", R"({"value": "1000MHz", "apply": true})", 422, 4, "out of range"},
        {"/api/items/Nova%20Overclocking", R"({"value": "warp", "store": true})", 422, 4, "warp"},
        {"/api/items/CPU%20C%20states", R"({"value": 1})", 400, 2, "'value'"},
        {"/api/items/CPU%20C%20states", R"({"value": "1", "unknown": true})", 400, 2, "unknown"},
        {"/api/items/CPU%20C%20states", "not json", 400, 2, "JSON"},
        {"/api/restore", R"({"items": ["CPU Fan Duty"], "forget": "yes"})", 400, 2, "forget"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        const auto result = Client().Post(c.path, Bearer(server_->ReadWrite()), c.body, "application/json");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << result->body;
        const Json error = Body(result)["error"];
        EXPECT_EQ(error["code"], c.code) << result->body;
        // Just a part of the message is compared, chosen to name the culprit, so the rest of the
        // wording may change without breaking the test.
        EXPECT_NE(error["message"].get<std::string>().find(c.message), std::string::npos) << result->body;
    }
    EXPECT_EQ(Client().Get("/api/items/No%20Such%20Item", Bearer(server_->ReadOnly()))->status, 404);
}

// On the real machine without --allow-writes, sets and restores are refused
// before they reach an item (the real machine's libraries over an empty
// folder standing for "/", so that nothing of this machine is touched).
TEST(ServeRealMachineTest, ChangesWithoutAllowWritesAreRefused)
{
    const fs::path folder = serve_test::ScratchFolder("real");
    fs::create_directories(folder / "root");
    // The child inherits these through fork and execv, so they must be set before the ServeProcess
    // is constructed.
    setenv("HWACC_ROOT", (folder / "root").c_str(), 1);
    setenv("XDG_STATE_HOME", (folder / "xdg").c_str(), 1);
    {
        // The last argument leaves out --state, so the first one merely places and names the
        // child's error file. The block ends the server before the folder is removed.
        ServeProcess server(folder / "server", {"--machine", "real"}, {"--interval", "1"}, false);
        // The child has had its own copy since the fork, so unsetting them here does not touch it,
        // while servers started later in this program do not inherit them.
        unsetenv("HWACC_ROOT");
        unsetenv("XDG_STATE_HOME");
        httplib::Client client("127.0.0.1", server.Port());
        client.set_read_timeout(30, 0);
        const httplib::Headers bearer{{"Authorization", "Bearer " + server.ReadWrite()}};
        // Both bodies are well formed and the token may change things, so the refusal comes from
        // the missing option. The third member is the start of the message that tells a set from a
        // restore.
        for (const auto &[path, body, what] :
             {std::tuple{"/api/items/BCLK%20Frequency", R"({"value": "100MHz", "store": true})", "set refused: "},
              std::tuple{"/api/restore", R"({"items": []})", "restore refused: "}}) {
            const auto result = client.Post(path, bearer, body, "application/json");
            ASSERT_TRUE(result) << path;
            EXPECT_EQ(result->status, 403) << result->body;
            const Json error = Json::parse(result->body, nullptr, false)["error"];
            EXPECT_EQ(error["code"], 10) << result->body;
            EXPECT_NE(error["message"].get<std::string>().find(std::string(what)), std::string::npos) << result->body;
            EXPECT_NE(error["message"].get<std::string>().find("needs --allow-writes"), std::string::npos);
        }
        EXPECT_EQ(client.Get("/api/items", bearer)->status, 200) << "reads still run";
    }
    fs::remove_all(folder);
}

// Samples arrive with advancing numbers and times; a client that leaves
// ends its stream.
TEST_F(ServeApiTest, AStreamDeliversSamplesUntilTheClientLeaves)
{
    std::vector<Json> events;
    std::string buffer;
    const auto result = Client().Get(
        "/api/stream?item=CPU&item=monitor/CPU%20Fan", Bearer(server_->ReadOnly()),
        [&](const char *data, size_t size) {
            // A chunk may end in the middle of an event or hold several. The text is gathered and
            // cut at each blank line, and an unfinished tail waits in the buffer for the next
            // chunk.
            buffer.append(data, size);
            for (size_t end; (end = buffer.find("\n\n")) != std::string::npos;) {
                const std::string event = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                // An event without a data line is passed over. The offset 6 is the length of the
                // marker, so the parser starts at the JSON itself.
                if (const size_t at = event.find("data: "); at != std::string::npos)
                    events.push_back(Json::parse(event.substr(at + 6)));
            }
            // Returning false once four events are in makes httplib give up the transfer; the
            // temporary client then closes the connection, which is the leaving that the rest of
            // the test looks at.
            return events.size() < 4;
        });
    ASSERT_EQ(events.size(), 4u);
    for (size_t i = 1; i < events.size(); ++i) {
        EXPECT_GT(events[i]["sample"], events[i - 1]["sample"]);
        // The times are compared as text; a fixed-width form with the year first and the
        // milliseconds last sorts in the order of time.
        EXPECT_GT(events[i]["time"].get<std::string>(), events[i - 1]["time"].get<std::string>());
    }
    // The items come in the order of the query: CPU first, then the fan, which was asked for by
    // name and is recognised here by its id.
    ASSERT_EQ(events[0]["items"].size(), 2u);
    EXPECT_EQ(events[0]["items"][0]["name"], "CPU");
    EXPECT_EQ(events[0]["items"][0]["get"]["value"]["unit"], "\u00B0C");
    EXPECT_EQ(events[0]["items"][1]["id"], "0x06040013");
    // The stream's thread sees the closed connection at its next write.
    int readers = -1;
    // Polls for up to 10 s (200 tries 50 ms apart). Starting at -1 makes sure that the server is
    // asked at least once.
    for (int tries = 0; tries < 200 && readers != 0; ++tries) {
        readers = Session()["streams"].get<int>();
        if (readers != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(readers, 0);
    // A stream of an item that is not sampled is refused before it starts.
    EXPECT_EQ(StatusOfGet("/api/stream?item=CPU%20C%20states", Bearer(server_->ReadOnly())), 422);
    EXPECT_EQ(StatusOfGet("/api/stream?interval=soon", Bearer(server_->ReadOnly())), 400);
}

// A reader that stops reading is dropped once it is a few samples behind:
// the server does not keep what it did not take.
TEST_F(ServeApiTest, ASlowReaderIsDropped)
{
    // The count runs for the server's whole life, so the test looks for a rise by one and not for
    // a fixed number.
    const size_t droppedBefore = Session()["dropped"].get<size_t>();
    // A bare socket is used because httplib would go on reading the answer; this one sends its
    // request and never receives.
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    const int small = 2048;
    // The receive buffer is made small before connect, while it can still shape the window offered
    // to the server. The server's writes then stall sooner and its queue for this reader starts to
    // fill.
    setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server_->Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const std::string request = "GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server_->Port()) +
                                "\r\nAuthorization: Bearer " + server_->ReadOnly() + "\r\n\r\n";
    ASSERT_EQ(send(sock, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    size_t dropped = droppedBefore;
    // Waits for up to 30 s. Once the writes stall, a queue of 16 events at one sample per 0.05 s
    // takes about 0.8 s to fill; the socket buffers on both sides have to fill before that.
    for (int tries = 0; tries < 600 && dropped == droppedBefore; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        dropped = Session()["dropped"].get<size_t>();
    }
    close(sock);
    EXPECT_EQ(dropped, droppedBefore + 1);
    EXPECT_NE(server_->Errors().find("fell behind and were dropped"), std::string::npos);
}

TEST_F(ServeApiTest, MetricsPassPromtoolWithHwmonNames)
{
    const auto result = Client().Get("/metrics", Bearer(server_->ReadOnly()));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    const std::string &text = result->body;
    // A string that ends in a space fixes the name and labels but leaves the reading open; one
    // that ends in a newline fixes the value too, as with the 0 that says the sensor was read.
    for (const char *line : {"# TYPE node_hwmon_temp_celsius gauge\n",
                             "node_hwmon_temp_celsius{chip=\"boardctl32\",sensor=\"temp1\"} ",
                             "node_hwmon_fan_rpm{chip=\"boardctl32\",sensor=\"fan1\"} ",
                             "node_hwmon_in_volts{chip=\"boardctl32\",sensor=\"in0\"} ",
                             "node_hwmon_sensor_label{chip=\"boardctl32\",label=\"CPU Fan\",sensor=\"fan1\"} 1\n",
                             "boardctl_sensor_read_failed{chip=\"boardctl32\",sensor=\"temp1\"} 0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    const fs::path file = *folder_ / "metrics.txt";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // shell opens it.
    std::ofstream(file) << text;
    // Error output is joined to standard output so that promtool's complaints end up in the
    // failure message.
    const std::string command = std::string(PROMTOOL) + " check metrics < " + file.string() + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string said;
    char chunk[512];
    // The pipe is read to its end before pclose, so promtool can finish writing and its exit
    // status is its own verdict.
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe))
        said.append(chunk, n);
    EXPECT_EQ(pclose(pipe), 0) << said;
}

// A second server over the same folder on a board whose readings fail:
// the tokens made before hold and none is printed again; the failures
// reach the metrics and a set's answer; SIGTERM stops it cleanly.
TEST_F(ServeApiTest, TokensHoldAcrossStartsAndFailuresReachTheAnswers)
{
    const fs::path tokens = *folder_ / "state" / "boardctl-serve-tokens.json";
    struct stat status {};
    ASSERT_EQ(stat(tokens.c_str(), &status), 0);
    // The mask keeps just the permission bits; st_mode also holds the file type. 0600 means that
    // the owner alone may read and write.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::ifstream file(tokens);
    const std::string stored((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The first three characters are a prefix such as rw_; leaving them out makes the search find
    // the token's own part even if it were stored without the prefix.
    EXPECT_EQ(stored.find(server_->ReadOnly().substr(3)), std::string::npos);
    EXPECT_EQ(stored.find(server_->ReadWrite().substr(3)), std::string::npos);

    const fs::path board = *folder_ / "bare.json";
    std::ofstream(board) << R"({"name": "a board without devices", "variables": []})";
    // The first server is still running over the same state folder, so this one finds the token
    // file already there. Its board has no devices, which makes the readings fail.
    ServeProcess second(*folder_ / "state", {"--board", board.string()}, {"--interval", "0.05"});
    EXPECT_TRUE(second.ReadOnly().empty());
    EXPECT_NE(second.Startup().find("the tokens made before hold"), std::string::npos) << second.Startup();
    httplib::Client client("127.0.0.1", second.Port());
    // The token came from the first server's start and is used on the second, which shows that
    // both accept the same ones.
    const auto metrics = client.Get("/metrics", Bearer(server_->ReadOnly()));
    ASSERT_TRUE(metrics);
    ASSERT_EQ(metrics->status, 200);
    // A failed reading leaves out its value line instead of giving a made-up number; the failure
    // shows as 1 in a series of its own, which is 0 on the healthy board.
    EXPECT_EQ(metrics->body.find("node_hwmon_temp_celsius{"), std::string::npos) << metrics->body;
    EXPECT_NE(metrics->body.find("boardctl_sensor_read_failed{chip=\"boardctl32\",sensor=\"temp1\"} 1\n"),
              std::string::npos);
    const auto get = client.Get("/api/items/monitor/CPU%20Fan", Bearer(server_->ReadOnly()));
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 502) << get->body;
    const Json error = Json::parse(get->body)["error"];
    EXPECT_EQ(error["code"], 5);
    EXPECT_TRUE(error.contains("result"));

    std::string rest;
    // Stop returns the exit code of a process that ended by itself; one killed by the signal would
    // give 128 + 15 = 143. The lines still unread on its output go into rest.
    EXPECT_EQ(second.Stop(SIGTERM, &rest), 0);
    EXPECT_NE(rest.find("stopped"), std::string::npos) << rest;
}

} // namespace serve_api_test
