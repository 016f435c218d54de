// Column type inference and the per-type acceptance check.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "classify.h"
#include "infer.h"
#include "cells/infer_kernels.h"
#include "tolvar_test_cell.h"

namespace {

// Feeds every cell in order and ignores what the updates answer, so cells after the column has
// become character are fed too. With no cells, the result is that of a freshly initialised state.
int infer_column(const std::vector<std::string> &cells) {
  tolvar_infer state;
  tolvar_infer_init(&state);
  for (const std::string &text : cells) {
    Cell cell(text);
    tolvar_infer_update(&state, cell.data(), cell.size());
  }
  return tolvar_infer_result(&state);
}

// Some pairs appear in both orders, such as "1" with "2.5", because the result must not depend on
// which cell comes first. 2147483648 is one above the largest 32-bit integer, so it widens the
// column to double; -2147483648 would fit 32 bits, but R keeps that value for its integer NA, so
// it counts as a double too.
TEST(Infer, ColumnTypes) {
  struct {
    std::vector<std::string> cells;
    int expected;
  } cases[] = {
      {{}, TOLVAR_CHARACTER},  // no cell fed, e.g. every cell NA
      {{"TRUE", "false", "FALSE"}, TOLVAR_LOGICAL},
      {{"TRUE", "1"}, TOLVAR_CHARACTER},
      {{"1", "TRUE"}, TOLVAR_CHARACTER},
      {{"True"}, TOLVAR_CHARACTER},
      {{"1", "2", "-3"}, TOLVAR_INTEGER},
      {{"007", "+5"}, TOLVAR_INTEGER},
      {{"1", "2.5"}, TOLVAR_DOUBLE},
      {{"2.5", "1"}, TOLVAR_DOUBLE},
      {{"1", "2147483648"}, TOLVAR_DOUBLE},
      {{"-2147483648"}, TOLVAR_DOUBLE},
      {{"1", "Inf", "NaN"}, TOLVAR_DOUBLE},
      {{"-Inf"}, TOLVAR_DOUBLE},
      {{"1e5", "1"}, TOLVAR_DOUBLE},
      {{" 5"}, TOLVAR_CHARACTER},
      {{"1", ""}, TOLVAR_CHARACTER},
      {{""}, TOLVAR_CHARACTER},
      {{"", "1"}, TOLVAR_CHARACTER},
      {{"1.5", ""}, TOLVAR_CHARACTER},
      {{"TRUE", ""}, TOLVAR_CHARACTER},
      {{"1", "2.5", "abc"}, TOLVAR_CHARACTER},
      {{"abc", "1"}, TOLVAR_CHARACTER},
      {{"NA"}, TOLVAR_CHARACTER},  // not an NA string unless the caller says so
  };
  for (const auto &c : cases) {
    std::string shown;
    for (const std::string &text : c.cells) shown += "'" + text + "' ";
    EXPECT_EQ(infer_column(c.cells), c.expected) << shown;
  }
}

// What the reader does: NA cells are matched first and never fed.
TEST(Infer, NaCellsNeverReachTheState) {
  // The one NA string is the empty text, given with its length 0. Of the four cells below only "1"
  // and "2" are fed, so the column stays integer; an empty cell that got through would make it
  // character.
  const char *strings[] = {""};
  uint64_t lengths[] = {0};
  tolvar_na_set na{strings, lengths, 1};
  tolvar_infer state;
  tolvar_infer_init(&state);
  for (const char *text : {"1", "", "2", ""}) {
    Cell cell(text);
    if (!tolvar_is_na(&na, cell.data(), cell.size()))
      tolvar_infer_update(&state, cell.data(), cell.size());
  }
  EXPECT_EQ(tolvar_infer_result(&state), TOLVAR_INTEGER);
}

// The update answers 0 exactly when the column has become character.
TEST(Infer, UpdateAnswersWhetherATypeIsStillPossible) {
  // Answer k belongs to the state after cell k. In the row 1, 2.5, x, 3 the 2.5 rules out integer
  // but leaves double, so the answer is still 1; x rules out double too, and the later 3 cannot
  // bring a type back.
  struct {
    std::vector<std::string> cells;
    std::vector<int> answers;
  } cases[] = {
      {{"TRUE", "false", "1"}, {1, 1, 0}},
      {{"1", "2.5", "x", "3"}, {1, 1, 0, 0}},
      {{"1", ""}, {1, 0}},
      {{"", "1"}, {0, 0}},
      {{"2.5", ""}, {1, 0}},
      {{"abc", "abc", "abc"}, {0, 0, 0}},
      {{"TRUE", ""}, {1, 0}},
      {{"7", "TRUE"}, {1, 0}},
  };
  for (const auto &c : cases) {
    tolvar_infer state;
    tolvar_infer_init(&state);
    for (size_t k = 0; k < c.cells.size(); ++k) {
      Cell cell(c.cells[k]);
      EXPECT_EQ(tolvar_infer_update(&state, cell.data(), cell.size()), c.answers[k])
          << "cell " << k << " '" << c.cells[k] << "'";
    }
  }
}

// The defining property over random columns: the result is the narrowest
// type every cell fits, flags only fall and stay consistent, and each
// update answers whether some type is still possible.
TEST(Infer, AgreesWithTheRecognisersOnRandomColumns) {
  const std::vector<std::string> pool = {"TRUE", "false", "1",   "-7",    "007", "2147483648",
                                         "2.5",  ".5",    "1e5", "Inf",   "NaN", "",
                                         "abc",  "T",     " 1",  "1.5.5", "-",   "0"};
  std::mt19937_64 rng(3);
  for (int round = 0; round < 20000; ++round) {
    // At least one cell is needed: with none, all_logical would stay true and the expected type
    // would be logical, while a state that was never fed gives character.
    std::vector<std::string> cells(1 + rng() % 4);
    for (std::string &text : cells) text = pool[rng() % pool.size()];

    bool all_logical = true, all_integer = true, all_double = true;
    tolvar_infer state;
    tolvar_infer_init(&state);
    for (const std::string &text : cells) {
      Cell cell(text);
      // These three are running ANDs over the cells fed so far, taken from the recognisers alone,
      // so they are independent of the flags in the state.
      all_logical &= tolvar_is_logical(cell.data(), cell.size()) == 1;
      all_integer &= tolvar_is_integer(cell.data(), cell.size(), nullptr) == 1;
      all_double &= tolvar_is_double(cell.data(), cell.size()) == 1;
      int answer = tolvar_infer_update(&state, cell.data(), cell.size());
      EXPECT_EQ(answer, all_logical || all_integer || all_double ? 1 : 0);
      EXPECT_EQ(state.unseen, 0);
      // Once a cell has been fed, logical excludes both number types, since no text is a logical
      // word and a number at once, and integer implies double.
      EXPECT_TRUE(!state.logical_ok || (!state.integer_ok && !state.double_ok));
      EXPECT_TRUE(!state.integer_ok || state.double_ok);
    }
    // The narrowest type is tried first: for the cells 1 and -7 both all_integer and all_double
    // hold, and the answer must be integer.
    int expected = all_logical   ? TOLVAR_LOGICAL
                   : all_integer ? TOLVAR_INTEGER
                   : all_double  ? TOLVAR_DOUBLE
                                 : TOLVAR_CHARACTER;
    ASSERT_EQ(tolvar_infer_result(&state), expected) << "round " << round;
  }
}

TEST(Infer, InitSetsEveryFlag) {
  // Starts from cleared flags, so one that the initialisation failed to write would show up as 0.
  tolvar_infer state{0, 0, 0, 0};
  tolvar_infer_init(&state);
  EXPECT_EQ(state.logical_ok, 1);
  EXPECT_EQ(state.integer_ok, 1);
  EXPECT_EQ(state.double_ok, 1);
  EXPECT_EQ(state.unseen, 1);
}

// Character accepts no text here, not even "abc", and codes that name no type, such as 4, -1 and
// 1000, answer 0 as well.
TEST(Accepts, EachTypeCode) {
  struct {
    int type;
    std::string text;
    int expected;
  } cases[] = {
      {TOLVAR_LOGICAL, "TRUE", 1},
      {TOLVAR_LOGICAL, "false", 1},
      {TOLVAR_LOGICAL, "1", 0},
      {TOLVAR_LOGICAL, "", 0},
      {TOLVAR_LOGICAL, "T", 0},
      {TOLVAR_INTEGER, "12", 1},
      {TOLVAR_INTEGER, "-2147483647", 1},
      {TOLVAR_INTEGER, "2147483648", 0},
      {TOLVAR_INTEGER, "12.0", 0},
      {TOLVAR_INTEGER, "", 0},
      {TOLVAR_INTEGER, "TRUE", 0},
      {TOLVAR_DOUBLE, "12", 1},
      {TOLVAR_DOUBLE, "1e-5", 1},
      {TOLVAR_DOUBLE, "NaN", 1},
      {TOLVAR_DOUBLE, "", 0},
      {TOLVAR_DOUBLE, "1e", 0},
      {TOLVAR_DOUBLE, "TRUE", 0},
      {TOLVAR_CHARACTER, "abc", 0},
      {TOLVAR_CHARACTER, "12", 0},
      {TOLVAR_CHARACTER, "", 0},
      {4, "12", 0},
      {-1, "TRUE", 0},
      {1000, "1.5", 0},
  };
  for (const auto &c : cases) {
    Cell cell(c.text);
    EXPECT_EQ(tolvar_accepts(c.type, cell.data(), cell.size()), c.expected)
        << "type " << c.type << " '" << c.text << "'";
  }
}



// A cell's answers known beforehand feed the state exactly as the cell
// itself would, from every state a column can be in.
TEST(Infer, KnownAnswersFeedTheStateAsTheCellDoes) {
  const std::vector<std::string> texts = {"7", "-12", "2147483648", "1.5", "-.5", "1e3", ".",
                                          "-",  "1.2.3", "+0", "00012", "9999999999"};
  // Each bit sets one flag, but integer_ok forces double_ok on, because a column that may be
  // integer may also be double. So flags 2 and 6 give the same start, as do 3 and 7, leaving six
  // distinct states.
  for (int flags = 0; flags < 8; ++flags) {
    for (const std::string &text : texts) {
      tolvar_infer fed, known;
      tolvar_infer_init(&fed);
      fed.logical_ok = flags & 1;
      fed.integer_ok = (flags >> 1) & 1;
      fed.double_ok = (flags >> 2) & 1 || fed.integer_ok;
      // Copied before the cell is fed, so both states start out equal, with unseen still as the
      // initialisation set it.
      known = fed;
      Cell cell(text);
      const int expected = tolvar::infer_update(&fed, cell.data(), cell.size());
      // This path gets the two number answers instead of the text. None of the texts is a logical
      // word, so there is no logical answer to pass.
      const int got = tolvar::infer_known_number(
          &known, tolvar::is_double(cell.data(), cell.size()),
          tolvar::is_integer(cell.data(), cell.size(), nullptr));
      EXPECT_EQ(got, expected) << text << " flags " << flags;
      EXPECT_EQ(known.logical_ok, fed.logical_ok) << text;
      EXPECT_EQ(known.integer_ok, fed.integer_ok) << text;
      EXPECT_EQ(known.double_ok, fed.double_ok) << text;
      EXPECT_EQ(known.unseen, fed.unseen) << text;
    }
  }
}

}  // namespace
