#pragma once

#include <string>

namespace daduzo {

// Message boxes. Plain ones carry the application title "Daduzo 2.0".
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void ShowWarning(const std::string& title, const std::string& text) = 0;
    // Yes/No question with a question icon; true on Yes.
    virtual bool AskYesNo(const std::string& title, const std::string& text) = 0;
    // Yes/No/Cancel question with a question icon.
    enum class Answer { kYes, kNo, kCancel };
    virtual Answer AskYesNoCancel(const std::string& title, const std::string& text) = 0;
};

// Opens an address with the desktop's default handler, without waiting and
// without a shell.
class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    virtual void OpenUrl(const std::string& url) = 0;
};

// The standard error report: a message box with the text of an error that
// nothing else caught.
class ErrorReport {
  public:
    virtual ~ErrorReport() = default;
    virtual void ReportError(const std::string& text) = 0;
};

// Whether the AMI link is up; gates every web-service request.
class LinkState {
  public:
    virtual ~LinkState() = default;
    virtual bool connected() const = 0;
};

}  // namespace daduzo
