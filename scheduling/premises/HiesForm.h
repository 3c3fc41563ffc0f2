#pragma once

// The premises plan window "План помещений": floors and zones, the rooms of the current floor and
// the places of the current room on the left; the current floor's plan with the visit icons of the
// chosen date in the middle, with the import panel below it; the building view, the equipment and
// the notes of the current room on the right. Floors, rooms and places are bound to the plan's
// elements by the identifier kept in CAB_FLEX_ID ("Связать" / "Развязать").

#include "core/shell/Navigator.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class TVideoPlayer;
class TPlanView;
class TPremisesPlan;
class TQuery;

constexpr int HiesFormSlot = 19;

class THiesForm : public QWidget, public INavigatorFollower
{
    Q_OBJECT
public:
    explicit THiesForm(QWidget* parent = nullptr);
    ~THiesForm() override;

    TQuery& TabCat() const { return *FCat; }
    TQuery& TabCan() const { return *FCan; }
    TQuery& TabCac() const { return *FCac; }
    TQuery& TabSli() const { return *FSli; }
    TQuery& TabStv() const { return *FStv; }
    TQuery& TabNotes() const { return *FNotes; }
    QString PlansFolder() const { return FFolder; }

    QTableView* CatGrid;
    QTableView* CanGrid;
    QTableView* CacGrid;
    QLabel* CacLabel;
    QPushButton* CatInsBtn;
    QPushButton* CatUpdBtn;
    QPushButton* CatDelBtn;
    QPushButton* CanInsBtn;
    QPushButton* CanUpdBtn;
    QPushButton* CanDelBtn;
    QPushButton* CacInsBtn;
    QPushButton* CacUpdBtn;
    QPushButton* CacDelBtn;
    QPushButton* AddToDivBtn;
    QPushButton* RemFromDivBtn;
    QPushButton* AddDivBtn;
    QPushButton* RemDivBtn;
    QAction* CopyCanItem;
    QAction* PasteCanItem;
    QCheckBox* ColorCB;

    QDateEdit* DateE;
    QPushButton* LeftBtn;
    QPushButton* RightBtn;
    QPushButton* ZoomInBtn;
    QPushButton* ZoomOutBtn;
    QPushButton* sbtZoom;
    QPushButton* sbtPan;
    QLineEdit* ObjectE;
    QPushButton* LinkBtn;
    QPushButton* UnLinkBtn;
    TPremisesPlan* fpMain;
    QWidget* CheckStrip;
    QCheckBox* ShowIconsCB;
    QCheckBox* SelectRoomsCB;
    QCheckBox* StayCB;
    QCheckBox* BookingCB;
    QPushButton* ImpItem; // "Импорт данных"
    QTabWidget* ImpPanel;
    QPlainTextEdit* ImpNameM;
    QPlainTextEdit* ImpNumM;
    QPlainTextEdit* ImpLitM;
    QPlainTextEdit* ImpStfNameM;
    QPlainTextEdit* ImpStfCountM;
    QPlainTextEdit* ImpNoteM;

    QTabWidget* RightPC;
    TPremisesPlan* fpSmall;
    QLabel* CabImage;
    TPlanView* CabImagePlan;
    QPushButton* LoadFasadBtn;
    QButtonGroup* StvKindRG; // 0 floors, 1 rooms, 2 places
    QCheckBox* ByLisCB;
    QTableView* SliGrid;
    QTableView* StvGrid;
    QLabel* StvLabel;
    QTableView* NotesGrid;

    void InitRefreshAll();
    void InitRefreshCat();
    void InitRefreshCan();
    void InitRefreshCac();
    void InitRefreshSli();
    void InitRefreshStv();
    void InitRefreshNotes();
    void NavigatorRefresh() override { InitRefreshCat(); }
    // The floors follow the navigator's division filter whichever window changed it: a change of
    // its boxes or of its current division reloads the floors and their rooms (the main window's
    // navigator is followed from the start).
    void FollowNavigator(TNavigator* navigator);
    // Reloads the lists when the division filter is no longer the one the floors were read with.
    void FollowDivisionFilter();

    // The plan: the current floor's plan loaded, rooms coloured and the date's icons placed.
    void TabCatSourceDataChange();
    void TabCanSourceDataChange();
    void ColourRooms();
    void PlaceVisitIcons(const QString& roomId, double cabNo);
    void fpMainMouseDown(const QString& id);
    void fpMainDblClick();
    void fpSmallMouseDown(const QString& id);
    // Binding the selected plan element to the current row of the list last focused (floors,
    // rooms or places), and unbinding the current room or place.
    void LinkBtnClick();
    void UnLinkBtnClick();
    // The list "Связать" and "Развязать" act on: the one that last had the keyboard focus.
    void SetLinkLevel(int level) { FLinkLevel = level; }

    // Rows.
    // Reads the list of a level again; and then makes `key` its current row.
    void RefreshLevel(int level);
    void RefreshLevelAt(int level, double key);
    void InsertRow(int level);
    void UpdateRow(int level);
    void DeleteRow(int level);
    void CopyCanItemClick();
    void PasteCanItemClick();
    void AddToDivBtnClick();
    void RemFromDivBtnClick();
    void AddDivBtnClick();
    void RemDivBtnClick();
    void ImpNomBtnClick();
    void ImpStfBtnClick();
    void ImpNoteBtnClick();
    void ApplyEditionCaptions();
    void ApplyRights();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    TQuery& ListOf(int level) const;
    QTableView* GridOf(int level) const;
    QList<double> SelectedRooms() const;
    double FloorNo() const;
    double RoomNo() const;

    std::unique_ptr<TQuery> FCat, FCan, FCac, FSli, FStv, FNotes;
    std::unique_ptr<TVideoPlayer> FPlayer;
    QString FFolder;
    QString FCanSort = QStringLiteral("CAB_CODE");
    QString FloorsFilter() const;
    QString FFloorsFilter; // the division filter the floors were read with
    QString FPlanAsked;    // the floor and the plan file the main plan was last asked to show
    QPointer<TNavigator> FNavigator;
    double FCopiedNo = 0;
    bool FShown = false;
    bool FReloading = false;
    int FLinkLevel = -1;
};

void RegisterPremisesWindows();
