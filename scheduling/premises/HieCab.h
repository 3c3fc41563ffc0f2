#pragma once

// The room card "Помещение": the editor of one row of the premises tree (a floor or zone, a room
// or a place) with its stays, its other events, the materials issued to it, a picture or plan of
// its furnishing and its notes. Stays and events are written at once through their own dialogs;
// OK or Cancel decides only the row itself. The read-only right of the premises plan disables OK
// and is refused again when the row is stored.

#include "core/ui/EditorForm.h"

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class TVideoPlayer;
class TPlanView;
class TQuery;

// What the premises window tells the card about a new row: the level being added and the
// current floor and room.
struct TRoomCardContext
{
    int Level = 0;
    double FloorNo = 0;
    double RoomNo = 0;
};
TRoomCardContext& RoomCardContext();

// A new row (from the context) and a stored row through the card; true when stored.
bool InsertRoom(TQuery* list, double* newKey = nullptr);
bool UpdateRoom(double cabNo, TQuery* list = nullptr);

// Rights of the card's visit lists: stays need no read-only right of the accommodation plan,
// events none of the visits.
constexpr int StaysReadOnlyRight = 100032; // "План размещения / Только чтение"

class THieCabForm : public TEditorForm
{
    Q_OBJECT
public:
    explicit THieCabForm(TQuery& udi, QWidget* parent = nullptr);
    ~THieCabForm() override;

    TQuery& Udi() const { return FUdi; }
    TQuery& TabVis() const { return *FVis; }
    TQuery& TabVio() const { return *FVio; }
    TQuery& TabNot() const { return *FNot; }
    TQuery& TabSli() const { return *FSli; }
    TQuery& TabPar() const { return *FPar; }

    QTabWidget* CabPC;
    QLineEdit* CodeE;
    QLineEdit* NameE;
    QLineEdit* PrcSprE;
    QLineEdit* IdE;
    QComboBox* GoalCB;
    QComboBox* RoomsKindCB;
    QComboBox* CategoryCB;
    QLineEdit* PlanTypeE;
    QLineEdit* SquareE;
    QLabel* RoomsNumL;
    QLineEdit* RoomsNumE;
    QComboBox* ClassCB;
    QLineEdit* DecorE;
    QLineEdit* AddsE;
    QLineEdit* NotesE;
    QButtonGroup* TypeRG;
    QLabel* ColorPanel;
    QPushButton* SetColorBtn;
    QLineEdit* FlexFileE;
    QPushButton* OpenFlexBtn;
    QLineEdit* FlexLayerE;
    QLineEdit* FlexSchemeE;
    QLineEdit* FlexIdE;
    QLineEdit* ParentE;
    QLineEdit* LevelE;
    QTableView* NotGrid;
    QLineEdit* JpegFileE;
    QPushButton* OpenJpegBtn;
    QLabel* JpegImage;
    TPlanView* JpegPlan;
    QLabel* VisCaptionL; // the stays list's caption
    QTableView* VisDBG;
    QCheckBox* VisPeriodCB;
    QDateEdit* DateSE;
    QCheckBox* ColorCB;
    QPushButton* VisInsBtn;
    QPushButton* VisUpdBtn;
    QPushButton* VisDelBtn;
    QTableView* VioDBG;
    QCheckBox* VioPeriodCB;
    QDateEdit* DateSEo;
    QDateEdit* DateFEo;
    QButtonGroup* VioDateRG; // 0 "По дате план", 1 "По дате факт"
    QPushButton* VioInsBtn;
    QPushButton* VioUpdBtn;
    QPushButton* VioDelBtn;
    QTableView* SliGrid;
    QTableView* ParGrid;
    QCheckBox* ByLisCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    void InitNewRoom(int level, double floorNo, double roomNo);
    void ShowRoomData();
    bool CheckRequired();
    void InitRefreshVis();
    void InitRefreshVio();
    void InitRefreshNot();
    void InitRefreshSli();
    void InitRefreshPar();
    void ApplyEditionCaptions();
    void SetColorBtnClick();
    void OpenFlexBtnClick();
    void OpenJpegBtnClick();
    void ShowJpeg();
    // Stays: a new one (with an entry kind, "" for a plain one), the current one, delete.
    void InsertStay(const QString& origin);
    void VisUpdBtnClick();
    void VisDelBtnClick();
    void VioInsBtnClick();
    void VioUpdBtnClick();
    void VioDelBtnClick();
    // The client card of the current visit's person (not of a system person).
    void OpenPersonCard(TQuery& list);

protected:
    bool Validate() override;
    void showEvent(QShowEvent* event) override;

private:
    double RoomNo() const;
    void PaintColour();
    void MarkVisitsChanged();
    bool DeleteVisitRow(TQuery& list, const QString& question);

    TQuery& FUdi;
    std::unique_ptr<TQuery> FVis, FVio, FNot, FSli, FPar;
    std::unique_ptr<TVideoPlayer> FPlayer;
    QString FVisSort = QStringLiteral("VIS_DATE_PS, VIS_DATE_FS");
    bool FShown = false;
    // The commands that add a stay or an event.
    QList<QPushButton*> FAddButtons;
};
