#pragma once

// Control of compliance with treatment standards: a diagnosis of the catalogue is also a standard
// (JOBDIA plans its services). The window's statements are built here from its filters: the
// summary by standards with the planned and the done quantity of services in one grouped
// statement, the summary by specialists, the detail list and the specialists list.

#include "records/cards/NotesData.h"

#include <QDate>
#include <QString>
#include <QStringList>

struct TOdisFilter
{
    bool ByOrg = false;
    double OrgNo = 0;
    bool ByGroup = false;
    double GroupNo = 0;
    bool ByClient = false;
    double PerNo = 0;
    bool ByDia = false;
    double DiaNo = 0;
    bool ByObj = false;
    double ObjNo = 0;
    bool ByPmt = false;
    double PmtNo = 0;
    // "+": the courses of payment method 121 count too; only for a holder of right 100000.
    bool ShowHidden = false;
    bool ByPeriod = true;
    QDate From, To;           // the whole end day is included
    bool MainDivision = true; // the main window's division filter applies
};

// The FROM additions and condition lines over ORDDIA ("ODI") or ORDJOB ("OJB").
struct TOdisFilterSql
{
    QString From;      // " join ORDERS on ...", " join DIALIS on ...", ", DIVINDEX"
    QStringList Lines; // "and (...)"
    QVariantMap Params;
};
TOdisFilterSql BuildDiagnosisFilter(const TOdisFilter& filter);
TOdisFilterSql BuildServiceFilter(const TOdisFilter& filter);

// Whether method 121 is shown: the box ticked by a holder of right 100000.
bool OdisShowsHidden(const TOdisFilter& filter);

// The summary by standards: DIA_NO, DIA_CODE, DIA_TEXT, DIA_COUNT ("Стандарты"), CLIENTS, DOCS,
// PLAN_QNT (the standard's planned services times DIA_COUNT), FACT_QNT (services done under the
// diagnosis); with `docNo` (not 0) the diagnoses of that specialist (not the services).
TSqlText OdisSummarySql(const TOdisFilter& filter, double docNo = 0,
                        const QString& order = QStringLiteral("DIA_TEXT"));
// The summary by specialists: PER_NO, PER_FULL_NAME, DIA_COUNT ("Кол-во Д/С"), CLIENTS.
TSqlText OdisDoctorsSql(const TOdisFilter& filter,
                        const QString& order = QStringLiteral("PER_FULL_NAME"));
// The detail list: ODI_NO, ODI_DATE, ODI_ORD_NO, ODI_PAT_NO, ODI_DOC_NO, DIA_NO, DIA_CODE,
// DIA_TEXT, PAT_NAME, DOC_NAME.
TSqlText OdisDetailSql(const TOdisFilter& filter, double docNo = 0,
                       const QString& order = QStringLiteral("ODI_DATE, DIA_TEXT"));
// The specialists ("Персонал") with position and division; only those with a position row
// when `staffOnly`.
TSqlText OdisStaffSql(bool staffOnly, const QString& order = QStringLiteral("PER_FULL_NAME"));

// A summary row is painted when less was done than planned.
inline bool OdisBehindPlan(double plan, double fact)
{
    return fact < plan;
}

struct TOdisCaptions
{
    QString Window = QStringLiteral("Общий учет и контроль соблюдения стандартов");
    QString FirstTab = QStringLiteral("Сводка по стандартам");
    QString Summary;
    QString Detail;
};
// The captions of the edition (the user's profile code).
TOdisCaptions OdisEditionCaptions(const QString& profileCode);
