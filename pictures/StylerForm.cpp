/*
 * Builds the snapshot window with its settings, contrast and hue dialogs, and links their controls
 * to the picture processing. The window holds the settings, the curve state and the bitmap; the
 * dialogs work on these same objects and call back to have the view redrawn. A command changes the
 * bitmap, then RedrawImage scales what it shows into the view widget. The contrast dialog must be
 * prepared from the bitmap before it is shown. Measuring a section is a small state machine driven
 * by mouse events from the view, and its graph lives until the section is ended.
 */
#include "pictures/StylerForm.h"

#include "core/lib/Localization.h"
#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

QSpinBox* Spin(QWidget* parent, const char* name, int lo, int hi, int value)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    // The range is set before the value, because a new spin box allows only 0 to 99 and would cut
    // 230 down to 99.
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

QScrollBar* Bar(QWidget* parent, const char* name, int lo, int hi, int value, int page)
{
    auto* b = new QScrollBar(Qt::Horizontal, parent);
    b->setObjectName(QLatin1String(name));
    // As with the spin boxes, the range has to be widened before the value is set.
    b->setRange(lo, hi);
    b->setValue(value);
    b->setPageStep(page);
    return b;
}

} // namespace

// --- the displayed picture
// -------------------------------------------------------------------------

class TSnapshotView : public QWidget
{
public:
    explicit TSnapshotView(TStylerForm* form) : QWidget(form), FForm(form)
    {
        setObjectName(QStringLiteral("StyleImage"));
        // Without tracking, Qt reports moves only while a button is held, but the section line
        // follows the mouse between two clicks.
        setMouseTracking(true);
    }
    void SetImage(const QImage& image)
    {
        FImage = image;
        // The widget is exactly as large as the scaled image, so mouse positions are displayed
        // pixels and the scroll area knows when to offer bars.
        setFixedSize(image.size());
        update();
    }
    // The line is in widget coordinates and is painted over the image, so hiding it takes only a
    // repaint.
    QLine Line;
    bool ShowLine = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(0, 0, FImage);
        if (ShowLine) {
            p.setPen(Qt::red);
            p.drawLine(Line);
        }
    }
    // Positions are handed on as they are; the form's section state decides whether they mean
    // anything.
    void mousePressEvent(QMouseEvent* e) override { FForm->SectionPress(e->position().toPoint()); }
    void mouseMoveEvent(QMouseEvent* e) override { FForm->SectionMove(e->position().toPoint()); }

private:
    TStylerForm* FForm;
    QImage FImage;
};

// --- settings ------------------------------------------------------------------------------------

