#pragma once
// Sweepout's work, apart from its window: the run of No. Boxes go through
// the window layer's prompter, the registry helpers' reports through the
// reduced error box.
#include <string>
#include <vector>

namespace sweepout {

// The build's list of what it put into the program folder, one name a line.
inline constexpr const char* kManifestName = "Tabrelle.manifest";
// The program's own file, which stays.
inline constexpr const char* kOwnName = "Sweepout";
inline constexpr const char* kTitle = "Tabrelle Uninstall Cleanup";

// The names the manifest of the program folder lists (bare names only).
// Throws tabrelle::VbError when it cannot be read.
std::vector<std::string> ReadManifest(const std::string& programFolder);

// Removes the browser's registry keys and what the build put into the
// program folder, then shows the closing message. Returns whether all went
// well.
bool RunCleanupNo(const std::string& programFolder);

// "Removal Complete!" and the verdict.
std::string ClosingMessage(bool allWell);

// Names the program's registry reports after itself and routes them to
// the reduced error box.
void SetUpRegistryReports();

}  // namespace sweepout
