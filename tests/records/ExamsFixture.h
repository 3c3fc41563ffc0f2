/*
 * Builds examination data on top of the card fixture, whose person 1 and parameters 10 to 12 it
 * reuses. SetUp inserts parents before the rows that name them: organisation, lists, examinations,
 * then the form, projects and bases. Rights are not granted by default; a test calls GrantAll for
 * that, and adds values with AddValue.
 */
#pragma once

// Two examination lists of an organisation: list 70 with persons 1 and 3 (records 701, 702), list
// 71 with person 1 (record 711); a three-parameter template form 2 (string, large text, number);
// a project 5 with list 70; bases 1 and 2, base 1 an addressee of list 70.

#include "CardsFixture.h"

#include "core/shell/UserRights.h"

class TExamsTest : public TCardsTest
{
protected:
    void SetUp() override
    {
        TCardsTest::SetUp();
        // The doubled quotes are SQL escapes: one apostrophe is stored, so the name tries the
        // quoting of code that puts it into a statement.
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_CLIENT) values "
             "(3, 'Д''Артаньян Шарль', 'Д''Артаньян', 'Пациент')");
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (40, 'Завод')");
        // Start and finish of a list are the same day. List 71 has 0 for its organisation, unlike
        // list 70.
        Exec("insert into LABLISTS (LLI_NO, LLI_CODE, LLI_NAME, LLI_DATE_S, LLI_DATE_F, "
             "LLI_ORG_NO) values (70, 'K1', 'Медосмотр завода', :S, :S, 40), (71, 'K2', "
             "'Команда О''Нил', :T, :T, 0)",
             {{QStringLiteral("S"), QDateTime(QDate(2026, 3, 10), {})},
              {QStringLiteral("T"), QDateTime(QDate(2026, 4, 2), {})}});
        Exec("insert into LABORATORY (LAB_NO, LAB_PAT_NO, LAB_LLI_NO, LAB_DATE) values "
             "(701, 1, 70, :S), (702, 3, 70, :S), (711, 1, 71, :T)",
             {{QStringLiteral("S"), QDateTime(QDate(2026, 3, 10), {})},
              {QStringLiteral("T"), QDateTime(QDate(2026, 4, 2), {})}});
        Exec("insert into PARLISTS (PLI_NO, PLI_CODE, PLI_NAME, PLI_VALID) values "
             "(2, 'A2', 'Профосмотр', 1)");
        // Keys 21 to 23 stay clear of rows 1 to 5 of form 1; none of these rows has a cell.
        Exec("insert into PARLIS (PIL_NO, PIL_PLI_NO, PIL_PAS_NO, PIL_ROW, PIL_C1, PIL_C2) "
             "values (21, 2, 10, 1, 0, 0), (22, 2, 11, 2, 0, 0), (23, 2, 12, 3, 0, 0)");
        Exec("insert into CONTRACTS (CNT_NO, CNT_NUMBER, CNT_NAME) values (5, 'П-5', 'Проект'), "
             "(6, 'П-6', 'Другой')");
        // Project 6 is left without a list, as the counterpart of project 5.
        Exec("insert into LLICNT (LCN_CNT_NO, LCN_LLI_NO) values (5, 70)");
        Exec("insert into BASES (BAS_NO, BAS_CODE, BAS_NAME) values (1, 'B1', 'Филиал'), "
             "(2, 'B2', 'Центр')");
        Exec("insert into BASDIS (BDI_TAB_KEY, BDI_BAS_NO, BDI_TAB_NO) values ('LLI_NO', 1, 70)");
    }
    void TearDown() override
    {
        // The checker is global, so one left by GrantAll would grant rights to later tests too.
        SetUserFunctionChecker(nullptr);
        TCardsTest::TearDown();
    }
    // Answers yes for every function number until TearDown removes it.
    static void GrantAll()
    {
        SetUserFunctionChecker([](int) { return true; });
    }
    // A value record of a person's examination (or of the list with labNo 0).
    static void AddValue(double noteNo, double labNo, double lliNo, double pasNo, const char* title,
                         int unread = 0)
    {
        // Person 1 and specialist 2 are written whatever labNo is; the examination is told by
        // NOTE_LAB_NO alone.
        Exec("insert into NOTES (NOTE_NO, NOTE_LAB_NO, NOTE_LLI_NO, NOTE_PAS_NO, NOTE_TITLE, "
             "NOTE_UNREAD, NOTE_PER_NO, NOTE_DOC_NO) values (:N, :L, :K, :P, :T, :U, 1, 2)",
             {{QStringLiteral("N"), noteNo},
              {QStringLiteral("L"), labNo},
              {QStringLiteral("K"), lliNo},
              {QStringLiteral("P"), pasNo},
              {QStringLiteral("T"), QString::fromUtf8(title)},
              {QStringLiteral("U"), unread}});
    }
};
