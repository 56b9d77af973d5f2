#include <gtest/gtest.h>

#include "material/constituents.h"

TEST(ThicknessUnits, Placeholder) { EXPECT_EQ(material::GetThickUnitsMul(0.0, material::ThicknessMicrometres), 1.0); }
