#pragma once

#include <QString>
#include <string>

#include "core/platform.h"

class QWidget;

namespace daduzo {

// The application title, the caption of message boxes without one of their own.
inline constexpr const char* kApplicationTitle = "Daduzo 2.0";

QString ToQ(const std::string& utf8);
std::string FromQ(const QString& s);

// Loads Qt's own Brazilian Portuguese texts ("Sim", "Não", "Cancelar" on the
// message boxes' buttons). The program speaks Portuguese whatever the
// desktop's language. False when the translations are not installed.
bool InstallPortugueseQtTexts();

// Modal Qt message boxes, each with the given title or the application title,
// over the window they belong to (`owner` while it is visible, else the active
// window) and, when that window stays on top, staying on top as well. Their
// text is plain text.
class QtMessageBoxes final : public MessageBoxes {
  public:
    explicit QtMessageBoxes(QWidget* owner = nullptr) : owner_(owner) {}

    void ShowMessage(const std::string& text) override;
    void ShowWarning(const std::string& title, const std::string& text) override;
    bool AskYesNo(const std::string& title, const std::string& text) override;
    Answer AskYesNoCancel(const std::string& title, const std::string& text) override;

  private:
    QWidget* owner_;  // not owned; may be named before it is built, must outlive this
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
