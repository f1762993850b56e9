#pragma once

#include <string>
#include <string_view>

#include "ami_message.h"

// Builders for the events the simulated Asterisk sends, with the headers a
// real Asterisk 16 puts in them. Pure functions.
namespace daduzo::sim::events {

// A channel as Asterisk describes it in every channel event.
struct Channel {
    std::string name;         // "SIP/2001-0000000a"
    std::string state = "6";  // 4 Ring, 5 Ringing, 6 Up
    std::string caller_num;
    std::string caller_name;
    std::string connected_num;
    std::string connected_name;
    std::string context = "agentes";
    std::string exten;
    std::string uniqueid;
    std::string linkedid;
};

// The channel headers, each name prefixed (DialEnd names its callee "Dest...").
void AddChannel(AmiMessage& m, const Channel& c, std::string_view prefix = "");

AmiMessage FullyBooted();
AmiMessage Newchannel(const Channel& c);
AmiMessage Newexten(const Channel& c, std::string_view application, std::string_view app_data);
AmiMessage NewConnectedLine(const Channel& c);
AmiMessage DialBegin(const Channel& caller, const Channel& dest, std::string_view dial_string);
AmiMessage DialEnd(const Channel& caller, const Channel& dest, std::string_view status);
AmiMessage Hangup(const Channel& c, int cause = 16);
AmiMessage MusicOnHold(const Channel& c, bool start);
AmiMessage AttendedTransfer(const Channel& transferer, const Channel& transferee,
                            std::string_view target);
// Status: 0 Idle, 1 InUse, 8 Ringing.
AmiMessage ExtensionStatus(std::string_view exten, std::string_view hint, int status);
AmiMessage DeviceStateChange(std::string_view device, std::string_view state);
AmiMessage UserEvent(std::string_view name, std::string_view header1);
AmiMessage QueueCaller(std::string_view event, const Channel& c, std::string_view queue,
                       std::size_t position, std::size_t count);
AmiMessage QueueMember(std::string_view event, std::string_view queue, std::string_view code,
                       std::string_view name, bool paused, std::string_view reason);
AmiMessage Agent(std::string_view event, std::string_view code, const Channel& c);

// Background traffic a busy server always has, naming none of the agents.
AmiMessage VarSet(const Channel& c, std::string_view variable, std::string_view value);
AmiMessage RtcpSent(const Channel& c, std::string_view to);
AmiMessage PeerStatus(std::string_view peer, std::string_view status);

}  // namespace daduzo::sim::events
