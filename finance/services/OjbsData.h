#pragma once

// The services register's data: its lists and what it writes (verification marks, deletion of
// lines that belong to no course), the statements on one line it shares, and the indexes its lists
// need.

#include "core/db/Query.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TDatabase;

// A line of the detailed list as the commands see it.
struct TOjbLineRef
{
    double OjbNo = 0;
    double OrdNo = 0; // 0: the line belongs to no course
};

class TOjbsDM
{
public:
    explicit TOjbsDM(TDatabase* db);

    TQuery& Detail() { return *FDetail; }
    TQuery& Services() { return *FServices; }
    TQuery& ServicesDia() { return *FServicesDia; }
    TQuery& Specialists() { return *FSpecialists; }

    // Sets OJB_CHECK of each line, each statement committed on its own; a failing statement
    // stops the loop (the lines before it stay written). Returns the lines written.
    int SetCheck(const QList<double>& ojbNos, int value);
    // Deletes the lines that belong to no course as they are stored now (whatever course the
    // list read), each with its material lines (ORDSTF), all in one transaction; a line of a
    // course is refused with its message in `refusals`. Returns the number of lines deleted.
    int DeleteFreeLines(const QList<TOjbLineRef>& lines, QStringList* refusals);
    // The refusals of editing and of deleting a line of a course.
    static QString EditRefusal(const TOjbLineRef& line);
    static QString DeleteRefusal(const TOjbLineRef& line);

    // Defaults of a new line, prepared by "Вставить" for the line editor.
    double CurNo = 0, DocNo = 0, PatNo = 0, JobNo = 0, DiaNo = 0, ObjNo = 0, TrfNo = 0;
    QString CurDenote;

private:
    TDatabase* FDb;
    std::unique_ptr<TQuery> FDetail, FServices, FServicesDia, FSpecialists;
};

// The defaults of the new line "Вставить" is inserting, while the line editor is open (zeros
// otherwise): the line editor of the courses module reads them.
struct TOjbLineDefaults
{
    double CurNo = 0, DocNo = 0, PatNo = 0, JobNo = 0, DiaNo = 0, ObjNo = 0, TrfNo = 0;
    QString CurDenote;
};
const TOjbLineDefaults& PendingOjbLine();
void SetPendingOjbLine(const TOjbLineDefaults& defaults);

// Statements on one service line that the register, the payroll and the course window share (on
// the main connection when `db` is null). The line's verification mark (1 when `value` is not 0,
// else 0); returns the rows written.
int WriteOjbCheck(double ojbNo, int value, TDatabase* db = nullptr);
// Deletes the line and its material lines (ORDSTF); returns the service lines deleted.
int DeleteOjbLine(double ojbNo, TDatabase* db = nullptr);

// Whether the lines' date index of the schema is there (on SQLite also the one that holds the
// columns the summaries read), asked of the catalogue once per connection.
bool ServiceDateIndexPresent();
