/*
 * Gives a test the PERSONS, PICTURES and MESSAGES tables with client 11 in them, a picture folder
 * in a temporary directory, and a data module built on that database and pointed at that folder.
 * AddPicture writes only the table row and WritePicture only the file, so a row may name a file
 * that does not exist. Dialogs opened during a test take their answers from Runner and Dialogs_,
 * which must be queued before the action that opens them.
 */
#pragma once

// A database with persons, pictures and messages, a pictures folder of its own, and the scripted
// dialogs and editors.

#include "TestSql.h"

#include "pictures/PicturesData.h"

#include "core/lib/BaseLib.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

class TPicturesTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        SetUserFunctionChecker(nullptr);
        ASSERT_NO_FATAL_FAILURE(CreateTables({"PERSONS", "PICTURES", "MESSAGES"}));
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME) values (11, 'Иванова "
             "Анна', 'Иванова')");
        Folder = Dir.path() + QStringLiteral("/pics/");
        QDir().mkpath(Folder);
        DM = std::make_unique<TPicturesDM>(Db());
        DM->SetPicturesDir(Folder);
    }

    void TearDown() override
    {
        // The data module was built on Db(), so it goes before the base class takes the database
        // down.
        DM.reset();
        SetUserFunctionChecker(nullptr);
        TSqlDbTest::TearDown();
    }

    void AddPicture(int no, int perNo, const QDate& date, const QString& object,
                    const QString& path, int type = 0)
    {
        ExecSqlText(
            QStringLiteral("insert into PICTURES (PIC_NO, PIC_PER_NO, PIC_DATE, PIC_OBJECT, "
                           "PIC_PATH, PIC_TYPE, PIC_SIZE_X, PIC_SIZE_Y) values (:No, :Per, "
                           ":Date, :Obj, :Path, :Type, 30, 20)"),
            {{QStringLiteral("No"), no},
             {QStringLiteral("Per"), perNo},
             {QStringLiteral("Date"), QDateTime(date, QTime(0, 0))},
             {QStringLiteral("Obj"), object},
             {QStringLiteral("Path"), path},
             {QStringLiteral("Type"), type}});
    }

    // A small grey picture file in the pictures folder (or elsewhere with a full path).
    QString WritePicture(const QString& name, int level = 120, const char* format = nullptr)
    {
        // A name with a slash is used as a full path; with a null format Qt chooses the format
        // from the file's ending.
        const QString path = name.contains(u'/') ? name : Folder + name;
        QImage image(8, 6, QImage::Format_RGB888);
        image.fill(QColor(level, level, level));
        EXPECT_TRUE(image.save(path, format)) << path.toStdString();
        return path;
    }

    QTemporaryDir Dir;
    QString Folder;
    std::unique_ptr<TPicturesDM> DM;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};
