#pragma once

#include <string>
#include <string_view>

namespace daduzo::server {

// How an extension's phone is reached ("PJSIP/{ramal}", the tests'
// "Local/{ramal}@telefones"), and the way back: which extension a phone's
// channel, or the desk's channel without its technology, belongs to.
//
// A plain value type; any thread.
class PhoneTemplate {
  public:
    explicit PhoneTemplate(std::string text);

    // The template names {ramal} exactly once, after a technology ("X/").
    bool Valid() const { return valid_; }
    // The dial string of an extension's phone.
    std::string Dial(std::string_view ramal) const;
    // "PJSIP/2001-0000000a" -> "2001": the channel of the phone, whatever the
    // suffix Asterisk added after "-". Empty when the channel is no phone's.
    std::string RamalOfChannel(std::string_view channel) const;
    // The desk's channel without its technology ("2001", "2001@telefones") ->
    // "2001". Empty when it does not fit the template.
    std::string RamalOfCanal(std::string_view canal) const;

  private:
    static std::string Between(std::string_view text, std::string_view before,
                               std::string_view after);

    std::string before_;  // text before {ramal}
    std::string after_;   // text after it
    bool valid_ = false;
};

// Extensions and agent codes are digits (1 to 20 of them).
bool IsDigits(std::string_view text);

}  // namespace daduzo::server