TToolsForm::TToolsForm(TProcessingSettings& settings, TBitmapOffScreen* const* bitmap,
                       QWidget* parent)
    : QDialog(parent), FSettings(settings), FBitmap(bitmap)
{
    setObjectName(QStringLiteral("ToolsForm"));
    setWindowTitle(U("Настройки обработки изображения"));
    auto* root = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    root->addLayout(grid);

    auto* contrast = new QGroupBox(U("Параметры автоконтрастирования"), this);
    auto* cf = new QFormLayout(contrast);
    // These controls get their values before any handler is connected, so building the dialog does
    // not write to the settings.
    PerLSpin = Spin(this, "PerLSpin", 0, 100, settings.PerL);
    PerRSpin = Spin(this, "PerRSpin", 0, 100, settings.PerR);
    YLSpin = Spin(this, "YLSpin", 0, 255, settings.YL);
    YRSpin = Spin(this, "YRSpin", 0, 255, settings.YR);
    PerCSpin = Spin(this, "PerCSpin", 0, 100, settings.PerC);
    cf->addRow(U("% Left:"), PerLSpin);
    cf->addRow(U("% Right:"), PerRSpin);
    cf->addRow(U("Y Left:"), YLSpin);
    cf->addRow(U("Y Right:"), YRSpin);
    cf->addRow(U("% Center:"), PerCSpin);
    grid->addWidget(contrast, 0, 0);

    auto* median = new QGroupBox(U("Медианный фильтр"), this);
    auto* ml = new QVBoxLayout(median);
    ml->addWidget(new QLabel(U("Матрица\nпреобразования:"), median));
    MedianGrid = new QTableWidget(3, 3, median);
    MedianGrid->setObjectName(QStringLiteral("MedianGrid"));
    MedianGrid->horizontalHeader()->hide();
    MedianGrid->verticalHeader()->hide();
    MedianGrid->horizontalHeader()->setDefaultSectionSize(36);
    MedianGrid->setFixedSize(3 * 36 + 4, 3 * 30 + 4);
    // The table takes ownership of the items.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            MedianGrid->setItem(r, c, new QTableWidgetItem(settings.Matrix[r][c]));
    ml->addWidget(MedianGrid);
    grid->addWidget(median, 0, 1);

    auto* diff = new QGroupBox(U("Дифференцирующие  фильтры"), this);
    auto* df = new QFormLayout(diff);
    df->addRow(new QLabel(U("Коэффициенты повышения  резкости:"), diff));
    DiffuseSpin = Spin(this, "DiffuseSpin", 1, 10, settings.Diffuse);
    SobelSpin = Spin(this, "SobelSpin", 1, 10, settings.Sobel);
    df->addRow(U("- двумерной пространственной\nдиффузии:"), DiffuseSpin);
    df->addRow(U("- преобразования Собела:"), SobelSpin);
    grid->addWidget(diff, 0, 2);

    auto* pseudo = new QGroupBox(U("Псевдоцвет"), this);
    auto* pf = new QFormLayout(pseudo);
    HueShiftSpin = Spin(this, "HueShiftSpin", -180, 180, settings.HueShift);
    SatShiftSpin = Spin(this, "SatShiftSpin", 0, 100, settings.Saturation);
    pf->addRow(U("Оттенок:"), HueShiftSpin);
    pf->addRow(U("Насыщенность:"), SatShiftSpin);
    grid->addWidget(pseudo, 1, 0);

    auto* mono = new QGroupBox(U("Моноцвет"), this);
    auto* mf = new QFormLayout(mono);
    RedSpin = Spin(this, "RedSpin", 0, 9, settings.Red);
    GreenSpin = Spin(this, "GreenSpin", 0, 9, settings.Green);
    BlueSpin = Spin(this, "BlueSpin", 0, 9, settings.Blue);
    for (QSpinBox* s : {RedSpin, GreenSpin, BlueSpin})
        if (auto* edit = s->findChild<QLineEdit*>()) // arrows only, no typing
            edit->setReadOnly(true);
    mf->addRow(U("Красный:"), RedSpin);
    mf->addRow(U("Зелёный:"), GreenSpin);
    mf->addRow(U("Синий:"), BlueSpin);
    grid->addWidget(mono, 1, 1);

    auto* angles = new QGroupBox(U("Углы разворота 3D сечения"), this);
    auto* al = new QHBoxLayout(angles);
    auto* af = new QFormLayout;
    // The range reaches one step past each end, so that an arrow click can get to 360 or -1. The
    // handler then stores 0 or 359, and Show puts that back into the box.
    FiSpin = Spin(this, "FiSpin", -1, 360, settings.Fi);
    // Same scheme as for Fi: -180 is stored as 180 and 181 as -179.
    PsiSpin = Spin(this, "PsiSpin", -180, 181, settings.Psi);
    af->addRow(U("Угол Fi:"), FiSpin);
    af->addRow(U("Угол Psi:"), PsiSpin);
    al->addLayout(af);
    Image3D = new QLabel(angles);
    Image3D->setObjectName(QStringLiteral("Image3D"));
    Image3D->setFixedSize(60, 60);
    al->addWidget(Image3D);
    grid->addWidget(angles, 1, 2);

    auto* mesh = new QGroupBox(U("Сетка разбиения 3D"), this);
    auto* gf = new QFormLayout(mesh);
    XNumberSpin = Spin(this, "XNumberSpin", 5, 90, settings.XNumber);
    YNumberSpin = Spin(this, "YNumberSpin", 5, 90, settings.YNumber);
    CheckGrid = new QCheckBox(U("Наличие сетки"), mesh);
    CheckGrid->setObjectName(QStringLiteral("CheckGrid"));
    CheckGrid->setChecked(settings.Grid);
    Z3DSpin = Spin(this, "Z3DSpin", 10, 100, settings.Z3D);
    gf->addRow(U("По X:"), XNumberSpin);
    gf->addRow(U("По Y:"), YNumberSpin);
    gf->addRow(CheckGrid);
    gf->addRow(U("Масштаб (%) по Z:"), Z3DSpin);
    grid->addWidget(mesh, 2, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(U("&OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    auto* cancel = new QPushButton(U("О&тмена"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    root->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Every control writes its value at once; the automatic-contrast values keep each other
    // consistent, the angles wrap round.
    const auto bind = [this](QSpinBox* spin, std::function<void(int)> set) {
        // The setter is captured by value because it must outlive this call. FShowing marks values
        // that Show itself writes, so they do not come back as edits. Setting PerL to 60 with PerC
        // at 50 raises PerC to 60, and Show then displays both.
        connect(spin, &QSpinBox::valueChanged, this, [this, set](int v) {
            if (FShowing)
                return;
            set(v);
            Show();
        });
    };
    bind(PerLSpin, [this](int v) { FSettings.SetPerL(v); });
    bind(PerRSpin, [this](int v) { FSettings.SetPerR(v); });
    bind(PerCSpin, [this](int v) { FSettings.SetPerC(v); });
    bind(YLSpin, [this](int v) { FSettings.SetYL(v); });
    bind(YRSpin, [this](int v) { FSettings.SetYR(v); });
    bind(DiffuseSpin, [this](int v) { FSettings.Diffuse = v; });
    bind(SobelSpin, [this](int v) { FSettings.Sobel = v; });
    // The mark records an edit of the hue, so that reject knows to take it back.
    bind(HueShiftSpin, [this](int v) {
        FSettings.HueShift = v;
        FHueMark = true;
    });
    bind(SatShiftSpin, [this](int v) {
        FSettings.Saturation = v;
        FSatMark = true;
    });
    bind(RedSpin, [this](int v) { FSettings.Red = v; });
    bind(GreenSpin, [this](int v) { FSettings.Green = v; });
    bind(BlueSpin, [this](int v) { FSettings.Blue = v; });
    bind(FiSpin, [this](int v) { FSettings.Fi = TProcessingSettings::WrapFi(v); });
    bind(PsiSpin, [this](int v) { FSettings.Psi = TProcessingSettings::WrapPsi(v); });
    bind(XNumberSpin, [this](int v) { FSettings.XNumber = v; });
    bind(YNumberSpin, [this](int v) { FSettings.YNumber = v; });
    bind(Z3DSpin, [this](int v) { FSettings.Z3D = v; });
    // Runs Show because the two mesh counts are enabled only while the grid is on.
    connect(CheckGrid, &QCheckBox::toggled, this, [this](bool on) {
        FSettings.Grid = on;
        Show();
    });
    // The text is stored as typed, without a check; ApplyFilter converts it later and reports a
    // cell that is not an integer.
    connect(MedianGrid, &QTableWidget::cellChanged, this, [this](int r, int c) {
        if (!FShowing && r < 3 && c < 3)
            FSettings.Matrix[r][c] = MedianGrid->item(r, c)->text();
    });
    // Brings the boxes, the enabled states and the preview in line with the settings once
    // everything exists.
    Show();
    LocalizeForm(this);
}

void TToolsForm::reject()
{
    // The dialog holds the address of the window's bitmap pointer, so it sees the current bitmap,
    // or null when there is none.
    const TBitmapOffScreen* b = FBitmap ? *FBitmap : nullptr;
    if (b) {
        // Keeps the two setValue calls below from running the handlers, which would set the marks
        // again.
        FShowing = true;
        // Cancelling takes back hue and saturation only, from the values the picture is using. The
        // other edits were stored as they were made and stay.
        if (FHueMark) {
            // The picture keeps radians and the settings whole degrees, so -2.094 becomes -120.
            FSettings.HueShift = int(std::lround(b->HueShift * 180 / Pi));
            HueShiftSpin->setValue(FSettings.HueShift);
        }
        if (FSatMark) {
            FSettings.Saturation = int(std::lround(b->Saturation * 100));
            SatShiftSpin->setValue(FSettings.Saturation);
        }
        FShowing = false;
    }
    FHueMark = FSatMark = false;
    QDialog::reject();
}

void TToolsForm::Show()
{
    // Every setValue that changes a box raises valueChanged; with the flag up the handlers return
    // at once, which prevents recursion.
    FShowing = true;
    PerLSpin->setValue(FSettings.PerL);
    PerRSpin->setValue(FSettings.PerR);
    PerCSpin->setValue(FSettings.PerC);
    YLSpin->setValue(FSettings.YL);
    YRSpin->setValue(FSettings.YR);
    FiSpin->setValue(FSettings.Fi);
    PsiSpin->setValue(FSettings.Psi);
    // The mesh counts have an effect only when the relief is drawn as a grid.
    XNumberSpin->setEnabled(FSettings.Grid);
    YNumberSpin->setEnabled(FSettings.Grid);
    FShowing = false;
    DrawPreview();
}

void TToolsForm::DrawPreview()
{
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(palette().button().color());
    QPainter p(&image);
    p.setPen(Qt::black);
    const double phi = FSettings.Fi * Pi / 180, psi = FSettings.Psi * Pi / 180;
    // Puts the origin in the middle of the 60 x 60 image and turns y over, since Project counts
    // upwards.
    const auto at = [&](double a, double b, double c) {
        const QPoint q = TBitmapOffScreen::Project(a, b, c, phi, psi);
        return QPoint(30 + q.x(), 30 - q.y());
    };
    // One continuous path: round a square base, back to the start, then up the height axis. The
    // farthest corner is about 28 pixels from the origin, so the figure fits within the 30
    // available in any position.
    const QPoint pts[] = {at(0, 0, 0),   at(20, 0, 0), at(20, -20, 0),
                          at(0, -20, 0), at(0, 0, 0),  at(0, 0, 20)};
    for (int i = 0; i + 1 < 6; ++i)
        p.drawLine(pts[i], pts[i + 1]);
    // The painter has to finish with the image before it is turned into a pixmap.
    p.end();
    Image3D->setPixmap(QPixmap::fromImage(image));
}

// --- brightness and contrast ---------------------------------------------------------------------

TParCon::TParCon(TCurveState& state, TBitmapOffScreen*& bitmap, const TProcessingSettings& settings,
                 QWidget* parent)
    : QDialog(parent), FState(state), FBitmap(bitmap), FSettings(settings)
{
    setObjectName(QStringLiteral("ParCon"));
    setWindowTitle(U("Яркость/Контрастность"));
    auto* root = new QVBoxLayout(this);
    auto* lutBox = new QGroupBox(U(" Таблица преобразования (LUT) "), this);
    auto* ll = new QVBoxLayout(lutBox);
    LutImage = new QLabel(lutBox);
    LutImage->setObjectName(QStringLiteral("LutImage"));
    // The label has the same size as the histogram image, so mouse positions on it can be
    // converted straight into levels.
    LutImage->setFixedSize(141, 143);
    // A plain label does nothing with the mouse, so eventFilter picks up its events for dragging
    // curve points.
    LutImage->installEventFilter(this);
    ll->addWidget(LutImage, 0, Qt::AlignCenter);
    root->addWidget(lutBox);
    auto* brightBox = new QGroupBox(U("Яркость"), this);
    brightBox->setObjectName(QStringLiteral("BrightBox"));
    auto* bl = new QHBoxLayout(brightBox);
    Brightness = Bar(brightBox, "Brightness", 0, 255, state.Brightness, 20);
    auto* brightLabel = new QLabel(QString::number(state.Brightness), brightBox);
    bl->addWidget(Brightness, 1);
    bl->addWidget(brightLabel);
    root->addWidget(brightBox);
    auto* contrBox = new QGroupBox(U("Контрастность"), this);
    contrBox->setObjectName(QStringLiteral("ContrBox"));
    auto* cl = new QHBoxLayout(contrBox);
    Contrast = Bar(contrBox, "Contrast", 0, 89, state.ContrastDeg, 10);
    auto* contrLabel = new QLabel(QString::number(state.ContrastDeg), contrBox);
    cl->addWidget(Contrast, 1);
    cl->addWidget(contrLabel);
    root->addWidget(contrBox);
    auto* mouseHint = new QLabel(U("Управляйте  мышкой"), this);
    mouseHint->setObjectName(QStringLiteral("MouseHint"));
    root->addWidget(mouseHint);
    RealBox = new QCheckBox(U("Реальное время"), this);
    RealBox->setObjectName(QStringLiteral("RealBox"));
    RealBox->setChecked(state.RealTime);
    root->addWidget(RealBox);
    auto* buttons = new QHBoxLayout;
    OKBtn = new QPushButton(U("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(U("О&тмена"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    root->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // The state is written in every case, but the curve is redrawn only for a change made while
    // the dialog is on screen; showEvent draws it otherwise.
    connect(Brightness, &QScrollBar::valueChanged, this, [this, brightLabel](int v) {
        brightLabel->setText(QString::number(v));
        FState.Brightness = v;
        if (!FSync && isVisible())
            RedrawCurve();
    });
    connect(Contrast, &QScrollBar::valueChanged, this, [this, contrLabel](int v) {
        contrLabel->setText(QString::number(v));
        FState.ContrastDeg = v;
        if (!FSync && isVisible())
            RedrawCurve();
    });
    // The snapshot follows the bars when they are let go.
    for (QScrollBar* bar : {Brightness, Contrast})
        connect(bar, &QScrollBar::sliderReleased, this, [this] {
            // While a bar is dragged only the curve moves; the table is applied to the whole
            // picture once, on release.
            if (RealBox->isChecked())
                ApplyNow(1);
        });
    // Live changes reach the picture at once, so Cancel is available only while live update is
    // off. Switching it on applies the current curve in the form that is being edited.
    connect(RealBox, &QCheckBox::toggled, this, [this](bool on) {
        FState.RealTime = on;
        CancelBtn->setEnabled(!on);
        if (on)
            ApplyNow(FState.SliderMode ? 1 : 0);
    });
    // An empty background gives RedrawCurve something to copy before the first histogram arrives.
    FHistogram = QImage(141, 143, QImage::Format_RGB32);
    FHistogram.fill(palette().button().color());
    LocalizeForm(this);
}

void TParCon::ApplyNow(int kind)
{
    // FBitmap is a reference to the window's pointer and may be null at this moment.
    if (!FBitmap)
        return;
    FBitmap->ApplyLut(kind);
    if (Redraw)
        Redraw();
}

void TParCon::Prepare(int kind)
{
    if (!FBitmap)
        return;
    TBitmapOffScreen& b = *FBitmap;
    // The ends are taken over in either mode: RedrawCurve draws them from the state, and ApplyLut
    // with kind 0 reads them there.
    FState.OutAtZero = b.OutAtZero;
    FState.OutAtMax = b.OutAtMax;
    // Copies the curve as it stands, so that dragging starts from what the picture currently uses.
    if (kind == 0) {
        FState.LowLevel = b.LowLevel;
        FState.HighLevel = b.HighLevel;
        FState.OutAtLow = b.OutAtLow;
        FState.OutAtHigh = b.OutAtHigh;
        FState.SliderMode = false;
    } else if (kind == 1) {
        // The levels are looked up again because the percentages may have been edited since the
        // last time.
        b.CentreLevel = b.LevelAtPercent(FSettings.PerC);
        b.LowLevel = b.LevelAtPercent(FSettings.PerL);
        b.HighLevel = b.LevelAtPercentFromTop(FSettings.PerR);
        // The brightness bar shows the output at the centre level, which is the point the slider
        // line turns about.
        FState.Brightness = b.CurveValueAt(b.CentreLevel);
        const int c = b.CentreLevel, l = b.LowLevel, r = b.HighLevel, bright = FState.Brightness;
        FState.SetAngle(c == l ? Pi / 2 : std::atan(double(bright - b.OutAtLow) / (c - l)));
        // The contrast bar takes the slope from the centre to the high point: 120 -> 127 and 200
        // -> 207 give atan(1), 45 degrees. When the two levels coincide, SetAngle stores 89.
        FState.SetAngle(r == c ? Pi / 2 : std::atan(double(b.OutAtHigh - bright) / (r - c)));
        FState.SliderMode = true;
    }
    // Moving the bars from code must not redraw the curve each time, as the dialog may be half
    // updated.
    FSync = true;
    Brightness->setValue(FState.Brightness);
    Contrast->setValue(FState.ContrastDeg);
    FSync = false;
}

void TParCon::DrawHistogram(const std::array<int, 256>& counts)
{
    FHistogram = QImage(141, 143, QImage::Format_RGB32);
    FHistogram.fill(palette().button().color());
    QPainter p(&FHistogram);
    const int right = FHistogram.width(), bottom = FHistogram.height();
    // The tallest bar fills the full height; the 1 prevents a division by zero when the counts are
    // all zero.
    const int m = std::max(1, *std::max_element(counts.begin(), counts.end()));
    for (int i = 0; i < 256; ++i) {
        p.setPen(QColor(i, i, i));
        // 256 levels share 141 columns, so several levels fall on one column and the later one is
        // drawn over the earlier: level 128 goes to column 70.
        const int x = int(double(right) / 255 * i);
        p.drawLine(x, bottom, x, bottom - int(double(bottom) * counts[size_t(i)] / m));
    }
}

void TParCon::RedrawCurve()
{
    int low = FState.LowLevel, high = FState.HighLevel, outLow = FState.OutAtLow,
        outHigh = FState.OutAtHigh;
    // In slider mode the inner points are computed from the bars by the same formulas that
    // SetCurvePoints uses, so the preview matches the table without touching the picture.
    if (FState.SliderMode && FBitmap) {
        low = FBitmap->LowLevel;
        high = FBitmap->HighLevel;
        outLow = FState.SliderOutAtLow(FBitmap->CentreLevel, low);
        outHigh = FState.SliderOutAtHigh(FBitmap->CentreLevel, high);
    }
    // Drawing on a copy keeps the histogram free for the next redraw.
    FImage = FHistogram.copy();
    QPainter p(&FImage);
    const int right = FImage.width(), bottom = FImage.height();
    // Levels 0-256 are spread over the label, and y is turned over: level 128 is drawn at x 70,
    // output 128 at y 71.
    const auto x = [&](int v) { return int(std::nearbyint(double(right) * v / 256)); };
    const auto y = [&](int o) { return bottom - int(std::nearbyint(double(bottom) * o / 256)); };
    const QPoint pts[] = {QPoint(0, y(FState.OutAtZero)), QPoint(x(low), y(outLow)),
                          QPoint(x(high), y(outHigh)), QPoint(right, y(FState.OutAtMax))};
    // Only the curve form has points to drag, so only there do they get handles.
    if (!FState.SliderMode) {
        p.setPen(Qt::black);
        p.setBrush(palette().button());
        for (const QPoint& pt : pts)
            p.drawRect(pt.x() - 4, pt.y() - 4, 8, 8);
    }
    p.setPen(Qt::red);
    p.drawPolyline(pts, 4);
    p.end();
    LutImage->setPixmap(QPixmap::fromImage(FImage));
}

void TParCon::MousePress(QPoint pos)
{
    if (FState.SliderMode)
        return;
    const int right = LutImage->width(), bottom = LutImage->height();
    // The reverse of the mapping in RedrawCurve: position (70, 71) in the 141 x 143 label gives
    // level 127 and output 128.
    const int a = int(double(pos.x()) / right * 256),
              b = int(double(bottom - pos.y()) / bottom * 256);
    // A point is caught when the click is at most 4 levels away in each direction.
    const auto near = [](int u, int v) { return std::abs(u - v) < 5; };
    // Zero means that nothing is being dragged. The tests below run from left to right, so where
    // points coincide the first match is taken.
    FDragPoint = 0;
    if (a < 10 && near(b, FState.OutAtZero))
        FDragPoint = 1;
    else if (near(a, FState.LowLevel) && near(b, FState.OutAtLow))
        FDragPoint = 2;
    else if (near(a, FState.HighLevel) && near(b, FState.OutAtHigh))
        FDragPoint = 3;
    else if (a > 250 && near(b, FState.OutAtMax))
        FDragPoint = 4;
}

void TParCon::MouseMove(QPoint pos)
{
    if (FState.SliderMode || FDragPoint == 0)
        return;
    const int right = LutImage->width(), bottom = LutImage->height();
    // Moves outside the label can arrive while the button is held; the point then stays where it
    // last was.
    if (pos.y() > 0 && pos.y() < bottom && pos.x() > 0 && pos.x() < right) {
        const int a = int(double(pos.x()) / right * 256);
        const int b = int(double(bottom - pos.y()) / bottom * 256);
        switch (FDragPoint) {
        // The end points belong to levels 0 and 255, so only their output changes.
        case 1:
            FState.OutAtZero = b;
            break;
        case 2:
            FState.LowLevel = a;
            FState.OutAtLow = b;
            // The low point pushes the high one along so that they cannot cross: dragging low to
            // 210 with high at 200 moves high to 210.
            FState.HighLevel = std::max(FState.HighLevel, FState.LowLevel);
            break;
        case 3:
            FState.HighLevel = a;
            FState.OutAtHigh = b;
            // The same rule the other way: the high point pushes the low one down.
            FState.LowLevel = std::min(FState.LowLevel, FState.HighLevel);
            break;
        case 4:
            FState.OutAtMax = b;
            break;
        }
    }
    RedrawCurve();
}

void TParCon::MouseRelease()
{
    if (FDragPoint == 0)
        return;
    // The drag ends before the table is applied. Like the bars, a dragged point changes the
    // picture only on release.
    FDragPoint = 0;
    if (RealBox->isChecked())
        ApplyNow(0);
}

bool TParCon::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LutImage) {
        if (event->type() == QEvent::MouseButtonPress)
            MousePress(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::MouseMove)
            MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::MouseButtonRelease)
            MouseRelease();
    }
    // The events are observed and passed on, not swallowed.
    return QDialog::eventFilter(watched, event);
}

void TParCon::showEvent(QShowEvent* event)
{
    // The mode was chosen by Prepare, so that call has to come before the dialog is shown. Sliders
    // and mouse hint are shown in turn.
    findChild<QGroupBox*>(QStringLiteral("BrightBox"))->setVisible(FState.SliderMode);
    findChild<QGroupBox*>(QStringLiteral("ContrBox"))->setVisible(FState.SliderMode);
    findChild<QLabel*>(QStringLiteral("MouseHint"))->setVisible(!FState.SliderMode);
    CancelBtn->setEnabled(!RealBox->isChecked());
    RedrawCurve();
    QDialog::showEvent(event);
}

// --- hue and saturation --------------------------------------------------------------------------

THueSatForm::THueSatForm(TBitmapOffScreen*& bitmap, QWidget* parent)
    : QDialog(parent), FBitmap(bitmap)
{
    setObjectName(QStringLiteral("HueSatForm"));
    setWindowTitle(U("Оттенок/Насыщенность"));
    auto* root = new QVBoxLayout(this);
    const auto group = [this, root](const char* title, QScrollBar* bar) {
        auto* box = new QGroupBox(U(title), this);
        auto* l = new QHBoxLayout(box);
        auto* label = new QLabel(QStringLiteral("0"), box);
        l->addWidget(bar, 1);
        l->addWidget(label);
        root->addWidget(box);
        connect(bar, &QScrollBar::valueChanged, this, [this, label](int v) {
            label->setText(QString::number(v));
            HSChanged();
        });
        connect(bar, &QScrollBar::sliderReleased, this, [this] { HSChanged(); });
    };
    // These starting positions also colour the picture at first, because the window's constructor
    // copies them into the bitmap.
    HueSpin = Bar(this, "HueSpin", -180, 180, 55, 20);
    SatSpin = Bar(this, "SatSpin", 0, 100, 100, 20);
    group("Оттенок", HueSpin);
    group("Насыщенность", SatSpin);
    RealBox = new QCheckBox(U("Обновлять в реальном времени"), this);
    RealBox->setObjectName(QStringLiteral("RealBox"));
    RealBox->setChecked(true);
    root->addWidget(RealBox);
    auto* ok = new QPushButton(U("&OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    root->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(RealBox, &QCheckBox::toggled, this, [this](bool on) {
        if (on && FBitmap) {
            FBitmap->TogglePseudoColor(true);
            if (Redraw)
                Redraw();
        }
    });
    LocalizeForm(this);
}

void THueSatForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!FBitmap)
        return;
    // Without the blockers, setting the hue bar could run HSChanged, which would write the old
    // position of the saturation bar into the bitmap before it is read on the next line.
    const QSignalBlocker b1(HueSpin), b2(SatSpin);
    HueSpin->setValue(int(std::lround(FBitmap->HueShift * 180 / Pi)));
    SatSpin->setValue(int(std::lround(FBitmap->Saturation * 100)));
    // With live update on, the picture is coloured as soon as the dialog opens, before a bar is
    // moved.
    if (RealBox->isChecked()) {
        FBitmap->TogglePseudoColor(true);
        if (Redraw)
            Redraw();
    }
}

