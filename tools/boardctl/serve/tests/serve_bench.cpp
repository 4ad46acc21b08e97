// Figures of boardctl serve over loopback, printed (not a test): requests
// per second of the item list and of the metrics under a bounded load
// (CONNECTIONS keep-alive connections for SECONDS each), the server's peak
// resident memory, and the time from a reading's change on the simulated
// board to its event at a stream's reader.
//
// boardctl_serve_bench [SECONDS [CONNECTIONS]]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tools/boardctl/serve/tests/serve_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// The rate counts answers with status 200; any other status and a request without an answer count
// as failed.
struct Load {
    double perSecond = 0;
    size_t failed = 0;
};

// The threads share one deadline and the two atomic counters. A request begun before the deadline
// is still counted when it ends after it, and the rate is taken over the seconds asked for. The
// lambdas refer to locals, so the join must come before the return.
Load Hammer(int port, const std::string &token, const char *path, double seconds, int connections)
{
    std::atomic<size_t> done{0}, failed{0};
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i) {
        threads.emplace_back([&] {
            // One client for each thread, so that every thread keeps a connection of its own open
            // across its requests.
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            const httplib::Headers headers{{"Authorization", "Bearer " + token}};
            while (Clock::now() < end) {
                const auto result = client.Get(path, headers);
                if (result && result->status == 200)
                    ++done;
                else
                    ++failed;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    return {static_cast<double>(done) / seconds, failed};
}

std::string Status(int pid, const char *field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The field is given with its colon, and the blanks after it are skipped: "VmRSS:\t   5120
        // kB" gives "5120 kB". A process that is gone or a field that is not there gives "?".
        if (line.starts_with(field))
            return line.substr(line.find_first_not_of(" \t", std::string(field).size()));
    }
    return "?";
}

// Milliseconds since the epoch of "2026-12-24T14:18:35.123Z".
double EventMs(const std::string &time)
{
    std::tm utc{};
    int millis = 0;
    std::sscanf(time.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                &utc.tm_min, &utc.tm_sec, &millis);
    // tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11. timegm reads the
    // fields as UTC, whatever the local time zone.
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    return static_cast<double>(timegm(&utc)) * 1000.0 + millis;
}

// Uses the system clock and not the steady one, because the result is subtracted from times that
// the server wrote into its events; both run on the same machine.
double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The sampler moves the board's clock right after a sample is read, so a
// reading changes then and is first read by the next sample: the time from
// one event's sample to the arrival of the next event.
void Latency(int port, const std::string &token, double interval)
{
    httplib::Client client("127.0.0.1", port);
    std::vector<double> sampleMs, arrivalMs;
    std::string buffer;
    // 20 events at 1 s and 200 at 0.1 s both take about 20 s; 200 at 0.01 s take about 2 s.
    const size_t wanted = interval >= 1.0 ? 20 : 200;
    client.Get("/api/stream?item=monitor/CPU%20Fan", {{"Authorization", "Bearer " + token}},
               [&](const char *data, size_t size) {
                   buffer.append(data, size);
                   for (size_t end; (end = buffer.find("\n\n")) != std::string::npos;) {
                       const std::string event = buffer.substr(0, end);
                       buffer.erase(0, end + 2);
                       if (const size_t at = event.find("data: "); at != std::string::npos) {
                           // The arrival is noted before the JSON is parsed, so that parsing does
                           // not count as delay.
                           arrivalMs.push_back(NowMs());
                           sampleMs.push_back(
                               EventMs(nlohmann::json::parse(event.substr(at + 6))["time"].get<std::string>()));
                       }
                   }
                   return sampleMs.size() < wanted;
               });
    std::vector<double> change, delivery;
    // Starts at the second event, since a change is measured from the sample before it; at an
    // interval of 1 s the change figure thus holds about a second of waiting that delivery does
    // not.
    for (size_t i = 1; i < sampleMs.size(); ++i) {
        change.push_back(arrivalMs[i] - sampleMs[i - 1]);
        delivery.push_back(arrivalMs[i] - sampleMs[i]);
    }
    // Takes its own copy to sort and rounds the position down: of 199 values the median is at
    // index 99 and p99 at 196 (0.99 * 198 = 196.02). No values give 0.
    const auto quantile = [](std::vector<double> values, double q) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[static_cast<size_t>(q * static_cast<double>(values.size() - 1))];
    };
    std::printf("stream, interval %.3f s, %zu events: change to event median %.1f ms, p99 %.1f ms; "
                "sample read to event median %.1f ms, p99 %.1f ms (timestamps in ms)\n",
                interval, sampleMs.size(), quantile(change, 0.5), quantile(change, 0.99), quantile(delivery, 0.5),
                quantile(delivery, 0.99));
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int connections = argc > 2 ? std::atoi(argv[2]) : 4;
    const auto folder = serve_test::ScratchFolder("bench");
    // Each interval gets a new server with a state folder of its own, so each makes and prints new
    // tokens, which ServerProcess needs to know. The destructor ends the server before the next
    // one starts.
    for (const double interval : {1.0, 0.1, 0.01}) {
        serve_test::ServeProcess server(folder / ("state-" + std::to_string(interval)), {},
                                        {"--interval", std::to_string(interval)});
        // The load and the memory figures are taken once, on the slowest sampling. The peak is
        // read before the latency run, so it covers the start and both loads.
        if (interval == 1.0) {
            std::printf("after start: %s resident\n", Status(server.Pid(), "VmRSS:").c_str());
            for (const char *path : {"/api/items", "/metrics"}) {
                const Load load = Hammer(server.Port(), server.ReadOnly(), path, seconds, connections);
                std::printf("%s: %.0f requests/s over %d connections for %.0f s (%zu failed)\n", path,
                            load.perSecond, connections, seconds, load.failed);
            }
            std::printf("peak resident memory of the server: %s\n", Status(server.Pid(), "VmHWM:").c_str());
        }
        Latency(server.Port(), server.ReadOnly(), interval);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
