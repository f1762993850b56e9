// What the simulator reads from its users: the command line, the config file
// and the query strings of the web service.
#include <gtest/gtest.h>

#include "query_string.h"
#include "sim_arguments.h"
#include "sim_config.h"

namespace daduzo::sim {
namespace {

// Sets every option in one argument list and checks each field it lands in; "--call-interval 5-9"
// is split at the dash into a minimum of 5 and a maximum of 9.
TEST(SimArguments, OptionsAndTheirErrors) {
    const auto parsed = ParseArguments({"--address", "127.0.0.2", "--ami-port", "0", "--http-port",
                                        "8080", "--seed", "42", "--call-interval", "5-9",
                                        "--events-per-second", "2.5", "--config", "c.json"});
    EXPECT_EQ(parsed.options.address, "127.0.0.2");
    EXPECT_EQ(parsed.options.ami_port, 0);
    EXPECT_EQ(parsed.options.http_port, 8080);
    EXPECT_EQ(parsed.options.seed, 42u);
    EXPECT_EQ(parsed.options.call_min_seconds, 5);
    EXPECT_EQ(parsed.options.call_max_seconds, 9);
    EXPECT_EQ(parsed.options.events_per_second, 2.5);
    EXPECT_EQ(parsed.options.config_path, "c.json");
    // A lone "0" is accepted as an interval and leaves the maximum at 0, the same no-callers
    // setting TestOptions uses, while a lone nonzero value such as "3" is refused below.
    EXPECT_EQ(ParseArguments({"--call-interval", "0"}).options.call_max_seconds, 0);
    EXPECT_TRUE(ParseArguments({"--help"}).help);
    // "--nats" fills a field beside options rather than inside it; an empty command line leaves it
    // at 0, yet an explicit "--nats 0" is refused below.
    const auto bridged = ParseArguments({"--nats", "4222", "--timestamp-events"});
    EXPECT_EQ(bridged.nats_port, 4222);
    EXPECT_TRUE(bridged.options.timestamp_events);
    EXPECT_EQ(ParseArguments({}).nats_port, 0);

    // Each list must throw UsageError: a port above 65535, trailing letters, a flag with no value,
    // a reversed or one-number range, a range starting at 0, a negative rate, a non-numeric seed,
    // an unknown flag and a bare word.
    const std::vector<std::vector<std::string>> bad = {
        {"--ami-port", "65536"},
        {"--http-port", "80x"},
        {"--http-port"},
        {"--call-interval", "9-5"},
        {"--call-interval", "3"},
        {"--call-interval", "0-5"},
        {"--events-per-second", "-1"},
        {"--seed", "x"},
        {"--nats", "0"},
        {"--nats"},
        {"--bogus", "1"},
        {"stray"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.front());
        EXPECT_THROW(ParseArguments(args), UsageError);
    }
}

TEST(SimConfigFile, MistakesAreNamed) {
    // One valid agent in queue "q", reused so each bad document below differs from an accepted one
    // in a single spot.
    const std::string agents =
        R"("agents":[{"code":"1","password":"p","name":"A","ramal":"10","queues":["q"]}])";
    const std::string base = R"({"ami_users":[{"user":"u","secret":"s"}],"queues":[{"name":"q"}],)";
    const auto config = ParseSimConfig(base + agents + "}");
    // With no "canal" given, the channel is built from the ramal, "10" becoming "SIP/10", and
    // "automatic" is true when left out.
    EXPECT_EQ(config.agents[0].canal, "SIP/10");  // the default channel
    EXPECT_TRUE(config.agents[0].automatic);

    struct Case {
        std::string json;
        const char* message_part;
    };
    // Each document must be refused with a message containing message_part: no ami_users, an agent
    // in an undeclared queue, a "!" in a name, no password, a string pause id, and two agents on
    // ramal 10.
    const Case cases[] = {
        {"[", "not a JSON object"},
        {R"({"queues":[{"name":"q"}],)" + agents + "}", "\"ami_users\""},
        {base + R"("agents":[{"code":"1","password":"p","name":"A","ramal":"10","queues":["x"]}]})",
         "unknown queue x"},
        {base + R"("agents":[{"code":"1","password":"p","name":"A!B","ramal":"10"}]})",
         "must not contain"},
        {base + R"("agents":[{"code":"1","name":"A","ramal":"10"}]})", "\"password\""},
        {base + agents + R"(,"pauses":[{"id":"1","description":"x"}]})", "whole-number"},
        {base + R"("agents":[{"code":"1","password":"p","name":"A","ramal":"10"},)"
                R"({"code":"2","password":"p","name":"B","ramal":"10"}]})",
         "ramal 10 twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // A try/catch is used instead of EXPECT_THROW so the message text can be checked; reaching
        // ADD_FAILURE means the document was accepted.
        try {
            ParseSimConfig(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
    // A path that cannot be opened throws runtime_error as well.
    EXPECT_THROW(LoadSimConfig("/nonexistent/sim.json"), std::runtime_error);
}

TEST(QueryString, DecodesLikeTheDesktopEncodes) {
    struct Case {
        const char* raw;
        const char* name;
        std::optional<std::string> value;
    };
    // A raw "+" stays a plus and only "%20" gives a space; the first of repeated names wins; a
    // name without "=" reads as empty, while an absent name gives nullopt, not an empty string.
    // The UTF-8 value is split into two literals so the hex escape cannot swallow the following
    // "a".
    const Case cases[] = {
        {"command=%2A21000%23&canal=2001", "command", "*21000#"},
        {"command=%2A21000%23&canal=2001", "canal", "2001"},
        {"fila=suporte|vendas", "fila", "suporte|vendas"},
        {"canal=local/1001@agentes-dial", "canal", "local/1001@agentes-dial"},
        {"senha=a+b", "senha", "a+b"},
        {"senha=a%2Bb%20c", "senha", "a+b c"},
        {"fila=cobran%C3%A7a", "fila",
         "cobran\xc3\xa7"
         "a"},
        {"agente=", "agente", ""},
        {"agente", "agente", ""},
        {"a=1&a=2", "a", "1"},
        {"senha=a&b=c", "senha", "a"},  // "&" in a raw value splits the query
        {"x=1", "agente", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        const auto q = Query::Parse(c.raw);
        // ASSERT ends the test at the first parse failure, so q is never dereferenced when empty.
        ASSERT_TRUE(q);
        EXPECT_EQ(q->Get(c.name), c.value);
    }
    // A lone "%", a single hex digit, non-hex digits, or a bad escape in the name make Parse
    // return an empty result instead of a partial query.
    for (const char* bad : {"a=%", "a=%2", "a=%zz", "%G1=1"}) {
        EXPECT_FALSE(Query::Parse(bad)) << bad;
    }
}

}  // namespace
}  // namespace daduzo::sim
