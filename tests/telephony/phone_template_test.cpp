/*
 * Checks PhoneTemplate in both directions. RamalOfChannel takes the extension from a channel name
 * Asterisk gives, with its sequence suffix, and RamalOfCanal takes it from a channel written
 * without its technology; both return "" when the text doesn't fit the template. Dial fills the
 * extension into the template. The other tests cover which template texts are valid and which
 * extensions count as digits.
 */
#include "server/phone_template.h"

#include <gtest/gtest.h>

namespace daduzo::server {
namespace {

TEST(PhoneTemplate, GoesFromExtensionToPhoneAndBack) {
    struct Case {
        const char* name;
        const char* text;
        const char* channel;  // a channel Asterisk names
        const char* channel_ramal;
        const char* canal;  // the desk's channel without its technology
        const char* canal_ramal;
    } cases[] = {
        {"PJSIP", "PJSIP/{ramal}", "PJSIP/2001-0000001a", "2001", "2001", "2001"},
        {"Local phone", "Local/{ramal}@telefones", "Local/2001@telefones-00000000;1", "2001",
         "2001@telefones", "2001"},
        {"another phone's channel", "PJSIP/{ramal}", "SIP/2001-00000001", "", "2001@x", ""},
        {"a trunk is no phone", "PJSIP/{ramal}", "PJSIP/operadora-00000003", "", "operadora", ""},
        {"other context", "Local/{ramal}@telefones", "Local/2001@clientes-00000001;1", "",
         "2001@clientes", ""},
        {"no sequence", "PJSIP/{ramal}", "PJSIP/2001", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PhoneTemplate t(c.text);
        ASSERT_TRUE(t.Valid());
        EXPECT_EQ(t.RamalOfChannel(c.channel), c.channel_ramal);
        EXPECT_EQ(t.RamalOfCanal(c.canal), c.canal_ramal);
    }
    EXPECT_EQ(PhoneTemplate("PJSIP/{ramal}").Dial("2001"), "PJSIP/2001");
    EXPECT_EQ(PhoneTemplate("Local/{ramal}@telefones").Dial("2002"), "Local/2002@telefones");
}

TEST(PhoneTemplate, NeedsOneExtensionAfterATechnology) {
    // Rejected in order: no placeholder, no technology, an empty technology, two placeholders, and
    // an empty text.
    for (const char* text : {"PJSIP/2001", "{ramal}", "/{ramal}", "PJSIP/{ramal}{ramal}", ""}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(PhoneTemplate(text).Valid());
    }
}

TEST(PhoneTemplate, ExtensionsAreDigits) {
    EXPECT_TRUE(IsDigits("2001"));
    EXPECT_FALSE(IsDigits(""));
    EXPECT_FALSE(IsDigits("20a1"));
    // Twenty-one digits is too long, so the length of an extension has an upper bound.
    EXPECT_FALSE(IsDigits("123456789012345678901"));
}

}  // namespace
}  // namespace daduzo::server
