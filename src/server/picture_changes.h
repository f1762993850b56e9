#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "server/directory.h"
#include "server/extension_view.h"

namespace daduzo::server {

// What changed between two sets of extension pictures: the extensions to
// announce (their picture differs) and the history to write.
struct PictureChanges {
    std::vector<std::string> ramals;
    std::vector<CallRecord> calls;    // calls that ended (connected ones only)
    std::vector<PeriodRecord> ended;  // kind, agente and ended set
    std::vector<PeriodRecord> begun;  // written after every end
};

// Compares pictures taken before and after a change at `now` (epoch
// seconds). An extension missing from one side counts as showing nothing.
PictureChanges ComparePictures(const std::map<std::string, ExtensionState>& before,
                               const std::map<std::string, ExtensionState>& after,
                               std::int64_t now);

// The periods to end and begin so that the directory's open periods say what
// `pictures` show (after a (re)load, when nothing was seen in between).
void ReconcilePeriods(const std::vector<PeriodRecord>& open,
                      const std::map<std::string, ExtensionState>& pictures, std::int64_t now,
                      PictureChanges& changes);

}  // namespace daduzo::server
