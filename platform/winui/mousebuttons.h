#pragma once
// Whether the user swapped the mouse buttons (left-handed use): the
// system's button mapping as the display server keeps it.
namespace winui {

bool MouseButtonsSwapped();
// Fixes the answer for tests: 0 or 1; -1 asks the system again.
void SetMouseButtonsSwappedForTests(int swapped);

}  // namespace winui
