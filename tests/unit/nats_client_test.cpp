#include "ami/nats_client.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace daduzo {
namespace {

TEST(NatsServers, OneAddressOrACommaSeparatedCluster) {
    struct Case {
        const char* text;
        std::vector<std::string> urls;
    } cases[] = {
        {"nats://pbx.example.local:4222", {"nats://pbx.example.local:4222"}},
        {"tls://pbx.example.local:4222", {"tls://pbx.example.local:4222"}},
        {"nats://a:4222,nats://b:4222,nats://c:4222",
         {"nats://a:4222", "nats://b:4222", "nats://c:4222"}},
        {" nats://a:4222 , nats://b:4222", {"nats://a:4222", "nats://b:4222"}},
        {"127.0.0.1:4222", {"127.0.0.1:4222"}},
        {"nats://pbx", {"nats://pbx"}},
        {"NATS://user:pass@pbx:4222/", {"NATS://user:pass@pbx:4222/"}},
        {"nats://[::1]:4222", {"nats://[::1]:4222"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseServerList(c.text), c.urls);
    }
}

TEST(NatsServers, AWrongAddressIsNamedWithTheReason) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "bad broker address \"\": an empty address"},
        {"nats://a:4222,", "bad broker address \"\": an empty address"},
        {"http://pbx:4222", "bad broker address \"http://pbx:4222\": the scheme must be nats://"},
        {"nats//pbx:4222", "bad broker address \"nats//pbx:4222\": a host cannot hold '/'"},
        {"nats://pbx:42x2", "the port must be a number from 1 to 65535"},
        {"nats://pbx:99999", "the port must be a number from 1 to 65535"},
        {"nats://pbx:", "the port must be a number from 1 to 65535"},
        {"nats://:4222", "no host"},
        {"nats://a:4222,nats://b:0", "bad broker address \"nats://b:0\": the port must be"},
        {"nats://[::1:4222", "an IPv6 address without its closing ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseServerList(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace daduzo
