/*
 * Checks a workstation's AMI access with a session of its own. It connects, logs in with the
 * workstation's credentials and, when an agent code is set, asks QueueStatus for the agent before
 * and after a listening period. While listening it pings the server and counts what arrives. Then
 * it logs off, adding a verdict to the Report at each step. TelnetAMI callbacks on the link's
 * thread push News into an Inbox, and the checking thread pops them with deadlines and frames
 * blocks into whole messages. Every wait is bounded by one of the time limits below.
 */
#include "check/ami_check.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "ami/ami_framer.h"
#include "ami/ami_rules.h"
#include "ami/telnet_ami.h"
#include "check/read_classes.h"
#include "core/text.h"

namespace daduzo::check {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr char kSection[] = "AMI";
constexpr milliseconds kConnectLimit{2000};
constexpr milliseconds kAnswerLimit{5000};
constexpr milliseconds kLogoffLimit{2000};

// What the link's thread tells, queued for the checking thread.
struct News {
    // kConnectFailed and kLost carry a reason in `text`, kBlock carries raw received bytes, and
    // kConnected carries nothing.
    enum class Kind { kConnected, kConnectFailed, kBlock, kLost } kind;
    std::string text;
};

// The queue is unbounded. Pop returns nothing once the deadline passes with the queue empty, and
// the predicate covers both spurious wakeups and news pushed before the wait began.
class Inbox {
  public:
    void Push(News n) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(n));
        }
        ready_.notify_one();
    }
    std::optional<News> Pop(Clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        // With a deadline already past, a non-empty queue is still popped, so queued messages
        // drain even after time runs out.
        if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return {};
        News n = std::move(queue_.front());
        queue_.pop_front();
        return n;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<News> queue_;
};

// The headers of a message in marked form, names lowered.
std::multimap<std::string, std::string> Headers(std::string_view message) {
    std::multimap<std::string, std::string> out;
    constexpr std::string_view kBreak = "|_|#";
    while (!message.empty()) {
        const std::size_t end = message.find(kBreak);
        const std::string_view line = message.substr(0, end);
        const std::size_t colon = line.find(": ");
        if (colon != std::string_view::npos) {
            out.emplace(text::AsciiLower(line.substr(0, colon)),
                        text::Cp1252ToUtf8(line.substr(colon + 2)));
        } else if (line.starts_with("Asterisk Call Manager/")) {
            out.emplace("greeting", std::string(line));
        }
        if (end == std::string_view::npos) break;
        message.remove_prefix(end + kBreak.size());
    }
    return out;
}

std::string Header(const std::multimap<std::string, std::string>& h, const std::string& name) {
    const auto it = h.find(name);
    return it == h.end() ? std::string() : it->second;
}

// Lowers each class and drops empty items and "all". For example, "call,all,Agent" gives call and
// agent.
std::vector<std::string> SplitClasses(const std::string& privilege) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= privilege.size()) {
        const std::size_t comma = std::min(privilege.find(',', start), privilege.size());
        std::string c = text::AsciiLower(privilege.substr(start, comma - start));
        if (!c.empty() && c != "all") out.push_back(std::move(c));
        start = comma + 1;
    }
    return out;
}

// One AMI session of the check's own, driven step by step from this thread.
class Session {
  public:
    // The handlers capture `this`. link_ is declared last, so it is destroyed first, ahead of the
    // inbox and framer its handlers feed.
    explicit Session(const AmiTarget& target) : target_(target) {
        TelnetAMI::Handlers h;
        h.connected = [this](std::uint64_t) { inbox_.Push({News::Kind::kConnected, {}}); };
        h.connect_failed = [this](std::uint64_t, const std::string& r) {
            inbox_.Push({News::Kind::kConnectFailed, r});
        };
        h.received = [this](std::uint64_t, std::string b) {
            inbox_.Push({News::Kind::kBlock, std::move(b)});
        };
        h.lost = [this](std::uint64_t, const std::string& r) {
            inbox_.Push({News::Kind::kLost, r});
        };
        link_ = std::make_unique<TelnetAMI>(std::move(h));
        link_->SetHost(target.host);
        link_->SetPort(target.port);
        link_->SetConnectTimeout(kConnectLimit);
    }

    // Empty when connected, else the reason.
    std::optional<std::string> Connect() {
        link_->Connect();
        // It waits 500 ms longer than the link's own connect time-out, so the link's failure
        // reason normally arrives before this gives up.
        const auto n = inbox_.Pop(Clock::now() + kConnectLimit + milliseconds(500));
        if (!n) return "no answer within " + std::to_string(kConnectLimit.count()) + " ms";
        if (n->kind == News::Kind::kConnected) return std::nullopt;
        return n->text;
    }

