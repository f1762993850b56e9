#include "fake_asterisk.h"

#include <cstdio>

#include "server/ami_message.h"

namespace {

using daduzo::server::AmiMessage;

// Fields in order name, num, context, exten, dnis, state, uniqueid; the brace initialisers in
// Login and Offer depend on this order.
struct Chan {
    std::string name, num, context, exten, dnis, state = "6", uniqueid;
};

// The channel snapshot every channel event carries, under `prefix`.
std::string State(const Chan& c, const std::string& prefix = "") {
    // With a prefix such as "Dest", the same snapshot fills the destination fields of AgentCalled,
    // DialBegin and the other two-channel events; Linkedid always repeats Uniqueid.
    return prefix + "Channel: " + c.name + "\r\n" + prefix + "ChannelState: " + c.state + "\r\n" +
           prefix + "ChannelStateDesc: Up\r\n" + prefix + "CallerIDNum: " + c.num + "\r\n" +
           prefix + "CallerIDName: <unknown>\r\n" + prefix + "ConnectedLineNum: <unknown>\r\n" +
           prefix + "ConnectedLineName: <unknown>\r\n" + prefix + "Language: en\r\n" + prefix +
           "AccountCode: \r\n" + prefix + "Context: " + c.context + "\r\n" + prefix +
           "Exten: " + c.exten + "\r\n" + prefix + "Priority: 1\r\n" + prefix +
           "Uniqueid: " + c.uniqueid + "\r\n" + prefix + "Linkedid: " + c.uniqueid + "\r\n" +
           prefix + "ChanVariable: DADUZO_DNIS=" + c.dnis + "\r\n";
}

// Each header line in `body` must already end in CRLF, because the extra CRLF added here is what
// ends the message.
std::string Event(const std::string& name, const std::string& body) {
    return "Event: " + name + "\r\nPrivilege: call,all\r\n" + body + "\r\n";
}

// Always reports one channel in the bridge and appends the snapshot of `c`, whatever the bridge
// actually holds.
std::string Bridge(const std::string& name, const std::string& id, const std::string& type,
                   const Chan& c) {
    return Event(name, "BridgeUniqueid: " + id + "\r\nBridgeType: " + type +
                           "\r\nBridgeTechnology: simple_bridge\r\nBridgeCreator: <unknown>\r\n"
                           "BridgeName: <unknown>\r\nBridgeNumChannels: 1\r\n" +
                           State(c));
}

// Extension numbers are the agent index plus 2000, and agent codes are the index plus 1000, so
// agent 5 has extension 2005 and code 1005.
std::string Ramal(int agent) {
    return std::to_string(2000 + agent);
}
std::string Code(int agent) {
    return std::to_string(1000 + agent);
}
// For agent 26 the hex sequence is "0000001a", giving channel "Local/2026@telefones-0000001a;1",
// exten "*91026" and uniqueid "1797000000.26".
Chan Login(int agent) {
    char seq[16];
    std::snprintf(seq, sizeof seq, "%08x", agent);
    return {"Local/" + Ramal(agent) + "@telefones-" + seq + ";1",
            Ramal(agent),
            "daduzo-login",
            "*9" + Code(agent),
            "",
            "6",
            "1797000000." + std::to_string(agent)};
}

// Login channels sit in this bridge between calls; BridgeList and CoreShowChannels report it, and
// Answer and HangUp move the login channel out of it and back.
constexpr char kHold[] = "0000-hold";

}  // namespace

// Held by shared_ptr and captured by the Answer and HangUp timers, so it lives from Offer until
// HangUp has run.
struct FakeAsterisk::Call {
    int agent = 0;
    Chan caller, half, leg;
    std::string own_bridge, caller_bridge;
};

FakeAsterisk::FakeAsterisk(Options options)
    : o_(std::move(options)), acceptor_(io_), busy_(o_.agents, false) {
    // Port 0 lets the system choose a free port, which is read back into port_.
    const asio::ip::tcp::endpoint any(asio::ip::make_address("127.0.0.1"), 0);
    acceptor_.open(any.protocol());
    acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor_.bind(any);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    // The first accept is queued before the thread starts; the work guard keeps io_.run from
    // returning while nothing is pending.
    Accept();
    thread_ = std::thread([this] {
        auto guard = asio::make_work_guard(io_);
        io_.run();
    });
}

FakeAsterisk::~FakeAsterisk() {
    // Stopping io_ ends run on the thread; timers still waiting are dropped and never fire.
    io_.stop();
    thread_.join();
}

