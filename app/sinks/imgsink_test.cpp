// The image sink's arithmetic on what a page gives, without a page.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

#include "app/sinks/cimgHTML.h"

namespace tabrelle {
namespace {

TEST(ImageSinkBorder, AMarkedImagesBorderIsDoubledWithinRange) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 2}, {3, 6}, {-4, -8}, {1500000000, kMax}, {-1500000000, kMin}, {kMax, kMax}, {kMin, kMin},
    };
    for (const auto& [border, marked] : cases) EXPECT_EQ(marked, cimgHTML::MarkedBorder(border)) << border;
}

}  // namespace
}  // namespace tabrelle
