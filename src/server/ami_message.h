#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daduzo::server {

// One AMI message (an event, a response or an item of a list) read into its
// headers, in the order they came. Header names are compared ignoring letter
// case, as Asterisk does not always write them alike.
//
// A plain value type; any thread.
class AmiMessage {
  public:
    AmiMessage() = default;

    // Reads a message as the framer hands it over (marked form: CR as "|_", LF
    // as "|#"). Lines end in CR LF, or in LF alone (the Agents list writes one
    // that way); a line without a colon is skipped. The value starts after the
    // colon and the spaces that follow it.
    static AmiMessage FromMarked(std::string_view marked);
    // The same from plain text (lines ended by CR LF or LF), for tests and tools.
    static AmiMessage FromText(std::string_view text);

    // The value of the first header called `name`; empty when there is none.
    const std::string& Get(std::string_view name) const;
    bool Has(std::string_view name) const;
    // The value of the channel variable `variable` as a channel event carries
    // it ("ChanVariable: NAME=value"; `prefix` "Dest" for "DestChanVariable").
    std::string Variable(std::string_view variable, std::string_view prefix = "") const;

    // "Event" or "Response", and the action the message answers.
    const std::string& Event() const { return Get("Event"); }
    const std::string& Response() const { return Get("Response"); }
    const std::string& ActionId() const { return Get("ActionID"); }

    const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }
    void Add(std::string name, std::string value);

  private:
    void AddLine(std::string_view line);

    std::vector<std::pair<std::string, std::string>> headers_;
};

// Letter case ignored, ASCII only.
bool SameName(std::string_view a, std::string_view b);

}  // namespace daduzo::server