void FakeAsterisk::StartCalls() {
    // Posted so that calling_ is read and written only on the io thread; a second call finds it
    // set and does nothing.
    asio::post(io_, [this] {
        if (calling_) return;
        calling_ = true;
        OfferNext();
    });
}

void FakeAsterisk::After(std::chrono::milliseconds delay, std::function<void()> fn) {
    // The timer is captured in its own handler so it stays alive until it fires; a non-zero error
    // code skips fn.
    auto timer = std::make_shared<asio::steady_timer>(io_, delay);
    timer->async_wait([timer, fn = std::move(fn)](const asio::error_code& ec) {
        if (!ec) fn();
    });
}

void FakeAsterisk::Accept() {
    acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket s) {
        if (ec) return;
        // Each new connection replaces socket_ and clears the partial input, so later events and
        // replies go only to the newest client.
        socket_ = std::make_shared<asio::ip::tcp::socket>(std::move(s));
        in_.clear();
        Send("Asterisk Call Manager/12.0.0\r\n");
        Read();
        Accept();
    });
}

void FakeAsterisk::Read() {
    auto buffer = std::make_shared<std::array<char, 65536>>();
    auto socket = socket_;
    socket->async_read_some(asio::buffer(*buffer),
                            [this, buffer, socket](const asio::error_code& ec, std::size_t n) {
                                // The handler drops out once socket_ has been replaced, so data
                                // still arriving on an older connection never mixes into in_.
                                if (ec || socket != socket_) return;
                                in_.append(buffer->data(), n);
                                // Every complete action, meaning text up to a blank line, is
                                // handled in order; a trailing partial action stays in in_ until
                                // more bytes arrive.
                                for (auto end = in_.find("\r\n\r\n"); end != std::string::npos;
                                     end = in_.find("\r\n\r\n")) {
                                    const std::string action = in_.substr(0, end);
                                    in_.erase(0, end + 4);
                                    Handle(action);
                                }
                                Read();
                            });
}

void FakeAsterisk::Send(std::string text) {
    if (!socket_) return;
    auto data = std::make_shared<std::string>(std::move(text));
    // The shared string lives as long as the write handler holds it; write errors are ignored.
    asio::async_write(*socket_, asio::buffer(*data),
                      [data](const asio::error_code&, std::size_t) {});
}

void FakeAsterisk::Reply(const std::string& id, const std::string& body) {
    Send("Response: Success\r\nActionID: " + id + "\r\n" + body + "\r\n");
}

void FakeAsterisk::List(const std::string& id, const std::string& name,
                        const std::vector<std::string>& items) {
    // Each item must end in CRLF, because its ActionID line is appended directly and then the item
    // is closed with a blank line.
    std::string out = "Response: Success\r\nActionID: " + id + "\r\nEventList: start\r\n\r\n";
    for (const auto& item : items) out += item + "ActionID: " + id + "\r\n\r\n";
    out += "Event: " + name + "Complete\r\nActionID: " + id +
           "\r\nEventList: Complete\r\nListItems: " + std::to_string(items.size()) + "\r\n\r\n";
    Send(std::move(out));
}

