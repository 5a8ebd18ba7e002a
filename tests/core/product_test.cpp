// Tests of the product's name and version as the HTTP clients announce them.
#include "core/product.hpp"

#include <gtest/gtest.h>

TEST(Product, UserAgentNamesProductAndVersion) {
    EXPECT_EQ(qn::user_agent(), "RariruzAdidav/0.1.3");
}
