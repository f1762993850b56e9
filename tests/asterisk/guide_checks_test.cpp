// The checks docs/DEPLOYING.md gives after each step, run on a server set up
// as its steps say: each console command shows what the guide says it shows.
#include <regex>
#include <thread>

#include "asterisk_fixture.h"

namespace daduzo::testing {
namespace {

using GuideChecks = RealAsterisk;

bool Says(const std::string& output, const std::string& pattern) {
    return std::regex_search(output, std::regex(pattern));
}

TEST_F(GuideChecks, EachStepsCheckShowsWhatTheGuideSays) {
    // Step 1.
    const std::string settings = server_->Cli("manager show settings");
    EXPECT_TRUE(Says(settings, R"(Manager \(AMI\):\s+Yes)")) << settings;
    EXPECT_TRUE(Says(settings, R"(TCP Bindaddress:\s+)") &&
                settings.find(server_->address() + ":5038") != std::string::npos)
        << settings;
    // Step 2.
    const std::string user = server_->Cli("manager show user daduzo");
    EXPECT_TRUE(Says(user, R"(read perm: call,user,dialplan\n)")) << user;
    EXPECT_TRUE(Says(user, R"(write perm: <none>\n)")) << user;
    // Step 4.
    const std::string phones = server_->Cli("dialplan show ramais");
    EXPECT_TRUE(Says(phones, R"(Include =>\s+'daduzo-login')")) << phones;
    const std::string inbound = server_->Cli("dialplan show 40040001@daduzo-entrada");
    EXPECT_NE(inbound.find("Goto(filas,suporte,1)"), std::string::npos) << inbound;
    // Step 5, before and after the agent logs in at the desk: the web service
    // adds the member, the phone dials *91001 in its context, as step 4 wires it.
    const std::string member =
        R"(Ana Souza \(Local/1001@agentes/n from Agent:1001\).*\(dynamic\).*)";
    const std::string queue = server_->Cli("queue show suporte");
    EXPECT_NE(queue.find("No Members"), std::string::npos) << queue;
    driver_->Action("QueueAdd", {{"Queue", "suporte"},
                                 {"Interface", "Local/1001@agentes/n"},
                                 {"MemberName", "Ana Souza"},
                                 {"StateInterface", "Agent:1001"}});
    driver_->Action("Originate", {{"Channel", "Local/2001@telefones"},
                                  {"Context", "ramais"},
                                  {"Exten", "*91001"},
                                  {"Priority", "1"},
                                  {"CallerID", "Ana <2001>"},
                                  {"Async", "true"}});
    // Asterisk holds a new login for 5 s before the agent is available.
    std::string after;
    for (int i = 0; i < 150 && !Says(after, member + R"(\(Not in use\))"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = server_->Cli("queue show suporte");
    }
    EXPECT_TRUE(Says(after, member + R"(\(Not in use\))")) << after;
}

}  // namespace
}  // namespace daduzo::testing
