/*
 * Tests the screen-pop path: how a caller's value is percent-encoded, how a URL template gets the
 * extension, number, queue and DAC filled in, which template a DAC picks, and when AbrePagina
 * opens a page. The table rows drive AbrePagina through a fresh AgenteHarness each time and check
 * the URLs the opener received and the UltimoNumero left behind. The last test goes through
 * GetAtendInfo and Settle instead, so the page decision follows a parsed server answer across
 * several refreshes.
 */
#include "webservice/screen_pop.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/agente_harness.h"
#include "support/fake_transport.h"

namespace daduzo {
namespace {

using testing::AgenteHarness;
using testing::FakeTransport;

// Letters, digits and - . _ ~ pass unchanged; every other byte becomes %XX in upper-case hex. So
// '+' becomes %2B, a literal '%' becomes %25, and each byte of a two-byte UTF-8 letter is encoded
// on its own.
TEST(ScreenPop, ValueEncoding) {
    struct Case {
        const char* value;
        const char* encoded;
    } cases[] = {
        {"11987654321", "11987654321"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"+5511", "%2B5511"},
        {"1&x=2", "1%26x%3D2"},
        {"a b/c?d#e", "a%20b%2Fc%3Fd%23e"},
        {"%bina%", "%25bina%25"},
        {"Ação", "A%C3%A7%C3%A3o"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(EncodeScreenPopValue(c.value), c.encoded);
    }
}

// Placeholders match without regard to ASCII case, and each inserted value is encoded, so "Fila A"
// arrives as Fila%20A. Text that is not a placeholder, such as a %20 already in the template, is
// left as it is.
TEST(ScreenPop, TemplateFilling) {
    struct Case {
        const char* name;
        const char* templ;
        const char* expected;
    } cases[] = {
        {"all four", "http://crm/p?r=%ramal%&b=%bina%&f=%fila%&d=%dac%",
         "http://crm/p?r=2001&b=%2B5511&f=Fila%20A&d=7"},
        {"any letter case", "http://crm/%BINA%/%Bina%/%RaMaL%", "http://crm/%2B5511/%2B5511/2001"},
        {"no placeholder", "http://crm/x?a=1&b=%20", "http://crm/x?a=1&b=%20"},
        {"queue and DAC", "http://crm/?x=%fila%&y=%dac%", "http://crm/?x=Fila%20A&y=7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FillTemplate(c.templ, "2001", "+5511", "Fila A", "7"), c.expected);
    }
    // An inserted value cannot form a placeholder of its own.
    EXPECT_EQ(FillTemplate("%bina%|%fila%", "1", "%fila%", "Q", "7"), "%25fila%25|Q");
}

// When several entries share a DAC id, the later one wins, so 7 picks second7. With no match the
// web template comes back, and ids must match whole, so 70 does not pick 7.
TEST(ScreenPop, TemplateChoice) {
    const std::vector<WebDacEntry> dacs = {{"7", "first7"}, {"8", "only8"}, {"7", "second7"}};
    EXPECT_EQ(ChooseTemplate("web", dacs, "7"), "second7");
    EXPECT_EQ(ChooseTemplate("web", dacs, "8"), "only8");
    EXPECT_EQ(ChooseTemplate("web", dacs, "9"), "web");
    EXPECT_EQ(ChooseTemplate("", dacs, "70"), "");
}

// AbrePagina over the state it reads; each row starts from a fresh harness.
TEST(ScreenPop, WhenAPageOpens) {
    // The rows pin these rules. Nothing opens when the number equals the stored one, or equals it
    // apart from a leading trunk digit. Nothing opens either when the number is shorter than 6
    // characters, counted as characters and not bytes, or when there is no DAC. The ended, short
    // and no-DAC cases clear UltimoNumero, while the "nothing configured" row leaves it as it was.
    struct Case {
        const char* name;
        std::string web;
        std::vector<WebDacEntry> dacs;
        std::string ultimo, bina, dac;
        std::vector<std::string> opened;
        std::string ultimo_after;
    } cases[] = {
        {"new call",
         "http://crm/?n=%bina%&r=%ramal%",
         {},
         "",
         "11987654321",
         "7",
         {"http://crm/?n=11987654321&r=2001"},
         "11987654321"},
        {"nothing configured", "", {}, "555", "11987654321", "7", {}, "555"},
        {"same tail after a trunk digit",
         "http://crm/%bina%",
         {},
         "011987654321",
         "11987654321",
         "7",
         {},
         "011987654321"},
        {"same number again",
         "http://crm/%bina%",
         {},
         "11987654321",
         "11987654321",
         "7",
         {},
         "11987654321"},
        {"two empty numbers", "http://crm/%bina%", {}, "", "", "7", {}, ""},
        {"call ended", "http://crm/%bina%", {}, "11987654321", "", "7", {}, ""},
        {"number of 5 characters", "http://crm/%bina%", {}, "11987654321", "12345", "7", {}, ""},
        {"5 accented characters are 5, not 10", "http://crm/%bina%", {}, "x", "ééééé", "7", {}, ""},
        {"number of 6 characters",
         "http://crm/%bina%",
         {},
         "",
         "123456",
         "7",
         {"http://crm/123456"},
         "123456"},
        {"no DAC", "http://crm/%bina%", {}, "x", "11987654321", "", {}, ""},
        {"later DAC entry wins",
         "http://web/%bina%",
         {{"7", "http://a/"}, {"7", "http://b/%dac%"}},
         "",
         "11987654321",
         "7",
         {"http://b/7"},
         "11987654321"},
        {"no web and no matching DAC: handled, nothing opens",
         "",
         {{"8", "http://a/"}},
         "",
         "11987654321",
         "7",
         {},
         "11987654321"},
        {"caller's number is encoded",
         "http://crm/?n=%bina%",
         {},
         "",
         "+55 11&x=1",
         "7",
         {"http://crm/?n=%2B55%2011%26x%3D1"},
         "+55 11&x=1"},
    };
    // A new transport and harness per row keeps one row's UltimoNumero and opened pages from
    // leaking into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTransport transport;
        AgenteHarness h{transport};
        h.state.Web = c.web;
        h.state.WebDac = c.dacs;
        h.state.UltimoNumero = c.ultimo;
        h.state.Bina = c.bina;
        h.state.BinaDac = c.dac;
        // The extension passed here is what %ramal% becomes, as r=2001 in the first row shows.
        h.status.AbrePagina("2001");
        EXPECT_EQ(h.opener.opened, c.opened);
        EXPECT_EQ(h.state.UltimoNumero, c.ultimo_after);
    }
}

// Two refreshes that report the same call open one page, because the first one stores the number
// in UltimoNumero. An answer with an empty number clears it, so the same caller ringing again
// opens a second page.
TEST(ScreenPop, OneCallOpensOnePageAcrossRefreshes) {
    FakeTransport transport;
    AgenteHarness h{transport};
    h.state.Web = "http://crm/?n=%bina%&f=%fila%";
    // Answer fields are separated by '!'. The fake transport returns this text for requests to
    // that script.
    transport.answers["cxGetAtendInfo.php"] = "bina!11987654321!Vendas\nbinadac!7\n";
    h.status.GetAtendInfo("2001");
    h.Settle();
    h.status.GetAtendInfo("2001");
    h.Settle();
    EXPECT_EQ(h.opener.opened, std::vector<std::string>{"http://crm/?n=11987654321&f=Vendas"});

    // The call ends and the same caller rings again: a new page.
    transport.answers["cxGetAtendInfo.php"] = "bina!!\n";
    h.status.GetAtendInfo("2001");
    h.Settle();
    // This answer has no binadac line, so the DAC of 7 from the first answer stays in the state
    // and a page can still open.
    transport.answers["cxGetAtendInfo.php"] = "bina!11987654321!Vendas\n";
    h.status.GetAtendInfo("2001");
    h.Settle();
    EXPECT_EQ(h.opener.opened.size(), 2u);
}

}  // namespace
}  // namespace daduzo
