#include <gtest/gtest.h>

#include "material/ui/materialframe.h"
#include "material/ui/materialtree.h"