void THueSatForm::HSChanged()
{
    // Changes made before the dialog is on screen, or with live update off, are not passed to the
    // picture here; in the latter case PseudoColour reads the bars after the dialog closes.
    if (!isVisible() || !RealBox->isChecked() || !FBitmap)
        return;
    // The values go to the bitmap, not to the settings; there, hue is in radians and saturation is
    // a fraction.
    FBitmap->HueShift = HueSpin->value() * Pi / 180;
    FBitmap->Saturation = SatSpin->value() / 100.0;
    FBitmap->TogglePseudoColor(true);
    if (Redraw)
        Redraw();
}

// --- the window ----------------------------------------------------------------------------------

TStylerForm::TStylerForm(const QImage& picture, double sizeX, double sizeY, QWidget* parent)
    : QDialog(parent), FSizeX(sizeX), FSizeY(sizeY)
{
    // Comes first because Assign, further down, may already need message 843.
    AddSnapshotMessages();
    setObjectName(QStringLiteral("StylerForm"));
    setWindowTitle(U("Снимок"));
    resize(1000, 700);
    FOwned = std::make_unique<TBitmapOffScreen>(&FSettings, &FCurve);
    // The dialogs receive access to the FBitmap pointer, not the bitmap itself, so setting it at
    // the end of this constructor reaches all of them.
    FTools = new TToolsForm(FSettings, &FBitmap, this);
    FParCon = new TParCon(FCurve, FBitmap, FSettings, this);
    FHueSat = new THueSatForm(FBitmap, this);
    // Lets the two dialogs refresh the view while they are open, without knowing the window.
    FParCon->Redraw = [this] { RedrawImage(); };
    FHueSat->Redraw = [this] { RedrawImage(); };

    auto* root = new QVBoxLayout(this);
    auto* zoomRow = new QHBoxLayout;
    const auto tool = [this](const char* name, const char* text, const char* hint,
                             QBoxLayout* layout) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(U(text));
        b->setToolTip(U(hint));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(b);
        return b;
    };
    ZoomUpBtn = tool("ZoomUpBtn", "+", "Увеличить масштаб", zoomRow);
    ZoomDownBtn = tool("ZoomDownBtn", "−", "Уменьшить масштаб", zoomRow);
    ZoomRestBtn = tool("ZoomRestBtn", "1:1", "Восстановить масштаб", zoomRow);
    // The shared helper makes buttons stretch to the panel's width; in the zoom row they are set
    // back to their natural size.
    for (QToolButton* b : {ZoomUpBtn, ZoomDownBtn, ZoomRestBtn})
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ZoomBar = new QSlider(Qt::Horizontal, this);
    ZoomBar->setObjectName(QStringLiteral("ZoomBar"));
    ZoomBar->setToolTip(U("Изменить масштаб"));
    // The bar counts in percent, so it covers zoom 0.1 to 5.
    ZoomBar->setRange(10, 500);
    ZoomBar->setValue(100);
    zoomRow->addWidget(ZoomBar, 1);
    root->addLayout(zoomRow);

    auto* body = new QHBoxLayout;
    auto* scroll = new QScrollArea(this);
    StyleImage = new TSnapshotView(this);
    scroll->setWidget(StyleImage);
    scroll->setAlignment(Qt::AlignCenter);
    body->addWidget(scroll, 1);
    auto* panel = new QVBoxLayout;
    ArrowBtn = tool("ArrowBtn", "Сброс", "Сброс", panel);
    ToolsBtn = tool("ToolsBtn", "Настройки", "Настройки", panel);
    SrezBtn = tool("SrezBtn", "Срез", "Срез видеосигнала", panel);
    SrezBtn->setCheckable(true);
    _3DBtn = tool("_3DBtn", "3D", "Псевдо 3-х мерное изображение", panel);
    FilterMBtn = tool("FilterMBtn", "Медианный", "Медианный фильтр", panel);
    FilterDBtn = tool("FilterDBtn", "Диффузия", "Двумерная пространственная диффузия", panel);
    FilterSBtn = tool("FilterSBtn", "Собел", "Преобразование Собела", panel);
    Contr1Btn = tool("Contr1Btn", "Движки", "Контрастировать движками", panel);
    Contr2Btn =
        tool("Contr2Btn", "Кривая", "Ручное контрастирование по гистограмме яркости", panel);
    AutoContrBtn = tool("AutoContrBtn", "Авто", "Автоматическое контрастирование", panel);
    CancelContrBtn = tool("CancelContrBtn", "Отменить", "Отменить обработку", panel);
    InvertBtn = tool("InvertBtn", "Негатив", "Инвертировать изображение", panel);
    PColorBtn = tool("PColorBtn", "Моноцвет", "Моноцветное раскрашивание", panel);
    PColorBtn->setCheckable(true);
    ColorBtn = tool("ColorBtn", "Псевдоцвет", "Псевдоцветное раскрашивание", panel);
    ColorBtn->setCheckable(true);
    RestoreBtn = tool("RestoreBtn", "Исходное", "Восстановить первоначальное изображение", panel);
    SaveBtn = tool("SaveBtn", "Сохранить", "Сохранить на диске", panel);
    PrintBtn = tool("PrintBtn", "Печать", "Вывести на принтер", panel);
    panel->addStretch();
    body->addLayout(panel);
    root->addLayout(body, 1);
    SB = new QStatusBar(this);
    root->addWidget(SB);

    connect(ArrowBtn, &QToolButton::clicked, this, [this] { EndSection(); });
    connect(ToolsBtn, &QToolButton::clicked, this, [this] {
        // New mono colours reach the picture with OK.
        if (ShowModal(FTools) == QDialog::Accepted && FBitmap->MonoOn)
            MonoColour(true);
    });
    connect(SrezBtn, &QToolButton::clicked, this, [this] { StartSection(); });
    connect(_3DBtn, &QToolButton::clicked, this, [this] { Show3D(); });
    connect(FilterMBtn, &QToolButton::clicked, this, [this] { Filter(1); });
    connect(FilterDBtn, &QToolButton::clicked, this, [this] { Filter(2); });
    connect(FilterSBtn, &QToolButton::clicked, this, [this] { Filter(3); });
    connect(Contr1Btn, &QToolButton::clicked, this, [this] { ContrastBySliders(); });
    connect(Contr2Btn, &QToolButton::clicked, this, [this] { ContrastByCurve(); });
    connect(AutoContrBtn, &QToolButton::clicked, this, [this] { AutoContrast(); });
    connect(CancelContrBtn, &QToolButton::clicked, this, [this] { CancelContrast(); });
    connect(InvertBtn, &QToolButton::clicked, this, [this] { InvertImage(); });
    // toggled also fires when code changes the button, so code that does this blocks its signals.
    connect(PColorBtn, &QToolButton::toggled, this, [this](bool on) { MonoColour(on); });
    // clicked comes from the user only, so setChecked on this button does not run the handler.
    connect(ColorBtn, &QToolButton::clicked, this, [this](bool on) { PseudoColour(on); });
    connect(RestoreBtn, &QToolButton::clicked, this, [this] { Restore(); });
    connect(SaveBtn, &QToolButton::clicked, this, [this] { SaveToDisk(); });
    connect(PrintBtn, &QToolButton::clicked, this, [this] { EndSection(); });
    connect(ZoomUpBtn, &QToolButton::clicked, this, [this] {
        EndSection();
        if (FZoom < 5)
            SetZoom(FZoom + 0.1);
    });
    connect(ZoomDownBtn, &QToolButton::clicked, this, [this] {
        EndSection();
        if (FZoom > 0.3)
            SetZoom(FZoom - 0.1);
    });
    connect(ZoomRestBtn, &QToolButton::clicked, this, [this] {
        EndSection();
        SetZoom(1);
    });
    // sliderMoved is sent only while the user drags the handle, so SetZoom moving the bar does not
    // lead back here.
    connect(ZoomBar, &QSlider::sliderMoved, this, [this](int v) {
        EndSection();
        SetZoom(v / 100.0);
    });

    // What showing the window does: the picture is taken, analysed and shown at zoom 1.
    FBitmap = FOwned.get();
    // Connected before Assign, so that the first histogram already reaches the contrast dialog.
    FBitmap->OnHistogram = [this](const std::array<int, 256>& counts) {
        FParCon->DrawHistogram(counts);
    };
    FBitmap->Assign(picture, false);
    // Assign has just filled both values from the settings, so the positions of the hue dialog's
    // bars are written after it.
    FBitmap->HueShift = FHueSat->HueSpin->value() * Pi / 180;
    FBitmap->Saturation = FHueSat->SatSpin->value() / 100.0;
    // Also performs the first drawing of the picture.
    SetZoom(1);
    LocalizeForm(this);
}

