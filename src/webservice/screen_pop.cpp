/*
 * Builds the screen-pop address: it picks a template by the call's DAC, then fills the template's
 * placeholders with percent-encoded values.
 */
#include "webservice/screen_pop.h"

#include "core/text.h"

namespace daduzo {

std::string ChooseTemplate(const std::string& web, const std::vector<WebDacEntry>& web_dac,
                           std::string_view bina_dac) {
    std::string templ = web;
    // The loop has no break, so when several entries match, the last match wins.
    for (const auto& entry : web_dac) {
        if (entry.dac == bina_dac) templ = entry.templ;
    }
    return templ;
}

std::string EncodeScreenPopValue(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes 0x80 and up fail every range, so each byte of an accented letter becomes its own
        // %XX.
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                                (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' ||
                                b == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            // The high nibble comes first, then the low: a space (0x20) gives "%20".
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string FillTemplate(std::string_view templ, std::string_view ramal, std::string_view bina,
                         std::string_view fila, std::string_view dac) {
    std::string url(templ);
    // Encoding turns every '%' in a value into "%25", so a substituted value cannot be matched by
    // a later placeholder pass.
    url = text::ReplaceAllIgnoreAsciiCase(url, "%ramal%", EncodeScreenPopValue(ramal));
    url = text::ReplaceAllIgnoreAsciiCase(url, "%bina%", EncodeScreenPopValue(bina));
    url = text::ReplaceAllIgnoreAsciiCase(url, "%fila%", EncodeScreenPopValue(fila));
    url = text::ReplaceAllIgnoreAsciiCase(url, "%dac%", EncodeScreenPopValue(dac));
    return url;
}

}  // namespace daduzo
