/*
 * Shows the screen-pop addresses the program would open for a sample call, built from the
 * configuration's Web and WebDac templates by ChooseTemplate and FillTemplate. It also warns about
 * addresses that are not http or https, and about WebDac lines that can never be chosen.
 */
#include "check/screen_pop_check.h"

#include "webservice/screen_pop.h"

namespace daduzo::check {

namespace {

constexpr char kSection[] = "screen pop";

void ReportAddress(const std::string& item, const std::string& address, Report& report) {
    // Only these two prefixes count as web addresses; anything else is shown with a warning.
    const bool web = address.starts_with("http://") || address.starts_with("https://");
    report.Add(
        kSection, item, web ? Verdict::kOk : Verdict::kWarn,
        web ? address : address + " (not an http or https address: the desktop may not open it)");
}

}  // namespace

void CheckScreenPop(const AgentState& state, SampleCall sample, Report& report) {
    if (state.Web.empty() && state.WebDac.empty()) {
        report.Add(kSection, "Web", Verdict::kInfo, "no template: no page opens for a call");
        return;
    }
    const std::string call = "caller " + sample.bina + ", queue " + sample.fila;
    report.Add(kSection, "sample", Verdict::kInfo, call + ", extension " + state.Ramal);
    // The sample DAC starts at 40040000 and gains a zero until ChooseTemplate returns Web. If a
    // WebDac line names 40040000, the sample becomes 400400000.
    if (!state.Web.empty()) {
        // Web serves the DACs that no WebDac line names.
        std::string dac = "40040000";
        while (ChooseTemplate(state.Web, state.WebDac, dac) != state.Web) dac += "0";
        ReportAddress("Web (DAC " + dac + ")",
                      FillTemplate(state.Web, state.Ramal, sample.bina, sample.fila, dac), report);
    }
    for (std::size_t i = 0; i < state.WebDac.size(); ++i) {
        const WebDacEntry& entry = state.WebDac[i];
        const std::string item = "WebDac " + std::to_string(i + 1) + " (DAC " + entry.dac + ")";
        // An empty DAC gets a warning and no address.
        if (entry.dac.empty()) {
            report.Add(kSection, item, Verdict::kWarn,
                       "never used: no DAC before \"|\", and a call without DAC opens no page");
            continue;
        }
        // Looks for a later line with the same DAC, so only the last line for each DAC gets its
        // address shown.
        bool later_same = false;
        for (std::size_t j = i + 1; j < state.WebDac.size(); ++j) {
            later_same = later_same || state.WebDac[j].dac == entry.dac;
        }
        if (later_same) {
            report.Add(kSection, item, Verdict::kWarn,
                       "never used: a later WebDac line names the same DAC");
            continue;
        }
        ReportAddress(item,
                      FillTemplate(entry.templ, state.Ramal, sample.bina, sample.fila, entry.dac),
                      report);
    }
}

}  // namespace daduzo::check
