#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "server/password_hash.h"
#include "server/provisioning.h"
#include "server/schema.h"

// Files for the server's tests: a fresh database path per test, and a few
// agents and pause reasons put there as an administrator would.
namespace daduzo::testing {

// A path in a folder of this test's own, removed with it.
class TempFolder {
  public:
    TempFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::path(::testing::TempDir()) /
                ("daduzo-server-" + std::string(info->test_suite_name()) + "-" + info->name() +
                 "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// Agents 1001 (Ana Souza, suporte and vendas, password "1234") and 1002
// (João Conceição, suporte, "s3nh@+x"); pause reasons 1 "Almoço", 2 "Café".
inline void ProvisionCentre(const std::string& db_path) {
    server::sql::Database db = server::OpenDirectoryDatabase(db_path);
    server::Provisioning p(db);
    p.AddAgent({"1001", "Ana Souza", {"suporte", "vendas"}}, server::HashPassword("1234"));
    p.AddAgent({"1002", "Jo\u00e3o Concei\u00e7\u00e3o", {"suporte"}},
               server::HashPassword("s3nh@+x"));
    p.AddPause({1, "Almo\u00e7o"});
    p.AddPause({2, "Caf\u00e9"});
}

}  // namespace daduzo::testing
