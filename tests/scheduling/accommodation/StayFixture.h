/*
 * Prepares the rows the stay tests share and lets a test write a stay straight into VISITS, past
 * the dialog and its rules. SetUp runs the base fixture first, then adds tables, rooms and
 * clients, and sets three process-wide things: the dialog's registration, the clock and the state
 * colours. TearDown puts these back before the base fixture is taken down.
 */
#pragma once

// The visits fixture with what the accommodation windows add: rooms of type 3 on a floor, the
// payment methods (121 the hidden one), the calendar, stays written directly, and the stay
// dialog registered as the editor of type 105.

#include "VisFixture.h"

#include "scheduling/VisForm.h"
#include "scheduling/accommodation/StayState.h"
#include "scheduling/accommodation/VihForm.h"

class TStayTest : public TVisTest
{
protected:
    void SetUp() override
    {
        TVisTest::SetUp();
        // A failure here leaves this SetUp only; a derived SetUp goes on unless it checks
        // HasFatalFailure itself.
        ASSERT_NO_FATAL_FAILURE(CreateTables({"DIVCAB", "DATES", "PREFERENCES", "ORGANIZATIONS"}));
        Exec("insert into OPTIONS (OPT_NO, OPT_USE_NO, OPT_PMT_NO) values (1, 1, 1)");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (121, 'Ч', 'Черная')");
        // Room 40 is the floor. Rooms 41 and 42 name it as their parent and 43 has none, which
        // gives floor filters something to leave out.
        Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME, CAB_TYPE) values "
             "(40, 'Э1', 'Этаж 1', 1)");
        Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME, CAB_TYPE, CAB_CAB_NO, CAB_COLOR) "
             "values (41, '201', 'Номер люкс', 3, 40, 255)");
        Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME, CAB_TYPE, CAB_CAB_NO) values "
             "(42, '202', 'Номер', 3, 40)");
        Exec("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME, CAB_TYPE) values "
             "(43, '301', 'Мансарда', 3)");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_ADDRESS1) values "
             "(101, 'Сидоров Семен', 'Сидоров', 'Москва')");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) values "
             "(102, 'Кузнецова Анна', 'Кузнецова')");
        RegisterVisitEditor(QStringLiteral("TVihForm"), EditorOf<TVihForm>());
        // The clock stands at noon on 10 March 2024, so results do not depend on the day of the
        // run.
        SetVisClock([] { return QDateTime(QDate(2024, 3, 10), QTime(12, 0)); });
        ResetStayStateColors();
    }
    void TearDown() override
    {
        SetVisClock(nullptr);
        RegisterVisitEditor(QStringLiteral("TVihForm"), {});
        ResetStayStateColors();
        TVisTest::TearDown();
    }

    // The defaults give client 101 in room 41 with no state and no dates. A test sets a flag and
    // its pair of dates, such as Ord with FS and FF. Designated initialisers must follow the order
    // of these fields.
    struct TStayRow
    {
        double Cab = 41;
        double Pat = 101;
        int Obr = 0, Zap = 0, Ord = 0, Kon = 0;
        QDate RS{}, RF{}, PS{}, PF{}, FS{}, FF{};
        double Ope = 20;
        double Pmt = 1;
    };
    double AddStay(const TStayRow& r)
    {
        // On an empty table this gives 999 + 1 = 1000; after that keys rise by one.
        const double key = Number("select coalesce(max(VIS_NO), 999) + 1 from VISITS");
        // An unset date is stored as null, a set one as midnight of its day.
        const auto day = [](const QDate& d) {
            return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant();
        };
        Exec("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_PAT_NO, VIS_DOC_NO, VIS_CAB_NO, "
             "VIS_OBR, VIS_ZAP, VIS_ORD, VIS_KON, VIS_DATE_RS, VIS_DATE_RF, VIS_DATE_PS, "
             "VIS_DATE_PF, VIS_DATE_FS, VIS_DATE_FF, VIS_OPE_NO, VIS_PMT_NO, VIS_PAT_NAME) values "
             "(:No, 105, :Pat, 10, :Cab, :Obr, :Zap, :Ord, :Kon, :RS, :RF, :PS, :PF, :FS, :FF, "
             ":Ope, :Pmt, 'ПРОЖИВАНИЕ')",
             {{"No", key},
              {"Pat", r.Pat},
              {"Cab", r.Cab},
              {"Obr", r.Obr},
              {"Zap", r.Zap},
              {"Ord", r.Ord},
              {"Kon", r.Kon},
              {"RS", day(r.RS)},
              {"RF", day(r.RF)},
              {"PS", day(r.PS)},
              {"PF", day(r.PF)},
              {"FS", day(r.FS)},
              {"FF", day(r.FF)},
              {"Ope", r.Ope == 0 ? QVariant() : QVariant(r.Ope)},
              {"Pmt", r.Pmt}});
        return key;
    }
    static QDate M(int day, int month = 3) { return QDate(2024, month, day); }
};
