/*
 * Parses a web-service answer into rows of text, one per element of a top-level JSON array. An
 * object becomes its members' values as strings, in the order they are written, and any other
 * element becomes an empty slot. Parsing never throws: malformed text yields a discarded value,
 * which fails the array check and gives nullopt.
 */
#include "webservice/json_answer.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace daduzo {

namespace {

using Json = nlohmann::ordered_json;

std::string FloatText(double value) {
    // A whole value such as 3.0 or 1e2 reads as its digits.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9e18) {
        return std::to_string(static_cast<long long>(value));
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general);
    // If the conversion fails, the text is empty, as it is for non-number members.
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::string MemberText(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string:
            return value.get<std::string>();
        case Json::value_t::number_integer:
            return std::to_string(value.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return std::to_string(value.get<std::uint64_t>());
        case Json::value_t::number_float:
            return FloatText(value.get<double>());
        default:
            return {};
    }
}

// ordered_json keeps members in insertion order, so items() walks them as they were written.
JsonRow ObjectRow(const Json& object) {
    JsonRow row;
    row.reserve(object.size());
    for (const auto& [name, value] : object.items()) row.push_back(MemberText(value));
    return row;
}

}  // namespace

std::optional<JsonRows> ReadJsonList(std::string_view answer) {
    Json doc = Json::parse(answer, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_array()) return std::nullopt;
    JsonRows rows;
    rows.reserve(doc.size());
    for (const auto& element : doc) {
        if (element.is_object()) {
            rows.emplace_back(ObjectRow(element));
        } else {
            rows.emplace_back(std::nullopt);
        }
    }
    return rows;
}

}  // namespace daduzo
