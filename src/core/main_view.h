#pragma once

#include <string>

namespace daduzo {

// The main window's display elements as seen by the core. Each operation is
// named after the element it writes. Implemented by the Qt window and, in
// tests, by RecordingMainView. User-interface thread only.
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
    virtual void SBModoAtendimento(const std::string& caption) = 0;
    virtual void EditNumero(const std::string& text) = 0;
    virtual std::string EditNumeroText() const = 0;
    // Appends one pause-reason entry to PopupMenu1.
    virtual void PopupMenu1Add(const std::string& caption, int tag) = 0;
    // Log mode: 750 x 550, resizable, log area and extra buttons shown.
    virtual void LogMode(bool on) = 0;
};

}  // namespace daduzo
