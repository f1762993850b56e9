#include "ui/qt/qt_platform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <QUrl>

namespace daduzo {

QString ToQ(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string FromQ(const QString& s) {
    return s.toUtf8().toStdString();
}

namespace {

// The texts carry Windows line ends; a lone CR would show as a box glyph.
QString BoxText(const std::string& text) {
    QString t = ToQ(text);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

QWidget* BoxParent(QWidget* owner) {
    if (owner && owner->isVisible()) return owner->window();
    return QApplication::activeWindow();
}

// A box below a stay-on-top window would be hidden by it while it waits for
// an answer. Without a parent, any visible stay-on-top window counts.
bool BoxStaysOnTop(const QWidget* parent) {
    if (parent) return parent->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return true;
    }
    return false;
}

QMessageBox::StandardButton Show(QWidget* owner, QMessageBox::Icon icon, const std::string& title,
                                 const std::string& text, QMessageBox::StandardButtons buttons) {
    QWidget* parent = BoxParent(owner);
    QMessageBox box(icon, ToQ(title), BoxText(text), buttons, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setTextFormat(Qt::PlainText);
    if (BoxStaysOnTop(parent)) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

bool InstallPortugueseQtTexts() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    const bool loaded =
        translator->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded) QCoreApplication::installTranslator(translator);
    return loaded;
}

void QtMessageBoxes::ShowMessage(const std::string& text) {
    Show(owner_, QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok);
}

void QtMessageBoxes::ShowWarning(const std::string& title, const std::string& text) {
    Show(owner_, QMessageBox::Warning, title, text, QMessageBox::Ok);
}

bool QtMessageBoxes::AskYesNo(const std::string& title, const std::string& text) {
    return Show(owner_, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

MessageBoxes::Answer QtMessageBoxes::AskYesNoCancel(const std::string& title,
                                                    const std::string& text) {
    switch (Show(owner_, QMessageBox::Question, title, text,
                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes:
            return Answer::kYes;
        case QMessageBox::No:
            return Answer::kNo;
        default:  // Cancel, Escape, the box's close button
            return Answer::kCancel;
    }
}

void QtUrlOpener::OpenUrl(const std::string& url) {
    // Tolerant parsing escapes what a template may hold raw (spaces, accents)
    // and keeps existing %xx escapes as they are.
    QDesktopServices::openUrl(QUrl(ToQ(url), QUrl::TolerantMode));
}

void QtErrorReport::ReportError(const std::string& text) {
    Show(nullptr, QMessageBox::Critical, kApplicationTitle, text, QMessageBox::Ok);
}

}  // namespace daduzo