void FakeAsterisk::Handle(const std::string& text) {
    const AmiMessage a = AmiMessage::FromText(text);
    const std::string& name = a.Get("Action");
    const std::string& id = a.ActionId();
    std::vector<std::string> items;
    // Login and Ping are matched with SameName; the other action names must match exactly.
    if (daduzo::server::SameName(name, "Login")) {
        // This reply, like the Ping reply, carries no ActionID.
        Send("Response: Success\r\nMessage: Authentication accepted\r\n\r\n");
    } else if (daduzo::server::SameName(name, "Ping")) {
        Send("Response: Success\r\nPing: Pong\r\n\r\n");
    } else if (name == "CoreStatus") {
        Reply(id, "CoreStartupDate: 2026-01-01\r\nCoreStartupTime: 08:00:00\r\n");
    } else if (name == "Agents") {
        for (int i = 0; i < o_.agents; ++i) {
            items.push_back("Event: Agents\r\nAgent: " + Code(i) + "\r\nName: Agente " + Code(i) +
                            "\r\nStatus: AGENT_IDLE\r\nLoggedInTime: 1797000000\r\n" +
                            State(Login(i)));
        }
        List(id, "Agents", items);
    } else if (name == "QueueStatus") {
        for (const char* q : {"suporte", "vendas"}) {
            // Only "suporte" reports the waiting count, since the test checks for an initial 's';
            // "vendas" always reports 0.
            items.push_back(std::string("Event: QueueParams\r\nQueue: ") + q +
                            "\r\nCalls: " + std::to_string(q[0] == 's' ? waiting_ : 0) + "\r\n");
            for (int i = 0; i < o_.agents; ++i) {
                items.push_back(std::string("Event: QueueMember\r\nQueue: ") + q +
                                "\r\nName: Agente\r\nLocation: Local/" + Code(i) +
                                "@agentes/n\r\nStateInterface: Agent:" + Code(i) +
                                "\r\nMembership: dynamic\r\nPaused: 0\r\nPausedReason: \r\n"
                                "LastPause: 0\r\n");
            }
        }
        List(id, "QueueStatus", items);
    } else if (name == "BridgeList") {
        items.push_back(std::string("Event: BridgeListItem\r\nBridgeUniqueid: ") + kHold +
                        "\r\nBridgeType: agent_hold\r\n");
        List(id, "BridgeList", items);
    } else if (name == "CoreShowChannels") {
        for (int i = 0; i < o_.agents; ++i) {
            items.push_back("Event: CoreShowChannel\r\n" + State(Login(i)) +
                            "Application: AgentLogin\r\nApplicationData: " + Code(i) +
                            "\r\nDuration: 01:00:00\r\nBridgeId: " + kHold + "\r\n");
        }
        List(id, "CoreShowChannels", items);
    } else if (name == "Getvar") {
        Reply(id, "Variable: DADUZO_ATENDE\r\nValue: auto\r\n");
    } else if (name == "UserEvent") {
        // The action is acknowledged, then echoed to the client as a DaduzoUpdate event with the
        // same Header1, and the updates callback, if set, gets that header.
        Reply(id, "Message: Event Sent\r\n");
        ++events_;
        Send("Event: UserEvent\r\nPrivilege: user,all\r\nUserEvent: DaduzoUpdate\r\nHeader1: " +
             a.Get("Header1") + "\r\n\r\n");
        if (o_.updates) o_.updates(a.Get("Header1"));
    } else {
        // Any other action gets a generic success reply echoing its ActionID.
        Reply(id, "Message: done\r\n");
    }
}

void FakeAsterisk::OfferNext() {
    std::uniform_int_distribution<int> pick(0, o_.agents - 1);
    // Up to 20 random picks look for a free agent; if every pick lands on a busy one, this tick
    // offers no call, but the next tick is still scheduled.
    for (int tries = 0; tries < 20; ++tries) {
        const int agent = pick(random_);
        if (!busy_[agent]) {
            Offer(agent);
            break;
        }
    }
    // Callers come at random (Poisson) and wait between none and twice `wait`.
    std::exponential_distribution<double> gap(o_.calls_per_second);
    // The gap is exponential with mean 1/calls_per_second, so 5 calls a second gives about 200 ms;
    // the cast truncates it to whole milliseconds.
    After(std::chrono::milliseconds(static_cast<long>(1000 * gap(random_))),
          [this] { OfferNext(); });
}

void FakeAsterisk::Offer(int agent) {
    busy_[agent] = true;
    auto c = std::make_shared<Call>();
    const std::string seq = std::to_string(++sequence_);
    // The first call gets seq "1", number "11987650001" and caller uniqueid "1797100000.1"; the
    // two agent halves append "1" and "2" to that id.
    const std::string number = "119" + std::to_string(87650000 + sequence_);
    c->agent = agent;
    c->caller = {"Local/" + number + "@clientes-" + seq + ";1",
                 number,
                 "filas",
                 "suporte",
                 "40040001",
                 "6",
                 "1797100000." + seq};
    c->half = {"Local/" + Code(agent) + "@agentes-" + seq + ";1",
               number,
               "agentes",
               "suporte",
               "40040001",
               "5",
               c->caller.uniqueid + "1"};
    c->leg = {"Local/" + Code(agent) + "@agentes-" + seq + ";2",
              number,
              "agentes",
              Code(agent),
              "40040001",
              "4",
              c->caller.uniqueid + "2"};
    c->own_bridge = "b1-" + seq;
    c->caller_bridge = "b2-" + seq;
    std::string out = Event("Newchannel", State(c->caller));
    out += Event("QueueCallerJoin", State(c->caller) + "Queue: suporte\r\nPosition: 1\r\nCount: " +
                                        std::to_string(++waiting_) + "\r\n");
    out += Event("Newchannel", State(c->half)) + Event("Newchannel", State(c->leg));
    out += Event("NewCallerid", State(c->half)) + Event("NewCallerid", State(c->leg));
    out += Event("AgentCalled", State(c->caller) + State(c->half, "Dest") +
                                    "Queue: suporte\r\nInterface: Local/" + Code(agent) +
                                    "@agentes/n\r\nMemberName: Agente\r\n");
    out += Event("DialBegin", State(c->caller) + State(c->half, "Dest") + "DialString: x\r\n");
    out += Bridge("BridgeCreate", c->own_bridge, "basic", c->leg);
    out += Bridge("BridgeEnter", c->own_bridge, "basic", c->leg);
    out += Event("DeviceStateChange", "Device: Agent:" + Code(agent) + "\r\nState: INUSE\r\n");
    // Counts the eleven events in this burst.
    events_ += 11;
    Send(std::move(out));
    // The wait is uniform between 0 and twice o_.wait, so its mean is o_.wait.
    std::uniform_int_distribution<long> wait(0, 2 * o_.wait.count());
    After(std::chrono::milliseconds(wait(random_)), [this, c] { Answer(c); });
}

