// The bridge's subjects on any bytes a server may send. Event values come from
// callers (a caller ID, a dialled number), so none may add a token to a subject
// or act as a wildcard; and the text a desk receives must frame into the very
// message the bridge framed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ami/ami_framer.h"
#include "ami/ami_subjects.h"

namespace {

bool TokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '%' ||
           (c >= 'A' && c <= 'F');
}

bool WellFormed(std::string_view subject) {
    if (subject == daduzo::kQueueSubject) return true;
    for (const std::string_view kind : {"daduzo.ramal.", "daduzo.agente.", "daduzo.canal."}) {
        if (!subject.starts_with(kind)) continue;
        const std::string_view token = subject.substr(kind.size());
        return !token.empty() && std::all_of(token.begin(), token.end(), TokenChar);
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    daduzo::AmiFramer framer;
    framer.Feed(stream, [](std::string_view message) {
        const std::vector<std::string> subjects = daduzo::SubjectsOfEvent(message);
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            if (!WellFormed(subjects[i])) std::abort();
            if (std::find(subjects.begin(), subjects.begin() + i, subjects[i]) !=
                subjects.begin() + i) {
                std::abort();  // published twice
            }
        }
        daduzo::AmiFramer again;
        std::vector<std::string> got;
        again.Feed(daduzo::UnmarkedMessage(message),
                   [&](std::string_view m) { got.emplace_back(m); });
        if (got.size() != 1 || got[0] != message || !again.Pending().empty()) std::abort();
    });
    return 0;
}
