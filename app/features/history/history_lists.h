#pragma once
// The two report lists of the history window as the index reader fills
// them: hosts on the left, the chosen host's URLs on the right.
#include <cstdint>
#include <optional>
#include <string>

#include "app/features/history/history_index.h"

namespace tabrelle {

class IHistoryLists {
public:
    virtual ~IHistoryLists() = default;
    virtual void ClearHosts() = 0;
    // One host row: label, full name, URL count; the host number is its tag.
    virtual void AddHostRow(const std::string& label, const std::string& hostName, std::size_t urls,
                            std::int32_t hostNumber) = 0;
    // Selects the first host row in the list's own order; its tag, or none.
    virtual std::optional<std::int32_t> SelectFirstHost() = 0;
    virtual void ClearUrls() = 0;
    virtual void AddUrlRow(const HistoryEntry& entry) = 0;
    // The reader's load runs under the busy pointer.
    virtual void BusyPointer(bool busy) = 0;
    // A refused index closes the window.
    virtual void CloseWindow() = 0;
};

}  // namespace tabrelle