TStylerForm::~TStylerForm()
{
    // Removes the graph while the button and the view, which EndSection touches, still exist.
    EndSection();
    // The dialogs test this pointer before using the picture, which is deleted together with
    // FOwned.
    FBitmap = nullptr;
}

void TStylerForm::RedrawImage()
{
    const QImage shown = FBitmap->Displayed();
    // Each side is rounded on its own. A 4-pixel side at zoom 0.1 would round to 0, so the size is
    // raised to at least 1 x 1 below.
    const QSize size(int(std::lround(FZoom * shown.width())),
                     int(std::lround(FZoom * shown.height())));
    StyleImage->SetImage(shown.scaled(size.expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation));
}

void TStylerForm::SetZoom(double zoom)
{
    FZoom = zoom;
    // The reciprocal leads from displayed pixels back to picture pixels for the profile, so zoom
    // must not be 0.
    FBitmap->ViewScale = 1 / zoom;
    RedrawImage();
    // Showing the zoom on the bar must not count as a change of the bar.
    const QSignalBlocker block(ZoomBar);
    ZoomBar->setValue(int(std::lround(zoom * 100)));
}

void TStylerForm::EnablePseudoGroup(bool on)
{
    // These are the commands shut off while pseudo colour is on. Invert and restore are not among
    // them because they end the colour modes themselves, and ColorBtn stays usable to switch the
    // mode off.
    for (QToolButton* b : {PColorBtn, FilterMBtn, FilterDBtn, FilterSBtn, AutoContrBtn, Contr1Btn,
                           Contr2Btn, CancelContrBtn, SrezBtn, _3DBtn})
        b->setEnabled(on);
}

