// EXPECT_THROW_MESSAGE: a statement must throw a given exception type with an
// exact message.
#pragma once

#include <string>

#include <gtest/gtest.h>

// Runs `statement`; it must throw `exceptionType` whose what() equals
// `expectedMessage`. A failure names the statement and what it did instead.
#define EXPECT_THROW_MESSAGE(statement, exceptionType, expectedMessage)           \
    do {                                                                          \
        try {                                                                     \
            statement;                                                            \
            ADD_FAILURE() << "Expected: " #statement " throws " #exceptionType    \
                             ".\n  Actual: it throws nothing.";                   \
        } catch (const exceptionType& thrown) {                                   \
            EXPECT_EQ(std::string(thrown.what()), expectedMessage) << #statement; \
        } catch (...) {                                                           \
            ADD_FAILURE() << "Expected: " #statement " throws " #exceptionType    \
                             ".\n  Actual: it throws something else.";            \
        }                                                                         \
    } while (false)
