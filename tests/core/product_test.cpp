#include "core/product.hpp"

#include <gtest/gtest.h>

TEST(Product, UserAgentNamesProductAndVersion) {
    EXPECT_EQ(qn::user_agent(), "RariruzAdidav/0.1.3");
}
