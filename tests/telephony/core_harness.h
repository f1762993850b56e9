#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ami_transcript.h"
#include "server/telephony_core.h"
#include "support/manual_event_loop.h"
#include "support/memory_directory.h"

namespace daduzo::testing {

// A TelephonyCore without a socket: what it writes is kept, Asterisk's
// answers come from the test (or, with `auto_success`, a "Success" for every
// action), events from the captured transcript, and the posted comparisons
// run when the test says.
class CoreHarness {
  public:
    static constexpr char kLogin[] = "Local/2001@telefones-00000000;1";

    CoreHarness();

    server::TelephonyCore& core() { return *core_; }
    MemoryDirectory& directory() { return directory_; }
    ManualClock& clock() { return clock_; }

    // The section of the transcript, by kind and step.
    const TranscriptSection& Section(const std::string& kind, const std::string& step) const;
    // Up to and including the events of `step`, the link up and the state
    // read from the lists of the step before (or of "start").
    void LoadAt(const std::string& step);
    // Answers the reload's actions from the lists of `step`; Asterisk says it
    // started at `started` ("2026-12-13", "13:00:00" in TZ=UTC). `edit` may
    // change a list item's header value, or drop the header (nullopt).
    using Edit = std::function<std::optional<std::string>(
        const server::AmiMessage& item, const std::string& header, const std::string& value)>;
    void AnswerReload(const std::string& step, const std::string& started = "13:00:00",
                      const Edit& edit = {});
    // Feeds a step's events and runs the comparison they post.
    void Feed(const std::string& step);
    void RunPosted();

    // Actions written since the last Take, as messages ("Action", headers).
    std::vector<server::AmiMessage> Take();
    // Answers the oldest unanswered action written; `response` "Success" or "Error".
    void Answer(const std::string& response, const std::string& message = "");
    // Answers every action written with "Success" until none waits (actions
    // sent in reply included).
    void AnswerAll();
    // The Header1 of every DaduzoUpdate written since the last Take.
    static std::vector<std::string> Updates(const std::vector<server::AmiMessage>& actions);
    // "Name Header: value ..." of each action but the announcements and the
    // status reads, for short comparisons.
    static std::vector<std::string> Names(const std::vector<server::AmiMessage>& actions);

    std::map<std::string, server::ExtensionView> published;
    std::map<std::string, int> waiting;
    std::vector<std::string> log;

  private:
    // Answers the announcements written; true when another action waits.
    bool AnswerAnnouncements();
    void Deliver(const server::AmiMessage& m) { core_->Message(m); }

    std::vector<TranscriptSection> transcript_;
    ManualClock clock_;
    MemoryDirectory directory_;
    std::vector<server::AmiMessage> written_;  // every action ever written
    std::size_t taken_ = 0;
    std::size_t answered_ = 0;
    std::deque<std::function<void()>> posted_;
    std::unique_ptr<server::TelephonyCore> core_;
};

}  // namespace daduzo::testing
