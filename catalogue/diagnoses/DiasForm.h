#pragma once

// "Справочник диагнозов": groups, diagnoses and the treatment standard of the current diagnosis,
// with the search, group, object, room and standard filters, memberships, division links of the
// groups, the standard's services from the services set picker, and the print.

#include "catalogue/diagnoses/DiaEdit.h"

#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolBar;

class TDiasForm : public QWidget
{
    Q_OBJECT
public:
    explicit TDiasForm(QWidget* parent = nullptr);

    struct TRow
    {
        qint64 No = 0;
        QString Code;
        QString Name;
        double Quantity = 0; // standard rows
    };

    void InitRefreshAll();
    void InitRefreshQueryDli();
    void InitRefreshQueryDia();
    void RefreshJdi();

    // Commands.
    void InsDli();
    void UpdDli();
    void DelDli();
    void InsDia();
    void UpdDia();
    void DelDia();
    void IncludeDias();
    void ExcludeDias();
    void AddServices();
    void UpdJdi();
    void DelJdi();
    void AttachGroups(bool attach);
    void PickRoom();
    void PickObj();
    void Print();

    qint64 CurrentGroup() const;
    qint64 CurrentDia() const;
    qint64 CurrentJdi() const;
    const QList<TRow>& Groups() const { return FGroups; }
    const QList<TRow>& Dias() const { return FDias; }
    const QList<TRow>& Jdis() const { return FJdis; }
    // Selected rows of a grid (the current one is not added).
    QList<int> SelectedRows(QTableWidget* grid) const;
    QString ListCaption() const { return FCaptions.List; }

    QPushButton* SearchBtn;
    QPushButton* PrintBtn;
    QLineEdit* SearchE;
    QComboBox* ModeCB;
    QLabel* DliCaptionL;
    QTableWidget* DliGrid;
    QLabel* DiaCaptionL;
    QCheckBox* ByGroupChk;
    QTableWidget* DiaGrid;
    QCheckBox* ByCabChk;
    QLineEdit* CabE;
    QPushButton* CabBtn;
    QCheckBox* ByObjChk;
    QLineEdit* ObjE;
    QPushButton* ObjBtn;
    QLabel* JdiCaptionL;
    QTableWidget* JdiGrid;
    QCheckBox* WithStdChk;
    QCheckBox* PrintStdChk;
    QCheckBox* SmallFontChk;
    QPushButton* IncludeBtn;
    QPushButton* ExcludeBtn;
    QPushButton* AttachBtn;
    QPushButton* DetachBtn;
    QToolBar* DliBar;
    QToolBar* DiaBar;
    QToolBar* JdiBar;

    qint64 CabNo = 0;
    qint64 ObjNo = 0;
    QString DliOrder = QStringLiteral("DLI_CODE");
    QString DiaOrder = QStringLiteral("DIA_CODE");

    // Every activation: the active form code, the grid font, the read-only right and the
    // captions of the user's profile.
    void Activate();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TDiaFilter DiaFilter() const;
    TDiaPresets Presets() const;
    void ApplyRights();
    void ApplyCaptions();
    void ShowDiaCaption();
    void Run(const std::function<void()>& command);
    QTableWidget* MakeGrid(const char* name, const QStringList& titles, bool multi);
    void Fill(QTableWidget* grid, QList<TRow>& rows, const TBuiltSql& sql, const char* key,
              const char* code, const char* name, qint64 keep, const char* quantity = nullptr);
    QToolBar* MakeBar(QTableWidget* grid, const QList<std::pair<QString, std::function<void()>>>&);
    TDatabase& FDb;
    TDiasCaptions FCaptions;
    QList<TRow> FGroups;
    QList<TRow> FDias;
    QList<TRow> FJdis;
    bool FShown = false;
    bool FRefreshing = false;
};
