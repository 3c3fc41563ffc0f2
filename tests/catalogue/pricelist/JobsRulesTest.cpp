// Rules of the price list that need no database: conversion, validity, prime cost, accrual
// percents and the code tools.

#include "catalogue/pricelist/JobsData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Opt = std::optional<double>;

TEST(JobsRules, ConvertPrice)
{
    struct TCase
    {
        Opt cost, priceRate, chosenRate, expected;
    } cases[] = {
        {100, 1, 1, 100},                     // same currency: unchanged
        {100, 90, 90, 100},                   // same rate: unchanged, no rounding drift
        {10, 90, 1, 900},                     // dollars shown in roubles
        {900, 1, 90, 10},                     // roubles shown in dollars
        {std::nullopt, 1, 1, std::nullopt},   // no price row
        {100, std::nullopt, 1, std::nullopt}, // price currency has no row
        {100, 1, std::nullopt, std::nullopt}, // chosen currency has no row
        {100, 1, 0, std::nullopt},            // a zero rate never divides
    };
    for (const TCase& c : cases) {
        const Opt got = ConvertPrice(c.cost, c.priceRate, c.chosenRate);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected);
        }
    }
}

TEST(JobsRules, ValidityEndsAtTheStartOfItsDay)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(9, 30));
    EXPECT_TRUE(IsJobValid(QDateTime(), now));                             // no limit
    EXPECT_FALSE(IsJobValid(QDateTime(QDate(2026, 3, 10), QTime()), now)); // today: no longer
    EXPECT_TRUE(IsJobValid(QDateTime(QDate(2026, 3, 11), QTime()), now));
    EXPECT_FALSE(IsJobValid(QDateTime(QDate(2026, 3, 9), QTime()), now));
}

TEST(JobsRules, JobCost)
{
    struct TCase
    {
        Opt jobPrice, jobsPrice;
        int count;
        Opt sum;
        Opt stfs;
        double total;
    } cases[] = {
        {150, 20, 2, 30.5, 30.5, 200.5},
        {150, std::nullopt, 0, std::nullopt, std::nullopt, 150}, // no norms: empty materials
        {std::nullopt, std::nullopt, 1, 12, 12, 12},             // empty values count as 0
        {std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt, 0},
    };
    for (const TCase& c : cases) {
        const TJobCost cost = JobCostOf(c.jobPrice, c.jobsPrice, c.count, c.sum);
        EXPECT_EQ(cost.MatsCount, c.count);
        EXPECT_EQ(cost.StfsPrice, c.stfs);
        EXPECT_DOUBLE_EQ(cost.TotalPrice, c.total);
    }
}

TEST(JobsRules, AccrualPercentAndBack)
{
    struct TCase
    {
        double accrual, cost;
        Opt percent;
    } cases[] = {
        {250, 1000, 25},
        {1, 3, 100.0 / 3},
        {0, 500, 0},
        {100, 0, std::nullopt}, // a zero price shows no percent
    };
    for (const TCase& c : cases) {
        const Opt p = AccrualPercent(c.accrual, c.cost);
        ASSERT_EQ(p.has_value(), c.percent.has_value()) << c.accrual << "/" << c.cost;
        if (!p)
            continue;
        EXPECT_NEAR(*p, *c.percent, 1e-9);
        EXPECT_NEAR(AccrualFromPercent(*p, c.cost), c.accrual, 1e-9); // round trip
    }
    EXPECT_DOUBLE_EQ(AccrualFromPercent(12.5, 800), 100);
}

TEST(JobsRules, AutomaticCodes)
{
    struct TCase
    {
        const char* group;
        int index, step;
        const char* code;
    } cases[] = {
        {"01", 0, 10, "0100"}, {"01", 1, 10, "0110"}, {"01", 2, 10, "0120"}, {"A", 0, 1, "A00"},
        {"A", 9, 1, "A09"},    {"A", 10, 1, "A10"},   {"A", 11, 1, "A11"},   {"", 3, 100, "300"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AutoJobCode(QString::fromUtf8(c.group), c.index, c.step),
                  QString::fromUtf8(c.code))
            << c.group << " " << c.index << " " << c.step;
}

TEST(JobsRules, CodeAlignment)
{
    struct TCase
    {
        const char* code;
        int length;
        const char* fill;
        int position;
        const char* aligned;
    } cases[] = {
        {"1234", 6, "0", 3, "120034"},    // the example: 12034, then 120034
        {"1234", 9, "0", 7, "123400000"}, // the position beyond the end appends
        {"123456", 6, "0", 3, "123456"},  // long enough: untouched
        {"1234567", 6, "0", 1, "1234567"}, {"", 3, "0", 1, "000"},
        {"12", 5, "ab", 2, "1abab2"}, // a fill of two characters may overshoot
        {"1234", 6, "", 3, "1234"},   // an empty fill cannot lengthen (refused by the dialog)
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AlignJobCode(QString::fromUtf8(c.code), c.length, QString::fromUtf8(c.fill),
                               c.position),
                  QString::fromUtf8(c.aligned))
            << c.code;
    EXPECT_FALSE(AlignFillValid(QString()));
}

} // namespace