void FakeAsterisk::Answer(std::shared_ptr<Call> c) {
    const Chan login = Login(c->agent);
    // The login channel leaves the hold bridge for the call's own bridge, and then the caller and
    // the agent half join the caller bridge.
    std::string out = Bridge("BridgeLeave", kHold, "agent_hold", login);
    out += Bridge("BridgeEnter", c->own_bridge, "basic", login);
    out += Event("DialEnd", State(c->caller) + State(c->half, "Dest") + "DialStatus: ANSWER\r\n");
    out += Event("QueueCallerLeave", State(c->caller) + "Queue: suporte\r\nPosition: 1\r\nCount: " +
                                         std::to_string(--waiting_) + "\r\n");
    out += Event("AgentConnect", State(c->caller) + State(c->half, "Dest") +
                                     "Queue: suporte\r\nInterface: Local/" + Code(c->agent) +
                                     "@agentes/n\r\nHoldTime: 1\r\nRingTime: 0\r\n");
    out += Bridge("BridgeCreate", c->caller_bridge, "basic", c->half);
    out += Bridge("BridgeEnter", c->caller_bridge, "basic", c->half);
    out += Bridge("BridgeEnter", c->caller_bridge, "basic", c->caller);
    out += Event("Newstate", State(c->half)) + Event("Newstate", State(c->leg));
    out += Event("NewConnectedLine", State(login)) + Event("NewConnectedLine", State(c->caller));
    events_ += 12;
    Send(std::move(out));
    // The Call stays alive through this capture until HangUp runs.
    After(std::chrono::seconds(o_.call_seconds), [this, c] { HangUp(c); });
}

void FakeAsterisk::HangUp(std::shared_ptr<Call> c) {
    const Chan login = Login(c->agent);
    std::string out = Bridge("BridgeLeave", c->caller_bridge, "basic", c->caller);
    out += Event("HangupRequest", State(c->caller)) + Event("Hangup", State(c->caller));
    out += Event("AgentComplete", State(c->caller) + State(c->half, "Dest") +
                                      "Queue: suporte\r\nInterface: Local/" + Code(c->agent) +
                                      "@agentes/n\r\nTalkTime: 30\r\nReason: caller\r\n");
    out += Bridge("BridgeLeave", c->caller_bridge, "basic", c->half);
    out += Event("Hangup", State(c->half));
    out += Bridge("BridgeLeave", c->own_bridge, "basic", c->leg);
    out += Event("Hangup", State(c->leg));
    out += Bridge("BridgeLeave", c->own_bridge, "basic", login);
    // The login channel goes back into the hold bridge before both call bridges are destroyed.
    out += Bridge("BridgeEnter", kHold, "agent_hold", login);
    out += Event("MusicOnHoldStart", State(login) + "Class: default\r\n");
    out += Bridge("BridgeDestroy", c->own_bridge, "basic", login);
    out += Bridge("BridgeDestroy", c->caller_bridge, "basic", login);
    out +=
        Event("DeviceStateChange", "Device: Agent:" + Code(c->agent) + "\r\nState: NOT_INUSE\r\n");
    events_ += 15;
    Send(std::move(out));
    // The agent becomes free only here, after the hang-up events are queued, so OfferNext can pick
    // it again from now on.
    busy_[c->agent] = false;
}
