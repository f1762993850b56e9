#pragma once

#include <string>

namespace daduzo::server {

// The AMI secret: the first line of `file` when one is named, else
// `environment_value` (DADUZO_AMI_SECRET). Never from the command line, where
// every user of the machine could read it. A file that its group or others
// may read or write is refused, as is an empty secret. Throws
// std::runtime_error saying what to do.
std::string LoadAmiSecret(const std::string& file, const char* environment_value);

}  // namespace daduzo::server
