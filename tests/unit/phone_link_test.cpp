// What a telephone link puts in the number field, or why it is refused.
#include "ui/phone_link.h"

#include <gtest/gtest.h>

namespace daduzo {
namespace {

constexpr char kNotTel[] = "Link recusado (não é tel: nem callto:): ";
constexpr char kNoNumber[] = "Link recusado (sem número): ";
constexpr char kSigns[] = "Link recusado (letras ou sinais no número): ";

struct LinkCase {
    const char* link;
    const char* prefix;  // PrefixoInternacional
    const char* numero;  // empty: refused with `why` + the link
    const char* why = "";
};

TEST(PhoneLink, WhatEachLinkPutsInTheField) {
    // clang-format off
    const LinkCase cases[] = {
        // Visual separators and spaces.
        {"tel:+55-11-3333-4444", "", "551133334444"},
        {"tel:+55 (11) 3333-4444", "00", "00551133334444"},
        {"tel:+55.11.3333.4444", "00", "00551133334444"},
        {"tel:0800 123 4567", "00", "08001234567"},
        {"  tel:1133334444\n", "", "1133334444"},
        // As browsers hand them over: escaped spaces, plus, no-break spaces.
        {"tel:+55%2011%203333-4444", "00", "00551133334444"},
        {"tel:%2B55-11-3333-4444", "00", "00551133334444"},
        {"tel:+55%C2%A011%C2%A03333-4444", "00", "00551133334444"},
        {"tel:+55\xC2\xA0" "11 3333-4444", "00", "00551133334444"},
        // The "+": the prefix's digits, or nothing; a "(0)" trunk digit goes.
        {"tel:+551133334444", "0021", "0021551133334444"},
        {"tel:+551133334444", "00 ", "00551133334444"},
        {"tel:+44 (0)20 7946 0000", "00", "00442079460000"},
        {"tel:(011) 3333-4444", "00", "01133334444"},
        // Parameters, query and fragment are no part of the number.
        {"tel:+55-11-3333-4444;ext=123", "00", "00551133334444"},
        {"tel:3333-4444;phone-context=+55-11", "00", "33334444"},
        {"tel:3333-4444;phone-context=example.com", "", "33334444"},
        {"tel:7042;phone-context=example.com;x", "", "7042"},
        {"callto:+551133334444?call", "", "551133334444"},
        // Schemes, in any letter case; callto:// as some pages write it.
        {"TEL:+551133334444", "", "551133334444"},
        {"callto:+55 11 3333-4444", "00", "00551133334444"},
        {"Callto://+551133334444", "", "551133334444"},
        {"tel://1133334444", "", "1133334444"},
        // Letters and other signs.
        {"tel:1-800-FLOWERS", "", "", kSigns},
        {"callto:joao.silva", "", "", kSigns},
        {"tel:*21#", "", "", kSigns},
        {"tel:11+3333", "", "", kSigns},
        {"tel:++551133334444", "", "", kSigns},
        {"tel:11/3333-4444", "", "", kSigns},
        {"tel:%zz1133334444", "", "", kSigns},
        {"tel:113333444%4", "", "", kSigns},
        {"tel:1133%3B334444", "", "", kSigns},
        {"tel:\xEF\xBC\x91\xEF\xBC\x92", "", "", kSigns},  // full-width digits
        // No digits.
        {"tel:", "00", "", kNoNumber},
        {"tel:+", "00", "", kNoNumber},
        {"tel:;ext=12", "", "", kNoNumber},
        {"callto:", "", "", kNoNumber},
        {"tel: - ( ) .", "", "", kNoNumber},
        // Not a telephone link.
        {"", "", "", kNotTel},
        {"1133334444", "", "", kNotTel},
        {"http://crm.example/1133334444", "", "", kNotTel},
        {"sip:2001@pbx", "", "", kNotTel},
        {"telefone:1133334444", "", "", kNotTel},
        // Longer than any telephone number.
        {"tel:1234567890123456789012345678901", "", "", "Link recusado (número longo demais): "},
        {"tel:123456789012345678901234567890", "", "123456789012345678901234567890"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const PhoneLink read = ReadPhoneLink(c.link, c.prefix);
        EXPECT_EQ(read.numero, c.numero);
        if (*c.numero != '\0') {
            EXPECT_EQ(read.recusa, "");
        } else {
            EXPECT_TRUE(read.recusa.starts_with(c.why)) << read.recusa;
        }
    }
}

// The message shows the link on one line, and not a page of it.
TEST(PhoneLink, TheRefusalShowsTheLinkOnOneShortLine) {
    EXPECT_EQ(ReadPhoneLink("tel:1-800-FLOWERS", "").recusa,
              "Link recusado (letras ou sinais no número): tel:1-800-FLOWERS");
    EXPECT_EQ(ReadPhoneLink("tel:ab\ncd\x7f", "").recusa,
              "Link recusado (letras ou sinais no número): tel:ab?cd?");
    EXPECT_EQ(ReadPhoneLink(" tel:-\r\n", "").recusa, "Link recusado (sem número): tel:-");
    const std::string long_link = "callto:" + std::string(100, 'x');
    EXPECT_EQ(ReadPhoneLink(long_link, "").recusa,
              "Link recusado (letras ou sinais no número): " + long_link.substr(0, 60) + "…");
    const std::string accented = "tel:" + std::string(55, '1') + "çççççç";
    EXPECT_EQ(ReadPhoneLink(accented, "").recusa,
              "Link recusado (letras ou sinais no número): tel:" + std::string(55, '1') + "ç…")
        << "cut between characters, not inside one";
}

}  // namespace
}  // namespace daduzo
