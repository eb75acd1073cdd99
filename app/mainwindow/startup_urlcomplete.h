#pragma once
// The URL box's auto-completion: the entries of its own list that begin with
// the typed text, then the addresses of cached pages for it.
class wxComboBox;

namespace tabrelle {

// How many cached addresses one completion offers at most.
constexpr unsigned kCachedCompletions = 20;

// Attaches the completion to the box (start-up does, when the setting asks).
void AttachURLCompletion(wxComboBox* box);

}  // namespace tabrelle