    void Send(std::initializer_list<std::string> lines) {
        for (const std::string& line : lines) link_->WriteLine(line);
        // The empty line ends the AMI action.
        link_->WriteLine("");
    }

    // The next message, or nothing at the deadline or when the link is lost
    // (then lost() says why).
    std::optional<std::string> Next(Clock::time_point deadline) {
        // One block may hold several messages or only part of one, so the framer buffers the
        // pieces. After a loss, messages already framed are still handed out before nothing is
        // returned.
        while (pending_.empty() && !lost_) {
            const auto n = inbox_.Pop(deadline);
            if (!n) return std::nullopt;
            if (n->kind == News::Kind::kLost) {
                lost_ = n->text;
            } else if (n->kind == News::Kind::kBlock) {
                framer_.Feed(n->text, [this](std::string_view m) { pending_.emplace_back(m); });
            }
        }
        if (pending_.empty()) return std::nullopt;
        std::string m = std::move(pending_.front());
        pending_.pop_front();
        return m;
    }

    const std::optional<std::string>& lost() const { return lost_; }
    void Close() { link_->Close(); }

  private:
    AmiTarget target_;
    Inbox inbox_;
    AmiFramer framer_;
    std::deque<std::string> pending_;
    std::optional<std::string> lost_;
    std::unique_ptr<TelnetAMI> link_;
};

bool LogIn(Session& s, const AgentState& state, const std::string& where, Report& report) {
    s.Send({"Action: Login", "UserName: " + state.UserSrv, "Secret: " + state.PassSrv});
    const auto deadline = Clock::now() + kAnswerLimit;
    std::string greeting;
    // Messages without a Response header, such as the greeting and events, are skipped. The
    // greeting is remembered from the first message that carries one.
    while (const auto m = s.Next(deadline)) {
        const auto h = Headers(*m);
        if (greeting.empty()) greeting = Header(h, "greeting");
        const std::string response = Header(h, "response");
        if (response.empty()) continue;
        if (text::AsciiLower(response) == "success") {
            report.Add(kSection, "login", Verdict::kOk,
                       "accepted for user \"" + state.UserSrv + "\"" +
                           (greeting.empty() ? "" : " (" + greeting + ")"));
            return true;
        }
        // The server's Message is the reason given. The raw Response is used only when there is no
        // Message.
        const std::string message = Header(h, "message");
        report.Add(
            kSection, "login", Verdict::kFail,
            "refused by the server at " + where + ": " + (message.empty() ? response : message));
        return false;
    }
    report.Add(kSection, "login", Verdict::kFail,
               s.lost()
                   ? "the server at " + where + " closed the link before answering: " + *s.lost()
                   : "the server at " + where + " did not answer the login within " +
                         std::to_string(kAnswerLimit.count() / 1000) + " s");
    return false;
}

// "Ping: Pong" is searched for in the raw text. first_channel keeps the time of the first
// Newchannel only. A Newexten that runs AgentLogin records its appdata and caller number. Only
// rule numbers above 0 are counted.
void Hear(const std::string& m, const AgentState& state, AmiRules& rules, Heard& heard) {
    ++heard.messages;
    if (m.find("Ping: Pong") != std::string::npos) heard.pong = true;
    const auto h = Headers(m);
    const std::string event = Header(h, "event");
    if (!event.empty()) ++heard.events[event];
    const std::string lowered = text::AsciiLower(event);
    if (!heard.first_channel && lowered == "newchannel") heard.first_channel = Clock::now();
    if (lowered == "newexten" && text::AsciiLower(Header(h, "application")) == "agentlogin") {
        heard.logins.push_back({Header(h, "appdata"), Header(h, "calleridnum")});
    }
    for (const std::string& c : SplitClasses(Header(h, "privilege"))) ++heard.classes[c];
    const int rule = rules.Match(m, state);
    if (rule > 0) ++heard.rules[rule];
}

// Device states that mean the agent is not logged in: unknown, invalid,
// unavailable.
bool LoggedIn(const std::string& status) {
    // An empty status, meaning the header was absent, also counts as not logged in.
    return !status.empty() && status != "0" && status != "4" && status != "5";
}

