// The parts of boardctl serve that need no server: the token file, the
// request bodies and headers, the metrics' text and the streams' queues.
#include <gtest/gtest.h>

#include "tools/boardctl/serve/api_requests.h"
#include "tools/boardctl/serve/event_stream.h"
#include "tools/boardctl/serve/metrics_format.h"
#include "tools/boardctl/serve/token_store.h"

namespace serve_units_test {

using namespace boardctl::serve;
using Json = nlohmann::ordered_json;

// A round trip comes first: the digests of two made-up tokens are written as text, parsed back and
// used to check tokens. After that, broken texts must give no digests and a reason.
TEST(TokenFile, ReadsWhatItWritesAndRefusesTheRest)
{
    const TokenDigests digests{DigestOf("ro_a"), DigestOf("rw_b")};
    const ParsedTokens back = ParseTokenFile(TokenFileText(digests));
    ASSERT_TRUE(back.digests) << back.error;
    EXPECT_EQ(CheckToken(*back.digests, "ro_a"), Access::kReadOnly);
    EXPECT_EQ(CheckToken(*back.digests, "rw_b"), Access::kReadWrite);
    EXPECT_EQ(CheckToken(*back.digests, "rw_c"), std::nullopt);
    EXPECT_EQ(CheckToken(*back.digests, ""), std::nullopt);

    const std::string hex(64, 'a');
    // The texts fail for these reasons, in order: no JSON at all, an array instead of an object,
    // no format, no read-write digest, a digest of 63 digits, upper-case digits, and a number
    // where a string belongs.
    const std::string cases[] = {
        "",
        "[]",
        R"({"read-only": ")" + hex + R"(", "read-write": ")" + hex + R"("})",
        R"({"format": "boardctl-serve-tokens/1", "read-only": ")" + hex + R"("})",
        R"({"format": "boardctl-serve-tokens/1", "read-only": ")" + hex + R"(", "read-write": ")" + hex.substr(1) + R"("})",
        R"({"format": "boardctl-serve-tokens/1", "read-only": ")" + hex + R"(", "read-write": ")" + std::string(64, 'A') + R"("})",
        R"({"format": "boardctl-serve-tokens/1", "read-only": 1, "read-write": ")" + hex + R"("})",
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(text);
        const ParsedTokens parsed = ParseTokenFile(text);
        EXPECT_FALSE(parsed.digests);
        EXPECT_FALSE(parsed.error.empty());
    }
}

TEST(Requests, SetBodiesAndRestoreBodies)
{
    // A single string and a list of strings both end up in the values vector, so code behind the
    // parser handles one shape. Flags the body leaves out are false.
    const Parsed<SetBody> one = ParseSetBody(R"({"value": "1.2V", "store": true})");
    ASSERT_TRUE(one.body) << one.error;
    EXPECT_EQ(one.body->values, std::vector<std::string>{"1.2V"});
    EXPECT_TRUE(one.body->store);
    EXPECT_FALSE(one.body->apply || one.body->raw);
    const Parsed<SetBody> words = ParseSetBody(R"({"value": ["offset=-50mV", "mode=1"], "apply": true})");
    ASSERT_TRUE(words.body);
    EXPECT_EQ(words.body->values.size(), 2u);
    // Refused in turn: no JSON, no object, an empty list, a list holding a number, a body without
    // value, a flag that is no boolean, and an unknown key.
    for (const char *bad : {"", "1", R"({"value": []})", R"({"value": [1]})", R"({"raw": true})",
                            R"({"value": "1", "store": 1})", R"({"value": "1", "extra": 0})"}) {
        SCOPED_TRACE(bad);
        const Parsed<SetBody> parsed = ParseSetBody(bad);
        EXPECT_FALSE(parsed.body);
        EXPECT_FALSE(parsed.error.empty());
    }
    // A restore body may be empty, whereas ParseSetBody refuses the empty text above.
    EXPECT_TRUE(ParseRestoreBody("").body);
    EXPECT_EQ(ParseRestoreBody(R"({"items": ["a", "b"], "forget": true})").body->items.size(), 2u);
    EXPECT_FALSE(ParseRestoreBody(R"({"items": "a"})").body);
}

TEST(Requests, BearerHeadersHostsAndIntervals)
{
    EXPECT_EQ(BearerToken("Bearer abc"), "abc");
    // The scheme is matched with its exact case and one space, and what follows must be a single
    // non-empty word.
    for (const char *bad : {"", "Bearer ", "bearer abc", "Basic abc", "Bearer a b", "Bearerabc"})
        EXPECT_EQ(BearerToken(bad), std::nullopt) << bad;
    struct Case {
        const char *host;
        bool ours;
    };
    for (const Case c : {Case{"127.0.0.1:8080", true}, {"localhost:8080", true}, {"127.0.0.1", true},
                         {"localhost:80", false}, {"127.0.0.1:", false}, {"evil:8080", false},
                         {"localhost.evil:8080", false}, {"", false}, {"[::1]:8080", false},
                         {"[127.0.0.1]:8080", false}, {"[localhost]:8080", false}})
        EXPECT_EQ(HostIsOurs(c.host, "127.0.0.1", 8080), c.ours) << c.host;
    EXPECT_TRUE(HostIsOurs("[::1]:8080", "::1", 8080));
    EXPECT_TRUE(HostIsOurs("[::1]", "::1", 8080));
    // The text is in seconds and the result counts steps of the given period: 1 s over 250 ms
    // gives 4. Zero is raised to 1, as a stream cannot send every 0th sample.
    EXPECT_EQ(ParseStreamEvery("1", std::chrono::milliseconds(250)).body, 4u);
    EXPECT_EQ(ParseStreamEvery("0", std::chrono::milliseconds(250)).body, 1u);
    for (const char *bad : {"", "x", "-1", "1e9", "nan", "1s"})
        EXPECT_FALSE(ParseStreamEvery(bad, std::chrono::milliseconds(250)).body) << bad;
}

// hwmon's numbering (in from 0, the others from 1), the values in the
// metrics' units, and a reading that failed: no value, a failure mark.
TEST(Metrics, NamesUnitsAndFailedReadings)
{
    // Five readings go in and four sensors come out: Ratio has no unit and gets no sensor. Board
    // is therefore at index 3, and as the second temperature it becomes temp2.
    const std::vector<Sensor> sensors = NumberSensors({{"0x1", "CPU", "\u00B0C"},
                                                       {"0x2", "Vcore", "mV"},
                                                       {"0x3", "Ratio", ""},
                                                       {"0x4", "Fan \"A\"", "rpm"},
                                                       {"0x5", "Board", "\u00B0C"}});
    ASSERT_EQ(sensors.size(), 4u);
    EXPECT_EQ(sensors[0].sensor, "temp1");
    EXPECT_EQ(sensors[1].sensor, "in0");
    EXPECT_EQ(sensors[2].sensor, "fan1");
    EXPECT_EQ(sensors[3].sensor, "temp2");
    const auto reading = [](const char *id, double number, const char *unit) {
        return Json{{"id", id}, {"get", {{"result", 1}, {"value", {{"number", number}, {"unit", unit}}}}}};
    };
    // One sample with three good readings and one refused: the fan's get has result 2 and no
    // value, where the helper above writes result 1 with a number and a unit.
    const Json sample = {{"sample", 7},
                         {"time", "t"},
                         {"items",
                          {reading("0x1", 45.5, "\u00B0C"), reading("0x2", 1296, "mV"),
                           {{"id", "0x4"}, {"get", {{"result", 2}, {"result_name", "NOT_HANDLED"}}}},
                           reading("0x5", 30, "\u00B0C")}}};
    const std::string text = MetricsText(sensors, sample);
    // 1296 mV must appear as 1.296 volts, and the quotes in the fan's label must be escaped or
    // they would end the label value early. The failure mark is written for good readings too, as
    // 0.
    for (const char *line : {"node_hwmon_temp_celsius{chip=\"boardctl32\",sensor=\"temp1\"} 45.5\n",
                             "node_hwmon_in_volts{chip=\"boardctl32\",sensor=\"in0\"} 1.296\n",
                             "node_hwmon_sensor_label{chip=\"boardctl32\",label=\"Fan \\\"A\\\"\",sensor=\"fan1\"} 1\n",
                             "boardctl_sensor_read_failed{chip=\"boardctl32\",sensor=\"fan1\"} 1\n",
                             "boardctl_sensor_read_failed{chip=\"boardctl32\",sensor=\"temp2\"} 0\n",
                             "boardctl_sample_number 7\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("node_hwmon_fan_rpm{"), std::string::npos) << text;
    EXPECT_EQ(text.find("node_hwmon_fan_rpm"), std::string::npos) << text; // no family without a value
}

// A reader that falls its queue's length behind is dropped and loses what
// it had not read; the others keep theirs.
TEST(Streams, ASlowReaderIsDroppedTheOthersKeepUp)
{
    // Each reader's queue holds three events.
    EventStreams streams(3);
    const auto slow = streams.Open();
    const auto quick = streams.Open();
    // The slow reader never reads: events 0, 1 and 2 fill its queue, so event 3 drops it and
    // Publish returns 1. Event 4 finds it gone and returns 0. The quick reader takes each event at
    // once and never has more than one waiting.
    for (int i = 0; i < 5; ++i) {
        const size_t dropped = streams.Publish(std::make_shared<const Json>(Json{{"sample", i}}));
        EXPECT_EQ(dropped, i == 3 ? 1u : 0u) << i;
        // A wait of zero means the event must already be queued when Publish returns.
        ASSERT_TRUE(quick->Next(std::chrono::milliseconds(0)));
    }
    EXPECT_TRUE(slow->Dropped());
    EXPECT_TRUE(slow->Ended());
    // The three events still queued went with the drop, so nothing is left to read.
    EXPECT_FALSE(slow->Next(std::chrono::milliseconds(0)));
    EXPECT_EQ(streams.Readers(), 1u);
    EXPECT_EQ(streams.DroppedTotal(), 1u);
    streams.CloseAll();
    EXPECT_TRUE(quick->Ended());
    // Once the streams are closed, a new reader gets a null pointer, which callers of Open must
    // expect.
    EXPECT_EQ(streams.Open(), nullptr);
}

} // namespace serve_units_test
