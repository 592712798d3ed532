// History cards and their state bars over a real history file.
#include "HistoryFixture.h"

TEST_F(HistoryFixture, Placeholder) {}
