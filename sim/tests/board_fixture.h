// Every test starts from a freshly reset default board.
#ifndef SIM_TESTS_BOARD_FIXTURE_H
#define SIM_TESTS_BOARD_FIXTURE_H

#include <gtest/gtest.h>

#include "sim/board/board.h"

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override { board().reset(); }
    void TearDown() override { board().reset(); }
    static sim::Board &board() { return sim::Board::instance(); }
};

#endif
