#pragma once

// "Снимок": the window in which a user processes a picture (contrast by sliders, by a curve over
// the histogram or automatically, inversion, mono and pseudo colouring, three filters, a level
// profile along a line, a 3-D relief, zoom, restore, saving to a file), with its three dialogs:
// "Настройки обработки изображения", "Яркость/Контрастность" and "Оттенок/Насыщенность".

#include "pictures/SnapshotBitmap.h"

#include <QDialog>
#include <QImage>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QSlider;
class QSpinBox;
class QStatusBar;
class QTableWidget;
class QToolButton;

// "Настройки обработки изображения": edits a settings object in place.
class TToolsForm : public QDialog
{
    Q_OBJECT
public:
    // `bitmap`: the snapshot window's picture, or null for the main window's instance.
    explicit TToolsForm(TProcessingSettings& settings, TBitmapOffScreen* const* bitmap = nullptr,
                        QWidget* parent = nullptr);
    QSpinBox *PerLSpin, *PerRSpin, *YLSpin, *YRSpin, *PerCSpin;
    QTableWidget* MedianGrid;
    QSpinBox *DiffuseSpin, *SobelSpin, *HueShiftSpin, *SatShiftSpin;
    QSpinBox *RedSpin, *GreenSpin, *BlueSpin, *FiSpin, *PsiSpin, *XNumberSpin, *YNumberSpin,
        *Z3DSpin;
    QCheckBox* CheckGrid;
    QLabel* Image3D;

protected:
    // Cancel: a changed hue or saturation goes back to the picture's present one.
    void reject() override;

private:
    void Show();
    void DrawPreview();
    TProcessingSettings& FSettings;
    TBitmapOffScreen* const* FBitmap;
    bool FShowing = false;
    bool FHueMark = false;
    bool FSatMark = false;
};

// "Яркость/Контрастность": the slider form and the curve form over the histogram.
class TParCon : public QDialog
{
    Q_OBJECT
public:
    TParCon(TCurveState& state, TBitmapOffScreen*& bitmap, const TProcessingSettings& settings,
            QWidget* parent = nullptr);
    // Kind 0 curve form, 1 slider form.
    void Prepare(int kind);
    void DrawHistogram(const std::array<int, 256>& counts);
    void RedrawCurve();
    QImage CurveImage() const { return FImage; }
    // Mouse on the curve, in the picture's coordinates (the curve form only).
    void MousePress(QPoint p);
    void MouseMove(QPoint p);
    void MouseRelease();

    QScrollBar* Brightness;
    QScrollBar* Contrast;
    QCheckBox* RealBox;
    QLabel* LutImage;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    std::function<void()> Redraw; // redraws the snapshot after a real-time application

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyNow(int kind);
    TCurveState& FState;
    TBitmapOffScreen*& FBitmap;
    const TProcessingSettings& FSettings;
    QImage FHistogram;
    QImage FImage;
    int FDragPoint = 0;
    bool FSync = false;
};

// "Оттенок/Насыщенность".
class THueSatForm : public QDialog
{
    Q_OBJECT
public:
    THueSatForm(TBitmapOffScreen*& bitmap, QWidget* parent = nullptr);
    QScrollBar* HueSpin;
    QScrollBar* SatSpin;
    QCheckBox* RealBox;
    std::function<void()> Redraw;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void HSChanged();
    TBitmapOffScreen*& FBitmap;
};

class TSnapshotView;

class TStylerForm : public QDialog
{
    Q_OBJECT
public:
    // `sizeX`, `sizeY`: the picture's real size in millimetres, for the section length.
    TStylerForm(const QImage& picture, double sizeX, double sizeY, QWidget* parent = nullptr);
    ~TStylerForm() override;

    TBitmapOffScreen& Bitmap() { return *FBitmap; }
    TProcessingSettings& Settings() { return FSettings; }
    TCurveState& Curve() { return FCurve; }
    TToolsForm* ToolsForm() { return FTools; }
    TParCon* ParCon() { return FParCon; }
    THueSatForm* HueSatForm() { return FHueSat; }
    // Commands.
    void AutoContrast();
    void ContrastBySliders();
    void ContrastByCurve();
    void CancelContrast();
    void InvertImage();
    void MonoColour(bool on);
    void PseudoColour(bool on);
    void Restore();
    void Filter(int kind);
    void Show3D();
    void SaveToDisk();
    void StartSection();
    void EndSection();
    void SetZoom(double zoom);
    double Zoom() const { return FZoom; }
    // Section clicks and moves, in displayed pixels.
    void SectionPress(QPoint p);
    void SectionMove(QPoint p);
    QString LengthText() const;

    QToolButton *ArrowBtn, *ToolsBtn, *SrezBtn, *_3DBtn, *FilterMBtn, *FilterDBtn, *FilterSBtn,
        *Contr1Btn, *Contr2Btn, *AutoContrBtn, *CancelContrBtn, *InvertBtn, *PColorBtn, *ColorBtn,
        *RestoreBtn, *SaveBtn, *PrintBtn, *ZoomUpBtn, *ZoomDownBtn, *ZoomRestBtn;
    QSlider* ZoomBar;
    QStatusBar* SB;
    TSnapshotView* StyleImage;
    QDialog* GraphWindow() const { return FGraph; }

    void RedrawImage();

private:
    void DropColourModes();
    void EnablePseudoGroup(bool on);
    void EnableMonoGroup(bool on);

    TProcessingSettings FSettings;
    TCurveState FCurve;
    TBitmapOffScreen* FBitmap = nullptr;
    std::unique_ptr<TBitmapOffScreen> FOwned;
    TToolsForm* FTools;
    TParCon* FParCon;
    THueSatForm* FHueSat;
    QDialog* FGraph = nullptr;
    QLabel* FGraphImage = nullptr;
    double FZoom = 1;
    double FSizeX;
    double FSizeY;
    int FSectionState = 0;
    QPoint FFirst;
    QPoint FSecond;
    QString FLength;
};

// Opens the snapshot window on a copy of a picture (palette and grey pictures are processed as
// 24-bit grey). Nothing comes back to the caller: a processed picture is kept only by the
// window's own "Сохранить на диске".
void RunSnapshotWindow(const QImage& picture, double sizeX, double sizeY,
                       QWidget* parent = nullptr);
