/*
 * Checks the URL encoders against fixed expectations. EncodeUrl takes a whole address.
 * EncodeRequest builds a query from a base address and name/value pairs. EncodeRequestForLog masks
 * password values. One test cross-checks EncodeRequest against EncodeUrl on a hand-joined string,
 * so a change to either function must keep the two consistent wherever no value holds '&', '=' or
 * '+'.
 */
#include "webservice/url_encoder.h"

#include <gtest/gtest.h>

namespace daduzo {
namespace {

// Shared prefix: cases append a script name to it, so each expectation differs from its input only
// in the encoded tail.
const std::string kBase = "http://srv/phpagi20/zerovEvivEderu/";

// One table row: the name SCOPED_TRACE prints on failure, the input, and the exact expected
// output.
struct Case {
    const char* name;
    std::string url;
    std::string expected;
};

// Traced rows: "São 10%" gives ã as its two UTF-8 bytes C3 A3, each escaped, space as %20 and '%'
// as %25, so '%' is never read as an existing escape. A '#' in the last path segment starts a
// fragment that is dropped, a '#' in an earlier segment becomes %23, and in the query it is data.
// Backslashes become '/' even inside the query. ":80" is dropped whatever the scheme's case. The
// lone byte 0xE9 is escaped as %E9, not replaced.
TEST(EncodeUrl, Cases) {
    const Case cases[] = {
        {"command star and hash", kBase + "cxSetCommand.php?command=*21000#",
         kBase + "cxSetCommand.php?command=%2A21000%23"},
        {"space, a-tilde, percent in the query", "http://h/x.php?m=São 10%",
         "http://h/x.php?m=S%C3%A3o%2010%25"},
        {"c-cedilla", "http://h/x.php?m=ç", "http://h/x.php?m=%C3%A7"},
        {"query punctuation passes", "http://h/x.php?a=/@|-!:?+&b=~'()$,;",
         "http://h/x.php?a=/@|-!:?+&b=~'()$,;"},
        {"channel value unchanged", "http://h/x.php?canal=local/1001@agentes-dial",
         "http://h/x.php?canal=local/1001@agentes-dial"},
        {"angle and square brackets", "http://h/x.php?a=<b>[c]", "http://h/x.php?a=%3Cb%3E%5Bc%5D"},
        {"backslashes everywhere", "http:\\\\h\\dir\\x.php?a=b\\c", "http://h/dir/x.php?a=b/c"},
        {"path and document set", "http://h/a b+*/c%<>[]~.php",
         "http://h/a%20b%2B%2A/c%25%3C%3E%5B%5D~.php"},
        {"accented document", "http://h/dir/relatório.php", "http://h/dir/relat%C3%B3rio.php"},
        {"fragment of the document is dropped", "http://h/d/x.php#top?q=1", "http://h/d/x.php?q=1"},
        {"hash in the path is escaped", "http://h/a#b/x.php", "http://h/a%23b/x.php"},
        {"hash in the query is data", "http://h/x.php?a=1#2", "http://h/x.php?a=1%232"},
        {"default port dropped", "http://h:80/x.php?a=1", "http://h/x.php?a=1"},
        {"default port, any case", "HTTP://h:80/x.php", "HTTP://h/x.php"},
        {"other port kept", "http://h:8080/x.php", "http://h:8080/x.php"},
        {"empty query drops the question mark", "http://h/x.php?", "http://h/x.php"},
        {"no path", "http://h?x=1", "http://h?x=1"},
        {"controls escaped", "http://h/x.php?a=\t\r\n", "http://h/x.php?a=%09%0D%0A"},
        {"DEL and U+0080 escaped", "http://h/\x7F.php?a=\x7F\xC2\x80",
         "http://h/%7F.php?a=%7F%C2%80"},
        {"euro sign", "http://h/x.php?a=€", "http://h/x.php?a=%E2%82%AC"},
        {"stray non-UTF-8 byte kept", "http://h/x.php?a=\xE9", "http://h/x.php?a=%E9"},
    };
    // SCOPED_TRACE tags each failure with the row name, and EXPECT lets the loop go on, so one run
    // reports every failing row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeUrl(c.url), c.expected);
    }
}

// "1001&agente=1002" keeps its '&' and '=' as %26 and %3D, so a value cannot add a parameter. '+'
// becomes %2B and "%26" becomes "%2526". The '&' and '=' between pairs stay raw, and '|' passes.
TEST(EncodeRequest, EscapesAmpersandEqualsAndPlusInValuesOnly) {
    const WebRequest request{kBase + "loginAgenteCTI.php",
                             {{"filas", "1|2"},
                              {"agente", "1001&agente=1002"},
                              {"senha", "a+b%26"},
                              {"motivo", "almoço *#"}}};
    EXPECT_EQ(EncodeRequest(request), kBase +
                                          "loginAgenteCTI.php?filas=1|2&agente=1001%26agente%3D1002"
                                          "&senha=a%2Bb%2526&motivo=almo%C3%A7o%20%2A%23");
}

// 3 addresses by 10 values, none holding '&', '=' or '+'. Whatever EncodeUrl does with the
// existing query, the port, the backslash or the fragment, EncodeRequest must do the same. The
// empty value yields "command=" with nothing after it.
TEST(EncodeRequest, EqualsEncodeUrlOfTheJoinedQueryWhenNoValueNeedsEscaping) {
    const std::string values[] = {
        "",        "1001",      "local/1001@agentes-dial",
        "*21000#", "São Paulo", "50%",
        "a\\b",    "!|-:?",     "<[x]>",
        "\t€\xE9",
    };
    const std::string addresses[] = {kBase + "cxSetCommand.php", "http://h:80/x\\y.php#f",
                                     "http://h/x.php?fixo=1"};
    for (const auto& address : addresses) {
        for (const auto& v : values) {
            SCOPED_TRACE(address + " / " + v);
            const WebRequest request{address, {{"ramal", "1001"}, {"command", v}}};
            EXPECT_EQ(EncodeRequest(request), EncodeUrl(address + "?ramal=1001&command=" + v));
        }
    }
}

// With no pairs no '?' is added, which matches EncodeUrl dropping an empty query.
TEST(EncodeRequest, WithoutParamsHasNoQuestionMark) {
    EXPECT_EQ(EncodeRequest({kBase + "cxListaPausa.php", {}}), kBase + "cxListaPausa.php");
}

// Masking follows the parameter name, not the value: agente's value "senha" stays, and each
// repeated senha becomes the same five asterisks, whatever its length. The second check shows the
// real request is unchanged.
TEST(EncodeRequestForLog, MasksEveryPasswordAndNothingElse) {
    const WebRequest request{kBase + "cxGetLogin.php",
                             {{"agente", "senha"}, {"senha", "s3&cr=t"}, {"senha", "x"}}};
    EXPECT_EQ(EncodeRequestForLog(request),
              kBase + "cxGetLogin.php?agente=senha&senha=*****&senha=*****");
    EXPECT_EQ(EncodeRequest(request),
              kBase + "cxGetLogin.php?agente=senha&senha=s3%26cr%3Dt&senha=x");
}

}  // namespace
}  // namespace daduzo
