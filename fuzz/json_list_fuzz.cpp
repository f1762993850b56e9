// The JSON list reader of the directory queries on any body, decoded as the
// transport does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/text.h"
#include "webservice/json_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)daduzo::ReadJsonList(daduzo::text::Utf8OrCp1252ToUtf8(bytes));
    return 0;
}
