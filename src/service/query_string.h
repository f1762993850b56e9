#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The query of a request as the web service reads it: name=value pairs split at
// "&" and the first "=", each percent-decoded. "+" stays "+": the desktop sends
// a space as %20 and a plus as %2B or bare, and reading "+" as a space would
// corrupt passwords and codes that contain one.
namespace daduzo::service {

class Query {
  public:
    // nullopt when a "%" is not followed by two hexadecimal digits.
    static std::optional<Query> Parse(std::string_view raw);

    // The first value given for `name` (names are case-sensitive, as in PHP).
    std::optional<std::string> Get(std::string_view name) const;

  private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

std::optional<std::string> PercentDecode(std::string_view s);

// The raw query of a request target ("/a/b.php?x=1" gives "x=1"). HTTP
// libraries' own parsing turns "+" into a space, so the web service reads this.
std::string_view RawQuery(std::string_view target);

}  // namespace daduzo::service
