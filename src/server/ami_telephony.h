#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "server/telephony.h"

namespace daduzo::server {

class TelephonyCore;
class TelephonyCommands;

// Telephony on a real Asterisk: the desk's own AMI link (login, refusals
// spaced out, ping, 20 s of silence or Shutdown ends it, a new attempt every
// 15 s) run on an event loop of its own thread, feeding a TelephonyCore.
//
// Any thread may call any member until the destructor starts (the web front
// stops first). The pictures and waiting counts are read from what the core
// last published, without waiting for its thread; the commands are handed to
// that thread and waited for, at most kCommandWait.
class AmiTelephony final : public Telephony {
  public:
    static constexpr std::chrono::milliseconds kCommandWait{5000};

    // Throws std::invalid_argument for a phone template without a technology
    // and {ramal}; never for a server that is away.
    AmiTelephony(AmiSettings settings, Directory& directory);
    ~AmiTelephony() override;  // ends the AMI session; pending commands fail

    AmiTelephony(const AmiTelephony&) = delete;
    AmiTelephony& operator=(const AmiTelephony&) = delete;

    bool AmiUp() const override { return up_.load(); }
    ExtensionView Extension(const std::string& ramal) override;
    std::map<std::string, int> Waiting() override;

    CommandResult Login(const std::string& agente, const std::string& ramal,
                        const std::vector<std::string>& queues, bool automatic) override;
    CommandResult Logoff(const std::string& agente) override;
    CommandResult Pause(const std::string& agente, bool paused, const std::string& reason) override;
    CommandResult ToggleAnswerMode(const std::string& agente) override;
    CommandResult Command(const std::string& code, const std::string& canal) override;
    CommandResult Dial(const std::string& agente, const std::string& numero) override;

  private:
    struct Graph;
    using Job = std::function<void(TelephonyCommands&, std::function<void(CommandResult)>)>;
    CommandResult Run(Job job);
    void Publish(const std::map<std::string, ExtensionView>& changed,
                 const std::map<std::string, int>& waiting);
    void Log(const std::string& line) const;

    AmiSettings settings_;
    Directory& directory_;
    std::atomic<bool> up_{false};
    mutable std::mutex mutex_;
    std::map<std::string, ExtensionView> views_;
    std::map<std::string, int> waiting_;
    std::unique_ptr<Graph> g_;
    std::thread thread_;
};

}  // namespace daduzo::server