void TStylerForm::EnableMonoGroup(bool on)
{
    // Contrast commands stay available with mono colour, since the table keeps the tint. ColorBtn
    // is in the list, so the two colour modes exclude each other.
    for (QToolButton* b : {FilterMBtn, FilterDBtn, FilterSBtn, SrezBtn, _3DBtn, ColorBtn})
        b->setEnabled(on);
}

void TStylerForm::AutoContrast()
{
    EndSection();
    // Kind 2 stretches the levels at the percentages PerL and PerR to the outputs YL and YR from
    // the settings.
    FBitmap->ApplyLut(2);
    RedrawImage();
}

void TStylerForm::ContrastBySliders()
{
    EndSection();
    // Sets slider mode and the bars from the current curve; the dialog's showEvent relies on both.
    FParCon->Prepare(1);
    // With live update on, the picture has already followed the bars, so OK applies the table only
    // when it was off.
    if (ShowModal(FParCon) == QDialog::Accepted && !FParCon->RealBox->isChecked())
        FBitmap->ApplyLut(1);
    RedrawImage();
}

void TStylerForm::ContrastByCurve()
{
    EndSection();
    // Kind 0 opens the same dialog with draggable points instead of bars.
    FParCon->Prepare(0);
    if (ShowModal(FParCon) == QDialog::Accepted && !FParCon->RealBox->isChecked())
        FBitmap->ApplyLut(0);
    RedrawImage();
}

