// DecifraTexto on any text (its Base64 step included), and the stored form's
// round trip on any plaintext.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/cipher.h"
#include "core/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const daduzo::Key16 key = daduzo::DefaultKey();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        (void)daduzo::DecifraTexto(bytes, key);
    } catch (const daduzo::Error&) {
        // Refusing bad input is the expected outcome.
    }
    if (daduzo::DecifraTexto(daduzo::EncifraTexto(bytes, key), key) != bytes) std::abort();
    return 0;
}
