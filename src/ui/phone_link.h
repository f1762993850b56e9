#pragma once

#include <string>
#include <string_view>

namespace daduzo {

// What a telephone link puts in the number field: the digits, or, when the
// link is refused, the message for the status area (and no digits).
struct PhoneLink {
    std::string numero;
    std::string recusa;
    bool operator==(const PhoneLink&) const = default;
};

// Reads a "tel:" (RFC 3966) or "callto:" link, as a browser or the desktop
// hands it over. The scheme is matched in any letter case; "//" after it,
// parameters (";ext=...", ";phone-context=..."), a query or a fragment are
// left out, and percent-escapes are decoded. Between the digits, spaces and
// the visual separators "-", ".", "(" and ")" are dropped. A leading "+" (a
// country code follows) becomes `international_prefix` (its digits only; an
// empty prefix drops the "+"), and a "(0)" trunk digit after it is dropped.
// A link without digits, with letters or any other sign in the number, or
// with more than 30 digits, is refused.
PhoneLink ReadPhoneLink(std::string_view link, std::string_view international_prefix);

}  // namespace daduzo
