/*
 * Builds the AMI events the simulator sends, each as a fresh AmiMessage. Every builder starts with
 * Event, which puts Event and then Privilege first. Channel headers are appended through
 * AddChannel, with a prefix when a second channel is named, and event-specific headers come last.
 * The Privilege class list is what the server matches against each client's read classes before
 * sending.
 */
#include "ami_events.h"

namespace daduzo::sim::events {

namespace {

// Only "4", "5" and "6" have names; any other state, empty included, reads "Down".
const char* StateDesc(std::string_view state) {
    if (state == "4") return "Ring";
    if (state == "5") return "Ringing";
    if (state == "6") return "Up";
    return "Down";
}

// Privilege always follows the Event line; the server's filter searches for "\r\nPrivilege: ", so
// it can find the header only in that position.
AmiMessage Event(std::string name, std::string privilege) {
    AmiMessage m;
    m.Add("Event", std::move(name)).Add("Privilege", std::move(privilege));
    return m;
}

// Plain channel events carry "call,all".
AmiMessage ChannelEvent(std::string name, const Channel& c) {
    auto m = Event(std::move(name), "call,all");
    AddChannel(m, c);
    return m;
}

// Any status other than 0, 1 and 8 reads "Unknown".
const char* ExtensionStatusText(int status) {
    switch (status) {
        case 0:
            return "Idle";
        case 1:
            return "InUse";
        case 8:
            return "Ringing";
        default:
            return "Unknown";
    }
}

}  // namespace

// Fills in for empty fields: caller and connected-line fields become "<unknown>", an empty exten
// becomes "s", and an empty linkedid repeats uniqueid. A Channel holding only name and uniqueid
// still gives a full set. With prefix "Dest" the keys read "DestChannel", "DestCallerIDNum" and so
// on. Language, AccountCode and Priority are fixed.
void AddChannel(AmiMessage& m, const Channel& c, std::string_view prefix) {
    const std::string p(prefix);
    m.Add(p + "Channel", c.name)
        .Add(p + "ChannelState", c.state)
        .Add(p + "ChannelStateDesc", StateDesc(c.state))
        .Add(p + "CallerIDNum", c.caller_num.empty() ? "<unknown>" : c.caller_num)
        .Add(p + "CallerIDName", c.caller_name.empty() ? "<unknown>" : c.caller_name)
        .Add(p + "ConnectedLineNum", c.connected_num.empty() ? "<unknown>" : c.connected_num)
        .Add(p + "ConnectedLineName", c.connected_name.empty() ? "<unknown>" : c.connected_name)
        .Add(p + "Language", "pt_BR")
        .Add(p + "AccountCode", "")
        .Add(p + "Context", c.context)
        .Add(p + "Exten", c.exten.empty() ? "s" : c.exten)
        .Add(p + "Priority", "1")
        .Add(p + "Uniqueid", c.uniqueid)
        .Add(p + "Linkedid", c.linkedid.empty() ? c.uniqueid : c.linkedid);
}

// Privilege "system,all"; at login the server sends it only to a client that reads "system".
AmiMessage FullyBooted() {
    auto m = Event("FullyBooted", "system,all");
    m.Add("Uptime", "1").Add("LastReload", "1").Add("Status", "Fully Booted");
    return m;
}

AmiMessage Newchannel(const Channel& c) {
    return ChannelEvent("Newchannel", c);
}

// Extension takes c.exten as it stands, so an empty exten gives "Exten: s" but an empty Extension.
AmiMessage Newexten(const Channel& c, std::string_view application, std::string_view app_data) {
    auto m = Event("Newexten", "dialplan,all");
    AddChannel(m, c);
    m.Add("Extension", c.exten).Add("Application", std::string(application));
    m.Add("AppData", std::string(app_data));
    return m;
}

AmiMessage NewConnectedLine(const Channel& c) {
    return ChannelEvent("NewConnectedLine", c);
}

// The caller's headers are unprefixed, and the dialed channel's all start with "Dest".
AmiMessage DialBegin(const Channel& caller, const Channel& dest, std::string_view dial_string) {
    auto m = ChannelEvent("DialBegin", caller);
    AddChannel(m, dest, "Dest");
    m.Add("DialString", std::string(dial_string));
    return m;
}

AmiMessage DialEnd(const Channel& caller, const Channel& dest, std::string_view status) {
    auto m = ChannelEvent("DialEnd", caller);
    AddChannel(m, dest, "Dest");
    m.Add("DialStatus", std::string(status));
    return m;
}

// Cause-txt has text only for cause 16; any other cause sends it empty.
AmiMessage Hangup(const Channel& c, int cause) {
    auto m = ChannelEvent("Hangup", c);
    m.Add("Cause", std::to_string(cause)).Add("Cause-txt", cause == 16 ? "Normal Clearing" : "");
    return m;
}

// Only the start event names a music class.
AmiMessage MusicOnHold(const Channel& c, bool start) {
    auto m = ChannelEvent(start ? "MusicOnHoldStart" : "MusicOnHoldStop", c);
    if (start) m.Add("Class", "default");
    return m;
}

// Result comes before the two prefixed channel sets, and the target is sent as the bridge unique
// id.
AmiMessage AttendedTransfer(const Channel& transferer, const Channel& transferee,
                            std::string_view target) {
    auto m = Event("AttendedTransfer", "call,all");
    m.Add("Result", "Success");
    AddChannel(m, transferer, "OrigTransferer");
    AddChannel(m, transferee, "TransfereeChannel");
    m.Add("DestType", "Bridge").Add("DestBridgeUniqueid", std::string(target));
    return m;
}

// Context is always "ramais"; StatusText comes from the status code.
AmiMessage ExtensionStatus(std::string_view exten, std::string_view hint, int status) {
    auto m = Event("ExtensionStatus", "call,all");
    m.Add("Exten", std::string(exten)).Add("Context", "ramais").Add("Hint", std::string(hint));
    m.Add("Status", std::to_string(status)).Add("StatusText", ExtensionStatusText(status));
    return m;
}

AmiMessage DeviceStateChange(std::string_view device, std::string_view state) {
    auto m = Event("DeviceStateChange", "call,all");
    m.Add("Device", std::string(device)).Add("State", std::string(state));
    return m;
}

AmiMessage UserEvent(std::string_view name, std::string_view header1) {
    auto m = Event("UserEvent", "user,all");
    m.Add("UserEvent", std::string(name)).Add("Header1", std::string(header1));
    return m;
}

// The event name is the caller's choice; Position and Count are sent as decimal text.
AmiMessage QueueCaller(std::string_view event, const Channel& c, std::string_view queue,
                       std::size_t position, std::size_t count) {
    auto m = Event(std::string(event), "agent,all");
    AddChannel(m, c);
    m.Add("Queue", std::string(queue)).Add("Position", std::to_string(position));
    m.Add("Count", std::to_string(count));
    return m;
}

// The agent code builds both interfaces: code "1001" gives "Local/1001@agentes" and "Agent:1001".
// Paused is sent as "1" or "0".
AmiMessage QueueMember(std::string_view event, std::string_view queue, std::string_view code,
                       std::string_view name, bool paused, std::string_view reason) {
    const std::string code_s(code);
    auto m = Event(std::string(event), "agent,all");
    m.Add("Queue", std::string(queue)).Add("MemberName", std::string(name));
    m.Add("Interface", "Local/" + code_s + "@agentes").Add("StateInterface", "Agent:" + code_s);
    m.Add("Membership", "dynamic").Add("Penalty", "0").Add("CallsTaken", "0");
    m.Add("Status", "1").Add("Paused", paused ? "1" : "0");
    m.Add("PausedReason", std::string(reason));
    return m;
}

// A channel event under the caller's event name, plus the agent code.
AmiMessage Agent(std::string_view event, std::string_view code, const Channel& c) {
    auto m = ChannelEvent(std::string(event), c);
    m.Add("Agent", std::string(code));
    return m;
}

AmiMessage VarSet(const Channel& c, std::string_view variable, std::string_view value) {
    auto m = Event("VarSet", "dialplan,all");
    AddChannel(m, c);
    m.Add("Variable", std::string(variable)).Add("Value", std::string(value));
    return m;
}

// From, SSRC and report fields are fixed; only the channel and To vary.
AmiMessage RtcpSent(const Channel& c, std::string_view to) {
    auto m = Event("RTCPSent", "reporting,all");
    AddChannel(m, c);
    m.Add("To", std::string(to)).Add("From", "127.0.0.1:10000").Add("SSRC", "0x5a1d2f00");
    m.Add("PT", "200(SR)").Add("ReportCount", "1");
    return m;
}

// Channel type and Time are fixed.
AmiMessage PeerStatus(std::string_view peer, std::string_view status) {
    auto m = Event("PeerStatus", "system,all");
    m.Add("ChannelType", "SIP").Add("Peer", std::string(peer));
    m.Add("PeerStatus", std::string(status)).Add("Time", "12");
    return m;
}

}  // namespace daduzo::sim::events
