// docs/DEPLOYING.md's first step against a stock manager.conf (the manager
// interface off): edited as the guide says and reloaded, the manager interface
// comes on, on the chosen address, and the deployed user logs in; the same
// settings in a [general] of their own, as an older guide had them, leave it
// off.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "ami_session.h"
#include "asterisk_server.h"
#include "manager_guide.h"

namespace daduzo::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What the guide has the administrator check: "manager show settings".
bool AmiOn(const AsteriskServer& server) {
    const std::string settings = server.Cli("manager show settings");
    EXPECT_TRUE(std::regex_search(settings, std::regex(R"(Manager \(AMI\):\s+(Yes|No))")))
        << settings;
    return std::regex_search(settings, std::regex(R"(Manager \(AMI\):\s+Yes)"));
}

TEST(ManagerConf, TheGuidesEditTurnsAStockFileOn) {
    AsteriskServer server(FreeLoopbackAddress(), "127.0.0.0/255.0.0.0", ManagerSetup::kStock);
    std::string why;
    ASSERT_TRUE(server.Start(&why)) << why;
    const fs::path conf = server.folder() / "etc" / "manager.conf";
    const std::string stock = ReadFile(conf);
    ASSERT_NE(stock.find("enabled = no"), std::string::npos) << stock;
    EXPECT_FALSE(AmiOn(server));
    EXPECT_FALSE(AmiSession(server.address(), "daduzo", "troque-esta-senha").LoggedIn());

    // The settings in a [general] of their own: Asterisk reads the first one.
    std::ofstream(conf, std::ios::binary)
        << stock << "\n[general]\nenabled = yes\nport = 5038\nbindaddr = " << server.address()
        << "\n"
        << ManagerIncludes();
    server.Cli("manager reload");
    EXPECT_FALSE(AmiOn(server)) << "a second [general] turned the manager interface on";

    const std::string settings =
        ReadFile(fs::path(DADUZO_DEPLOY_ASTERISK) / "manager-general.conf");
    std::ofstream(conf, std::ios::binary)
        << EditManagerConf(stock, settings, server.address(), ManagerIncludes());
    server.Cli("manager reload");
    EXPECT_TRUE(AmiOn(server)) << ReadFile(conf);
    const std::string shown = server.Cli("manager show settings");
    EXPECT_TRUE(std::regex_search(shown, std::regex(R"(TCP Bindaddress:\s+)")) &&
                shown.find(server.address() + ":5038") != std::string::npos)
        << shown;
    EXPECT_TRUE(AmiSession(server.address(), "daduzo", "troque-esta-senha").LoggedIn());
}

}  // namespace
}  // namespace daduzo::testing
