#pragma once

// The pictures page of the client card: the client's pictures as a list and a grid of
// thumbnails, and the images of the linked x-ray patient.

#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;
class TPicturesDM;
class TQueryModel;

// Where a thumbnail is drawn in its cell: keeping the picture's proportions, or filling the cell.
QRect FitImageRect(const QRect& cell, const QSize& image);
QRect FillImageRect(const QRect& cell);

// A grid of thumbnail cells (index = row * column count + column).
class TImageGrid : public QWidget
{
    Q_OBJECT
public:
    explicit TImageGrid(QWidget* parent = nullptr);
    struct TCell
    {
        QString Caption;
        QString Path;
        QImage Image; // loaded once per refresh
    };
    void SetCells(QList<TCell> cells);
    const QList<TCell>& Cells() const { return FCells; }
    bool Draw = true;        // "РВ"
    bool KeepAspect = false; // "Соблюдать пропорции"
    bool Greyed = false;
    int ColumnCount() const;
    QRect CellRect(int index) const;
    int IndexAt(QPoint p) const;
    static constexpr int CellWidth = 170;
    static constexpr int CellHeight = 150;

Q_SIGNALS:
    void CellClicked(int index);
    void CellDoubleClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QList<TCell> FCells;
};

class TClientPicturesTab : public QWidget
{
    Q_OBJECT
public:
    TClientPicturesTab(double perNo, bool writable, QWidget* parent = nullptr);
    ~TClientPicturesTab() override;

    TPicturesDM& Data() { return *FDm; }
    QTabWidget* PicsPC;
    QTableView* PicsGrid;
    TImageGrid* ImageGrid;
    QCheckBox* RefreshCB;
    QCheckBox* AspRatioCB;
    QPushButton *RefreshBtn, *InsertBtn, *UpdateBtn, *DeleteBtn, *SnapshotBtn;
    QLineEdit* RvgKeyE;
    QLineEdit* PatNameRVGE;
    QLabel* RvgCaption;
    QListWidget* RVGShellListView;
    TImageGrid* RVGImageGrid;
    QCheckBox* RefreshRvgCB;
    QCheckBox* AspRatioRvgCB;
    QPushButton *RefreshRvgBtn, *PatSelRVGBtn;

    void InitRefreshPics();
    void PicInsertItemClick();
    void PicUpdateItemClick();
    void PicDeleteItemClick();
    void OpenSnapshot();
    void InitRefreshRVG();
    void PatSelRVGBtnClick();
    // The RVG folder of the client as the list shows it (empty when the link is off).
    QString RvgFolderShown() const { return FRvgFolder; }

Q_SIGNALS:
    // The client's RVG key was stored ("Связать").
    void RvgKeyChanged(const QString& key);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RebuildGrid();
    void ShowListColumns();
    QString ClientField(const char* field) const;

    double FPerNo;
    bool FWritable;
    TPicturesDM* FDm;
    TQueryModel* FModel;
    bool FOpened = false;
    bool FRvgShown = false;
    QString FRvgFolder;
};
