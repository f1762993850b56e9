#pragma once

#include <stdexcept>
#include <string>

namespace daduzo {

// An error that the program reports through the standard error report
// (a message box with its text), such as an unreadable config.ini.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "Cannot open file ..." / "Cannot create file ...".
class FileError : public Error {
  public:
    using Error::Error;
};

}  // namespace daduzo
