#pragma once

#include <QString>
#include <string>

#include "core/platform.h"

namespace daduzo {

// The application title, the caption of message boxes without one of their own.
inline constexpr const char* kApplicationTitle = "Daduzo 2.0";

QString ToQ(const std::string& utf8);
std::string FromQ(const QString& s);

// Modal Qt message boxes, each with the given title or the application title.
// Loads Qt's own Brazilian Portuguese texts ("Sim", "Não", "Cancelar" on the
// message boxes' buttons). The program speaks Portuguese whatever the
// desktop's language. False when the translations are not installed.
bool InstallPortugueseQtTexts();

class QtMessageBoxes final : public MessageBoxes {
  public:
    void ShowMessage(const std::string& text) override;
    void ShowWarning(const std::string& title, const std::string& text) override;
    bool AskYesNo(const std::string& title, const std::string& text) override;
    Answer AskYesNoCancel(const std::string& title, const std::string& text) override;
};

// Opens the address with the desktop's default handler (QDesktopServices);
// never through a shell, so no character of the address is interpreted.
class QtUrlOpener final : public UrlOpener {
  public:
    void OpenUrl(const std::string& url) override;
};

// The standard error report: an error box with the error's text.
class QtErrorReport final : public ErrorReport {
  public:
    void ReportError(const std::string& text) override;
};

}  // namespace daduzo
