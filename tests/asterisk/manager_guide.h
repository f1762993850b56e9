#pragma once

#include <string>

namespace daduzo::testing {

// The edit docs/DEPLOYING.md asks of /etc/asterisk/manager.conf, done as an
// administrator follows it: each "key = value" line of `settings` (the lines
// of deploy/asterisk/manager-general.conf) set in the file's first [general]
// section, changing the line the section has for that key (a commented one
// does not count) or adding it under the section's header; `bindaddr`, the
// chosen interface, in place of the example address; then `includes` added at
// the end. Pure.
std::string EditManagerConf(const std::string& conf, const std::string& settings,
                            const std::string& bindaddr, const std::string& includes);

}  // namespace daduzo::testing
