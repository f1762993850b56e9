/*
 * Splits a dial template at its one {ramal} into the text before and after it. Dial joins the two
 * around an extension, and the RamalOf methods strip them back off a channel name.
 */
#include "server/phone_template.h"

namespace daduzo::server {

namespace {

constexpr std::string_view kPlaceholder = "{ramal}";

}  // namespace

bool IsDigits(std::string_view text) {
    if (text.empty() || text.size() > 20) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

PhoneTemplate::PhoneTemplate(std::string text) {
    const auto at = text.find(kPlaceholder);
    // Without the placeholder, valid_ stays false and both parts stay empty.
    if (at == std::string::npos) return;
    before_ = text.substr(0, at);
    after_ = text.substr(at + kPlaceholder.size());
    const auto slash = before_.find('/');
    // The prefix needs a "/" after at least one character, and the suffix must hold no second
    // placeholder.
    valid_ =
        slash != std::string::npos && slash > 0 && after_.find(kPlaceholder) == std::string::npos;
}

std::string PhoneTemplate::Dial(std::string_view ramal) const {
    return before_ + std::string(ramal) + after_;
}

std::string PhoneTemplate::Between(std::string_view text, std::string_view before,
                                   std::string_view after) {
    if (!text.starts_with(before)) return {};
    text.remove_prefix(before.size());
    // An empty after takes the rest of text; both callers pass it empty, having cut the suffix
    // themselves.
    const auto end = after.empty() ? text.size() : text.find(after);
    if (end == std::string_view::npos) return {};
    const std::string ramal(text.substr(0, end));
    return IsDigits(ramal) ? ramal : std::string();
}

std::string PhoneTemplate::RamalOfChannel(std::string_view channel) const {
    if (!valid_) return {};
    // Asterisk names a channel after its dial string plus "-<sequence>".
    const auto dash = channel.rfind('-');
    if (dash == std::string_view::npos) return {};
    const std::string_view dialled = channel.substr(0, dash);
    if (!dialled.ends_with(after_)) return {};
    return Between(dialled.substr(0, dialled.size() - after_.size()), before_, "");
}

std::string PhoneTemplate::RamalOfCanal(std::string_view canal) const {
    if (!valid_) return {};
    // This is the prefix without its technology: with "Local/{ramal}@telefones", the canal
    // "2001@telefones" gives "2001".
    const std::string before = before_.substr(before_.find('/') + 1);
    if (!canal.ends_with(after_)) return {};
    return Between(canal.substr(0, canal.size() - after_.size()), before, "");
}

}  // namespace daduzo::server
