#pragma once

// "Выбор услуг" by tooth: a stay-on-top window beside a dental course. The user clicks a tooth
// on the jaw picture, then services in the list (narrowed to the treatment standard of the
// course's diagnosis when "План лечения по диагнозу:" is ticked); each click adds one service
// line for that tooth to the course at once.

#include "catalogue/pricelist/JobsData.h"

#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QRect>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// --- the jaw picture: 416 x 142, two rows of 16 teeth 26 pixels wide --------------------------
// The tooth (object 1 to 32) under a click.
int ToothAt(int x, int y);
// The red frame of the chosen tooth and the green mark of a tooth that received a service;
// empty outside 1 to 32. Both corners are inside the rectangle.
QRect ToothFrame(int tooth);
QRect ToothMark(int tooth);
// The tooth's two-digit number (18 ... 11, 21 ... 28 on the upper row, 48 ... 41, 31 ... 38 on
// the lower one); 0 outside 1 to 32.
int ToothNumber(int tooth);
// The jaw picture drawn anew, the same for every picker that shows it: the 32 teeth with their
// numbers, crowns towards the middle, a small red cross at the centre; over it the green marks
// of the teeth that received lines and the red frame of the chosen tooth (none when empty).
QImage JawPicture(const QRect& frame = QRect(), const QList<QRect>& marks = {});

// The services list.
struct TSemFilter
{
    bool OnlyValid = true;
    QDateTime Now;
    bool ByDiagnosis = false;
    qint64 DiagnosisNo = 0;
    qint64 TariffNo = 0;
    int Mode = 0; // 0 by code, 1 by name, 2 "*"
    QString Text;
    bool ByService = false, ByDiv = false, BySubDiv = false, ByRoom = false;
    qint64 ServiceNo = 0, DivNo = 0, SubDivNo = 0, RoomNo = 0;
    QString Order = QStringLiteral("JOB_DENOTE");
};
TBuiltSql BuildSemJobsSql(const TSemFilter& filter);

// What the course window hands over, and how a line reaches the course.
struct TSemCourse
{
    qint64 OrdNo = 0;
    qint64 PatNo = 0;
    qint64 CntNo = 0;
    qint64 TariffNo = 0;
    QString TariffName;
    double LineKO = 1;
    // The course's current diagnosis row (0: the course has none).
    qint64 OdiNo = 0;
    qint64 DiaNo = 0;
    qint64 ObjNo = 0;
    // Inserts one line (object, service) and returns its key; the default writes it through the
    // shared line insert in its own transaction.
    std::function<qint64(const TSemCourse& course, qint64 objNo, qint64 jobNo)> InsertLine;
    // After each line: the course marks it done when the user may, reprices and shows it.
    std::function<void(qint64 ojbNo)> LineAdded;
};

class TJobsSemForm : public QDialog
{
    Q_OBJECT
public:
    TJobsSemForm(TDatabase& db, const TSemCourse& course, QWidget* parent = nullptr);
    ~TJobsSemForm() override;

    // The window while it exists (the course windows call back into it); null otherwise.
    static TJobsSemForm* Instance();
    // Creates and shows the window (a previous one is closed first).
    static TJobsSemForm* Open(TDatabase& db, const TSemCourse& course, QWidget* owner);

    // The course window moved to another diagnosis row.
    void CourseDiagnosisChanged(qint64 odiNo, qint64 diaNo, qint64 objNo);
    // Activation: presets, captions, the list, the tooth of the course's diagnosis.
    void Activate();
    void InitRefreshQuery();
    void ChooseTooth(int x, int y);
    void MarkTooth(int tooth);
    // A click on a row of the list.
    void AddJob(int row);

    int Tooth() const { return FTooth; }
    int RowCount() const { return int(FJobs.size()); }
    const QList<QRect>& Marks() const { return FMarks; }
    QRect Frame() const { return FFrame; }

    QPushButton* SearchBtn;
    QLineEdit* SearchE;
    QComboBox* ModeCB;
    QCheckBox* ValidChk;
    QCheckBox* ByDiaChk;
    QLineEdit* DiaE;
    QLabel* JawL;
    QTableWidget* JobsGrid;
    QPlainTextEdit* NotesE;
    QCheckBox* ByDisChk; // "По службе:"
    QLineEdit* DisE;
    QCheckBox* ByDivChk;
    QLineEdit* DivE;
    QCheckBox* ByDipChk; // "По подразделению:"
    QLineEdit* DipE;
    QCheckBox* ByCabChk;
    QLineEdit* CabE;
    QPushButton* DivSelBtn;
    QPushButton* CloseBtn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct TRow
    {
        qint64 No = 0;
        QString Code;
        QString Name;
        QString Notes;
    };
    void Paint();
    TDatabase& FDb;
    TSemCourse FCourse;
    QList<TRow> FJobs;
    int FTooth = 0;
    QRect FFrame;
    QList<QRect> FMarks;
    // "Выбор службы, отделения, подразделения": the division, then the room with the service,
    // division and sub-division it belongs to.
    void PickAddress();
    qint64 FDisNo = 0;
    qint64 FDivNo = 0;
    qint64 FDipNo = 0;
    qint64 FCabNo = 0;
    QString FOrder = QStringLiteral("JOB_DENOTE");
    bool FActivating = false;
};
