#pragma once

// A course on both engines: two price currencies beside the base one (US dollar 101 at 90,
// euro 102 at 100), tariffs in force and not, services priced in them and one service without a
// price, a course (KO 0.5, tariff 1, currency 100) with done, planned, unpriced and verified
// lines and the totals they give, a diagnosis with a standard, norms, and the course module on it.

#include "OrphanRows.h"
#include "TestSql.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "courses/data/OrdsData.h"

#include <QSet>

#include <memory>

class TCourseTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"TABLESS",   "ORDERS",    "ORDJOB",    "ORDDIA",  "ORDSTF",    "ORDEST",
                          "JOBS",      "JOBPRICES", "CURRENCY",  "TARIFFS", "JOBSTF",    "JOBDIA",
                          "DIAGNOSES", "OBJECTS",   "PERSONS",   "STUFF",   "UNITS",     "CABINETS",
                          "LOG",       "MESSAGES",  "DIVISIONS", "PARTY",   "PAYMETHODS"}));
        Exec("insert into TABLESS (TAB_NO, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) values "
             "(138, 'ODI_NO', 'ORDDIA', 'ODI_NO_SEQ'), (141, 'OJB_NO', 'ORDJOB', 'OJB_NO_SEQ'), "
             "(143, 'OSF_NO', 'ORDSTF', 'OSF_NO_SEQ')");
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_NAME, CUR_RATE_USD) values "
             "(100, 'руб', 'Рубль', 1), (101, 'USD', 'Доллар', 90), (102, 'EUR', 'Евро', 100)");
        Exec("insert into TARIFFS (TRF_NO, TRF_NAME, TRF_CODE, TRF_ON_OFF) values "
             "(1, 'Основной', 'ОСН', '+'), (2, 'Льготный', 'ЛЬГ', '+'), "
             "(3, 'Архивный', 'АРХ', '-'), (4, 'Без отметки', 'БО', NULL)");
        Exec("insert into JOBS (JOB_NO, JOB_NAME, JOB_DENOTE, JOB_NAME_SHORT, JOB_TYPE) values "
             "(201, 'Осмотр', 'A', 'Осм', 'У'), (202, 'Пломба', 'B', 'Плом', 'У'), "
             "(203, 'Консультация', 'C', 'Конс', 'У'), (204, 'Снимок', 'D', 'Сн', 'У')");
        // 201 in roubles, 202 in dollars, 204 in euros; 203 has no price in tariff 1.
        Exec("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, JPR_CURRENCY_NO, "
             "JPR_COST_DOC, JPR_COST_MED) values (1, 201, 1, 1000, 100, 100, 50), "
             "(2, 202, 1, 10, 101, 0, 0), (3, 204, 1, 5, 102, 0, 0), (4, 201, 2, 800, 100, 0, 0), "
             "(5, 203, 2, 300, 100, 0, 0)");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (61, 'Иванов Иван Иванович'), "
             "(62, 'Петров Петр Петрович'), (63, 'Сидоров Сидор')");
        Exec("insert into OBJECTS (OBJ_NO, OBJ_CODE, OBJ_NAME) values (0, '', 'нет'), "
             "(11, '11', 'Зуб 11'), (12, '12', 'Зуб 12')");
        Exec("insert into DIAGNOSES (DIA_NO, DIA_CODE, DIA_TEXT) values (301, 'K02', 'Кариес'), "
             "(302, 'K04', 'Пульпит')");
        Exec("insert into JOBDIA (JDI_NO, JDI_DIA_NO, JDI_JOB_NO, JDI_JOB_QNT) values "
             "(1, 301, 201, 1), (2, 301, 202, 2), (3, 302, 204, 1)");
        Exec("insert into UNITS (UNIT_NO, UNIT_DENOTE) values (107, 'шт')");
        Exec("insert into STUFF (STUFF_NO, STUFF_NAME, STUFF_PRICE, STUFF_UNIT_NO, STUFF_CUR_NO) "
             "values (401, 'Анестетик', 2, 107, 101), (402, 'Перчатки', 10, 107, 100)");
        Exec("insert into JOBSTF (JOBSTF_NO, JOB_MAS_NO, STF_DET_NO, STF_QNT) values "
             "(1, 202, 401, 1), (2, 202, 402, 2)");
        Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
             "ORD_PMT_NO, ORD_ARGENCY_FACTOR, ORD_INC_STFS, ORD_TYPE, ORD_STRT) values "
             "(500, 61, 62, 1, 100, 120, 0.5, 0, 101, :Strt)",
             {{QStringLiteral("Strt"), QDateTime(QDate(2026, 3, 2), QTime(10, 0))}});
        AddLine(1, 201, 1, 0.5, QDate(2026, 3, 2));
        AddLine(2, 202, 3, 0.5, QDate(2026, 3, 2));
        AddLine(3, 203, 1, 0.5, QDate());
        AddLine(4, 201, 1, 0.5, QDate(2026, 3, 1), 1, 777);
        // The course stores the totals of its lines, as every commit of its window leaves it.
        StoreOrdTotals(Db(), 500);

        SetUserFunctionChecker([this](int right) { return Rights.contains(right); });
        RoundToCentsSetting = 1;
        Lib = std::make_unique<TLibDM>(Db());
        SetLibDM(Lib.get());
        Dm = std::make_unique<TOrdsDM>(Db());
        Dm->OpenCourse(500);
    }
    void TearDown() override
    {
        TOrdsDM::Editors() = TOrdEditors();
        Dm.reset();
        SetLibDM(nullptr);
        Lib.reset();
        SetUserFunctionChecker(nullptr);
        RoundToCentsSetting = 0;
        TSqlDbTest::TearDown();
    }

    void AddLine(int no, int job, double qnt, double ko, const QDate& done, int check = 0,
                 QVariant price = QVariant(), int odi = 0)
    {
        Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_JOB_NO, OJB_JOB_QNT, "
             "OJB_JOB_KO, OJB_DATE, OJB_CHECK, OJB_JOB_PRC, OJB_TRF_NO, OJB_ODI_NO, OJB_OBJ_NO) "
             "values (:No, 500, 61, :Job, :Qnt, :Ko, :Date, :Check, :Prc, :Trf, :Odi, 0)",
             {{QStringLiteral("No"), no},
              {QStringLiteral("Job"), job},
              {QStringLiteral("Qnt"), qnt},
              {QStringLiteral("Ko"), ko},
              {QStringLiteral("Date"), done.isValid() ? QVariant(done) : QVariant()},
              {QStringLiteral("Check"), check},
              {QStringLiteral("Prc"), price},
              {QStringLiteral("Trf"), price.isValid() ? QVariant(9) : QVariant()},
              {QStringLiteral("Odi"), odi}});
    }
    // A test of the course module without its window that writes the course's lines: the totals
    // the module counts stay in the course's row it holds, which the window stores with each of
    // its commits and with its OK.
    static void LinesWrittenWithoutTheWindow()
    {
        BreaksInvariant(TInvariant::Totals,
                        "the course module writes the lines without the course window, which "
                        "stores the totals the module counts");
    }
    QVariant Line(int no, const char* field)
    {
        TQuery q(Db());
        q.SetSql(
            QStringLiteral("select %1 from ORDJOB where OJB_NO = :No").arg(QLatin1String(field)));
        q.SetParam(QStringLiteral("No"), no);
        q.Open();
        return q.Eof() ? QVariant() : q.Fields(0).Value();
    }

    std::unique_ptr<TLibDM> Lib;
    std::unique_ptr<TOrdsDM> Dm;
    QSet<int> Rights;
    TScriptedDialogs Dialogs_;
};
