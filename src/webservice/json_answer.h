#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daduzo {

// The members of one JSON object as text, in the order they stand in it.
using JsonRow = std::vector<std::string>;

// One JSON list answer: each element of the array as a row, or nullopt for an
// element that is not an object (the caller decides where that stops it).
using JsonRows = std::vector<std::optional<JsonRow>>;

// Reads an answer of cxListaFilaAgente.php, cxListaAtendRamal.php or
// cxListaPausa.php, already decoded (UTF-8): parsed as one JSON value, so raw
// accented letters and \u escapes alike reach the names; white space between
// tokens is accepted. Member names are never looked at. A member's text: a string's characters, a
// number in its shortest general decimal form (a whole number gives its digits), and empty text for
// true, false, null, arrays and objects.
//
// nullopt when the answer is not one JSON array. Pure function.
std::optional<JsonRows> ReadJsonList(std::string_view answer);

}  // namespace daduzo
