#include <gtest/gtest.h>

#include "http/Headers.h"
