/*
 * A test double for the Telephony interface. The setters store extension views, waiting counts,
 * the AMI state and one command result, and the query overrides return them. Each command override
 * formats its arguments into one text line and passes it to Record, which appends the line to the
 * command list and returns the stored result. One mutex guards every field, so a test can read
 * commands() while handlers call in from other threads.
 */
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "server/telephony.h"

namespace daduzo::testing {

// An in-memory Telephony for the web front's tests: answers with the views set
// on it and records each command it is given ("Login 1001 2001 suporte|vendas
// auto"), from any thread.
class FakeTelephony : public server::Telephony {
  public:
    void SetExtension(const std::string& ramal, server::ExtensionView view) {
        std::lock_guard lock(mutex_);
        extensions_[ramal] = std::move(view);
    }
    void SetWaiting(std::map<std::string, int> waiting) {
        std::lock_guard lock(mutex_);
        waiting_ = std::move(waiting);
    }
    void SetAmiUp(bool up) {
        std::lock_guard lock(mutex_);
        ami_up_ = up;
    }
    // What every command answers.
    void SetResult(server::CommandResult result) {
        std::lock_guard lock(mutex_);
        result_ = std::move(result);
    }
    // Returns a copy, so the caller's list does not change under later commands.
    std::vector<std::string> commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }

    bool AmiUp() const override {
        std::lock_guard lock(mutex_);
        return ami_up_;
    }
    server::ExtensionView Extension(const std::string& ramal) override {
        std::lock_guard lock(mutex_);
        const auto it = extensions_.find(ramal);
        // An unknown ramal gets a default-constructed view rather than an error.
        return it != extensions_.end() ? it->second : server::ExtensionView{};
    }
    std::map<std::string, int> Waiting() override {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    server::CommandResult Login(const std::string& agente, const std::string& ramal,
                                const std::vector<std::string>& queues, bool automatic) override {
        std::string list;
        // Joins queue names with '|': {"suporte","vendas"} gives "suporte|vendas". With no queues
        // the list is empty, so the line has two spaces before auto or manual.
        for (const auto& q : queues) list += (list.empty() ? "" : "|") + q;
        return Record("Login " + agente + " " + ramal + " " + list +
                      (automatic ? " auto" : " manual"));
    }
    server::CommandResult Logoff(const std::string& agente) override {
        return Record("Logoff " + agente);
    }
    server::CommandResult Pause(const std::string& agente, bool paused,
                                const std::string& reason) override {
        // A pause ends with "on" and the reason. An unpause drops the reason and ends with "off".
        return Record("Pause " + agente + (paused ? " on " + reason : " off"));
    }
    server::CommandResult ToggleAnswerMode(const std::string& agente) override {
        return Record("ToggleAnswerMode " + agente);
    }
    server::CommandResult Command(const std::string& code, const std::string& canal) override {
        return Record("Command " + code + " " + canal);
    }
    server::CommandResult Dial(const std::string& agente, const std::string& numero) override {
        return Record("Dial " + agente + " " + numero);
    }

  private:
    server::CommandResult Record(std::string call) {
        std::lock_guard lock(mutex_);
        commands_.push_back(std::move(call));
        // Every command returns a copy of the same result, which stays default-constructed until
        // SetResult is called.
        return result_;
    }

    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, server::ExtensionView> extensions_;
    std::map<std::string, int> waiting_;
    bool ami_up_ = true;
    server::CommandResult result_;
    std::vector<std::string> commands_;
};

}  // namespace daduzo::testing