void TStylerForm::CancelContrast()
{
    EndSection();
    // Gives the straight curve. Prepare turns it into a brightness equal to the centre level and,
    // when centre and high differ, 45 degrees, so the table maps levels to themselves. Filter
    // results stay, because they are part of the input the table is applied to.
    FBitmap->AutoContrastLimits();
    FParCon->Prepare(1);
    FBitmap->ApplyLut(1);
    RedrawImage();
}

void TStylerForm::DropColourModes()
{
    if (ColorBtn->isChecked()) {
        // The button's handler listens to clicked and does not run here, so the colour layer and
        // the buttons are reset by hand.
        ColorBtn->setChecked(false);
        FBitmap->TogglePseudoColor(false);
        EnablePseudoGroup(true);
    }
    if (PColorBtn->isChecked()) {
        // This button is connected through toggled and would otherwise start MonoColour in the
        // middle of the reset.
        const QSignalBlocker block(PColorBtn);
        PColorBtn->setChecked(false);
        FBitmap->MonoOn = false;
        EnableMonoGroup(true);
        // Reads MonoOn, so the flag is cleared first. The tint is written into the output pixels,
        // so the table then has to be applied again to remove it. The caller does the redrawing.
        FBitmap->SetMonoColor();
        FParCon->Prepare(1);
        FBitmap->ApplyLut(1);
    }
}

