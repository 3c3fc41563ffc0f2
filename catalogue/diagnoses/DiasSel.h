#pragma once

// "Выбор диагнозов": the diagnoses picker. Shown modally it returns the chosen diagnosis and group;
// shown without waiting for a treatment course, each click on a diagnosis adds it to the course.

#include "catalogue/diagnoses/DiasData.h"
#include "core/lib/LibPickers.h"

#include <QDateTime>
#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The course that clicks add diagnoses to.
struct TDiaCourse
{
    qint64 OrdNo = 0;
    qint64 PatNo = 0;
    qint64 DocNo = 0; // ORD_DOC1_NO
    QDateTime Start;  // ORD_STRT
};
// Adds a course diagnosis on an object with a location (ODI_LOC) in one transaction (joining the
// caller's); returns its key.
qint64 AddCourseDiagnosis(TDatabase& db, const TDiaCourse& course, qint64 diaNo, qint64 objNo = 0,
                          int location = 0);

struct TDiaChoice
{
    qint64 DiaNo = 0;
    QString DiaCode;
    QString DiaText;
    qint64 DliNo = 0;
    QString DliCode;
    QString DliName;
};

class TDiasSelForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDiasSelForm(TDatabase& db, QWidget* parent = nullptr);

    // Use without waiting: clicks add to this course; `added` gets the new ODI_NO.
    void SetCourse(const TDiaCourse& course, std::function<void(qint64 odiNo)> added);
    // With a course: the current diagnosis added to it, as a click adds it (also when its row is
    // dragged onto the course's diagnosis list). False when nothing was added.
    bool AddCurrentToCourse();

    void RefreshGroups();
    void RefreshDias();
    void InitRefreshAll();
    TDiaChoice Current() const;
    int DiaCount() const { return int(FDias.size()); }

    QPushButton* SearchBtn;
    QLineEdit* SearchE;
    QComboBox* ModeCB;
    QCheckBox* ByGroupChk;
    QLabel* GroupsCaptionL;
    QTableWidget* GroupsGrid;
    QLabel* DiasCaptionL;
    QTableWidget* DiasGrid;
    QCheckBox* ByDivChk;
    QCheckBox* ChildChk;
    QCheckBox* ByCabChk;
    QLineEdit* CabE;
    QPushButton* CabBtn;
    QPushButton* OKBtn;

    qint64 DivNo = 0;
    qint64 CabNo = 0;
    QString GroupsOrder = QStringLiteral("DLI_CODE");
    QString DiasOrder = QStringLiteral("DIA_CODE");

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TRow
    {
        qint64 No = 0;
        QString Code;
        QString Name;
    };
    void DiaClicked();
    void Guarded(const std::function<void()>& work);
    TDatabase& FDb;
    QList<TRow> FGroups;
    QList<TRow> FDias;
    bool FShown = false;
    bool FRefreshing = false;
    bool FWithCourse = false;
    TDiaCourse FCourse;
    std::function<void(qint64)> FAdded;
};

// Modal use: on a choice `choice` takes the rows; cancelled, it keeps its values.
bool PickDiagnosis(TDatabase& db, QWidget* parent, TDiaChoice& choice);

// Answers the library's diagnosis and diagnosis-group pickers with this window.
TLibPickResult PickLibraryDiagnosis(const TLibPickRequest& request);
// Registers it for both pickers.
void InstallDiagnosisPicker();
