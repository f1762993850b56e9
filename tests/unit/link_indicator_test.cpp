// What the connection indicators say for each state of the two links.
#include "ui/link_indicator.h"

#include <gtest/gtest.h>

#include <chrono>

namespace daduzo {
namespace {

using Look = LinkIndicator::Look;

// 10:00:05 and 09:58:00 UTC (the tests run with TZ=UTC).
const TimePoint kSince =
    TimePoint{} + std::chrono::hours(24 * 20000 + 10) + std::chrono::seconds(5);
const TimePoint kEarlier = kSince - std::chrono::seconds(125);

TEST(LinkIndicator, AmiStates) {
    struct Case {
        const char* name;
        AmiHealth health;
        LinkError last_error;
        Look look;
        std::string tooltip;
    } cases[] = {
        {"connecting at start",
         {AmiHealth::State::kConnecting, "", {}},
         {},
         Look::kWaiting,
         "AMI: conectando."},
        {"up",
         {AmiHealth::State::kUp, "", kSince},
         {},
         Look::kOk,
         "AMI: conectado desde 10:00:05."},
        {"up again, last loss kept",
         {AmiHealth::State::kUp, "", kSince},
         {"Connection reset by peer", kEarlier},
         Look::kOk,
         "AMI: conectado desde 10:00:05.\nÚltimo erro (09:58:00): Connection reset by peer"},
        {"lost",
         {AmiHealth::State::kDown, "Connection refused", kSince},
         {"Connection refused", kSince},
         Look::kRetrying,
         "AMI: sem conexão, reconectando desde 10:00:05.\n"
         "Último erro (10:00:05): Connection refused"},
        {"refused",
         {AmiHealth::State::kRefused, "Authentication failed", kSince},
         {"Authentication failed", kSince},
         Look::kRefused,
         "AMI: login recusado pelo servidor desde 10:00:05.\n"
         "Último erro (10:00:05): Authentication failed\n"
         "Verifique o usuário e a senha do AMI no servidor."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkIndicator shown = DescribeAmiLink(c.health, c.last_error);
        EXPECT_EQ(shown.look, c.look);
        EXPECT_EQ(shown.text, "AMI");
        EXPECT_EQ(shown.tooltip, c.tooltip);
        EXPECT_EQ(shown.tooltip.substr(0, shown.state.size()), shown.state);
    }
}

TEST(LinkIndicator, WebStates) {
    struct Case {
        const char* name;
        WebHealth health;
        LinkError last_error;
        Look look;
        std::string tooltip;
    } cases[] = {
        {"no answer yet", {}, {}, Look::kWaiting, "Serviço web: nenhuma resposta ainda."},
        {"answering",
         {WebHealth::State::kAnswering, kSince},
         {},
         Look::kOk,
         "Serviço web: respondendo desde 10:00:05."},
        {"failing",
         {WebHealth::State::kFailing, kEarlier},
         {"Couldn't connect to server", kSince},
         Look::kFailing,
         "Serviço web: falhando desde 09:58:00.\n"
         "Último erro (10:00:05): Couldn't connect to server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkIndicator shown = DescribeWebLink(c.health, c.last_error);
        EXPECT_EQ(shown.look, c.look);
        EXPECT_EQ(shown.text, "Web");
        EXPECT_EQ(shown.tooltip, c.tooltip);
    }
}

}  // namespace
}  // namespace daduzo
