#pragma once

// "Выбор диагнозов" by tooth: a stay-on-top window beside a dental course. The user clicks a
// tooth on the jaw picture, then diagnoses in the list (narrowed to a group with "По группе:");
// each click adds one diagnosis line on that tooth to the course at once (the whole inner disc,
// the course's start, its specialist 1), and a green mark records the tooth.

#include "catalogue/diagnoses/DiasSel.h"

#include <QDialog>
#include <QList>
#include <QRect>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The location of a diagnosis entered by tooth: the whole inner disc.
constexpr int WholeDiscLocation = 52;

class TDiasSemForm : public QDialog
{
    Q_OBJECT
public:
    // `added` gets each new ODI_NO; without one the course module's diagnosis list is reopened
    // on the new line.
    TDiasSemForm(TDatabase& db, const TDiaCourse& course,
                 std::function<void(qint64 odiNo)> added = nullptr, QWidget* parent = nullptr);

    void RefreshGroups();
    void InitRefreshQuery();
    void ChooseTooth(int x, int y);
    // A click on a row of the diagnoses list (or the row dragged onto the course's diagnosis
    // list): one line on the chosen tooth. False when nothing was added.
    bool AddDiagnosis(int row);

    int Tooth() const { return FTooth; }
    QRect Frame() const { return FFrame; }
    const QList<QRect>& Marks() const { return FMarks; }
    int DiaCount() const { return int(FDias.size()); }

    QPushButton* SearchBtn;
    QLineEdit* SearchE;
    QComboBox* ModeCB;
    QCheckBox* ByGroupChk;
    QLabel* GroupsCaptionL;
    QTableWidget* DliGrid;
    QLabel* JawImage;
    QLabel* DiasCaptionL;
    QTableWidget* DiasGrid;
    QPushButton* CloseBtn;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TRow
    {
        qint64 No = 0;
        QString Code;
        QString Name;
    };
    void Paint();
    qint64 CurrentGroup() const;
    TDatabase& FDb;
    TDiaCourse FCourse;
    std::function<void(qint64)> FAdded;
    QList<TRow> FGroups;
    QList<TRow> FDias;
    QString FOrder = QStringLiteral("DIA_CODE");
    int FTooth = 0;
    QRect FFrame;
    QList<QRect> FMarks;
    bool FRefreshing = false;
};
