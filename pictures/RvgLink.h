#pragma once

// The link to the x-ray (RVG) program's database: a client of this system is tied to a patient of
// that database by PERSONS.PER_RVG_KEY; the patient's images lie in a folder of their own under
// the RVG root folder.
//
// The table and column names come from the general settings only (a private row cannot point the
// statement elsewhere); each must be an identifier that the linked database's catalogue knows,
// and is quoted as it is found there. The search value is always bound.

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <QVariantMap>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class TDatabase;
class TQuery;
class TQueryModel;

struct TRvgNames
{
    QString Table;
    QString Key;
    QString LasName;
    QString FirName;
    QString SecName; // optional
    QString BirName; // optional; "DATE" in any case means none
    QString AddName; // optional
};

// The names in force for this user, as the client's name line reads them: the private settings
// (OPT_RVG_*) where the user has them, else the general ones (PRE_RVG_*).
TRvgNames RvgNames();
// The link is used by this user: the effective OPT_RVG_ON is "ON".
bool RvgLinkOn();

// Search modes of the patient picker: message 1609 ("по имени") and 1610 ("по PIN").
enum class TRvgSearch {
    None,
    ByName,
    ByPin,
};

struct TRvgStatement
{
    bool Ok = false;
    QString Error;
    QString Sql;
    QVariantMap Params;
    QStringList Columns; // the selected columns, as the catalogue names them
};

// "select KEY, LAS, FIR[, SEC][, BIR][, ADD] from TABLE [where ...] order by SORT". An optional
// column the table does not have is left out; a missing table or required column is an error.
// The sort column must be one of the table's columns (else the last-name column is used).
TRvgStatement BuildRvgSelect(TDatabase& db, const TRvgNames& names, TRvgSearch mode,
                             const QString& search, const QString& sortColumn = QString());

// The image folder of a linked client: root + separator + first character of the key + ".RVG" +
// separator + key. Empty for a key that holds anything but letters, digits, "_" and "-" (such a
// key could lead out of the root).
QString RvgFolder(const QString& root, const QString& key);

struct TRvgFile
{
    QString FullName;
    QString Name;
    QDate Date;         // last written
    bool Image = false; // ".BMP", ".JPG" or ".TIF": gets a thumbnail
};
// Every file of the folder, by name.
QList<TRvgFile> ListRvgFolder(const QString& folder);

// The search text preset from a client's last name: all but its last character.
QString RvgPresetSearch(const QString& lastName);

// "Выбор пациента из базы RVG".
class TPatSelRVGForm : public QDialog
{
    Q_OBJECT
public:
    TPatSelRVGForm(TDatabase& db, const TRvgNames& names, QWidget* parent = nullptr);
    ~TPatSelRVGForm() override;

    QString PresetText;
    QString SortColumn;
    QComboBox* ModeCombo;
    QLineEdit* SearchE;
    QPushButton* SearchBtn;
    QTableView* Grid;

    void InitRefreshQuery();
    // The configured key column's value of the current row, as text.
    QString SelectedKey() const;
    TQuery& Query() { return *FQuery; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDatabase& FDb;
    TRvgNames FNames;
    TQuery* FQuery;
    TQueryModel* FModel;
    QStringList FColumns;
};

// Runs the picker with the preset search; the chosen key, or empty when cancelled.
QString PickRvgPatient(const QString& lastName, QWidget* parent = nullptr);
