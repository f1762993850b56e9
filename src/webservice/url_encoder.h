#pragma once

#include <string>
#include <string_view>

#include "webservice/web_request.h"

namespace daduzo {

// The URL encoder: backslashes to "/", address and query encoded with their
// own character sets, UTF-8 percent-encoding in upper-case hex, the default
// port (80 for http) left out.
std::string EncodeUrl(std::string_view url);

// Encodes a request as the server must receive it: the address as EncodeUrl
// does, each query value as EncodeUrl's query rules do plus "&", "=" and "+"
// escaped (%26, %3D, %2B) so that a value can never change the query's shape.
// For values without those three characters the result equals
// EncodeUrl(address + "?" + name=value&...).
std::string EncodeRequest(const WebRequest& request);

// The same encoded URL with the value of every "senha" parameter replaced by
// "*****", for the log.
std::string EncodeRequestForLog(const WebRequest& request);

}  // namespace daduzo
