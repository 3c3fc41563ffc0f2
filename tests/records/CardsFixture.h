/*
 * Puts a small set of card data on top of the full schema and points the program's global state at
 * it. SetUp lets the base class build the database first, then installs a settings module with a
 * temporary documents folder, makes person 2 the current user and inserts persons, parameters and
 * form 1. Tests add their own records, form values and files with AddNote, AddValues and AddFile
 * under keys they choose. TearDown clears the globals before the base class takes its own modules
 * down.
 */
#pragma once

// The whole schema with a client, a specialist, parameters of every type, a template form whose
// rows name Excel cells, the settings module with a documents folder of the test's own, and the
// scripted dialogs of the card entry windows.

#include "FullDbFixture.h"

#include "core/shell/MainState.h"
#include "core/shell/PreData.h"

#include <QDir>
#include <QTemporaryDir>

class TCardsTest : public TFullDbTest
{
protected:
    void SetUp() override
    {
        TFullDbTest::SetUp();
        // A failed assertion returns from SetUp at once, so without a folder no settings module is
        // made; TearDown still runs and copes with the empty pointer.
        ASSERT_TRUE(Docs.isValid());
        Pre = std::make_unique<TPreDM>(Db());
        Pre->DocsDir = Docs.path() + u'/';
        // Only the raw pointer is handed over: Pre stays the owner and has to outlive its use.
        SetPreDM(Pre.get());
        MainState().UserPerNo = 2;
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, PER_CLIENT) values "
             "(1, 'Смирнов Иван', 'Смирнов', 'Пациент'), (2, 'Доктор Айболит', 'Доктор', "
             "'Персонал')");
        // P12 alone has limits, 1 to 5; P13 has the same type and none.
        Exec("insert into PARAMETERS (PAS_NO, PAS_CODE, PAS_NAME, PAS_TYPE, PAS_VALMIN, "
             "PAS_VALMAX) values (10, 'P10', 'Жалобы', 1, null, null), (11, 'P11', 'Заключение', "
             "2, null, null), (12, 'P12', 'Гемоглобин', 3, 1, 5), (13, 'P13', 'Рост', 3, null, "
             "null), (14, 'P14', 'Анализы', 0, null, null), (15, 'P15', 'Дата', 4, null, null)");
        Exec("insert into PARLISTS (PLI_NO, PLI_CODE, PLI_NAME, PLI_VALID) values "
             "(1, 'A1', 'Анализ крови', 1)");
        Exec("insert into EREPAR (EPA_NO, EPA_ROW, EPA_COL) values (201, 2, 1), (202, 3, 2), "
             "(203, 4, 2)");
        // Rows 2, 3 and 4 point at the cells 201, 202 and 203 made above, while rows 1 and 5 have
        // no cell. P11 is not on the form.
        Exec("insert into PARLIS (PIL_NO, PIL_PLI_NO, PIL_PAS_NO, PIL_ROW, PIL_EPA_NO, PIL_C1, "
             "PIL_C2) values (1, 1, 14, 1, null, 0, 0), (2, 1, 10, 2, 201, 0, 0), (3, 1, 12, 3, "
             "202, 0, 0), (4, 1, 13, 4, 203, 0, 0), (5, 1, 15, 5, null, 0, 0)");
    }
    void TearDown() override
    {
        // The global pointer goes before the object, or it would dangle between the two steps.
        SetPreDM(nullptr);
        Pre.reset();
        MainState().UserPerNo = 0;
        TFullDbTest::TearDown();
    }
    // A card entry of client 1 with the template form's values.
    double AddNote(double key, const char* date = "2026-01-10")
    {
        // The date must be in ISO form; with no time given, Qt takes midnight, so the default is
        // 10 January 2026, 00:00.
        Exec("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_DATE, NOTE_TYPE, NOTE_VIEW, "
             "NOTE_TITLE, NOTE_PLI_NO, NOTE_DOC_NO) values (:No, 1, :Date, 'Z', 3, 'Анализ', 1, "
             "2)",
             {{QStringLiteral("No"), key},
              {QStringLiteral("Date"),
               QDateTime(QDate::fromString(QString::fromLatin1(date), Qt::ISODate), {})}});
        return key;
    }
    // Copies each row of form 1 into an empty value of the record. Keys are ten times the record's
    // number plus the row's key: record 50 gets 501 to 505 and record 51 gets 511 to 515, so
    // neighbours do not collide.
    void AddValues(double noteNo)
    {
        Exec("insert into ORDPAS (OPA_NO, OPA_NOTE_NO, OPA_PAT_NO, OPA_PIL_NO, OPA_PAS_NO, "
             "OPA_EPA_NO, OPA_CODE) select PIL_NO + :Base, :Note, 1, PIL_NO, PIL_PAS_NO, "
             "PIL_EPA_NO, PIL_ROW from PARLIS where PIL_PLI_NO = 1",
             {{QStringLiteral("Base"), noteNo * 10}, {QStringLiteral("Note"), noteNo}});
    }
    // The extension is stored as .PDF whatever the name says, and a link to a record is made only
    // when noteNo is not 0.
    void AddFile(double filNo, const char* name, const char* type, double noteNo = 0)
    {
        Exec("insert into FILES (FIL_NO, FIL_NAME_SHORT, FIL_NAME_LONG, FIL_EXT, FIL_TYPE, "
             "FIL_DATE) values (:No, :Short, :Long, '.PDF', :Type, :Date)",
             {{QStringLiteral("No"), filNo},
              {QStringLiteral("Short"), QString::fromUtf8(name)},
              {QStringLiteral("Long"), QStringLiteral("D:/Archive/") + QString::fromUtf8(name)},
              {QStringLiteral("Type"), QString::fromLatin1(type)},
              {QStringLiteral("Date"), QDateTime(QDate(2026, 1, 5), QTime(10, 0))}});
        if (noteNo != 0)
            Exec("insert into FILINN (FIN_FIL_NO, FIN_TAB_NO, FIN_TAB_KEY) values (:F, :N, "
                 "'NOTE')",
                 {{QStringLiteral("F"), filNo}, {QStringLiteral("N"), noteNo}});
    }
    QString DocsPath(const QString& name) const { return QDir(Docs.path()).filePath(name); }

    QTemporaryDir Docs;
    std::unique_ptr<TPreDM> Pre;
};
