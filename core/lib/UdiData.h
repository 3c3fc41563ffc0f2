#pragma once

#include "core/lib/BaseLibEdit.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class TDatabase;
class TIniFile;
class TQuery;

// The shared single-record edit module: one live single-record query ("Select * From T Where
// KEY= :UdiNo") per editable table, the sequence its new keys come from, the installations
// queries, the client card's default country and city, and the hand-over values through which a
// window gives an editor the defaults of a new record.
class TUdiDM : public QObject
{
    Q_OBJECT
public:
    struct TTable
    {
        const char* Table;
        const char* Key;
        const char* Query;    // the single-record query's name, empty for none
        const char* Sequence; // empty for none
    };
    static const std::vector<TTable>& Tables();

    TUdiDM(TDatabase* db, const TIniFile* ini, QObject* parent = nullptr);
    ~TUdiDM() override;

    // "UdiConQuery" and the like.
    TQuery& Query(const QString& name);
    const TTable& Table(const QString& queryName) const;
    QString Sequence(const QString& queryName) const
    {
        return QString::fromLatin1(Table(queryName).Sequence);
    }
    QString KeyField(const QString& queryName) const
    {
        return QString::fromLatin1(Table(queryName).Key);
    }
    // The sequence of a table without a single-record query (PARTY: SeqParQuery).
    static QString SequenceOfTable(const QString& table);

    // Insert and update through an editor on one of the module's queries.
    bool Insert(const QString& queryName, TQuery* list, const TEditorFactory& editor,
                double* newKey = nullptr);
    bool Update(const QString& queryName, TQuery* list, const QString& listKeyFieldName,
                const TEditorFactory& editor, double key);

    TQuery& TabBasQuery() { return *FTabBas; } // every installation
    TQuery& TabBdiQuery() { return *FTabBdi; } // the installations a record is addressed to

    // From karvelin.ini, section "ПАЦИЕНТЫ".
    QString DefCountryName;
    QString DefCountryNo;
    QString DefCityName;
    QString DefCityNo;

    // Hand-over values: the opener sets them just before an insert and clears what does not apply.
    double NewPerNo = 0;  // person of a new contract, note, visit
    double NewOrgNo = 0;  // organisation
    double NewCabNo = 0;  // room
    double NewSumPay = 0; // amount
    double NewOrdNo = 0;  // course of a new note
    double NewDocNo = 0;  // specialist of a new visit or contact
    double NewJobNo = 0;  // service of a new visit
    double NewVtyNo = 0;  // type of a new visit or contact
    double NewDivNo = 0;  // division
    double NewCntNo = 0;  // contract or project
    double NewMasNo = 0;  // master record of a new detail row
    int NewKind = 0;      // kind of a new record where an editor serves several
    QDateTime NewStart;   // time range of a new visit or contact
    QDateTime NewFinish;
    QString NewText;    // text of a new note
    QString NewCaption; // caption an opener gives the editor
    // Card entries and their values.
    double NewLabNo = 0;     // examination of a new card entry
    QString NewNoteKind;     // view request of a new card entry ("Txt", "Tab", "Txb")
    QString NewNoteType;     // type of a new card entry ("D" from a course); empty: its own
    double NewPasNo = 0;     // parameter of a new value
    double NewOpaNoteNo = 0; // card entry of a new value
    void ClearHandOver();

    TDatabase* Database() const { return FDb; }

private:
    TDatabase* FDb;
    std::map<QString, std::unique_ptr<TQuery>> FQueries;
    std::unique_ptr<TQuery> FTabBas;
    std::unique_ptr<TQuery> FTabBdi;
};

// The one instance, created after login with the other shared modules.
TUdiDM* UdiDM();
void SetUdiDM(TUdiDM* module);
