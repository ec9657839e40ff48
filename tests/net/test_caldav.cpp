#include <gtest/gtest.h>
TEST(Caldav, Placeholder) {}
