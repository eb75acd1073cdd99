#pragma once
// Page statistics of a panel: the statistics window filled with one headed
// block per document of the panel's page, with a first line that counts the
// documents and frame sets when there are several.
#include <cstdint>
#include <string>

namespace tabrelle {

class cSinkArrayClass;

namespace pagestats {

// The heading of document i of several: "Object i+1 :name  document", the rule.
std::string ObjectHeading(std::int16_t index, const std::string& frameName, const std::string& docName);
// The first line of a page of several documents.
std::string SummaryLine(std::int16_t upperIndex, std::int16_t frameSets);

void PageStats(cSinkArrayClass& panel);
// Documents of the panel whose body is a FRAMESET.
std::int16_t isFrameSetLoaded(cSinkArrayClass& panel);

}  // namespace pagestats
}  // namespace tabrelle
