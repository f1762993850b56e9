#pragma once

#include <cstddef>
#include <string>

#include "ui/link_indicator.h"

namespace daduzo {

// The main window frmPrinc as its presenter sees it: each display operation is
// named after the element it writes. Implemented by the Qt window and, in
// tests, by a recording view. Only the presenter TfrmPrinc writes it.
// User-interface thread only.
class MainView {
  public:
    virtual ~MainView() = default;

    virtual void Caption(const std::string& text) = 0;  // window caption
    virtual void LRamal(const std::string& text) = 0;
    virtual void LNumero(const std::string& text) = 0;
    virtual void LNumeroTime(const std::string& text) = 0;
    virtual void LNumeroSecund(const std::string& text) = 0;
    virtual void LNumeroSecundTime(const std::string& text) = 0;
    virtual void LFila(const std::string& text) = 0;
    virtual void LStatus(const std::string& text) = 0;
    virtual void LAgente(const std::string& text) = 0;
    virtual void IPausa(bool visible) = 0;
    // The number display marks a ringing call apart from a call in progress.
    virtual void Ringing(bool on) = 0;
    // The answering mode's caption and the hint that says what a click does.
    virtual void SBModoAtendimento(const std::string& caption, const std::string& hint) = 0;
    // The dial button's hint: it dials, or while a call rings it answers.
    virtual void SBLigarHint(const std::string& hint) = 0;
    // The status, the agent and the answering mode shown are the last ones
    // known: the latest status refresh got no answer.
    virtual void StatusStale(bool stale) = 0;
    virtual void EditNumero(const std::string& text) = 0;
    virtual std::string EditNumeroText() const = 0;
    // The number field takes the keyboard focus (when its window has it).
    virtual void FocusEditNumero() = 0;
    // Appends one pause-reason entry to PopupMenu1.
    virtual void PopupMenu1Add(const std::string& caption, int tag) = 0;
    // Log mode: 750 x 550, resizable, log area and extra buttons shown.
    virtual void LogMode(bool on) = 0;
    // One line more in the log view (Memo1) and in the trace view (Memo2).
    virtual void Memo1Add(const std::string& line) = 0;
    virtual void Memo2Add(const std::string& line) = 0;
    // Removes the `count` oldest lines of the view, and shows `notice` as the
    // view's first line (in place of the previous notice) to say so.
    virtual void Memo1DropOldest(std::size_t count, const std::string& notice) = 0;
    virtual void Memo2DropOldest(std::size_t count, const std::string& notice) = 0;
    // The view's last `count` lines give way to `line` (a repeat count).
    virtual void Memo1ReplaceLast(std::size_t count, const std::string& line) = 0;
    virtual void Memo2ReplaceLast(std::size_t count, const std::string& line) = 0;
    // A short message in the status area for a few seconds (a failed command).
    virtual void Aviso(const std::string& text) = 0;
    // The connection indicators of the AMI link and of the web service.
    virtual void AmiIndicator(const LinkIndicator& shown) = 0;
    virtual void WebIndicator(const LinkIndicator& shown) = 0;

    // Makes the login dialog, the main window and the call list, in this
    // order, stay on top of other windows (or normal windows again).
    virtual void StayOnTop(bool on) = 0;
    // Pops up PopupMenu1 with its top-left corner at SBPause's bottom-left.
    virtual void PopupMenu1AtSBPause() = 0;
    // Make frmLogin / frmListaLig visible without blocking; an open one is
    // brought to the front.
    virtual void ShowLogin() = 0;
    virtual void ShowListaLig() = 0;
    // Closes the main window, which ends the program; asks FormCloseQuery
    // first, as a click on the window's close box does.
    virtual void Close() = 0;
};

}  // namespace daduzo
