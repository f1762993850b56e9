// The URL encoder on any address, and request encoding with any values: the
// result must be plain printable ASCII without spaces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text.h"
#include "webservice/url_encoder.h"

namespace {
void RequirePrintableAscii(const std::string& s) {
    for (unsigned char c : s) {
        if (c <= 0x20 || c >= 0x7F) std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text =
        daduzo::text::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)daduzo::EncodeUrl(text);
    daduzo::WebRequest request{"http://127.0.0.1/phpagi20/zerovEvivEderu/loginAgenteCTI.php",
                               {{"agente", text}, {"senha", text}, {"fila", "100|200"}}};
    RequirePrintableAscii(daduzo::EncodeRequest(request));
    (void)daduzo::EncodeRequestForLog(request);
    return 0;
}