// Asks QueueStatus where `agent` stands; what else arrives meanwhile is heard.
Seat AskSeat(Session& s, const AgentState& state, const std::string& id, AmiRules& rules,
             Heard& heard) {
    s.Send({"Action: QueueStatus", "ActionID: " + id});
    const auto deadline = Clock::now() + kAnswerLimit;
    const std::string interface = "agent:" + text::AsciiLower(state.CodAgente);
    Seat seat{Seat::Kind::kNoMember, {}};
    while (const auto m = s.Next(deadline)) {
        const auto h = Headers(*m);
        if (Header(h, "actionid") != id) {
            Hear(*m, state, rules, heard);
            continue;
        }
        if (text::AsciiLower(Header(h, "response")) == "error") {
            std::string message = Header(h, "message");
            // A trailing period is dropped so the message reads well inside the longer report
            // line.
            if (message.ends_with('.')) message.pop_back();
            return {Seat::Kind::kUnknown, "QueueStatus was refused: " + message};
        }
        const std::string event = text::AsciiLower(Header(h, "event"));
        if (event == "queuemember" && text::AsciiLower(Header(h, "stateinterface")) == interface) {
            if (LoggedIn(Header(h, "status"))) {
                seat.kind = Seat::Kind::kLoggedIn;
            } else if (seat.kind == Seat::Kind::kNoMember) {
                seat.kind = Seat::Kind::kLoggedOut;
            }
        }
        if (event == "queuestatuscomplete") return seat;
    }
    return {Seat::Kind::kUnknown, "no complete answer to QueueStatus within " +
                                      std::to_string(kAnswerLimit.count() / 1000) + " s"};
}

// The recorder is taken by value and returned. The deadline is recomputed on every wait: with a
// 1000 ms listen, waits run to start+5 s until the pong arrives, then to start+1 s.
Heard Listen(Session& s, const AgentState& state, milliseconds listen, AmiRules& rules,
             Heard heard) {
    s.Send({"Action: Ping"});
    const auto start = Clock::now();
    const auto deadline = start + listen;
    // However short the listening, the ping's answer is awaited.
    auto until = [&] { return heard.pong ? deadline : std::max(deadline, start + kAnswerLimit); };
    while (const auto m = s.Next(until())) Hear(*m, state, rules, heard);
    if (heard.first_channel) {
        // The result is the time from the first Newchannel to the end of the planned listening
        // period.
        heard.channel_lead =
            std::chrono::duration_cast<milliseconds>(deadline - *heard.first_channel);
    }
    return heard;
}

}  // namespace

void CheckAmi(const AgentState& state, const AmiTarget& target, Report& report) {
    const std::string where = target.host + ":" + std::to_string(target.port);
    Session session(target);
    if (const auto failure = session.Connect()) {
        report.Add(kSection, "connect", Verdict::kFail,
                   "cannot connect to " + where + ": " + *failure +
                       " (on the server, asterisk -rx \"manager show settings\" must say " +
                       "Manager (AMI): Yes, and a TCP Bindaddress this workstation reaches)");
        return;
    }
    report.Add(kSection, "connect", Verdict::kOk, "connected to " + where);
    if (!LogIn(session, state, where, report)) return;

    AmiRules rules;
    Heard heard;
    Seat before;
    Seat after;
    // Without an agent code, there is no agent to look up in QueueStatus.
    const bool watch = !state.CodAgente.empty();
    if (watch) before = AskSeat(session, state, "daduzo-check-before", rules, heard);
    heard = Listen(session, state, target.listen, rules, std::move(heard));
    // The second QueueStatus is asked only while the link is alive, since no answer could come
    // otherwise.
    if (watch && !session.lost())
        after = AskSeat(session, state, "daduzo-check-after", rules, heard);
    // A lost link fails the check and skips both the summary and the logoff.
    if (session.lost()) {
        report.Add(kSection, "link", Verdict::kFail,
                   "the server closed the link while listening: " + *session.lost());
        return;
    }
    ReportHeard(heard, state, before, after, target.listen, report);

    session.Send({"Action: Logoff"});
    const auto deadline = Clock::now() + kLogoffLimit;
    bool goodbye = false;
    // Next also returns nothing when the link closes, so a closed link counts the same as a
    // missing goodbye.
    while (const auto m = session.Next(deadline)) {
        if (text::AsciiLower(Header(Headers(*m), "response")) == "goodbye") {
            goodbye = true;
            break;
        }
    }
    // A missing goodbye is only a warning, because login and listening have already been judged.
    report.Add(kSection, "logoff", goodbye ? Verdict::kOk : Verdict::kWarn,
               goodbye ? "the server said goodbye" : "no goodbye from the server");
    session.Close();
}

}  // namespace daduzo::check