void TStylerForm::InvertImage()
{
    EndSection();
    DropColourModes();
    // Invert changes the bitmap's points, Prepare copies them into the dialog state, and ApplyLut
    // with kind 0 reads them from there. Without the middle step the old curve would be applied.
    FBitmap->Invert();
    FParCon->Prepare(0);
    FBitmap->ApplyLut(0);
    RedrawImage();
}

void TStylerForm::MonoColour(bool on)
{
    // The call may come from the button itself or from the settings dialog. The blocker stops a
    // change made here from calling this method a second time.
    if (PColorBtn->isChecked() != on) {
        const QSignalBlocker block(PColorBtn);
        PColorBtn->setChecked(on);
    }
    FBitmap->MonoOn = on;
    EnableMonoGroup(!on);
    // The gains must be ready before the table is applied. The tint is computed from the input, so
    // switching colours does not mix them.
    FBitmap->SetMonoColor();
    FParCon->Prepare(1);
    FBitmap->ApplyLut(1);
    RedrawImage();
}

void TStylerForm::PseudoColour(bool on)
{
    EndSection();
    if (ColorBtn->isChecked() != on)
        ColorBtn->setChecked(on);
    if (on) {
        // The group is shut off before the dialog opens and stays so until pseudo colour is
        // switched off.
        EnablePseudoGroup(false);
        ShowModal(FHueSat);
        // With live update on, the dialog has coloured the picture already. Otherwise the bars are
        // read now, however the dialog was closed.
        if (!FHueSat->RealBox->isChecked()) {
            FBitmap->HueShift = FHueSat->HueSpin->value() * Pi / 180;
            FBitmap->Saturation = FHueSat->SatSpin->value() / 100.0;
            FBitmap->TogglePseudoColor(true);
        }
    } else {
        FBitmap->TogglePseudoColor(false);
        EnablePseudoGroup(true);
    }
    RedrawImage();
}

