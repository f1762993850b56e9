#pragma once

// The simulator reads queries with the web service's own reader.
#include "service/query_string.h"

namespace daduzo::sim {
using service::PercentDecode;
using service::Query;
}  // namespace daduzo::sim
