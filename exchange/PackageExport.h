#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

class TDatabase;

// Who exports and when: the server's time, the exporting user, this installation's number.
struct TExportStamp
{
    QDateTime Now;
    qint64 UserNo = 0;
    int InstallationNo = 0;
};

// The four packages. Each creates (replaces) the file and throws EPackageError when it cannot be
// written; rows that no longer exist simply give fewer rows.
void ExportOsfsBill(TDatabase* db, const QString& fileName, qint64 osbNo);
void ExportParList(TDatabase* db, const QString& fileName, qint64 pliNo);
// The examination package and its journal; false when the list has no addressees (the journal
// is still written, without recipients).
bool ExportLabList(TDatabase* db, const QString& fileName, qint64 lliNo, const TExportStamp& stamp);
// The record package and its journal; false as above.
bool ExportNote(TDatabase* db, const QString& fileName, qint64 noteNo, const TExportStamp& stamp);

// The addressees of an examination list, and of the list a record belongs to, by BAS_NO.
QVector<qint64> LabListRecipients(TDatabase* db, qint64 lliNo);
QVector<qint64> NoteRecipients(TDatabase* db, qint64 noteNo);
// The journal beside a package ("<name>.log", cp1251).
void WriteRoutingJournal(const QString& packageFile, const TExportStamp& stamp,
                         const QVector<qint64>& recipients);

// Sends a record to the export folder of every base its examination list is addressed to
// ("<folder><record>NOT.pkg" with its journal). True when at least one package was written; a
// missing folder is reported in `messages` and the next one tried.
bool ExportNoteToBases(TDatabase* db, qint64 noteNo, const TExportStamp& stamp,
                       QStringList* messages);

// The folder packages are proposed in, made when it is asked for: the folder the settings name
// when this machine can use it (a relative one under the user's data folder), else "_Обмены" in
// the user's data folder (ExchangeDialogFolder).
QString ExchangeFolder(const QString& configured = QString());

// The message of a list or record exported without addressees.
extern const QString NoRecipientsText;