void TStylerForm::Restore()
{
    EndSection();
    // Has to come before the restore: leaving mono colour applies the curve to the output and
    // would overwrite the restored pixels.
    DropColourModes();
    FBitmap->RestoreOriginal();
    RedrawImage();
}

void TStylerForm::Filter(int kind)
{
    EndSection();
    // The result is not needed: a refused filter shows its own message where it has one, and the
    // redraw then shows the same picture.
    FBitmap->ApplyFilter(kind);
    RedrawImage();
}

void TStylerForm::Show3D()
{
    EndSection();
    // The dialog lives on the stack, and its label and button are deleted with it when the method
    // returns.
    QDialog graph(nullptr);
    graph.setObjectName(QStringLiteral("CustomForm"));
    graph.setWindowTitle(QStringLiteral("CustomForm"));
    auto* l = new QVBoxLayout(&graph);
    auto* image = new QLabel(&graph);
    image->setObjectName(QStringLiteral("CustomImage"));
    // The relief is drawn once, from the output and the angles as they are now.
    image->setPixmap(QPixmap::fromImage(FBitmap->Draw3DSection(FSettings.Grid)));
    l->addWidget(image);
    auto* ok = new QPushButton(U("&OK"), &graph);
    connect(ok, &QPushButton::clicked, &graph, &QDialog::accept);
    l->addWidget(ok, 0, Qt::AlignRight);
    LocalizeForm(&graph);
    ShowModal(&graph);
}

void TStylerForm::SaveToDisk()
{
    const QString chosen =
        Dialogs().SaveFileName(U("Сохранить на диске"), QString(), U("Windows Bitmap (*.bmp)"));
    // An empty name means there is nothing to save.
    if (chosen.isEmpty())
        return;
    QString path = chosen;
    // Only a name without a suffix is completed: "shot" becomes "shot.bmp", while "shot.v2" is
    // kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".bmp");
    // Saves what is displayed, with pseudo colour if it is on, but at the picture's own size and
    // not at the zoomed one. The format is given, so the suffix does not influence it.
    if (!FBitmap->Displayed().save(path, "BMP"))
        ShowError(U("Не удалось записать файл ") + path);
}

void TStylerForm::StartSection()
{
    SrezBtn->setChecked(true);
    // State 1 waits for the first point, 2 for the second, and 0 means that no section is being
    // measured.
    FSectionState = 1;
    // The graph window is built once per section session and stays hidden until a line is
    // complete.
    if (!FGraph) {
        FGraph = new QDialog(this);
        FGraph->setObjectName(QStringLiteral("CustomForm"));
        FGraph->setWindowTitle(QStringLiteral("CustomForm"));
        auto* l = new QVBoxLayout(FGraph);
        FGraphImage = new QLabel(FGraph);
        FGraphImage->setObjectName(QStringLiteral("CustomImage"));
        FGraphImage->setFixedSize(GraphWidth, GraphHeight);
        l->addWidget(FGraphImage);
        auto* ok = new QPushButton(U("&OK"), FGraph);
        connect(ok, &QPushButton::clicked, FGraph, &QDialog::accept);
        l->addWidget(ok, 0, Qt::AlignRight);
        LocalizeForm(FGraph);
    }
}

void TStylerForm::EndSection()
{
    // With nothing to end this returns at once, so commands can call it without checking first.
    if (FSectionState == 0 && !FGraph)
        return;
    SrezBtn->setChecked(false);
    StyleImage->ShowLine = false;
    StyleImage->update();
    FSectionState = 0;
    if (FGraph) {
        FGraph->close();
        delete FGraph;
        // Both pointers are cleared because the label was deleted with its dialog, and
        // StartSection builds a new pair only when FGraph is null.
        FGraph = nullptr;
        FGraphImage = nullptr;
    }
}

void TStylerForm::SectionPress(QPoint p)
{
    if (FSectionState == 1) {
        // A first point hides the previous line and starts a new one.
        FFirst = p;
        StyleImage->ShowLine = false;
        StyleImage->update();
        FSectionState = 2;
    } else if (FSectionState == 2 && p != FFirst) {
        // A second click on the same spot is ignored, so a line has different ends. Going back to
        // state 1 lets the next click begin another line.
        FSecond = p;
        FSectionState = 1;
        // The profile counts y from the bottom: in a view 300 high, a click at y 20 is passed as
        // 280. DrawProfile takes both y values between the two x values.
        const int h = StyleImage->height();
        FGraphImage->setPixmap(QPixmap::fromImage(
            FBitmap->DrawProfile(FFirst.x(), h - FFirst.y(), h - FSecond.y(), FSecond.x())));
        // Shown without blocking, so more lines can be drawn while the graph stays open.
        FGraph->show();
        FLength =
            SectionLengthText(SectionLength(FFirst, FSecond, StyleImage->size(), FSizeX, FSizeY));
        SB->showMessage(FLength);
    }
}

void TStylerForm::SectionMove(QPoint p)
{
    // Moves matter only between the first and the second click.
    if (FSectionState != 2)
        return;
    StyleImage->Line = QLine(FFirst, p);
    StyleImage->ShowLine = true;
    StyleImage->update();
    FLength = SectionLengthText(SectionLength(FFirst, p, StyleImage->size(), FSizeX, FSizeY));
    // The length text goes in last, so a percent sign in it cannot be taken for one of the places.
    SB->showMessage(QStringLiteral("%1, %2   %3").arg(p.x()).arg(p.y()).arg(FLength));
}

QString TStylerForm::LengthText() const
{
    return FLength;
}

void RunSnapshotWindow(const QImage& picture, double sizeX, double sizeY, QWidget* parent)
{
    // Palette, grey and 16-bit pictures are processed as 24-bit grey pictures.
    QImage source = picture;
    // The conversion gives these pictures three bytes per pixel, which the contrast, filter and
    // pseudo-colour operations require.
    if (source.depth() <= 16)
        source = source.convertToFormat(QImage::Format_BGR888);
    // The form is a local object, so the picture and its dialogs are released as soon as the modal
    // run is over.
    TStylerForm form(source, sizeX, sizeY, parent);
    form.setWindowState(Qt::WindowMaximized);
    ShowModal(&form);
}
