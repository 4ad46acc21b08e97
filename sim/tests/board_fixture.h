// Every test starts from a freshly reset default board in strict mode, and
// fails at the end when the board saw an error (an access no device
// claims, a bad release, a request a device refused) that the test did not
// take itself with TakeErrors().
#ifndef SIM_TESTS_BOARD_FIXTURE_H
#define SIM_TESTS_BOARD_FIXTURE_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/core/board.h"

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TheBoard().Reset();
        TheBoard().SetStrict(true);
    }
    void TearDown() override
    {
        EXPECT_THAT(TheBoard().TakeErrors(), ::testing::IsEmpty()) << "errors the board saw";
        TheBoard().SetStrict(false);
        TheBoard().SetNoticeReceiver(nullptr);
        TheBoard().Reset();
    }
    static sim::Board &TheBoard() { return sim::Board::Instance(); }
};

#endif
