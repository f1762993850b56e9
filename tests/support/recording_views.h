#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/main_view.h"
#include "core/platform.h"

namespace daduzo::testing {

// A main view that remembers the last value written to each element, and
// every write in order ("LNumero=123").
class RecordingMainView : public MainView {
  public:
    void Caption(const std::string& t) override { Set("Caption", t); }
    void LRamal(const std::string& t) override { Set("LRamal", t); }
    void LNumero(const std::string& t) override { Set("LNumero", t); }
    void LNumeroTime(const std::string& t) override { Set("LNumeroTime", t); }
    void LNumeroSecund(const std::string& t) override { Set("LNumeroSecund", t); }
    void LNumeroSecundTime(const std::string& t) override { Set("LNumeroSecundTime", t); }
    void LFila(const std::string& t) override { Set("LFila", t); }
    void LStatus(const std::string& t) override { Set("LStatus", t); }
    void LAgente(const std::string& t) override { Set("LAgente", t); }
    void IPausa(bool visible) override { Set("IPausa", visible ? "visible" : "hidden"); }
    void SBModoAtendimento(const std::string& t) override { Set("SBModoAtendimento", t); }
    void EditNumero(const std::string& t) override { Set("EditNumero", t); }
    std::string EditNumeroText() const override { return Get("EditNumero"); }
    void PopupMenu1Add(const std::string& caption, int tag) override {
        menu.emplace_back(caption, tag);
        writes.push_back("PopupMenu1+=" + caption + "#" + std::to_string(tag));
    }
    void LogMode(bool on) override { Set("LogMode", on ? "on" : "off"); }

    // Last value of an element; empty when never written.
    std::string Get(const std::string& element) const {
        auto it = values.find(element);
        return it == values.end() ? std::string() : it->second;
    }
    bool Written(const std::string& element) const { return values.count(element) != 0; }

    std::map<std::string, std::string> values;
    std::vector<std::string> writes;
    std::vector<std::pair<std::string, int>> menu;

  private:
    void Set(const std::string& element, const std::string& value) {
        values[element] = value;
        writes.push_back(element + "=" + value);
    }
};

// Message boxes that record what was shown and answer questions from a script.
class RecordingMessageBoxes : public MessageBoxes {
  public:
    void ShowMessage(const std::string& text) override { shown.push_back("message:" + text); }
    void ShowWarning(const std::string& title, const std::string& text) override {
        shown.push_back("warning:" + title + ":" + text);
    }
    bool AskYesNo(const std::string& title, const std::string& text) override {
        shown.push_back("question:" + title + ":" + text);
        return answer_yes;
    }

    std::vector<std::string> shown;
    bool answer_yes = true;
};

class RecordingUrlOpener : public UrlOpener {
  public:
    void OpenUrl(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> opened;
};

class RecordingErrorReport : public ErrorReport {
  public:
    void ReportError(const std::string& text) override { reports.push_back(text); }
    std::vector<std::string> reports;
};

// A link whose state the test sets.
class FakeLink : public LinkState {
  public:
    bool connected() const override { return up; }
    bool up = true;
};

}  // namespace daduzo::testing
